#pragma once

#include "listing/MainView.h"
#include "listing/ScanState.h"

#include <functional>
#include <memory>

namespace lumarist {

struct MainState;
class Folder;

// Lists the listed folder: sub-folders then files, each an entry line, sorted, written to
// ListingFile and shown. `opened` is the folder when the caller has just opened it; without it
// the folder is opened here. Takes over the scan's first failure itself; a
// failure in the entry steps, and every failure after the first, leaves by exception
// (PlatformError) with ScanPhase, CurrentFolder and CurrentFilePath as they were.
void BuildListing(MainState& state, MainView& view, std::unique_ptr<Folder> opened = nullptr);

// The window's busy state: ListingBusy up, and the window shows it.
void MarkBusy(MainState& state, MainView& view);

// The listing's heading for a folder, dated now in the listing's date form.
QByteArray ListingHeading(const MainState& state, const QByteArray& folder, bool breakHeading,
                          int cutLength);

// The window's idle state: the flags down, and the window shows it.
void ReturnToIdle(MainState& state, MainView& view);

// Gives the event loop a turn when PaceInterval has passed since the last one, for long steps
// taken while no scan is under way (the circle stays as it is).
std::function<void()> WindowTurns(const MainState& state, MainView& view);

// Runs a long step that touches no window, such as reading a large folder's names, on a thread
// of its own while the event loop keeps its turns; in place when the scan may use no threads
// (SizeReaders 0). A failure of `work` is thrown here.
void RunAside(MainState& state, MainView& view, const std::function<void()>& work);

// ListFolder + name, the form in which DeniedList holds folders.
inline QByteArray deniedFolderEntry(const ScanState& scan, const QByteArray& name) {
    return scan.listFolder + name;
}

// Appends the folder separator when the path lacks it.
QByteArray withSeparator(QByteArray path);

}  // namespace lumarist
