/*
 * Loads byte strings into a QTextDocument through loadRichText and checks the text, character
 * formats and paragraph alignment that come out, and the time taken by very large or broken input.
 * Tests of text mostly go through read(), which uses a fresh document and flattens it with
 * textOf(). Tests of formatting keep the document and ask lookOf() about a marker word, which
 * takes the first case-sensitive match, so a new marker must not occur earlier in the same sample.
 */
#include "platform/qt/RtfReader.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "support/Printers.h"

namespace lumarist {
namespace {

// The document's text with its paragraphs joined by "\n"; line breaks inside a paragraph stay
// U+2028.
QString textOf(const QTextDocument& document) {
    // toPlainText() would turn U+2028 into a newline and a no-break space into a blank, hiding the
    // difference between \line and \par and between \~ and a space.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString read(const QByteArray& bytes) {
    QTextDocument document;
    loadRichText(document, bytes);
    return textOf(document);
}

// The character format and the paragraph alignment at the first occurrence of a word.
struct Look {
    QTextCharFormat chars;
    Qt::Alignment alignment;
};
Look lookOf(const QTextDocument& document, const QString& word) {
    const QTextCursor found = document.find(word, 0, QTextDocument::FindCaseSensitively);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    // QTextCursor takes a non-const document; this cursor just moves and reads, so the document
    // stays as it was.
    QTextCursor at(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, so the position must be one past the
    // word's first letter. At the start itself it could report the format of the text in front.
    at.setPosition(found.selectionStart() + 1);
    return {at.charFormat(), at.blockFormat().alignment()};
}

TEST(RtfReader, TextOfSnippets) {
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"plain words", R"({\rtf1\ansi Hello, world})", "Hello, world"},
        {"paragraphs and breaks", R"({\rtf1 a\par b\line c\tab d\par})",
         QStringLiteral("a\nb\u2028c\td\n")},
        {"file line ends are not text", "{\\rtf1 one\r\ntwo\npar\\\r\nnext}", "onetwopar\nnext"},
        {"escaped symbols", R"({\rtf1 \{x\} \\ y\~z})", QStringLiteral("{x} \\ y\u00A0z")},
        {"code page 1252", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80\'93\'9f})",
         QStringLiteral("caf\u00E9 \u20AC\u201C\u0178")},
        {"code page 65001", R"({\rtf1\ansi\ansicpg65001 caf\'c3\'a9})",
         QStringLiteral("caf\u00E9")},
        {"unicode with one fallback", R"({\rtf1 \u233?t\u8364?})", QStringLiteral("\u00E9t\u20AC")},
        {"unicode, fallback of two", R"({\rtf1\uc2 \u8364 EUx})", QStringLiteral("\u20ACx")},
        {"hex fallback counts as one", R"({\rtf1 \u233\'e9x})", QStringLiteral("\u00E9x")},
        {"no fallback", R"({\rtf1\uc0 \u233 x})", QStringLiteral("\u00E9x")},
        {"negative unit", R"({\rtf1 \u-3913?})", QStringLiteral("\uF0B7")},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", QStringLiteral("\U0001F600")},
        {"a brace ends the fallback", R"({\rtf1\uc3 {\u233}xyz})", QStringLiteral("\u00E9xyz")},
        {"skipped destinations",
         R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\info{\title T}{\author A}})"
         R"({\stylesheet{\s0 Normal;}}{\*\generator G;}{\*\unknown hidden}{\pict\wmetafile8 0a0b}Body})",
         "Body"},
        {"typographic symbols",
         R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201C\u201D")},
        {"field shows its result", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
         "link"},
        {"an unknown word is dropped", R"({\rtf1 a\madeup42 b})", "ab"},
        {"binary data may hold braces", R"({\rtf1 a{\pict\bin4 }}{\}b})", "ab"},
        // Broken input: whatever text there is, nothing more.
        {"unclosed groups", R"({\rtf1 a{\b b{\i c)", "abc"},
        {"stray closing braces", R"({\rtf1 a}}}} after)", "a"},
        {"cut-off backslash", "{\\rtf1 a\\", "a"},
        {"cut-off hex escape", R"({\rtf1 a\')", "a"},
        {"half a hex escape", R"({\rtf1 a\'4g})", "ag"},
        {"control bytes are dropped", R"({\rtf1 a\'00\'0d\u7?b})", "ab"},
        {"frame markers never get in", R"({\rtf1 \u-560?\u-559?\u-4?})",
         QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"lone surrogate", R"({\rtf1 \u-10179?x})", QStringLiteral("\uFFFDx")},
        {"huge numbers", R"({\rtf1\fs99999999999999999999 x\u-99999999999999?\uc99999999999 y})",
         QStringLiteral("x\u8000y")},
        {"a minus without digits is text", R"({\rtf1 \b-x})", "-x"},
        // Not rich text at all: shown as it is.
        {"plain text", "plain {text}\r\nline \\par 2\rend", "plain {text}\nline \\par 2\nend"},
        {"plain text, bad UTF-8", "bad \xff byte", QStringLiteral("bad \uFFFD byte")},
        {"rtf not at the start", " {\\rtf1 x}", " {\\rtf1 x}"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.rtf), c.text) << c.name;
}

TEST(RtfReader, CharacterFormats) {
    QTextDocument document;
    // The colour table opens with an empty entry, which is number 0, so \cf1 is red and \cf2 is
    // blue; \cf9 lies beyond the table. \fs counts half points, so \fs40 is 20 points.
    loadRichText(document, R"({\rtf1\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}})"
                           R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                           R"(\b Bold\b0  \i Italic\i0  \ul Under\ulnone  {\b\cf2 Group} Outside )"
                           R"(\f1\fs40 Mono \cf1 Red \plain Plain \cf9 NoColour})");
    EXPECT_EQ(lookOf(document, "Bold").chars.fontWeight(), QFont::Bold);
    EXPECT_TRUE(lookOf(document, "Italic").chars.fontItalic());
    EXPECT_FALSE(lookOf(document, "Italic").chars.fontWeight() == QFont::Bold);
    EXPECT_TRUE(lookOf(document, "Under").chars.fontUnderline());
    EXPECT_FALSE(lookOf(document, "Outside").chars.fontUnderline());

    const Look group = lookOf(document, "Group");
    EXPECT_EQ(group.chars.fontWeight(), QFont::Bold);
    EXPECT_EQ(group.chars.foreground().color(), QColor(0, 0, 255));
    const Look outside = lookOf(document, "Outside");  // the group's properties ended with it
    EXPECT_NE(outside.chars.fontWeight(), QFont::Bold);
    // An unset foreground still returns a brush whose colour is black, so the test asks whether
    // the property exists, not what colour it has.
    EXPECT_FALSE(outside.chars.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(outside.chars.fontFamilies().toStringList(), QStringList{"Arial"});  // \deff0
    EXPECT_EQ(outside.chars.fontPointSize(), 12);

    const Look mono = lookOf(document, "Mono");
    EXPECT_EQ(mono.chars.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(mono.chars.fontPointSize(), 20);
    EXPECT_EQ(lookOf(document, "Red").chars.foreground().color(), QColor(255, 0, 0));

    // \plain drops the font, size and colour set just before it and returns to the \deff0 font at
    // 12 points.
    const Look plain = lookOf(document, "Plain");
    EXPECT_EQ(plain.chars.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(plain.chars.fontPointSize(), 12);
    EXPECT_FALSE(plain.chars.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(lookOf(document, "NoColour").chars.hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, FontTableWithoutInnerGroups) {
    QTextDocument document;
    // Here the entries stand directly in the table: \f0 and \f1 each begin one and a semicolon
    // ends its name. The later \f1, outside the table, selects the font.
    loadRichText(document, R"({\rtf1{\fonttbl\f0\fswiss Arial;\f1\fmodern Courier New;}\f1 x})");
    EXPECT_EQ(textOf(document), "x");
    EXPECT_EQ(lookOf(document, "x").chars.fontFamilies().toStringList(),
              QStringList{"Courier New"});
}

TEST(RtfReader, ParagraphAlignmentIsWhatHoldsAtItsEnd) {
    QTextDocument document;
    // The paragraph "laterLate" begins under \ql but is centred, because \qc is in force when its
    // \par arrives. In "{\qc Grouped}\par" the brace has already restored left alignment by then.
    // \qj after "Right" replaces \qr without a \pard between them.
    loadRichText(document, R"({\rtf1\qc Centre\par\pard\qr Right\par\qj Justified\par)"
                           R"(\pard Left\par\ql later\qc Late\par\pard{\qc Grouped}\par\qc Last})");
    EXPECT_EQ(lookOf(document, "Centre").alignment, Qt::AlignHCenter);
    EXPECT_EQ(lookOf(document, "Right").alignment, Qt::AlignRight);
    EXPECT_EQ(lookOf(document, "Justified").alignment, Qt::AlignJustify);
    EXPECT_EQ(lookOf(document, "Left").alignment, Qt::AlignLeft);
    EXPECT_EQ(lookOf(document, "Late").alignment, Qt::AlignHCenter);
    EXPECT_EQ(lookOf(document, "Grouped").alignment, Qt::AlignLeft);
    EXPECT_EQ(lookOf(document, "Last").alignment, Qt::AlignHCenter);  // no \par after it
}

TEST(RtfReader, LoadingReplacesTheContent) {
    QTextDocument document;
    // Leaves two centred paragraphs behind, so the next load has both a surplus block and an
    // alignment to get rid of. "new" has no RTF header and is taken as plain text.
    loadRichText(document, R"({\rtf1\qc old\par old})");
    loadRichText(document, "new");
    EXPECT_EQ(textOf(document), "new");
    EXPECT_EQ(document.blockCount(), 1);
    EXPECT_EQ(document.firstBlock().blockFormat().alignment(), Qt::AlignLeft);
}

TEST(RtfReader, HostileInputEndsQuickly) {
    const QByteArray deep =
        "{\\rtf1 " + QByteArray(200'000, '{') + "x" + QByteArray(200'000, '}') + "}";
    // Each of the 200,000 groups also sets bold and none is closed, so the saved states pile up
    // until the input ends.
    const QByteArray unclosed = "{\\rtf1 " + QByteArray(200'000, '{').replace("{", "{\\b ");
    QByteArray manyWords = "{\\rtf1 ";
    // The blank after the number ends the control word and is not text, so each round adds exactly
    // one "z" under a new font size.
    for (int i = 0; i < 20'000; ++i) manyWords += "\\b\\i0\\fs" + QByteArray::number(i) + " z";
    const QByteArray longWord = "{\\rtf1 \\" + QByteArray(100'000, 'a') + QByteArray(100'000, '9');
    // The fallback count is far larger than the input. The closing brace has to end the skipping,
    // or "tail" would be swallowed with the question marks.
    const QByteArray manySkips = "{\\rtf1{\\uc2147483647 \\u65 " + QByteArray(200, '?') + "}tail}";

    // Started after the inputs are built, so the limit covers the reading alone.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(read(deep), "x");
    EXPECT_EQ(read(unclosed), "");
    EXPECT_EQ(read(manyWords).size(), 20'000);
    EXPECT_EQ(read(longWord), "");
    EXPECT_EQ(read(manySkips), "Atail");
    // Generous: a reader that backtracks or recurses per brace takes minutes, not seconds.
    EXPECT_LT(timer.elapsed(), 20'000);
}

}  // namespace
}  // namespace lumarist
