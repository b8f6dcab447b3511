/*
 * Checks that a saved listing can be read back and compared with the folder as it is now. Folders
 * are made up as entries and written out by savedText or localeText as listing text, or by
 * jsonLines as records; readSavedListing takes the result apart, and compare pairs it with a
 * second set of entries. A comparison points into both the saved listing and the entries, so the
 * two have to outlive it. Listing text holds no time zone, and the expected dates assume that the
 * process runs in UTC, except in the test that sets a zone itself.
 */
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "output/EntryExport.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "support/Printers.h"
#include "transforms/ListingRewrites.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace lumarist {
namespace {

constexpr qint64 kThen = 1'000'000'000;             // 09/09/01 01:46:40 AM (UTC)
// The same time of day in another month, so a line cut right after the month's two digits still
// shows 09 against 10.
constexpr qint64 kMonthLater = kThen + 40 * 86400;  // 10/19/01
// Longer than the name field, and not all ASCII: the fields after it are found by characters.
const QByteArray kLongName = "a file name that is longer than forty characters, née ünd ö.txt";

// Raw and shown name are the same here; tests about names that print differently fill in the two
// themselves.
FolderEntry file(const QByteArray& name, qint64 size, qint64 modified = kThen) {
    return {name, name, EntryType::File, false, {size, modified, 0}};
}
FolderEntry folder(const QByteArray& name, qint64 size) {
    return {name, name, EntryType::Folder, true, {size, kThen, kDirectory}};
}
// Counts as a folder but carries no facts, since nothing could be read of it.
FolderEntry denied(const QByteArray& name) {
    return {name, name, EntryType::Denied, true, {}};
}
// The error number matters because the listing's line ends with the system's words for it,
// "Input/output error" for EIO.
FolderEntry failed(const QByteArray& name, int error = EIO) {
    return {name, name, EntryType::Failed, true, {}, error};
}

// The entries as a scan's snapshot holds them: sub-folders first, then files.
EntrySnapshot snapshotOf(const std::vector<FolderEntry>& entries) {
    // The order vector grows in step with the two name lists, so its position i is the snapshot's
    // entry i: folders from 0, files after them. In a single mixed pass the facts set below would
    // land on the wrong names.
    std::vector<QByteArray> folders;
    auto files = std::make_shared<NameList>();
    std::vector<const FolderEntry*> order;
    for (const FolderEntry& entry : entries)
        if (entry.isFolder) folders.push_back(entry.native), order.push_back(&entry);
    for (const FolderEntry& entry : entries)
        if (!entry.isFolder) files->push_back(entry.native), order.push_back(&entry);
    EntrySnapshot snapshot;
    snapshot.start("/x", folders, files);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Denied and failed entries have no facts to store; their error number is recorded
        // instead.
        if (order[i]->type == EntryType::Denied || order[i]->type == EntryType::Failed)
            snapshot.setUnreadable(i, order[i]->error);
        else
            snapshot.setRead(i, order[i]->facts);
    }
    return snapshot;
}

// Compares the name field as printed, folder mark included, because the listing is ordered by what
// it shows.
void sortLikeTheListing(std::vector<FolderEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return listLess(shownNameField(a), shownNameField(b));
    });
}

// The folder when the listing was saved, and as it is now: one entry gone, one new, one
// resized, one re-dated, one folder that became unreadable, two unchanged, and one folder that
// could not be read either time.
std::vector<FolderEntry> folderThen() {
    // Seven entries. With new.txt from folderNow there are eight different names, the number a
    // full comparison has to reach.
    std::vector<FolderEntry> entries{
        folder("docs", 4096), folder("locked", 70),       file("a.txt", 10), file("b.txt", 20),
        file("gone.txt", 5),  file(kLongName, 1'234'567), failed("stale")};
    sortLikeTheListing(entries);
    return entries;
}
std::vector<FolderEntry> folderNow() {
    // Against folderThen, a.txt grows from 10 to 11 bytes, b.txt keeps its 20 bytes and moves to
    // October, and docs, the long name and stale stay as they were.
    std::vector<FolderEntry> entries{folder("docs", 4096), denied("locked"),
                                     file("a.txt", 11),    file("b.txt", 20, kMonthLater),
                                     file("new.txt", 1),   file(kLongName, 1'234'567),
                                     failed("stale")};
    sortLikeTheListing(entries);
    return entries;
}

// The test cases fill this by position, so a new field belongs at the end. The default cut of 1000
// is longer than the lines written here and leaves them whole.
struct Form {
    const char* name;
    int nameWidth = 40;
    int cutLength = 1000;
    bool namesOnly = false;
    bool truncateNames = false;
    bool foldersAtTop = false;
    bool twoLineHeading = false;
    bool lfOnly = false;
};

// The listing text as the scan writes it, in the given form.
QByteArray savedText(const Form& form, const std::vector<FolderEntry>& entries) {
    const ListingLocale locale;
    const QByteArray end = form.lfOnly ? "\n" : "\r\n";
    // The broken heading has a line end inside the folder's path, which moves the column heading
    // one line further down for the reader.
    QByteArray heading = form.twoLineHeading
                             ? QByteArray("Folder /srv/archive/" + end + "x -- 9/9/2001 1:46:40 AM")
                             : QByteArray("      Folder /srv/archive/x -- 9/9/2001 1:46:40 AM");
    // Two line ends: the heading's own, and the empty line without which the reader refuses the
    // text.
    QByteArray text = CutLine(heading, form.cutLength) + end + end;
    const QByteArray columns =
        form.namesOnly ? namesOnlyColumnHeading(form.nameWidth) : fullColumnHeading(form.nameWidth);
    text += CutLine(columns, form.cutLength) + end;
    // The separator has the width of the full form even above names-only lines, 88 characters for
    // a name field of 40. A cut can therefore show here when the column heading is short enough to
    // escape it.
    text += CutLine(separatorLine(form.nameWidth), form.cutLength) + end;
    std::vector<QByteArray> folders, files;
    for (const FolderEntry& e : entries) {
        // An unreadable folder gets the short line with its reason; the form's name width and name
        // options do not apply to it.
        const QByteArray line =
            !entryNow(e).readable()
                ? unreadableFolderLine(e.shown, e.error)
                : entryLine(e.shown, e.isFolder ? EntryKind::Folder : EntryKind::File, e.facts,
                            {form.nameWidth, form.namesOnly, form.truncateNames}, locale);
        (e.isFolder && form.foldersAtTop ? folders : files)
            .push_back(CutLine(line, form.cutLength));
    }
    // Filled when the form puts folders at the top. Otherwise the lines all went into the other
    // list in the order given, and this loop does nothing.
    for (const QByteArray& line : folders) text += line + end;
    for (const QByteArray& line : files) text += line + end;
    return text;
}

Comparison compare(const SavedListing& saved, const std::vector<FolderEntry>& folder,
                   const ListingLocale& locale = ListingLocale(),
                   NowOrder order = NowOrder::Unknown) {
    // The entries live as long as the program: the comparison points into them.
    static std::vector<EntriesNow> kept;
    EntriesNow now;
    for (const FolderEntry& entry : folder) now.push_back(entryNow(entry));
    kept.push_back(std::move(now));
    // Uses the stored copy, because the local one has just been moved from. Two calls with the
    // same folder give pointers into two separate copies.
    return compareListing(saved, kept.back(), locale, order);
}

// Counts characters and not bytes: é takes two bytes in UTF-8 but one place in the field. A text
// wider than the field gets no fill, as the maximum with 0 keeps the count from going negative.
QByteArray filled(const QByteArray& text, int width) {
    return text + QByteArray(std::max<qsizetype>(0, width - characterCount(text)), ' ');
}

// An entry that is gone has no raw name from the folder, so its shown name is the key; a gone
// folder would stand under its name with the folder mark. Of two entries with the same key the
// later one wins.
std::map<QByteArray, Change> changesByName(const Comparison& comparison) {
    std::map<QByteArray, Change> changes;
    for (const ComparedEntry& e : comparison.entries)
        changes[e.now != nullptr ? e.now->native : e.saved->shown] = e.change;
    return changes;
}

TEST(SavedListingTest, ReadsTheLayoutOfEveryForm) {
    struct Case {
        Form form;
        int nameWidth, cutLength;
        bool namesOnly;
        std::size_t headingLines;
    };
    // The layout is worked out from the head block, and a cut of 0 means that none shows. A cut at
    // 60 keeps the 57 characters before the date and three of the date itself. A cut at 20 loses
    // the end of the name field, so the width reads 0. In the last case the names-only column
    // heading has 41 characters and escapes the cut at 50, which shows in the separator.
    const Case cases[] = {
        {{"default"}, 40, 0, false, 1},
        {{"wide", 120}, 120, 0, false, 1},
        {{"names only", 55, 1000, true}, 55, 0, true, 1},
        {{"two-line heading, LF", 40, 1000, false, false, false, true, true}, 40, 0, false, 2},
        {{"cut in the date", 40, 60}, 40, 60, false, 1},
        {{"cut in the name field", 40, 20}, 0, 20, false, 1},
        {{"names only, cut after the heading", 40, 50, true}, 40, 50, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        const std::optional<SavedListing> saved = readSavedListing(savedText(c.form, folderThen()));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->nameWidth, c.nameWidth);
        EXPECT_EQ(saved->cutLength, c.cutLength);
        EXPECT_EQ(saved->namesOnly, c.namesOnly);
        EXPECT_EQ(saved->heading.size(), c.headingLines);
        // The cut forms too must give one entry per line, even where the fields are short or
        // missing.
        EXPECT_EQ(saved->entries.size(), folderThen().size());
    }
}

TEST(SavedListingTest, TakesEntryLinesApart) {
    const std::optional<SavedListing> saved =
        readSavedListing(savedText({"default"}, folderThen()));
    ASSERT_TRUE(saved.has_value());
    // The six blanks before the heading in the saved text are dropped.
    EXPECT_EQ(saved->heading[0], "Folder /srv/archive/x -- 9/9/2001 1:46:40 AM");
    std::map<QByteArray, const SavedEntry*> byName;
    // Pointers into the saved listing's entries, good as long as that listing lives and is not
    // changed.
    for (const SavedEntry& e : saved->entries) byName[e.shown] = &e;
    ASSERT_TRUE(byName.count(kLongName));
    // The name has 63 characters and runs 23 past its field of 40, pushing the others along, so
    // reading at fixed columns would miss them. The size keeps its separators, as printed.
    EXPECT_EQ(byName[kLongName]->size, "1,234,567");  // a name longer than the field
    EXPECT_EQ(byName[kLongName]->date, "09/09/01 01:46:40 AM");
    ASSERT_TRUE(byName.count("docs <FOLDER>"));
    // A folder shows in two places of its line, the mark after its name and the F among the
    // attributes.
    EXPECT_TRUE(byName["docs <FOLDER>"]->folder);
    EXPECT_EQ(byName["docs <FOLDER>"]->attributes, "F");
    EXPECT_EQ(byName["docs <FOLDER>"]->size, "4,096");
}

TEST(SavedListingTest, UnreadableFoldersReadBackWithTheirReasons) {
    // The reason is the system's words in the saving run's language; a folder whose name holds
    // the mark's text is an ordinary entry.
    const QByteArray full = filled("x <FOLDER> - y <FOLDER>", 40) + "              0 " +
                            entryDateText(kThen, {}, DateForm::Regional) + "          F";
    struct Case {
        QByteArray line;
        bool denied;
        QByteArray shown, reason;
    };
    // In these cases the words after the mark are a reason unless they are missing or end in a
    // folder mark themselves. So "x <FOLDER> - y <FOLDER>" is one name, and "stale <FOLDER> - " is
    // an ordinary entry that loses its last blank. Blanks after a reason are dropped as well.
    const Case cases[] = {
        {"stale <FOLDER> - Input/output error", true, "stale <FOLDER>", "Input/output error"},
        {"stale <FOLDER> - Eingabe-/Ausgabefehler  ", true, "stale <FOLDER>",
         "Eingabe-/Ausgabefehler"},
        {"locked <FOLDER> - Permission denied", true, "locked <FOLDER>", "Permission denied"},
        {full, false, "x <FOLDER> - y <FOLDER>", ""},
        {"x <FOLDER> - y <FOLDER>", false, "x <FOLDER> - y <FOLDER>", ""},
        {"stale <FOLDER> - ", false, "stale <FOLDER> -", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        // An unreadable folder's line is the same in both forms, so reading it must not depend on
        // the column heading above it.
        for (const bool namesOnly : {false, true}) {
            const QByteArray columns =
                namesOnly ? namesOnlyColumnHeading(40) : fullColumnHeading(40);
            const std::optional<SavedListing> saved =
                readSavedListing("Folder /x -- now\r\n\r\n" + columns + "\r\n" + separatorLine(40) +
                                 "\r\n" + c.line + "\r\n");
            ASSERT_TRUE(saved.has_value());
            ASSERT_EQ(saved->entries.size(), 1u);
            const SavedEntry& entry = saved->entries[0];
            if (namesOnly && c.line == full) continue;  // no names-only listing writes it
            EXPECT_EQ(entry.denied, c.denied);
            EXPECT_EQ(entry.shown, c.shown);
            EXPECT_EQ(entry.reason, c.reason);
            if (c.denied) {
                EXPECT_TRUE(entry.folder);
            }
        }
    }

    // Gone, the folder's line keeps its reason; readable now, it is changed; unreadable now for
    // another reason, it is the same.
    const std::optional<SavedListing> saved =
        readSavedListing(savedText({"default"}, {failed("stale")}));
    ASSERT_TRUE(saved.has_value());
    // Compared with an empty folder, so the line for the gone entry has to be built from what was
    // saved alone.
    const QByteArray gone = comparisonText(compare(*saved, {}), *saved, "", {40}, {});
    EXPECT_TRUE(gone.contains("\r\n-  stale <FOLDER> - " +
                              PlatformError::fromErrno(EIO).description().toUtf8() + "\r\n"))
        << gone.constData();
    const Comparison again = compare(*saved, {folder("stale", 1)});
    // One entry and not a gone one beside a new one: the readable folder still pairs with its
    // unreadable line.
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0].change, Change::Changed);
    EXPECT_EQ(again.entries[0].changed, kReadableAgain);
    EXPECT_FALSE(compare(*saved, {failed("stale", ESTALE)}).different());
    EXPECT_FALSE(compare(*saved, {denied("stale")}).different());
}

TEST(SavedListingTest, RefusesTextsThatAreNoListing) {
    const char* const texts[] = {
        "",
        "just some text\r\n",
        "Folder /x -- now\r\nName\r\n====\r\n",                          // no empty line
        "Folder /x -- now\r\n\r\nFile   Bytes\r\n==========\r\n",        // no column heading
        "\r\n\r\nName\r\n====\r\n",                                      // no heading
        "Folder /x -- now\r\n\r\nName                    \r\n====\r\n",  // separator too short
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Refusal is an empty optional and not a listing with zero entries, so a caller can tell
        // the two apart.
        EXPECT_FALSE(readSavedListing(text).has_value());
    }
}

TEST(SavedListingTest, StopsAtTheEmptyLineBeforeTotals) {
    QByteArray text = savedText({"default"}, folderThen());
    // The last entry's line is already ended, so the first line end here makes the empty line at
    // which reading stops. The totals after it must not become an eighth entry.
    text += "\r\n1 folder, 2 files, 3 bytes, 0 denied\r\n";
    const std::optional<SavedListing> saved = readSavedListing(text);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->entries.size(), folderThen().size());
}

// A listing of many megabytes is read in parts at once: every line is read as it is read alone,
// in its place, whatever the line ends and however the text ends.
TEST(SavedListingTest, ALargeListingReadsLikeEachOfItsLines) {
    std::vector<FolderEntry> entries;
    for (int i = 0; i < 60'000; ++i) {
        // Six digits with leading zeros keep the names in number order. Size and time grow with
        // the number too, so a line read twice or put in the wrong place is noticed.
        QByteArray name = QByteArray::number(i).rightJustified(6, '0');
        if (i % 7 == 0) name += " n\xc3\xa9";  // not ASCII
        if (i % 11 == 0) name += "\x01";       // a control, which the display rule changes
        // Numbers divisible by 13 become unreadable folders, whose lines are short and have no
        // size, so the entries' lines differ in length.
        entries.push_back(i % 13 == 0 ? denied(name) : file(name, i, kThen + i));
    }
    for (const QByteArray end : {"\r\n", "\n"}) {
        const QByteArray whole =
            savedText({"lines", 40, 1000, false, false, false, false, end == "\n"}, entries);
        // Splitting at the line feed leaves the carriage return on a CRLF line, so adding a line
        // feed restores the line exactly.
        const QList<QByteArray> lines = whole.split('\n');
        QByteArray head;
        for (int i = 0; i < 4; ++i) head += lines[i] + '\n';
        // Ending with a line end, without one, and with a lone CR.
        for (const QByteArray& text : {whole, whole.chopped(end.size()), whole + "\r"}) {
            // The last four bytes in hex tell which ending failed.
            SCOPED_TRACE(text.right(4).toHex().toStdString());
            const std::optional<SavedListing> saved = readSavedListing(text);
            ASSERT_TRUE(saved.has_value());
            // A last line lost for want of a line end, or an entry made out of the lone CR, would
            // show in this count.
            ASSERT_EQ(saved->entries.size(), entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const SavedEntry& got = saved->entries[i];
                const bool unreadable = entries[i].type == EntryType::Denied;
                // The names went in raw, so the result is compared with what the display rule
                // makes of them: the control character comes back replaced, and an unreadable
                // folder also carries its mark.
                const QByteArray shown = displayName(entries[i].native);
                ASSERT_EQ(got.shown, unreadable ? shown + kFolderMark : shown) << i;
                ASSERT_EQ(got.denied, unreadable) << i;
                if (!unreadable) {
                    ASSERT_EQ(got.sizeValue, ByteCount(i)) << i;
                }
                // Reading a line alone takes a whole parse, so one entry in 16 is checked, 3,750
                // for each text. As 16 shares no factor with 7, 11 or 13, the sample still meets
                // the special names and the unreadable folders.
                if (i % 16 != 0) continue;
                // The four head lines come first, so entry i stands at 4 + i.
                const std::optional<SavedListing> alone =
                    readSavedListing(head + lines[qsizetype(4 + i)] + '\n');
                ASSERT_TRUE(alone.has_value());
                ASSERT_EQ(alone->entries.size(), 1u);
                const SavedEntry& one = alone->entries[0];
                // The raw line is compared along with the fields, so a part boundary that shifts a
                // line by a byte would show as well.
                EXPECT_EQ(std::tie(one.line, one.shown, one.size, one.date, one.attributes,
                                   one.reason, one.wallClock.second, one.wallClock.minute),
                          std::tie(got.line, got.shown, got.size, got.date, got.attributes,
                                   got.reason, got.wallClock.second, got.wallClock.minute))
                    << i;
            }
        }
    }
}

TEST(ListingCompareTest, FindsEveryChangeInEverySavedForm) {
    // What each form lets the comparison see: names only and a cut in the name field keep no
    // size or date; a cut in the date keeps the month.
    struct Case {
        Form form;
        Change resized, redated;
        int partial;
    };
    // The partial number counts saved entries that lost something. Truncation shortens the one
    // name beyond 40 characters. A cut at 59 keeps 57 characters up to the date and the month's
    // two digits, so six entries lose their ends while stale's line of 35 characters fits; a cut
    // at 30 shortens that one too. A names-only form counts none, as it has no such fields to
    // lose.
    const Case cases[] = {
        {{"default"}, Change::Changed, Change::Changed, 0},
        {{"wide", 200}, Change::Changed, Change::Changed, 0},
        {{"names only", 40, 1000, true}, Change::Same, Change::Same, 0},
        {{"truncated names", 40, 1000, false, true}, Change::Changed, Change::Changed, 1},
        {{"folders at top", 40, 1000, false, false, true}, Change::Changed, Change::Changed, 0},
        {{"two-line heading", 40, 1000, false, false, false, true},
         Change::Changed,
         Change::Changed,
         0},
        {{"LF line ends", 40, 1000, false, false, false, false, true},
         Change::Changed,
         Change::Changed,
         0},
        {{"cut in the date", 40, 59}, Change::Changed, Change::Changed, 6},
        {{"cut in the name field", 40, 30}, Change::Same, Change::Same, 7},
    };
    const std::vector<FolderEntry> now = folderNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        const std::optional<SavedListing> saved = readSavedListing(savedText(c.form, folderThen()));
        ASSERT_TRUE(saved.has_value());
        const Comparison comparison = compare(*saved, now);
        std::map<QByteArray, Change> changes = changesByName(comparison);
        EXPECT_EQ(changes["new.txt"], Change::New);
        EXPECT_EQ(changes["gone.txt"], Change::Gone);
        EXPECT_EQ(changes["a.txt"], c.resized);
        EXPECT_EQ(changes["b.txt"], c.redated);
        // Seen from the line's form and not from size or date, so it is found even where the saved
        // form has neither.
        EXPECT_EQ(changes["locked"], Change::NowDenied);
        EXPECT_EQ(changes["docs"], Change::Same);
        EXPECT_EQ(changes[kLongName], Change::Same);
        EXPECT_EQ(changes["stale"], Change::Same);
        EXPECT_EQ(comparison.entries.size(), 8u);  // nothing paired twice, nothing lost
        EXPECT_EQ(comparison.partialCount, c.partial);
        EXPECT_TRUE(comparison.different());
    }
}

TEST(ListingCompareTest, SameFolderIsSame) {
    const std::vector<FolderEntry> then = folderThen();
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison comparison = compare(*saved, then);
    EXPECT_FALSE(comparison.different());
    // The seven include stale, which could not be read either time: with no facts on both sides it
    // counts as the same.
    EXPECT_EQ(comparison.sameCount, 7);
}

TEST(ListingCompareTest, NamesThatShowAlikePairInOrder) {
    // Two names the listing shows alike ("?" for a control character): the saved listing cannot
    // tell them apart, so they pair in the listing's order and only a count change shows.
    std::vector<FolderEntry> then{{"a\tb", "a?b", EntryType::File, false, {1, kThen, 0}},
                                  {"a\nb", "a?b", EntryType::File, false, {2, kThen, 0}}};
    // The raw names do not survive in this text: both lines read a?b, one with 1 byte and one with
    // 2.
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison same = compare(*saved, then);
    EXPECT_FALSE(same.different());
    // Keeps the entry of 2 bytes, so pairing by order sets it against the saved line of 1 byte and
    // leaves the second saved line over.
    const std::vector<FolderEntry> now{then[1]};
    const Comparison fewer = compare(*saved, now);
    EXPECT_EQ(fewer.goneCount, 1);
    EXPECT_EQ(fewer.changedCount, 1);  // "a\nb" (2 bytes) paired with the first saved line (1)
}

// Each saved entry pairs with the first entry now, in the listing's order, not yet paired, that
// shows its name field (the record of the entries: that has its raw name). Random folders of names
// that show alike (control characters, invalid bytes, blanks the field's fill hides, a file named
// like a folder's field), with entries gone, new, resized and made folders between the two, against
// that rule written out; and the entries now in the listing's order give what an order not known
// gives.
TEST(ListingCompareTest, EachSavedEntryPairsWithTheFirstEntryLeftOfItsName) {
    // The file helper copies the raw name into the shown one. A listing prints control characters
    // and invalid bytes replaced, so the pool's files need this step.
    const auto shownAsListed = [](FolderEntry entry) {
        entry.shown = displayName(entry.native);
        return entry;
    };
    // The raw names are all different, which the lookup by raw name further down relies on.
    std::vector<FolderEntry> pool;
    // Several groups print alike: the three a-b names, x followed by zero, one and two blanks, and
    // the two invalid bytes with the replacement character itself. "d <FOLDER>" is a file whose
    // name reads like the field of folder d.
    for (const char* name : {"a\tb", "a\nb", "a?b", "x", "x ", "x  ", "d <FOLDER>", "d <FOLDER> ",
                             "Y", "y", "\xff", "\xfe", "\xef\xbf\xbd", "k", "m", "n", "o"})
        pool.push_back(shownAsListed(file(name, 1)));
    pool.push_back(folder("d", 2));
    pool.push_back(folder("D", 2));
    pool.push_back(failed("e"));
    const auto inListingOrder = [](std::vector<FolderEntry>& entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const FolderEntry& a, const FolderEntry& b) {
                             // Equal fields fall back to the raw names, so entries that print
                             // alike still get one definite order. The call that passes
                             // NowOrder::Listing promises entries sorted in this way.
                             const QByteArray x = shownNameField(a), y = shownNameField(b);
                             if (listLess(x, y)) return true;
                             if (listLess(y, x)) return false;
                             return a.native < b.native;
                         });
    };
    const auto field = [](const FolderEntry& entry) {
        // The reader cannot tell a name's own trailing blanks from the fill, so the rule's side
        // drops them too.
        QByteArray shown = shownNameField(entry);
        while (shown.endsWith(' ')) shown.chop(1);
        return shown;
    };
    // A fixed seed: std::mt19937 gives the same numbers on every platform, so a failing round
    // comes up again on the next run.
    std::mt19937 random(30);
    for (int round = 0; round < 400; ++round) {
        std::vector<FolderEntry> then, now;
        // Taken by value, so the changes below stay in this round and the pool keeps its entries.
        for (FolderEntry entry : pool) {
            entry.facts.size = ByteCount(random() % 3);
            // On average three in four entries exist before. Of those, four in five remain, and of
            // the others one in three appears as new.
            const bool before = random() % 4 != 0, after = random() % 5 != 0;
            if (before) then.push_back(entry);
            // Comes after the copy into the earlier folder, so the added byte is a difference
            // between the two.
            if (random() % 8 == 0) entry.facts.size += 1;
            if (entry.native == "k" && random() % 3 == 0) entry = folder("k", 2);  // was a file
            if (before ? after : random() % 3 == 0) now.push_back(entry);
        }
        inListingOrder(then);
        inListingOrder(now);
        // The same two folders are saved in both ways, since text pairs by the shown field and the
        // record by the raw name.
        for (const bool record : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (record ? ", record" : ""));
            const std::optional<SavedListing> saved = readSavedListing(
                record ? jsonLines(snapshotOf(then)) : savedText({"default"}, then));
            ASSERT_TRUE(saved.has_value());
            // The rule below counts up to the size of the earlier folder but reads the saved
            // entries, so the two must be equally long. Their order may differ, because the record
            // puts folders first.
            ASSERT_EQ(saved->entries.size(), then.size());
            // The rule: (saved entry, entry now), -1 for none.
            std::set<std::pair<int, int>> wanted;
            std::vector<bool> taken(now.size(), false);
            // Goes through the saved entries in their own order and gives each the first free
            // match, so a second saved entry that prints alike has to take the next one. This
            // plain search is slow but easy to check by eye.
            for (std::size_t s = 0; s < then.size(); ++s) {
                int paired = -1;
                // The test on paired in the loop's condition ends the search at the first match.
                for (std::size_t n = 0; paired < 0 && n < now.size(); ++n) {
                    if (taken[n]) continue;
                    if (record ? now[n].native == saved->entries[s].native
                               : field(now[n]) == saved->entries[s].shown)
                        paired = int(n);
                }
                if (paired >= 0) taken[std::size_t(paired)] = true;
                wanted.insert({int(s), paired});
            }
            // What no saved entry took is new, with -1 on the saved side.
            for (std::size_t n = 0; n < now.size(); ++n)
                if (!taken[n]) wanted.insert({-1, int(n)});

            const Comparison unknown = compare(*saved, now);
            const Comparison listed = compare(*saved, now, {}, NowOrder::Listing);
            for (const Comparison* comparison : {&unknown, &listed}) {
                // A set, because this step is about the pairs alone; the order of the results is
                // compared further down.
                std::set<std::pair<int, int>> got;
                for (const ComparedEntry& entry : comparison->entries) {
                    // The pointer leads into the saved vector, so its distance from the start is
                    // the entry's position.
                    const int s = entry.saved ? int(entry.saved - saved->entries.data()) : -1;
                    // This pointer leads into the copy that compare keeps and not into the local
                    // vector, so the position is looked up by raw name.
                    const int n = entry.now
                                      ? int(std::find_if(now.begin(), now.end(),
                                                         [&](const FolderEntry& e) {
                                                             return e.native == entry.now->native;
                                                         }) -
                                            now.begin())
                                      : -1;
                    got.insert({s, n});
                }
                EXPECT_EQ(got, wanted);
            }
            ASSERT_EQ(listed.entries.size(), unknown.entries.size());
            const auto nativeNow = [](const ComparedEntry& entry) {
                return entry.now ? entry.now->native : QByteArray("(none)");
            };
            for (std::size_t i = 0; i < listed.entries.size(); ++i) {
                // Both comparisons share one saved listing, so equal pointers mean the same entry.
                // The current entries live in two separate copies and have to be matched by name.
                EXPECT_EQ(listed.entries[i].saved, unknown.entries[i].saved) << i;
                EXPECT_EQ(nativeNow(listed.entries[i]), nativeNow(unknown.entries[i])) << i;
                EXPECT_EQ(listed.entries[i].change, unknown.entries[i].change) << i;
            }
        }
    }
}

TEST(ListingCompareTest, NamesWithBlanksAtEitherEnd) {
    // The fill of the name field hides a name's own trailing blanks; leading ones stay.
    const std::vector<FolderEntry> then{file(" leading", 1), file("trailing  ", 2),
                                        file("trailing", 3)};
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    // "trailing" with and without its blanks reads back as the same name. The two pair in order, 2
    // bytes with 2 and 3 with 3, so no difference appears.
    const Comparison comparison = compare(*saved, then);
    EXPECT_FALSE(comparison.different())
        << comparisonText(comparison, *saved, "", {40}, {}).constData();
}

TEST(ListingCompareTest, ResultText) {
    const std::optional<SavedListing> saved =
        readSavedListing(savedText({"default"}, folderThen()));
    ASSERT_TRUE(saved.has_value());
    const std::vector<FolderEntry> now = folderNow();
    const Comparison comparison = compare(*saved, now);
    const QByteArray text =
        comparisonText(comparison, *saved, "Folder /srv/archive/x -- now\r\n", {40}, {});
    const QByteArray separator(149, '=');
    // Changed entries carry *, gone ones -, unreadable ones ! and new ones +. The three that
    // stayed the same are counted but not listed. Old columns are filled just where something
    // changed: 10 for the size of a.txt, the September date for b.txt. A gone entry shows its
    // saved size and date in the ordinary columns.
    const QByteArray expected =
        "Folder /srv/archive/x -- now\r\n"
        "Compared with the saved listing: Folder /srv/archive/x -- 9/9/2001 1:46:40 AM\r\n"
        "Its times are read as wall-clock times in this run's time zone (UTC)\r\n"
        "\r\n"
        "   Name                                               Bytes  Date Last Modified  "
        "Attributes       Old Bytes  Old Date Modified   Old Attrib  Changed\r\n" +
        separator +
        "\r\n"
        "*  a.txt                                                 11 09/09/01 01:46:40 AM"
        "                         10                                  size\r\n"
        "*  b.txt                                                 20 10/19/01 01:46:40 AM"
        "                            09/09/01 01:46:40 AM             date\r\n"
        "-  gone.txt                                               5 09/09/01 01:46:40 AM\r\n"
        "!  locked <FOLDER> - Permission denied\r\n"
        "+  new.txt                                                1 09/09/01 01:46:40 AM\r\n"
        "\r\n"
        "1 new, 1 gone, 2 changed, 1 unreadable, 3 same\r\n";
    EXPECT_EQ(text, expected);
}

// A listing of `entries` as the scan writes it under `locale`, in the regional or ISO form, with
// or without the trailing blanks of its lines.
QByteArray localeText(const std::vector<FolderEntry>& entries, const ListingLocale& locale,
                      DateForm dates, bool stripped, const QByteArray& end = "\r\n") {
    // The heading's time follows the locale and the date form too. The reader is told neither and
    // has to work both out from the text.
    QByteArray text = "      Folder /srv/x -- " + headingDateTimeText(kThen, locale, dates) + end +
                      end + fullColumnHeading(40) + end + separatorLine(40) + end;
    for (const FolderEntry& e : entries) {
        // Stripping removes the blank attribute field along with the fill, so the AM/PM word can
        // end up as the last thing on the line.
        QByteArray line = !entryNow(e).readable()
                              ? unreadableFolderLine(e.shown, e.error)
                              : entryLine(e.shown, e.isFolder ? EntryKind::Folder : EntryKind::File,
                                          e.facts, {40, false, false, dates}, locale);
        while (stripped && line.endsWith(' ')) line.chop(1);
        text += line + end;
    }
    return text;
}

// The locales of the table: the usual ones, and every locale whose AM/PM words hold a blank.
std::vector<QLocale> tableLocales() {
    std::vector<QLocale> locales;
    for (const char* name :
         {"C", "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ko_KR", "ar_EG", "fa_IR", "zh_CN"})
        locales.emplace_back(QString::fromLatin1(name));
    // Asks Qt for the locales it knows, so the list depends on the Qt data in use. A locale from
    // the names above can come up a second time, which costs a repeated round and nothing else.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        // A blank inside the word makes it harder to tell where the date ends and the attributes
        // begin.
        if (locale.amText().contains(u' ') || locale.pmText().contains(u' '))
            locales.push_back(locale);
    }
    return locales;
}

TEST(ListingCompareTest, ReadsBackUnderEveryLocaleAndComparesUnderAnother) {
    // Saved under one locale, compared under the C locale: sizes as numbers and dates as times,
    // so only the real changes show. An afternoon time tests the AM/PM word.
    std::vector<FolderEntry> then = folderThen();
    // Moves 01:46:40 to 14:46:40. Both folders shift by the same 13 hours, so the differences
    // between them stay as they were.
    for (FolderEntry& e : then) e.facts.modified += 13 * 3600;
    std::vector<FolderEntry> now = folderNow();
    for (FolderEntry& e : now) e.facts.modified += 13 * 3600;
    int blankWordLocales = 0;
    for (const QLocale& qlocale : tableLocales()) {
        const ListingLocale locale = ListingLocale::fromQLocale(qlocale);
        // The truth value adds 0 or 1, which counts the locales with a blank in either word.
        blankWordLocales += locale.pm.contains(' ') || locale.am.contains(' ');
        for (const DateForm dates : {DateForm::Regional, DateForm::Iso}) {
            for (const bool stripped : {false, true}) {
                SCOPED_TRACE(qlocale.name().toStdString() + (dates == DateForm::Iso ? " iso" : "") +
                             (stripped ? " stripped" : ""));
                const QByteArray text = localeText(then, locale, dates, stripped);
                const std::optional<SavedListing> saved = readSavedListing(text);
                ASSERT_TRUE(saved.has_value());
                if (dates == DateForm::Iso) {
                    EXPECT_TRUE(saved->isoDates);
                }
                // No locale is passed, so the comparison runs under the default one, whichever
                // locale wrote the text.
                const Comparison same = compare(*saved, then);
                EXPECT_FALSE(same.different()) << text.constData();
                // An unread date is not reported as a change, so the check above would pass even
                // if the reader understood none of the dates.
                EXPECT_EQ(same.unreadDateCount, 0);
                std::map<QByteArray, Change> changes = changesByName(compare(*saved, now));
                EXPECT_EQ(changes["a.txt"], Change::Changed);
                EXPECT_EQ(changes["b.txt"], Change::Changed);
                EXPECT_EQ(changes["docs"], Change::Same);
                EXPECT_EQ(changes[kLongName], Change::Same);
            }
        }
    }
    // Guards the loop: if Qt offered no such locale, the case would go untried and the other
    // checks would still pass.
    EXPECT_GT(blankWordLocales, 0) << "no locale with a blank in its AM/PM words was tried";
}

TEST(ListingCompareTest, DatesAreWallClockTimes) {
    // A listing records no time zone: its times are read in this run's. The hour a
    // daylight-saving change repeats matches either instant; 24-hour times without a word and
    // words of no locale are read or said unread, never taken as a change.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Berlin's clocks go back at 01:00 UTC on this day, between the two instants, so both show
    // 02:30.
    constexpr qint64 kFirst = 1'761'438'600;   // 2025-10-26 00:30 UTC, 02:30 summer time
    constexpr qint64 kSecond = kFirst + 3600;  // 01:30 UTC, 02:30 winter time
    // One file f of 1 byte. The size takes 15 places, 14 blanks and the digit, and the argument is
    // the whole rest of the line, attribute letters included.
    const auto listing = [](const QByteArray& date) {
        return readSavedListing("Folder /x -- now\r\n\r\n" + fullColumnHeading(40) + "\r\n" +
                                separatorLine(40) + "\r\n" + filled("f", 40) + ' ' +
                                QByteArray(14, ' ') + "1 " + date + "\r\n");
    };
    struct Case {
        const char* date;
        qint64 now;
        Change change;
        bool unread;
    };
    // Some of these changes come from a letter and not from the date: the A after the ISO date and
    // the R after XQ, as the file now has no attributes. XQ is no known word, so the date before
    // it stays unread and a full day's difference counts as the same. 14:30 without a word is an
    // afternoon time, twelve hours off.
    const Case cases[] = {
        {"10/26/25 02:30:00 AM", kFirst, Change::Same, false},
        {"10/26/25 02:30:00 AM", kSecond, Change::Same, false},
        {"10/26/25 02:30:00 AM", kSecond + 1, Change::Changed, false},
        {"2025-10-26 02:30:00            A", kSecond, Change::Changed, false},
        {"2025-10-26 02:30:00", kFirst, Change::Same, false},
        {"10/26/25 02:30:00", kFirst, Change::Same, false},  // the 24-hour clock
        {"10/26/25 14:30:00", kFirst, Change::Changed, false},
        {"10/26/25 02:30:00 XQ         R", kFirst + 86400, Change::Changed, true},
        {"10/26/25 02:30:00 XQ", kFirst + 86400, Change::Same, true},
        {"13/26/25 02:30:00 AM", kFirst, Change::Same, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const std::optional<SavedListing> saved = listing(c.date);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->entries.size(), 1u);
        // The size equals the listing's 1 byte, so a change can come from the date or the letters
        // alone.
        const Comparison comparison = compare(*saved, {file("f", 1, c.now)});
        ASSERT_EQ(comparison.entries.size(), 1u);
        EXPECT_EQ(comparison.entries[0].change, c.change);
        EXPECT_EQ(comparison.entries[0].dateUnread, c.unread);
        if (c.unread) {
            // The result has to mention an unread date, or "same" would look like a full check.
            EXPECT_TRUE(comparisonText(comparison, *saved, "", {40}, {}).contains("date not read"));
        }
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    ::tzset();
}

TEST(ListingCompareTest, EveryAmPmWordIsReadBeforeAnyAttributeField) {
    // Each locale's word, then the attribute field as written, as a line that lost its trailing
    // blanks shows it, and with no field at all: the word decides the half of the day, and the
    // letters after it are the attributes, even where the word itself ends in such a letter.
    const auto line = [](const QString& word, const QByteArray& tail) {
        // The hour is 01, so a word for the afternoon has to turn it into 13 and one for the
        // morning has to leave it at 1.
        return "Folder /x -- now\r\n\r\n" + fullColumnHeading(40) + "\r\n" + separatorLine(40) +
               "\r\n" + filled("f", 40) + ' ' + QByteArray(14, ' ') + "1 01/02/03 01:04:05 " +
               word.toUtf8() + tail + "\r\n";
    };
    // Pairs of the text after the word and the letters expected from it. The first keeps the blank
    // field, the second has lost it, and the fifth has a single blank before its letter.
    const QByteArray tails[][2] = {{"           ", ""},     {"", ""},    {"          R", "R"},
                                   {"       RHSA", "RHSA"}, {" A", "A"}, {"          L", "L"}};
    int words = 0;
    for (const DayHalfWord& word : dayHalfWords()) {
        for (const auto& [tail, letters] : tails) {
            SCOPED_TRACE(word.word.toStdString() + "|" + tail.toStdString());
            const std::optional<SavedListing> saved = readSavedListing(line(word.word, tail));
            ASSERT_TRUE(saved.has_value());
            ASSERT_EQ(saved->entries.size(), 1u);
            const SavedEntry& entry = saved->entries[0];
            ASSERT_TRUE(entry.hasFacts);
            EXPECT_EQ(entry.dateForm, SavedDate::WallClock);
            EXPECT_EQ(entry.wallClock.hour, word.afterNoon ? 13 : 1);
            EXPECT_EQ(entry.attributes, letters);
            // The date keeps its word and gives up the letters, so a word that ends in A or L must
            // not lose that letter to the attributes.
            EXPECT_EQ(entry.date, "01/02/03 01:04:05 " + word.word.toUtf8());
        }
        ++words;
    }
    // Keeps the test from passing on a table of words that came out empty or nearly so.
    EXPECT_GT(words, 100);
}

TEST(ListingCompareTest, AttributesAndKindsAreCompared) {
    // Made read-only; replaced by a symbolic link of the same size and date.
    const std::vector<FolderEntry> then{file("locked.txt", 5), file("target", 6)};
    std::vector<FolderEntry> now = then;
    // Size and date stay as they were, so what is found must come from the attribute letters and
    // the kind.
    now[0].facts.attributes = kReadOnly;
    now[1].type = EntryType::Link;
    now[1].facts.attributes = kAlias;
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison comparison = compare(*saved, now);
    EXPECT_EQ(comparison.changedCount, 2);
    // The wide gap expected below is the old size and old date columns, blank because neither
    // changed. The word "none" says that there were no letters before; a blank would look like an
    // attribute field that did not change.
    const QByteArray text = comparisonText(comparison, *saved, "", {40}, {});
    // Old beside new: no letters then, "R" and "L" now.
    EXPECT_TRUE(
        text.contains(" 01:46:40 AM          R" + QByteArray(44, ' ') + "none  attributes\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains(" 01:46:40 AM          L" + QByteArray(44, ' ') +
                              "none  attributes, kind\r\n"))
        << text.constData();
}

TEST(ListingCompareTest, WhatTheSavedFileHoldsIsShownSafely) {
    // Escape sequences, a bare CR that would overwrite the counts, a direction override, a line
    // separator and NUL, in the heading, in names and in the fields.
    const QByteArray hostile[] = {"\x1b[2J",      "\x1b]0;owned\x07", "\rALL SAME 0 new, 0 gone",
                                  "\xe2\x80\xae", "\xe2\x80\xa8",     QByteArray("\0", 1),
                                  "\xff\xfe"};
    for (const QByteArray& bad : hostile) {
        SCOPED_TRACE(bad.toHex().toStdString());
        // The bytes go into the heading, a line without fields, a name field and the place of the
        // AM/PM word, so they pass through different branches of the reader.
        const QByteArray text = "Folder /x" + bad + " -- now\r\n\r\n" + fullColumnHeading(40) +
                                "\r\n" + separatorLine(40) + "\r\nname" + bad + "\r\n" +
                                filled("f" + bad, 40) + "              1 09/09/01 01:46:40 " + bad +
                                "         R\r\n";
        const std::optional<SavedListing> saved = readSavedListing(text);
        ASSERT_TRUE(saved.has_value());
        // The folder holds none of the saved names, so the saved entries are reported as gone and
        // their text is printed in the result.
        const Comparison comparison = compare(*saved, {file("other", 1)});
        const QByteArray result = comparisonText(comparison, *saved, "", {40}, {});
        for (const QByteArray& line : result.split('\n')) {
            // One CR at the end belongs to the line end. A CR elsewhere stays in the body and
            // fails the check.
            const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
            // The display rule replaces control characters and the like, so a line that it leaves
            // unchanged holds none of them.
            EXPECT_EQ(displayName(body), body) << body.toHex().constData();
        }
    }
}

TEST(SavedListingTest, RefusesCommandListsAndFilesThatAreNoListing) {
    const QByteArray listing = savedText({"default"}, folderThen());
    const QString text = QString::fromUtf8(listing);
    const QByteArray head =
        "Folder /x -- now\r\n\r\n" + fullColumnHeading(40) + "\r\n" + separatorLine(40) + "\r\n";
    // The Format menu's tests show that a name rewrite leaves no head block, and without one there
    // is no layout to read. The other two cases do hold a complete block, so it is what stands
    // before it that makes the reader refuse.
    const QByteArray cases[] = {
        addBeforeNamesText(text, QStringLiteral("rm -- ")).toUtf8(),
        addAfterNamesText(text, QStringLiteral(" >> list")).toUtf8(),
        // The head block further down than a heading of two lines can put it.
        "a\r\nb\r\nc\r\n" + head,
        QByteArray(1 << 20, '\0') + head,
    };
    for (const QByteArray& c : cases) {
        SCOPED_TRACE(c.left(60).toStdString());
        EXPECT_FALSE(readSavedListing(c).has_value());
    }
}

TEST(SavedListingTest, TotalsAndTwoLineHeadingsAreNoEntries) {
    for (const bool twoLines : {false, true}) {
        Form form{"totals"};
        form.twoLineHeading = twoLines;
        const QByteArray text =
            savedText(form, folderThen()) + "\r\n2 folders, 4 files, 1,238,698 bytes, 0 denied\r\n";
        const std::optional<SavedListing> saved = readSavedListing(text);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->heading.size(), twoLines ? 2u : 1u);
        // If the totals line had become an entry, it would be reported as gone here.
        EXPECT_FALSE(compare(*saved, folderThen()).different());
    }
}

// The JSON Lines export compared exactly: raw names, kinds, sizes, nanoseconds, attributes.
TEST(ListingCompareTest, TheExportIsComparedExactly) {
    std::vector<FolderEntry> then = folderThen();
    // The fourth fact is the nanoseconds. This raw name and the next both print as raw with two
    // replacement characters; listing text could not tell them apart, the record can.
    then.push_back(
        {"raw\xff\xfe", "raw\xef\xbf\xbd\xef\xbf\xbd", EntryType::File, false, {3, kThen, 0, 5}});
    then.push_back(
        {"raw\xfe\xff", "raw\xef\xbf\xbd\xef\xbf\xbd", EntryType::File, false, {4, kThen, 0, 6}});
    const std::optional<SavedListing> saved = readSavedListing(jsonLines(snapshotOf(then)));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->exact);
    EXPECT_FALSE(compare(*saved, then).different());

    std::vector<FolderEntry> now = then;
    // The last entry was saved with 6 nanoseconds. Listing text stops at the second, so there this
    // change could not be seen.
    now[now.size() - 1].facts.nanoseconds = 7;   // a nanosecond apart
    now[now.size() - 2].type = EntryType::Link;  // same size and time, another kind
    const Comparison comparison = compare(*saved, now);
    EXPECT_EQ(comparison.changedCount, 2);
    const QByteArray text = comparisonText(comparison, *saved, "", {40}, {});
    EXPECT_TRUE(text.contains("  date\r\n")) << text.constData();
    // The record stores the kind itself, so the result can say what the entry was before.
    EXPECT_TRUE(text.contains("  kind (was file)\r\n")) << text.constData();
}

TEST(SavedListingTest, RefusesRecordsThatAreNotTheExports) {
    // One valid record. In the cases that begin with it, what follows makes the reader refuse the
    // whole text; the good entry is not handed out on its own.
    const QByteArray good = jsonLines(snapshotOf({file("a", 1)}));
    const QByteArray cases[] = {
        good +
            "{\"name\":\"b\xff\",\"kind\":\"file\",\"size\":1,\"modified\":"
            "\"2001-09-09T01:46:40+00:00\",\"attributes\":\"\"}\n",  // not UTF-8
        "{\"name\":\"\\udc80\",\"kind\":\"file\",\"size\":1,\"modified\":"
        "\"2001-09-09T01:46:40+00:00\",\"attributes\":\"\"}\n",  // a lone surrogate
        good + good,                                             // a name twice
        good + "{\"name\":\"b\"}\n",                             // fields missing
        QByteArray(good).replace("\"file\"", "\"pipe\""),
        good + QByteArray(1 << 20, ' ') + good,  // a line no record is as long as
        "{ not json\n",
    };
    for (const QByteArray& c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_FALSE(readSavedListing(c).has_value());
    }
}

}  // namespace
}  // namespace lumarist
