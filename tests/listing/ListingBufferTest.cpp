/*
 * Checks that ListingBuffer splits a text into lines, hands back single lines and ranges, and
 * keeps the original bytes. setText comes first in each test, and the line count, the longest
 * length and the end position then follow from that text. Whole text comes back as it was set,
 * whereas a range is joined anew with CR LF.
 */
#include "listing/ListingBuffer.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace lumarist {
namespace {

// Goes through lineCount() and line() together, so a wrong count shows up as a missing or surplus
// line.
QStringList linesOf(const ListingBuffer& buffer) {
    QStringList lines;
    for (qsizetype i = 0; i < buffer.lineCount(); ++i) lines << buffer.line(i);
    return lines;
}

TEST(ListingBuffer, SplitsAtLfAndKeepsALoneCrInItsLine) {
    struct Case {
        const char* name;
        QByteArray text;
        QStringList lines;
        // In bytes without the line end; a CR that stays in its line counts, so "b\r" has 2.
        qsizetype longest;
    };
    const Case cases[] = {
        {"empty", "", {""}, 0},
        {"one line, no end", "abc", {"abc"}, 3},
        {"CR LF ends, an empty last line", "one\r\ntwo\r\n", {"one", "two", ""}, 3},
        {"a lone CR stays", "two\r\r\nthree", {"two\r", "three"}, 5},
        {"CR in the middle", "a\rb\r\nc", {"a\rb", "c"}, 3},
        {"a bare LF ends a line too", "a\nb\r\n\r\nc", {"a", "b", "", "c"}, 1},
        {"a CR at the very end", "a\r\nb\r", {"a", "b\r"}, 2},
        {"only line ends", "\r\n\r\n", {"", "", ""}, 0},
        {"UTF-8 decoded, bytes counted",
         "caf\xc3\xa9\r\n",
         {QString::fromUtf8("caf\xc3\xa9"), ""},
         5},
    };
    for (const Case& c : cases) {
        ListingBuffer buffer;
        buffer.setText(c.text);
        EXPECT_EQ(linesOf(buffer), c.lines) << c.name;
        EXPECT_EQ(buffer.longestLineBytes(), c.longest) << c.name;
        EXPECT_EQ(buffer.bytes(), c.text) << c.name;
        EXPECT_EQ(buffer.text(), QString::fromUtf8(c.text)) << c.name;
    }
    // Out of range asks give empty lines, never a read past the text.
    ListingBuffer buffer;
    // Two lines, 0 and 1, so 2 is the first index past the end.
    buffer.setText("a\r\nb");
    EXPECT_EQ(buffer.line(-1), "");
    EXPECT_EQ(buffer.line(2), "");
}

TEST(ListingBuffer, RangesJoinTheirLinesWithCrLf) {
    ListingBuffer buffer;
    buffer.setText("zero\r\none\ntwo\rx\r\n\r\nfour");
    struct Case {
        TextPosition from, to;
        QString text;
    };
    const Case cases[] = {
        {{0, 1}, {0, 3}, "er"},
        {{0, 3}, {0, 1}, "er"},  // either order
        {{0, 2}, {1, 2}, "ro\r\non"},
        {{0, 0}, buffer.end(), "zero\r\none\r\ntwo\rx\r\n\r\nfour"},  // a bare LF becomes CR LF
        {{1, 3}, {3, 0}, "\r\ntwo\rx\r\n"},
        {{2, 2}, {4, 2}, "o\rx\r\n\r\nfo"},
        {{0, 99}, {1, 99}, "\r\none"},  // past a line's end is its end
        {{3, 0}, {3, 0}, ""},
        {{-5, 0}, {99, 99}, "zero\r\none\r\ntwo\rx\r\n\r\nfour"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buffer.text(c.from, c.to), c.text)
            << c.from.line << ':' << c.from.column << '-' << c.to.line << ':' << c.to.column;
    EXPECT_EQ(buffer.end(), (TextPosition{4, 4}));
}

TEST(ListingBuffer, AMillionLinesIndexed) {
    QByteArray text;
    // The longest line takes 13 bytes with its CR LF, so 20 for each is ample and the text never
    // has to grow while it is built.
    text.reserve(20 * 1'000'000);
    for (int i = 0; i < 1'000'000; ++i) text += "line " + QByteArray::number(i) + "\r\n";
    ListingBuffer buffer;
    buffer.setText(text);
    // The last CR LF opens one more line, which is empty.
    EXPECT_EQ(buffer.lineCount(), 1'000'001);
    EXPECT_EQ(buffer.line(0), "line 0");
    EXPECT_EQ(buffer.line(543'210), "line 543210");
    EXPECT_EQ(buffer.line(999'999), "line 999999");
    EXPECT_EQ(buffer.line(1'000'000), "");
    EXPECT_EQ(buffer.longestLineBytes(), 11);
    // Equal only because each line here already ends in CR LF and the text is pure ASCII.
    EXPECT_EQ(buffer.text({0, 0}, buffer.end()), QString::fromLatin1(text));
    // A replacement drops the old index whole.
    buffer.setText("short");
    EXPECT_EQ(buffer.lineCount(), 1);
    // 5 is less than the former 11, so a maximum carried over from the old text would fail here.
    EXPECT_EQ(buffer.longestLineBytes(), 5);
}

}  // namespace
}  // namespace lumarist
