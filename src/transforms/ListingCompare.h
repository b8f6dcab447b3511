#pragma once

#include "listing/EntrySnapshot.h"
#include "listing/ListingLocale.h"
#include "transforms/SavedListing.h"

#include <QByteArray>
#include <vector>

namespace lumarist {

// What became of one entry between the saved listing and the folder as it is now.
enum class Change { New, Gone, Changed, NowDenied, Same };

struct ComparedEntry {
    Change change = Change::Same;
    // Matched on a shortened name (TruncateNames) or compared on a cut line: only what the saved
    // listing kept was compared.
    bool partial = false;
    const SavedEntry* saved = nullptr;  // none for a new entry
    const FolderEntry* now = nullptr;   // none for a gone entry
    bool sizeChanged = false;
    bool dateChanged = false;
};

struct Comparison {
    std::vector<ComparedEntry> entries;  // in the listing's order, the same ones included
    int newCount = 0, goneCount = 0, changedCount = 0, deniedCount = 0, sameCount = 0,
        partialCount = 0;
    bool different() const { return newCount + goneCount + changedCount + deniedCount > 0; }
};

// Pairs the saved entries with the entries of the folder now by their names exactly as the
// listing shows them (folders with " <FOLDER>"); a saved name that TruncateNames shortened, or
// that a cut left short, pairs with the one name now that it begins. Sizes and dates are
// compared as the listing writes them under `locale`.
Comparison compareListing(const SavedListing& saved, const std::vector<FolderEntry>& now,
                          const ListingLocale& locale);

enum class SameEntries { Left, Shown };

struct CompareTextOptions {
    int nameWidth = 40;
    SameEntries same = SameEntries::Left;
};

// The comparison as a listing of its own: `heading` (the current folder's heading, with its
// CR LF), a line naming the saved listing, an empty line, the column heading, the separator,
// one line per entry with a marker column ("+" new, "-" gone, "*" changed, "!" now unreadable,
// "=" same; a "~" beside it for a partial comparison) and the old size and date beside the new
// where they changed, then an empty line and the counts. Every line ends in CR LF.
QByteArray comparisonText(const Comparison& comparison, const SavedListing& saved,
                          const QByteArray& heading, const CompareTextOptions& options,
                          const ListingLocale& locale);

// The last line of comparisonText: "1 new, 2 gone, 0 changed, 0 unreadable, 7 same".
QByteArray comparisonSummary(const Comparison& comparison);

}  // namespace lumarist
