#pragma once

#include "listing/MainView.h"
#include "listing/ScanState.h"

namespace lumarist {

struct MainState;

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

// Change of Dir1: File1 refilled, Label1, one turn of the event loop, then the listing unless
// Navigate Only is set.
void Dir1Change(MainState& state, MainView& view);

// Click of chkNavigateOnly.
void NavigateOnlyClick(MainState& state, MainView& view, bool ticked);

// Click of cmdCancel: the running scan stops before its next item.
inline void CancelClick(ScanState& scan) {
    scan.cancelRequested = true;
}

}  // namespace lumarist
