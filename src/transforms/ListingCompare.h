#pragma once

#include "listing/EntrySnapshot.h"
#include "listing/ListingLocale.h"
#include "platform/ReadyPages.h"
#include "transforms/SavedListing.h"

#include <QByteArray>
#include <vector>

namespace lumarist {

// One entry of the folder as it is now, as the compare sees it: its raw name, the name the
// listing shows, what it is, its facts (size, time to the nanosecond, attribute value) and
// whether they could be read.
struct EntryNow {
    ItemFacts facts;  // zero when unreadable
    QByteArray native;
    QByteArray shown;
    QByteArray sha256;  // a file of a tree whose contents were read: its SHA-256 (32 bytes)
    int error = 0;      // why it is unreadable: the system's error number
    EntryType type = EntryType::File;
    bool folder = false;
    bool readable() const { return type != EntryType::Denied && type != EntryType::Failed; }
};

// The entries now of a comparison: a large folder's array is made ready at once.
using EntriesNow = std::vector<EntryNow, ReadyPagesAllocator<EntryNow>>;

// One unpacked entry of the scan as the compare takes it.
EntryNow entryNow(const FolderEntry& entry);

// The entries of the scan's snapshot as the compare takes them, in the listing's order. Their
// names are views of the snapshot's, not copies: the snapshot must outlive them.
EntriesNow entriesNow(const EntrySnapshot& snapshot);

// What became of one entry between the saved listing and the folder as it is now.
enum class Change { New, Gone, Changed, NowDenied, Same };

// Which facts of a changed entry changed.
enum ChangedFact : unsigned {
    kSizeChanged = 1,
    kDateChanged = 2,
    kAttributesChanged = 4,
    kKindChanged = 8,
    kCutLineChanged = 16,  // a cut line: what survived of it differs
    kReadableAgain = 32,
    kContentChanged = 64,  // both sides have the file's SHA-256, and they differ
};

struct ComparedEntry {
    Change change = Change::Same;
    // Matched on a shortened name (TruncateNames) or compared on a cut line: only what the saved
    // listing kept was compared.
    bool partial = false;
    const SavedEntry* saved = nullptr;  // none for a new entry
    const EntryNow* now = nullptr;      // none for a gone entry
    unsigned changed = 0;               // ChangedFact bits
    bool dateUnread = false;            // the saved date could not be read, so it was not compared
};

struct Comparison {
    std::vector<ComparedEntry> entries;  // in the listing's order, the same ones included
    int newCount = 0, goneCount = 0, changedCount = 0, deniedCount = 0, sameCount = 0,
        partialCount = 0, unreadDateCount = 0;
    bool different() const { return newCount + goneCount + changedCount + deniedCount > 0; }
};

// Pairs the saved entries with the entries of the folder now. A text listing pairs by the names
// exactly as it shows them (folders with " <FOLDER>"); a saved name that TruncateNames shortened,
// or that a cut left short, pairs with a name now that it begins. Sizes are compared as numbers,
// dates as the wall-clock time of the entry now in this run's time zone (a time a
// daylight-saving change makes twice matches either), attribute letters as letters. The JSON
// Lines record pairs by raw name and compares kinds, sizes, instants and attributes exactly.
// Every step is linear in the entries, names that show alike included.
// How the entries now come: in the listing's order of their name fields (as entriesNow gives
// them), or in an order not known.
enum class NowOrder { Unknown, Listing };
Comparison compareListing(const SavedListing& saved, const EntriesNow& now,
                          const ListingLocale& locale, NowOrder order = NowOrder::Unknown);

enum class SameEntries { Left, Shown };

struct CompareTextOptions {
    int nameWidth = 40;
    SameEntries same = SameEntries::Left;
    DateForm dates = DateForm::Regional;
};

// The comparison as a listing of its own: `heading` (the current folder's heading, with its
// CR LF), a line naming the saved listing and one saying how its times were read, an empty line,
// the column heading, the separator, one line per entry with a marker column ("+" new, "-" gone,
// "*" changed, "!" now unreadable, "=" same; a "~" beside it for a partial comparison), for a
// changed entry the old size, date and attributes beside the new and the names of what changed,
// then an empty line and the counts. Every line ends in CR LF.
QByteArray comparisonText(const Comparison& comparison, const SavedListing& saved,
                          const QByteArray& heading, const CompareTextOptions& options,
                          const ListingLocale& locale);

// The last line of comparisonText: "1 new, 2 gone, 0 changed, 0 unreadable, 7 same".
QByteArray comparisonSummary(const Comparison& comparison);

}  // namespace lumarist
