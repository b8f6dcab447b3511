#pragma once

#include "listing/MainView.h"
#include "listing/ScanState.h"
#include "transforms/FormatView.h"

namespace lumarist {

struct MainState;

// Puts the folder lines of the shown listing ahead of the other entry lines and writes the
// result to ListingFile. Throws PlatformError when ListingFile cannot be written.
void FoldersToTop(MainState& state, MainView& view);

// The shown listing becomes `text`. `oneOffCommand` names the command when the text is no longer
// what the options make of the folder; a rearrangement (FoldersToTop) leaves that as it was.
void showRewritten(MainState& state, MainView& view, QByteArray text,
                   const QString& oneOffCommand = {});

// Writes `written` to ListingFile and keeps it as the listing written. Throws PlatformError.
void writeListingFile(MainState& state, QByteArray written);

// Writes the shown listing and one CR LF to ListingFile. Throws PlatformError.
void WriteListingFileFromShown(MainState& state);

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
