#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "support/Printers.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace lumarist {
namespace {

constexpr qint64 kThen = 1'000'000'000;             // 09/09/01 01:46:40 AM (UTC)
constexpr qint64 kMonthLater = kThen + 40 * 86400;  // 10/19/01
const QByteArray kLongName = "a file name that is longer than forty characters.txt";

FolderEntry file(const QByteArray& name, qint64 size, qint64 modified = kThen) {
    return {name, name, EntryType::File, false, {size, modified, 0}};
}
FolderEntry folder(const QByteArray& name, qint64 size) {
    return {name, name, EntryType::Folder, true, {size, kThen, kDirectory}};
}
FolderEntry denied(const QByteArray& name) {
    return {name, name, EntryType::Denied, true, {}};
}

void sortLikeTheListing(std::vector<FolderEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return listLess(shownNameField(a), shownNameField(b));
    });
}

// The folder when the listing was saved, and as it is now: one entry gone, one new, one
// resized, one re-dated, one folder that became unreadable, two unchanged.
std::vector<FolderEntry> folderThen() {
    std::vector<FolderEntry> entries{folder("docs", 4096), folder("locked", 70),
                                     file("a.txt", 10),    file("b.txt", 20),
                                     file("gone.txt", 5),  file(kLongName, 1'234'567)};
    sortLikeTheListing(entries);
    return entries;
}
std::vector<FolderEntry> folderNow() {
    std::vector<FolderEntry> entries{folder("docs", 4096), denied("locked"),
                                     file("a.txt", 11),    file("b.txt", 20, kMonthLater),
                                     file("new.txt", 1),   file(kLongName, 1'234'567)};
    sortLikeTheListing(entries);
    return entries;
}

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
    QByteArray heading = form.twoLineHeading
                             ? QByteArray("Folder /srv/archive/" + end + "x -- 9/9/2001 1:46:40 AM")
                             : QByteArray("      Folder /srv/archive/x -- 9/9/2001 1:46:40 AM");
    QByteArray text = CutLine(heading, form.cutLength) + end + end;
    const QByteArray columns =
        form.namesOnly ? namesOnlyColumnHeading(form.nameWidth) : fullColumnHeading(form.nameWidth);
    text += CutLine(columns, form.cutLength) + end;
    text += CutLine(separatorLine(form.nameWidth), form.cutLength) + end;
    std::vector<QByteArray> folders, files;
    for (const FolderEntry& e : entries) {
        const QByteArray line =
            e.type == EntryType::Denied
                ? deniedFolderLine(e.shown)
                : entryLine(e.shown, e.isFolder ? EntryKind::Folder : EntryKind::File, e.facts,
                            {form.nameWidth, form.namesOnly, form.truncateNames}, locale);
        (e.isFolder && form.foldersAtTop ? folders : files)
            .push_back(CutLine(line, form.cutLength));
    }
    for (const QByteArray& line : folders) text += line + end;
    for (const QByteArray& line : files) text += line + end;
    return text;
}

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
        EXPECT_EQ(saved->entries.size(), folderThen().size());
    }
}

TEST(SavedListingTest, TakesEntryLinesApart) {
    const std::optional<SavedListing> saved =
        readSavedListing(savedText({"default"}, folderThen()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->heading[0], "Folder /srv/archive/x -- 9/9/2001 1:46:40 AM");
    std::map<QByteArray, const SavedEntry*> byName;
    for (const SavedEntry& e : saved->entries) byName[e.shown] = &e;
    ASSERT_TRUE(byName.count(kLongName));
    EXPECT_EQ(byName[kLongName]->size, "1,234,567");  // a name longer than the field
    EXPECT_EQ(byName[kLongName]->date, "09/09/01 01:46:40 AM");
    ASSERT_TRUE(byName.count("docs <FOLDER>"));
    EXPECT_TRUE(byName["docs <FOLDER>"]->folder);
    EXPECT_EQ(byName["docs <FOLDER>"]->attributes, "         F");
    EXPECT_EQ(byName["docs <FOLDER>"]->size, "4,096");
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
        EXPECT_FALSE(readSavedListing(text).has_value());
    }
}

TEST(SavedListingTest, StopsAtTheEmptyLineBeforeTotals) {
    QByteArray text = savedText({"default"}, folderThen());
    text += "\r\n1 folder, 2 files, 3 bytes, 0 denied\r\n";
    const std::optional<SavedListing> saved = readSavedListing(text);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->entries.size(), folderThen().size());
}

TEST(ListingCompareTest, FindsEveryChangeInEverySavedForm) {
    // What each form lets the comparison see: names only and a cut in the name field keep no
    // size or date; a cut in the date keeps the month.
    struct Case {
        Form form;
        Change resized, redated;
        int partial;
    };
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
        {{"cut in the name field", 40, 30}, Change::Same, Change::Same, 6},
    };
    const std::vector<FolderEntry> now = folderNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name);
        const std::optional<SavedListing> saved = readSavedListing(savedText(c.form, folderThen()));
        ASSERT_TRUE(saved.has_value());
        const Comparison comparison = compareListing(*saved, now, ListingLocale());
        std::map<QByteArray, Change> changes = changesByName(comparison);
        EXPECT_EQ(changes["new.txt"], Change::New);
        EXPECT_EQ(changes["gone.txt"], Change::Gone);
        EXPECT_EQ(changes["a.txt"], c.resized);
        EXPECT_EQ(changes["b.txt"], c.redated);
        EXPECT_EQ(changes["locked"], Change::NowDenied);
        EXPECT_EQ(changes["docs"], Change::Same);
        EXPECT_EQ(changes[kLongName], Change::Same);
        EXPECT_EQ(comparison.entries.size(), 7u);  // nothing paired twice, nothing lost
        EXPECT_EQ(comparison.partialCount, c.partial);
        EXPECT_TRUE(comparison.different());
    }
}

TEST(ListingCompareTest, SameFolderIsSame) {
    const std::vector<FolderEntry> then = folderThen();
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison comparison = compareListing(*saved, then, ListingLocale());
    EXPECT_FALSE(comparison.different());
    EXPECT_EQ(comparison.sameCount, 6);
}

TEST(ListingCompareTest, NamesThatShowAlikePairInOrder) {
    // Two names the listing shows alike ("?" for a control character): the saved listing cannot
    // tell them apart, so they pair in the listing's order and only a count change shows.
    std::vector<FolderEntry> then{{"a\tb", "a?b", EntryType::File, false, {1, kThen, 0}},
                                  {"a\nb", "a?b", EntryType::File, false, {2, kThen, 0}}};
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison same = compareListing(*saved, then, ListingLocale());
    EXPECT_FALSE(same.different());
    const std::vector<FolderEntry> now{then[1]};
    const Comparison fewer = compareListing(*saved, now, ListingLocale());
    EXPECT_EQ(fewer.goneCount, 1);
    EXPECT_EQ(fewer.changedCount, 1);  // "a\nb" (2 bytes) paired with the first saved line (1)
}

TEST(ListingCompareTest, NamesWithBlanksAtEitherEnd) {
    // The fill of the name field hides a name's own trailing blanks; leading ones stay.
    const std::vector<FolderEntry> then{file(" leading", 1), file("trailing  ", 2),
                                        file("trailing", 3)};
    const std::optional<SavedListing> saved = readSavedListing(savedText({"default"}, then));
    ASSERT_TRUE(saved.has_value());
    const Comparison comparison = compareListing(*saved, then, ListingLocale());
    EXPECT_FALSE(comparison.different())
        << comparisonText(comparison, *saved, "", {40}, {}).constData();
}

TEST(ListingCompareTest, ResultText) {
    const std::optional<SavedListing> saved =
        readSavedListing(savedText({"default"}, folderThen()));
    ASSERT_TRUE(saved.has_value());
    const std::vector<FolderEntry> now = folderNow();
    const Comparison comparison = compareListing(*saved, now, ListingLocale());
    const QByteArray text =
        comparisonText(comparison, *saved, "Folder /srv/archive/x -- now\r\n", {40}, {});
    const QByteArray separator(128, '=');
    const QByteArray expected =
        "Folder /srv/archive/x -- now\r\n"
        "Compared with the saved listing: Folder /srv/archive/x -- 9/9/2001 1:46:40 AM\r\n"
        "\r\n"
        "   Name                                               Bytes  Date Last Modified  "
        "Attributes       Old Bytes  Old Date Modified\r\n" +
        separator +
        "\r\n"
        "*  a.txt                                                 11 09/09/01 01:46:40 AM"
        "                         10\r\n"
        "*  b.txt                                                 20 10/19/01 01:46:40 AM"
        "                            09/09/01 01:46:40 AM\r\n"
        "-  gone.txt                                               5 09/09/01 01:46:40 AM\r\n"
        "!  locked <FOLDER> - Permission denied\r\n"
        "+  new.txt                                                1 09/09/01 01:46:40 AM\r\n"
        "\r\n"
        "1 new, 1 gone, 2 changed, 1 unreadable, 2 same\r\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace lumarist
