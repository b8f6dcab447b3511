#include "listing/LineList.h"
#include "listing/ListOrder.h"

#include <gtest/gtest.h>

#include "support/Printers.h"

namespace lumarist {
namespace {

// The lines in List1's order, through List1 itself.
void sortList(std::vector<QByteArray>& lines) {
    LineList list;
    for (const QByteArray& line : lines) list.push_back(line);
    list.sort();
    std::vector<QByteArray> sorted;
    for (const QByteArrayView line : list) sorted.emplace_back(line.data(), line.size());
    lines = sorted;
}

TEST(ListOrder, CaseInsensitiveWholeLinesThenCodePoints) {
    std::vector<QByteArray> lines = {
        "b.txt",        "B.txt",    "a <FOLDER>", "A.TXT", "a.txt", "ab", "Z", "_x", "10", "9", "",
        "\xC3\xA4pfel",  // äpfel
        "\xC3\x84pfel",  // Äpfel
        "apfel",        "\xC3\x9F", "zz",
    };
    sortList(lines);
    const std::vector<QByteArray> expected = {
        "", "10", "9", "_x",  // digits before "_" before letters: code points
                              // after folding
        "a <FOLDER>", "A.TXT", "a.txt", "ab", "apfel", "B.txt", "b.txt", "Z", "zz", "\xC3\x9F",
        "\xC3\x84pfel", "\xC3\xA4pfel",  // U+00DF before U+00E4
    };
    EXPECT_EQ(lines, expected);
}

TEST(ListOrder, IsAStrictWeakOrderOnMixedText) {
    const std::vector<QByteArray> samples = {
        "a",    "A",  "\xC3\xA4",         "\xC3\x84",     "ab",
        "aB",   "Ab", "a\xC3\xA4",        "\xEF\xBF\xBD", "a b",
        "a\tb", "?",  "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"};
    for (const auto& a : samples) {
        EXPECT_FALSE(listLess(a, a));
        for (const auto& b : samples) {
            if (listLess(a, b)) {
                EXPECT_FALSE(listLess(b, a)) << a.constData() << " " << b.constData();
            }
            if (a != b) {
                EXPECT_TRUE(listLess(a, b) || listLess(b, a));
            }
            for (const auto& c : samples) {
                if (listLess(a, b) && listLess(b, c)) {
                    EXPECT_TRUE(listLess(a, c));
                }
            }
        }
    }
}

// Lines that share a long start and part in the middle of a character: the order must be the
// one of the whole characters, not of the bytes where the lines first differ.
TEST(ListOrder, LinesPartingInsideACharacter) {
    const QByteArray start = "report 2024 final ";  // longer than a word of eight bytes
    struct Case {
        QByteArray lower, higher;
    };
    const Case cases[] = {
        {"\xC3\x9F", "\xC3\x84"},  // U+00DF before Ä (folded U+00E4); bytes say otherwise
        {"\xC3\x84", "\xC3\xA4"},  // Ä and ä fold alike: the code point decides
        {"\xC3\xA4"
         "b",
         "\xC3\x84"
         "c"},                              // folded alike, then b before c
        {"\xE2\x82\xAC", "\xEF\xBC\xA1"},   // U+20AC before U+FF21
        {"\xEF\xBC\xA1", "\xEF\xBD\x81x"},  // fullwidth A and a fold alike; shorter first
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"},
        {"a", "a\xC3\xA4"},    // a line that starts the other comes first
        {"\xC3", "\xC3\xA4"},  // a cut character is U+FFFD, after U+00E4
    };
    for (const Case& c : cases) {
        for (const QByteArray& prefix : {QByteArray(), start, QByteArray("\xC3\xA4") + start}) {
            const QByteArray lower = prefix + c.lower, higher = prefix + c.higher;
            if (c.lower == "\xC3") {
                EXPECT_TRUE(listLess(higher, lower)) << lower.toHex().constData();
                EXPECT_FALSE(listLess(lower, higher)) << lower.toHex().constData();
                continue;
            }
            EXPECT_TRUE(listLess(lower, higher)) << lower.toHex().constData();
            EXPECT_FALSE(listLess(higher, lower)) << lower.toHex().constData();
        }
    }
}

TEST(ListOrder, DuplicatesStay) {
    std::vector<QByteArray> lines = {"x", "x", "X"};
    sortList(lines);
    EXPECT_EQ(lines, (std::vector<QByteArray>{"X", "x", "x"}));
}

}  // namespace
}  // namespace lumarist
