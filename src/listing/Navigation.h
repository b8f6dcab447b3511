#pragma once

#include "listing/BuildListing.h"
#include "listing/MainView.h"
#include "listing/ScanState.h"

#include <memory>

namespace lumarist {

struct MainState;
class Folder;
class PlatformError;

// Tells the user about a failure a scan passed out, records the item so that the next scan does
// not read it again, and returns the window to idle with an empty viewer.
void RecoverFromScanFailure(MainState& state, MainView& view, const PlatformError& error);

// A scan started by anything other than the navigation handlers (start-up, the Format menu):
// a failure it passes out is recovered the same way, so the window is never left busy.
void RescanWithRecovery(MainState& state, MainView& view);

// Change of Drive1: list the chosen volume; a volume that cannot be opened falls back, once and
// without a message, to the volume that holds the application folder.
void Drive1Change(MainState& state, MainView& view);

// Change of Dir1, the user having chosen `folder` in the folder list (its form): the folder is
// opened once, shown with File1 refilled, Label1 and one turn of the event loop, then listed
// unless Navigate Only is set. A folder that cannot be opened is still the listed one; the
// failure is recovered like a scan's.
void Dir1Change(MainState& state, MainView& view, const QByteArray& folder);

// Points the folder list at a folder, which raises its Change when the folder is another than
// the listed one. Throws PlatformError when the folder cannot be opened, as for a volume that is
// not ready; nothing changes then.
void ChangeFolder(MainState& state, MainView& view, const QByteArray& path);

// The steps of a Change, for a caller that lists the folder itself. Opening marks the window
// busy and reads the folder's names once, aside from it (see ReadFolderNames): no folder when
// Cancel stopped the read, the window still busy, for BuildListing or ReturnToIdle to end. A
// failure returns the window to idle and is thrown (PlatformError). `toList` when the folder
// is to be listed next: its files' facts are then read from its first names on.
OpenedFolder OpenFolder(MainState& state, MainView& view, const QByteArray& folder, bool toList);
// Makes the opened folder the listed one and shows it: File1 (taken from `opened`, empty when
// its read was stopped), the lists, Label1, one turn of the event loop.
void ShowOpenedFolder(MainState& state, MainView& view, const QByteArray& folder, Folder* opened);

// Empties the shown listing; ListingFile keeps what it holds.
void ClearShownListing(MainState& state, MainView& view);

// The listed folder is no longer there (deleted, or renamed away): told as a change to a
// folder that cannot be opened is told (the description alone), the viewer emptied, nothing
// recorded. Nothing else is listed until the user picks a folder; ListingFile keeps its listing.
void ListedFolderGone(MainState& state, MainView& view, const PlatformError& error);

// Click of chkNavigateOnly.
void NavigateOnlyClick(MainState& state, MainView& view, bool ticked);

// Click of cmdCancel: the running scan stops before its next item.
inline void CancelClick(ScanState& scan) {
    scan.cancelRequested = true;
}

}  // namespace lumarist
