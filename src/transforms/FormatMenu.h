#pragma once

#include "listing/MainView.h"
#include "listing/ScanState.h"
#include "transforms/FormatView.h"

namespace lumarist {

struct MainState;

// Puts the folder lines of the shown listing ahead of the other entry lines and writes the
// result to ListingFile. The scan runs it at its end while FoldersAtTop is set (through
// MainState::foldersToTop), so a failure to write ListingFile leaves by PlatformError for the
// caller to report.
void FoldersToTop(MainState& state, MainView& view);

// Writes the viewer's text, as the viewer now returns it, and one CR LF to ListingFile.
// Throws PlatformError.
void WriteListingFileFromViewer(MainState& state, MainView& view);

// Only one scan at a time: while one runs every Format command does nothing, and the window
// shows the commands disabled.
inline bool FormatCommandsEnabled(const ScanState& scan) {
    return !scan.listingBusy;
}

// The Click handlers of the Format menu's items, in the menu's order.
void FormatNamesOnlyClick(MainState& state, MainView& view, FormatView& format);
void FormatAddBeforeNameClick(MainState& state, MainView& view, FormatView& format);
void FormatAddAfterNameClick(MainState& state, MainView& view, FormatView& format);
void FormatBreakLongFolderNamesClick(MainState& state, MainView& view, FormatView& format);
void FormatFoldersTopListingClick(MainState& state, MainView& view, FormatView& format);
void FormatHackLineClick(MainState& state, MainView& view, FormatView& format);
void FormatRemoveFoldersFromListingClick(MainState& state, MainView& view, FormatView& format);
void FormatTruncateNamesOver40Click(MainState& state, MainView& view, FormatView& format);
void FormatSpacingClick(MainState& state, MainView& view, FormatView& format);
// After the nine: ISO 8601 dates in the heading and in every entry, or the regional ones again.
void FormatIsoDatesClick(MainState& state, MainView& view, FormatView& format);
// Totals: an empty line and a line of counts after the entries, from the next scan on.
void FormatTotalsClick(MainState& state, MainView& view, FormatView& format);

}  // namespace lumarist
