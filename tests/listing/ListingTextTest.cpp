#include "listing/ListingText.h"

#include <gtest/gtest.h>

#include "support/Printers.h"

namespace lumarist {
namespace {

QByteArray spaces(int n) {
    return QByteArray(n, ' ');
}

TEST(ColumnHeading, FullAndNamesOnlyForms) {
    const QByteArray full40 = fullColumnHeading(40);
    EXPECT_EQ(full40, "Name" + spaces(47) + "Bytes " + " Date Last Modified " + " Attributes");
    EXPECT_EQ(full40.size(), 88);
    EXPECT_EQ(fullColumnHeading(200).size(), 248);
    EXPECT_EQ(fullColumnHeading(60),
              "Name" + spaces(57) + spaces(10) + "Bytes  Date Last Modified  Attributes");
    EXPECT_EQ(namesOnlyColumnHeading(40), "Name" + spaces(37));
    EXPECT_EQ(namesOnlyColumnHeading(60).size(), 61);
    EXPECT_EQ(separatorLine(40), QByteArray(88, '='));
    EXPECT_EQ(separatorLine(200).size(), 248);
    EXPECT_EQ(Layout::startup().columnHeading, full40);
    EXPECT_EQ(Layout::startup().cutLength, 1000);
    EXPECT_EQ(Layout::startup().printIndent, 3);
}

TEST(ColumnHeading, LinesUpWithTheEntryFields) {
    const QByteArray heading = fullColumnHeading(40);
    // "Bytes" ends in the size field's last column (W + 16), "Attributes" fills W+39..W+48.
    EXPECT_EQ(heading.indexOf("Bytes") + 5, 40 + 16);
    EXPECT_EQ(heading.mid(40 + 38), "Attributes");
    const int date = heading.indexOf("Date Last Modified");
    EXPECT_GE(date, 40 + 17);
    EXPECT_LE(date + 18, 40 + 37);
}

TEST(CutLine, CountsEveryCharacterCrAndLfIncluded) {
    struct Case {
        QByteArray text;
        int cut;
        QByteArray expected;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 1000, "abc"},
        {"ab\r\ncd", 3, "ab\r"},
        {"", 5, ""},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},  // characters, not bytes
        {"a\xF0\x9F\x98\x80"
         "b",
         2, "a\xF0\x9F\x98\x80"},
        // A character is never cut from its marks, nor an emoji from its modifier or joiner.
        {"abe\xCC\x81", 3, "ab"},
        {"abe\xCC\x81", 4, "abe\xCC\x81"},
        {"x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2, "x"},
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 2, ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 1, "\xE6\x97\xA5"},  // characters, not cells
    };
    for (const Case& c : cases) EXPECT_EQ(CutLine(c.text, c.cut), c.expected) << c.text.constData();
}

TEST(AttributeCode, ExactValuesOnly) {
    struct Case {
        int value;
        const char* code;
    };
    const Case cases[] = {
        {0, "          "},      {1, "         R"},   {2, "         H"},  {3, "        RH"},
        {4, "         S"},      {5, "        RS"},   {6, "        HS"},  {7, "       RHS"},
        {8, "         V"},      {9, "          "},   {15, "          "}, {16, "         F"},
        {17, "        RF"},     {18, "        HF"},  {19, "       RHF"}, {20, "        SF"},
        {21, "       RSF"},     {22, "       HSF"},  {23, "      RHSF"}, {24, "          "},
        {32, "         A"},     {33, "        RA"},  {34, "        HA"}, {35, "       RHA"},
        {36, "        SA"},     {37, "       RSA"},  {38, "       HSA"}, {39, "      RHSA"},
        {40, "          "},     {48, "          "},  {64, "         L"}, {65, "          "},
        {66, "          "},     {128, "         C"}, {-1, "          "}, {32767, "          "},
        {100000, "          "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttributeCode(c.value), QByteArray(c.code)) << c.value;
        EXPECT_EQ(AttributeCode(c.value).size(), 10);
    }
}

const QByteArray kDateTime = "12/15/2026 9:47:05 PM";  // 21 characters

TEST(FolderHeading, CentresWithHalvesToEvenWithin88) {
    // "Folder " + path + " -- " + dateTime + CR LF = 7 + p + 4 + 21 + 2 = 34 + p characters.
    struct Case {
        int headingLength;
        int spaces;
    };
    const Case cases[] = {{87, 0}, {86, 1},  {85, 2},  {83, 2}, {82, 3},
                          {81, 4}, {45, 22}, {41, 24}, {88, 0}, {120, 0}};
    for (const Case& c : cases) {
        const QByteArray path = "/" + QByteArray(c.headingLength - 35, 'x');
        const QByteArray heading = FolderHeading(path, kDateTime, false, 40, 1000);
        const QByteArray bare = "Folder " + path + " -- " + kDateTime + "\r\n";
        ASSERT_EQ(bare.size(), c.headingLength);
        EXPECT_EQ(heading, spaces(c.spaces) + bare) << c.headingLength;
    }
}

TEST(FolderHeading, CutKeepsItsLineEnd) {
    const QByteArray path = "/data";
    const QByteArray bare = "Folder /data -- " + kDateTime + "\r\n";  // 39: centred by 24
    const QByteArray centred = spaces(24) + bare;
    EXPECT_EQ(FolderHeading(path, kDateTime, false, 40, 10), spaces(10) + "\r\n");
    EXPECT_EQ(FolderHeading(path, kDateTime, false, 40, 30), centred.left(30) + "\r\n");
    // One less than the heading's length: the cut heading ends in a lone CR before the CR LF.
    EXPECT_EQ(FolderHeading(path, kDateTime, false, 40, centred.size() - 1),
              centred.left(centred.size() - 1) + "\r\n");
    EXPECT_TRUE(FolderHeading(path, kDateTime, false, 40, centred.size() - 1).endsWith("\r\r\n"));
    EXPECT_EQ(FolderHeading(path, kDateTime, false, 40, centred.size()), centred);
}

TEST(SplitHeadingPath, BreaksAfterTheLastSeparatorThatFits) {
    // Short enough: unchanged, and the heading is the same as without breaking.
    EXPECT_EQ(SplitHeadingPath("/short/path", kDateTime, 40), QByteArray("/short/path"));
    EXPECT_EQ(FolderHeading("/short/path", kDateTime, true, 40, 1000),
              FolderHeading("/short/path", kDateTime, false, 40, 1000));

    // "Folder " (7) + path; the last "/" within 88 positions ends the first line.
    const QByteArray path =
        "/" + QByteArray(40, 'a') + "/" + QByteArray(30, 'b') + "/" + QByteArray(30, 'c');
    // positions: "/" at 8, "/" at 49, "/" at 80, then the c's run past 88.
    EXPECT_EQ(
        SplitHeadingPath(path, kDateTime, 40),
        "/" + QByteArray(40, 'a') + "/" + QByteArray(30, 'b') + "/\r\n" + QByteArray(30, 'c'));

    // Only the root's separator fits: the first line is "Folder /".
    const QByteArray longName = "/" + QByteArray(120, 'z');
    EXPECT_EQ(SplitHeadingPath(longName, kDateTime, 40), "/\r\n" + QByteArray(120, 'z'));
    // No separator within the limit at all: cut at the limit itself (88 - 7 = 81 characters).
    const QByteArray bare(120, 'z');
    EXPECT_EQ(SplitHeadingPath(bare, kDateTime, 40), bare.left(81) + "\r\n" + bare.mid(81));

    // A separator exactly at the limit belongs to the first line.
    const QByteArray atLimit = "/" + QByteArray(79, 'k') + "/" + QByteArray(20, 'm');
    EXPECT_EQ(SplitHeadingPath(atLimit, kDateTime, 40),
              atLimit.left(81) + "\r\n" + atLimit.mid(81));

    // The broken heading is never centred: its first line is at most NameWidth + 48.
    const QByteArray heading = FolderHeading(path, kDateTime, true, 40, 1000);
    EXPECT_TRUE(heading.startsWith("Folder /"));
    EXPECT_LE(heading.indexOf("\r\n"), 88);
    EXPECT_EQ(heading.count("\r\n"), 2);

    // A wider listing moves the break.
    EXPECT_EQ(SplitHeadingPath(path, kDateTime, 200), path);
}

// The date's own "/" inside the listing width must not be taken for the path's.
TEST(SplitHeadingPath, BreaksInsideThePathOnlyWhereverTheDateStarts) {
    // The date starts at 7 + p + 4 + 1; at NameWidth 40 it lies inside the limit for p < 77.
    for (int length = 50; length <= 90; ++length) {
        const QByteArray path = "/data/" + QByteArray(length - 6, 'p');
        const QByteArray split = SplitHeadingPath(path, kDateTime, 40);
        const bool fits = 7 + length + 4 + kDateTime.size() <= 88;
        if (fits) {
            EXPECT_EQ(split, path) << length;
        } else {
            EXPECT_EQ(split, "/data/\r\n" + path.mid(6)) << length;
        }
    }
    // The heading of such a path: the first line ends with the separator, the second carries
    // the rest of the path and the date.
    const QByteArray path = "/home/someone/" + QByteArray(50, 'n');
    EXPECT_EQ(FolderHeading(path, kDateTime, true, 40, 1000),
              "Folder /home/someone/\r\n" + QByteArray(50, 'n') + " -- " + kDateTime + "\r\n");
}

// Names with wide characters fill the listing width by cells; the break keeps within it.
TEST(SplitHeadingPath, MeasuresCells) {
    const QByteArray han = "\xE6\x95\xB0";  // one character, two cells
    QByteArray wide20;
    for (int i = 0; i < 20; ++i) wide20 += han;
    // "/" at cell 8, 49 and 90: the third separator lies beyond the limit in cells, though it
    // is only the 50th character.
    const QByteArray path = "/" + wide20 + "/" + wide20 + "/x";
    EXPECT_EQ(SplitHeadingPath(path, kDateTime, 40), "/" + wide20 + "/\r\n" + wide20 + "/x");
    // A separator that carries a combining mark is part of a name: no break there.
    const QByteArray marked = "/a/" + QByteArray(60, 'b') + "/\xCC\xB8" + QByteArray(30, 'c');
    EXPECT_EQ(SplitHeadingPath(marked, kDateTime, 40), "/a/\r\n" + marked.mid(3));
    // No separator at all within the limit: the cut lands on a whole character.
    QByteArray bare = "x";
    for (int i = 0; i < 50; ++i) bare += han;
    EXPECT_EQ(SplitHeadingPath(bare, kDateTime, 40),
              bare.left(1 + 40 * 3) + "\r\n" + bare.mid(1 + 40 * 3));
}

TEST(FolderHeading, CentresByCells) {
    // "Folder /数据 -- date" + CR LF: 37 characters but 39 cells, so 24 blanks, not 26.
    const QByteArray path = "/\xE6\x95\xB0\xE6\x8D\xAE";
    EXPECT_EQ(FolderHeading(path, kDateTime, false, 40, 1000),
              spaces(24) + "Folder " + path + " -- " + kDateTime + "\r\n");
    // Combining marks take no cell: "/e" + acute is centred like "/e".
    EXPECT_EQ(FolderHeading("/e\xCC\x81", kDateTime, false, 40, 1000).indexOf('F'),
              FolderHeading("/e", kDateTime, false, 40, 1000).indexOf('F'));
}

TEST(EntryLine, FullLayoutColumns) {
    const ListingLocale en;
    const ItemFacts facts{1234567, 1'000'000'000, 32};  // 09/09/01 01:46:40 AM UTC
    const QByteArray line = entryLine("report.txt", EntryKind::File, facts, {}, en);
    EXPECT_EQ(line, "report.txt" + spaces(30) + " " + spaces(6) + "1,234,567" +
                        " 09/09/01 01:46:40 AM          A");
    EXPECT_EQ(line.size(), 88);
    EXPECT_EQ(entryLine("report.txt", EntryKind::File, facts, {200, false, false}, en).size(), 248);
}

TEST(EntryLine, NameFieldAndTruncation) {
    const ListingLocale en;
    const ItemFacts f{0, 0, 16};
    struct Case {
        QByteArray name;
        EntryKind kind;
        bool truncate;
        QByteArray field;  // the name field as it must stand
    };
    const QByteArray n31(31, 'd'), n32(32, 'd'), n40(40, 'f'), n41(41, 'f'), n45(45, 'g');
    const Case cases[] = {
        {"docs", EntryKind::Folder, false, "docs <FOLDER>" + spaces(27)},
        {n31, EntryKind::Folder, true, n31 + " <FOLDER>"},
        {n32, EntryKind::Folder, true, n31 + " <FOLDER>"},
        {n32, EntryKind::Folder, false, n32 + " <FOLDER>"},
        {n40, EntryKind::File, false, n40},
        {n41, EntryKind::File, true, n40},
        {n41, EntryKind::File, false, n41},
        {n45, EntryKind::File, false, n45},
    };
    for (const Case& c : cases) {
        const QByteArray names = entryLine(c.name, c.kind, f, {40, true, c.truncate}, en);
        EXPECT_EQ(names, c.field) << c.name.constData();
        const QByteArray full = entryLine(c.name, c.kind, f, {40, false, c.truncate}, en);
        EXPECT_TRUE(full.startsWith(c.field + " ")) << c.name.constData();
        EXPECT_EQ(full.size(), std::max<qsizetype>(40, c.field.size()) + 48);
    }
    // A multi-byte name is filled by characters, not bytes.
    const QByteArray accented =
        entryLine("\xC3\xA9t\xC3\xA9", EntryKind::File, f, {40, true, false}, en);
    EXPECT_EQ(characterCount(accented), 40);
}

// The name field is filled and truncated by screen cells, so that the size column lines up
// behind wide, accented and joined names as it does behind ASCII ones.
TEST(EntryLine, NameFieldCountsCells) {
    const ListingLocale en;
    const ItemFacts f{5, 0, 0};
    const QByteArray han = "\xE6\x95\xB0";                                     // 2 cells
    const QByteArray acute = "e\xCC\x81";                                      // 1 cell
    const QByteArray thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";               // 2 cells
    const QByteArray joined = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // 2 cells
    auto times = [](const QByteArray& s, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        QByteArray name;
        EntryKind kind;
        bool truncate;
        QByteArray name2;  // the name as it stands in the field
        int fill;
    };
    const Case cases[] = {
        {times(han, 3), EntryKind::File, false, times(han, 3), 34},
        {times(acute, 3), EntryKind::File, false, times(acute, 3), 37},
        {thumb, EntryKind::File, false, thumb, 38},
        {joined, EntryKind::File, false, joined, 38},
        {"a\xE2\x80\x8D"
         "b",
         EntryKind::File, false,
         "a\xE2\x80\x8D"
         "b",
         38},
        {times(han, 20), EntryKind::File, false, times(han, 20), 0},
        // TruncateNames keeps the whole characters of the first 40 (files) or 31 (folders) cells.
        {times(han, 25), EntryKind::File, true, times(han, 20), 0},
        {"a" + times(han, 20), EntryKind::File, true, "a" + times(han, 19), 1},
        {times(han, 16), EntryKind::Folder, true, times(han, 15) + " <FOLDER>", 1},
        {times(acute, 41), EntryKind::File, true, times(acute, 40), 0},
        {times(acute, 40), EntryKind::File, true, times(acute, 40), 0},
        {times(thumb, 21), EntryKind::File, true, times(thumb, 20), 0},
        {QByteArray(39, 'x') + thumb, EntryKind::File, true, QByteArray(39, 'x'), 1},
    };
    for (const Case& c : cases) {
        const QByteArray field = c.name2 + spaces(c.fill);
        EXPECT_EQ(entryLine(c.name, c.kind, f, {40, true, c.truncate}, en), field)
            << c.name.toHex().constData();
        const QByteArray full = entryLine(c.name, c.kind, f, {40, false, c.truncate}, en);
        EXPECT_TRUE(full.startsWith(field + " " + spaces(14) + "5 ")) << c.name.toHex().constData();
    }
}

TEST(EntryLine, SizeField) {
    const ListingLocale en;
    struct Case {
        ByteCount size;
        QByteArray field;
    };
    const ByteCount twoTo63 = ByteCount(1) << 63;
    const Case cases[] = {
        {0, spaces(14) + "0"},
        {999, spaces(12) + "999"},
        {1000, spaces(10) + "1,000"},
        {1234567, spaces(6) + "1,234,567"},
        {999'999'999'999, "999,999,999,999"},
        {1'000'000'000'000, "1,000,000,000,000"},
        // Folder sums beyond 64 bits: a sparse file of 2^63 - 1 bytes and one more byte.
        {twoTo63, "9,223,372,036,854,775,808"},
        {twoTo63 * 3 + 5, "27,670,116,110,564,327,429"},
        {~(ByteCount(1) << 127), "170,141,183,460,469,231,731,687,303,715,884,105,727"},
    };
    for (const Case& c : cases) {
        const QByteArray line = entryLine("a", EntryKind::File, {c.size, 0, 0}, {}, en);
        EXPECT_EQ(line.mid(41, c.field.size()), c.field) << c.field.constData();
        EXPECT_EQ(line.size(), 88 + std::max<qsizetype>(0, c.field.size() - 15))
            << c.field.constData();
    }
    ListingLocale de = en;
    de.groupSeparator = ".";
    EXPECT_EQ(groupedNumber(1234567, de), "1.234.567");
}

TEST(EntryLine, DateFieldFollowsTheLocale) {
    ListingLocale en;
    // 2026-12-15 00:05:09 UTC, 12:30:00 and 23:59:59
    EXPECT_EQ(entryDateText(1797292800 + 309, en), "12/15/26 12:05:09 AM");
    EXPECT_EQ(entryDateText(1797292800 + 45000, en), "12/15/26 12:30:00 PM");
    EXPECT_EQ(entryDateText(1797292800 + 86399, en), "12/15/26 11:59:59 PM");
    ListingLocale other = en;
    other.dateSeparator = ".";
    other.timeSeparator = "-";
    other.am = "vorm.";
    EXPECT_EQ(entryDateText(1797292800 + 309, other), "12.15.26 12-05-09 vorm.");
    EXPECT_EQ(ListingLocale::fromQLocale(QLocale::c()).am, "AM");
    EXPECT_EQ(ListingLocale::fromQLocale(QLocale::c()).dateSeparator, "/");
    EXPECT_EQ(ListingLocale::fromQLocale(QLocale::c()).groupSeparator, ",");
}

TEST(EntryLine, DeniedFolderLineIsNeverCutOrFilled) {
    EXPECT_EQ(deniedFolderLine(QByteArray(50, 'x')),
              QByteArray(50, 'x') + " <FOLDER> - Permission denied");
    EXPECT_EQ(deniedFolderLine("x"), "x <FOLDER> - Permission denied");
}

TEST(RoundHalfEven, Table) {
    const std::pair<double, double> cases[] = {{40.5, 40}, {41.5, 42}, {44.5, 44}, {45.5, 46},
                                               {-0.5, 0},  {-1.5, -2}, {2.4, 2},   {2.6, 3}};
    for (const auto& [in, out] : cases) EXPECT_EQ(roundHalfEven(in), out) << in;
}

}  // namespace
}  // namespace lumarist
