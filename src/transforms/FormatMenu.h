#pragma once

#include "listing/ListingOptions.h"
#include "listing/MainView.h"
#include "listing/ScanState.h"
#include "transforms/FormatView.h"

#include <cstddef>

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

// The Format items that carry a check mark, one for each option flag.
enum class FormatOption {
    NamesOnly,
    TruncateNames,
    BreakHeading,
    FoldersAtTop,
    IsoDates,
    Totals,
    Count  // no option: how many there are, which a table of the items is sized by
};

inline constexpr std::size_t kFormatOptionCount = static_cast<std::size_t>(FormatOption::Count);

// What switching a check mark does to the listing.
enum class CheckEffect {
    Rescan,            // the folder is listed again with the new flag
    RescanNamesOnly,   // the same, under the names-only column heading while set
    RearrangeWhenSet,  // set: the shown listing is rearranged, no rescan; cleared: a rescan
};

using FormatClick = void (*)(MainState& state, MainView& view, FormatView& format);

// One item of the Format menu: a command with a handler of its own, or a check mark that
// FormatCheckMarkClick switches.
struct FormatItem {
    const char* caption;          // as the menu shows it
    const char* objectName;       // the design's name of the menu control
    FormatClick click = nullptr;  // a command's handler; null for a check mark
    // A check mark's option (Count for a command), the flag it switches, what that does, and
    // the switch that sets the same flag on the command line (null when none does).
    FormatOption option = FormatOption::Count;
    bool ListingOptions::*flag = nullptr;
    CheckEffect effect = CheckEffect::Rescan;
    const char* switchName = nullptr;

    constexpr bool isCheckMark() const { return option != FormatOption::Count; }
};

// Switches the check mark of `option`: its flag and its mark together, then the listing as the
// item's effect says.
void FormatCheckMarkClick(MainState& state, MainView& view, FormatView& format,
                          FormatOption option);

// The Click handlers of the Format menu's commands.
void FormatAddBeforeNameClick(MainState& state, MainView& view, FormatView& format);
void FormatAddAfterNameClick(MainState& state, MainView& view, FormatView& format);
void FormatHackLineClick(MainState& state, MainView& view, FormatView& format);
void FormatRemoveFoldersFromListingClick(MainState& state, MainView& view, FormatView& format);
void FormatSpacingClick(MainState& state, MainView& view, FormatView& format);

// The Format menu, in its order; the window builds its items from it.
inline constexpr FormatItem kFormatItems[] = {
    {.caption = "Names Only",
     .objectName = "mnuFormatNamesOnly",
     .option = FormatOption::NamesOnly,
     .flag = &ListingOptions::namesOnly,
     .effect = CheckEffect::RescanNamesOnly,
     .switchName = "/no"},
    {.caption = "Add Before Names",
     .objectName = "mnuFormatAddBeforeName",
     .click = FormatAddBeforeNameClick},
    {.caption = "Add After Names",
     .objectName = "mnuFormatAddAfterName",
     .click = FormatAddAfterNameClick},
    {.caption = "Break Long Folder Name (Heading) into 2 Lines",
     .objectName = "mnuFormatBreakLongFolderNames",
     .option = FormatOption::BreakHeading,
     .flag = &ListingOptions::breakHeading,
     .switchName = "/bh"},
    {.caption = "Folders at Top of Listing",
     .objectName = "mnuFormatFoldersTopListing",
     .option = FormatOption::FoldersAtTop,
     .flag = &ListingOptions::foldersAtTop,
     .effect = CheckEffect::RearrangeWhenSet,
     .switchName = "/ft"},
    {.caption = "Hack/Cut Line", .objectName = "mnuFormatHackLine", .click = FormatHackLineClick},
    {.caption = "Remove Folders from Listing",
     .objectName = "mnuFormatRemoveFoldersFromListing",
     .click = FormatRemoveFoldersFromListingClick},
    {.caption = "Truncate Names over 40",
     .objectName = "mnuFormatTruncateNamesOver40",
     .option = FormatOption::TruncateNames,
     .flag = &ListingOptions::truncateNames,
     .switchName = "/tn"},
    {.caption = "Spacing", .objectName = "mnuFormatSpacing", .click = FormatSpacingClick},
    // ISO 8601 dates in the heading and in every entry, or the regional ones again.
    {.caption = "ISO Dates",
     .objectName = "mnuFormatIsoDates",
     .option = FormatOption::IsoDates,
     .flag = &ListingOptions::isoDates,
     .switchName = "/iso"},
    // An empty line and a line of counts after the entries, from the next scan on.
    {.caption = "Totals",
     .objectName = "mnuFormatTotals",
     .option = FormatOption::Totals,
     .flag = &ListingOptions::totals,
     .switchName = "/tot"},
};

// Every option has exactly one check mark. (That each check mark has its flag and each command
// its handler the tests see: the sanitizers' builds take no pointer comparison as constant.)
consteval bool formatItemsComplete() {
    for (std::size_t option = 0; option < kFormatOptionCount; ++option) {
        int marks = 0;
        for (const FormatItem& item : kFormatItems)
            if (static_cast<std::size_t>(item.option) == option) ++marks;
        if (marks != 1) return false;
    }
    return true;
}
static_assert(formatItemsComplete(), "each Format option needs one check mark");

// The check mark of `option`.
constexpr const FormatItem& formatCheckMark(FormatOption option) {
    for (const FormatItem& item : kFormatItems)
        if (item.isCheckMark() && item.option == option) return item;
    return kFormatItems[0];  // not reached: formatItemsComplete() holds
}

}  // namespace lumarist
