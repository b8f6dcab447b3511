#include "platform/CellWidth.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <tuple>
#include <utility>
#include <vector>

namespace lumarist {
namespace {

// Names as a fixed-pitch face draws them, in cells.
TEST(CellWidth, CountsCellsByCluster) {
    struct Case {
        QByteArray text;
        qsizetype cells;
    };
    const Case cases[] = {
        {"", 0},
        {"plain name.txt", 14},
        {"\r\n", 2},                                          // the heading's line end
        {"caf\xC3\xA9", 4},                                   // precomposed é
        {"cafe\xCC\x81", 4},                                  // e + combining acute
        {"a\xCC\x81\xCC\x82\xCC\x83", 1},                     // a base with three marks
        {"\xC3\xA9\xCC\x81", 1},                              // é + combining acute
        {"\xC3\xA9\xC9\x91\xC2\xA0x", 4},                     // é, ɑ, no-break space, x
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6},          // 日本語
        {"\xEF\xBC\xA1", 2},                                  // fullwidth A
        {"\xED\x95\x9C", 2},                                  // 한 precomposed
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 2},          // 한 as conjoining jamo
        {"\xF0\x9F\x98\x80", 2},                              // 😀
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},              // 👍 + skin tone
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 2},  // 👩 ZWJ 💻
        {"a\xE2\x80\x8D"
         "b",
         2},                                      // a joiner between letters
        {"\xE2\x9D\xA4\xEF\xB8\x8F", 1},          // ❤ + VS16: narrow base
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 4},  // Hebrew
        {"\xE0\xA4\x95\xE0\xA4\xBF", 2},          // क + spacing vowel sign
        {"\xFF", 1},                              // stray byte, shown as U+FFFD
        {"\x80\x80", 2},                          // lone continuation bytes
        {"\xF0\x9F\x98", 3},                      // a cut-short emoji
    };
    for (const Case& c : cases) EXPECT_EQ(cellCount(c.text), c.cells) << c.text.toHex().constData();
}

// Cuts by cells and by characters end on cluster boundaries and never go past the limit.
TEST(CellWidth, CutsKeepWholeClusters) {
    const QByteArray kanji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 3 characters, 6 cells
    EXPECT_EQ(bytesWithinCells(kanji, 6), 9);
    EXPECT_EQ(bytesWithinCells(kanji, 5), 6);  // the third would straddle the limit
    EXPECT_EQ(bytesWithinCells(kanji, 1), 0);
    EXPECT_EQ(bytesWithinCells("abc", 2), 2);

    const QByteArray accented =
        "ab"
        "e\xCC\x81"
        "cd";                                          // e + acute: 2 characters, 1 cell
    EXPECT_EQ(bytesWithinCells(accented, 3), 5);       // the mark goes with its base
    EXPECT_EQ(bytesWithinCharacters(accented, 3), 2);  // no room for e and its mark
    EXPECT_EQ(bytesWithinCharacters(accented, 4), 5);
    EXPECT_EQ(bytesWithinCharacters(accented, 100), accented.size());

    const QByteArray family = "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";
    EXPECT_EQ(bytesWithinCharacters(family, 3), 1);  // the joined emoji stays whole
    EXPECT_EQ(bytesWithinCharacters(family, 4), family.size());
    EXPECT_EQ(bytesWithinCells(family, 2), 1);
    EXPECT_EQ(bytesWithinCells(family, 3), family.size());

    EXPECT_EQ(bytesWithinCharacters("\xF0\x9F\x98\x80", 1), 4);  // a 4-byte character is one
    EXPECT_EQ(bytesWithinCharacters("a\r\nb", 2), 2);            // CR and LF are characters
}

TEST(CellWidth, HiddenAndWideCharacters) {
    for (const char32_t cp :
         {0x00u,   0x09u,   0x1Bu,   0x7Fu,   0x85u,   0x9Bu,   0xADu,   0x61Cu,  0x200Bu,
          0x200Eu, 0x200Fu, 0x2028u, 0x2029u, 0x202Au, 0x202Bu, 0x202Cu, 0x202Du, 0x202Eu,
          0x2060u, 0x2066u, 0x2067u, 0x2068u, 0x2069u, 0xFEFFu, 0xE0041u})
        EXPECT_TRUE(isHiddenCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
    for (const char32_t cp :
         {0x20u, 0x41u, 0xA0u, 0xE9u, 0x300u, 0x200Cu, 0x200Du, 0x4E00u, 0x1F600u, 0xFE0Fu})
        EXPECT_FALSE(isHiddenCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
    for (const char32_t cp :
         {0x1100u, 0x3000u, 0x4E00u, 0xAC00u, 0xFF01u, 0x1F600u, 0x20000u, 0x2FFFDu})
        EXPECT_TRUE(isWideCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
    for (const char32_t cp : {0x41u, 0xE9u, 0x5D0u, 0x2764u, 0x1160u, 0xFF61u})
        EXPECT_FALSE(isWideCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
}

// The pieces a line is set in: words between blanks, each wide character alone, placed at their
// cells; columns count UTF-16 units, so a character beyond the BMP takes two.
TEST(CellWidth, RunsOfALinePlacedByCells) {
    struct Case {
        const char* line;
        std::vector<std::tuple<QString, qsizetype, qsizetype>> runs;  // text, column, cell
    };
    const Case cases[] = {
        {"ab  cd", {{"ab", 0, 0}, {"cd", 4, 4}}},
        {"漢字.txt  12", {{"漢", 0, 0}, {"字", 1, 2}, {".txt", 2, 4}, {"12", 8, 10}}},
        {"😀x 👍🏽y", {{"😀", 0, 0}, {"x", 2, 2}, {"👍🏽", 4, 4}, {"y", 8, 6}}},
        {"e\u0301t\u200Dz 9", {{"e\u0301t\u200Dz", 0, 0}, {"9", 6, 4}}},
        {"שלום 7", {{"שלום", 0, 0}, {"7", 5, 5}}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        std::vector<std::tuple<QString, qsizetype, qsizetype>> runs;
        for (const CellRun& r : cellRuns(line))
            runs.emplace_back(line.mid(r.column, r.length), r.column, r.cell);
        EXPECT_EQ(runs, c.runs) << c.line;
    }
    EXPECT_TRUE(isAsciiLine(QStringLiteral("plain 123 ~")));
    EXPECT_FALSE(isAsciiLine(QString::fromUtf8("caf\u00e9")));
    // The cells before a column: a wide character two, a mark none, an emoji (two units) two.
    const QString mixed = QString::fromUtf8("漢e\u0301😀z");
    const std::pair<qsizetype, qsizetype> before[] = {{0, 0}, {1, 2}, {2, 3},
                                                      {3, 3}, {5, 5}, {6, 6}};
    for (const auto& [column, cells] : before)
        EXPECT_EQ(cellsBefore(mixed, column), cells) << column;
}

}  // namespace
}  // namespace lumarist
