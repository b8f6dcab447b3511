#include "listing/LineList.h"
#include "listing/ListOrder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <stdexcept>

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

// Lines whose first eight bytes could mislead a key taken from the raw bytes: characters that
// fold to ASCII (Kelvin sign, long s), non-ASCII starts, characters cut at the eighth byte,
// stray bytes and overlong forms, lines shorter than eight bytes, equal starts, case ties.
const std::vector<QByteArray> kKeySamples = {
    "",
    "a",
    "A",
    "ab",
    "aB",
    "k",
    "K",
    "l",
    "j",
    "s",
    "t",
    "\xE2\x84\xAA",  // Kelvin sign: folds to k
    "\xE2\x84\xAA"
    "a",  // "Ka"
    "\xC5\xBF"
    "tar",           // long s: folds to s
    "\xC3\xA4pfel",  // äpfel
    "\xC3\x84PFEL",  // ÄPFEL
    "\xC3\x9F",      // ß
    "abcdefg",
    "abcdefgh",
    "ABCDEFGH",
    "abcdefghi",
    "abcdefgHI",
    "abcdefg\xC3\xA4",  // ä cut by the eighth byte
    "abcdefg\xC3\x84",
    "abcdefg\xE2\x84\xAA",
    "abcdefgz",
    "abcdefg\x7F",
    "\xC3",  // a cut character: U+FFFD
    "\xFF"
    "a",
    "\xEF\xBF\xBD",  // U+FFFD itself
    "\xC0\x80"
    "a",  // an overlong NUL
    QByteArray("\0a", 2),
    QByteArray("a\0", 2),
    "\xF7\xBF\xBF\xBF",  // beyond U+10FFFF
    "\xF0\x9F\x98\x80",  // an emoji
    "\xEF\xBC\xA1",      // fullwidth A
    "\xEF\xBD\x81",      // fullwidth a
    "report 2024 final \xC3\xA4",
    "REPORT 2024 FINAL \xC3\x84",
};

TEST(ListOrder, KeysNeverContradictTheOrder) {
    for (const QByteArray& a : kKeySamples) {
        for (const QByteArray& b : kKeySamples) {
            if (listLess(a, b)) {
                EXPECT_LE(listKey(a), listKey(b))
                    << a.toHex().constData() << " < " << b.toHex().constData();
            }
        }
    }
    // Keys that tell lines apart without reading them, where the lines differ early.
    EXPECT_LT(listKey("\xE2\x84\xAA"), listKey("l"));
    EXPECT_LT(listKey("j"), listKey("\xE2\x84\xAA"));
    EXPECT_LT(listKey("abcdefgz"), listKey("abcdefg\xC3\xA4"));
    EXPECT_EQ(listKey("ABCDEFGH1"), listKey("abcdefgh2"));
}

// The sort through keys against a plain sort by listLess, on many lines made of the samples.
TEST(ListOrder, SortedThroughKeysAsByTheOrderAlone) {
    std::vector<QByteArray> lines;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 4000; ++i) {
        QByteArray line;
        const int parts = 1 + int(next() % 3);
        for (int p = 0; p < parts; ++p) line += kKeySamples[next() % kKeySamples.size()];
        lines.push_back(line);
    }
    std::vector<QByteArray> expected = lines;
    std::sort(expected.begin(), expected.end(),
              [](const QByteArray& a, const QByteArray& b) { return listLess(a, b); });
    sortList(lines);
    EXPECT_EQ(lines, expected);
}

// A line of any length is held whole, with its tag where the list keeps tags, also after the
// sort: an empty one first, one longer than a block, one that leaves a block all but full (the
// empty line behind it would start at the block's end), and enough short ones to fill several
// blocks; one beyond the limit is refused.
TEST(LineList, HoldsEveryLineWholeWithItsTag) {
    std::vector<QByteArray> lines = {"", QByteArray(3 << 20, 'L'), QByteArray((1 << 20) - 8, 'F'),
                                     ""};
    for (int i = 0; i < 40000; ++i) lines.push_back(QByteArray(i % 97, char('a' + i % 26)));
    lines.push_back("last");
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        LineList list;
        list.keepTags(tagged);
        EXPECT_EQ(list.keepsTags(), tagged);
        for (std::size_t i = 0; i < lines.size(); ++i)
            list.push_back(lines[i], static_cast<std::uint32_t>(i * 7 + 3));
        ASSERT_EQ(list.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(list[i], QByteArrayView(lines[i])) << "line " << i;
            if (tagged) {
                ASSERT_EQ(list.tag(i), i * 7 + 3) << "line " << i;
            }
        }
        if (tagged) {
            list.sort();
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::uint32_t tag = list.tag(i);
                ASSERT_EQ(tag % 7, 3u);
                ASSERT_EQ(list[i], QByteArrayView(lines[tag / 7])) << "line " << i;
            }
        }
        EXPECT_THROW(list.push_back(QByteArray(LineList::kMaxLine + 1, 'x')), std::length_error);
        EXPECT_EQ(list.size(), lines.size());
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(list.keepsTags());
    }
}

TEST(ListOrder, DuplicatesStay) {
    std::vector<QByteArray> lines = {"x", "x", "X"};
    sortList(lines);
    EXPECT_EQ(lines, (std::vector<QByteArray>{"X", "x", "x"}));
}

}  // namespace
}  // namespace lumarist
