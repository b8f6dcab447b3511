// The listing view offscreen: what it paints, how it scrolls, selects and copies.
#include "app/ListingView.h"

#include "platform/qt/DesignFont.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace lumarist {
namespace {

constexpr int kMargin = 4;  // the view's room between frame and text

QByteArray numberedLines(int count, const QByteArray& tail = "") {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i).rightJustified(7, '0') + tail + "\r\n";
    return text;
}

// A view of its own buffer, shown at a fixed size in the listing's font.
struct Shown {
    explicit Shown(const QByteArray& text, QSize size = {400, 240}) {
        buffer.setText(text);
        view.setFont(designFont(QStringLiteral("Courier New"), 9.75));
        view.resize(size);
        view.reset();
        view.show();
        view.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The view as painted, without the cursor, which stands wherever focus left it.
    QImage image() {
        view.clearFocus();
        return view.viewport()->grab().toImage();
    }
    int lineHeight() const { return view.fontMetrics().lineSpacing(); }
    // The middle of a character cell, in viewport coordinates, with nothing scrolled.
    QPoint cell(int line, int column) const {
        const QString text = buffer.line(line);
        const QFontMetrics m = view.fontMetrics();
        return {kMargin + m.horizontalAdvance(text.left(column)) + m.horizontalAdvance('M') / 4,
                line * lineHeight() + lineHeight() / 2};
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void keys(const QKeySequence& sequence) {
        for (int i = 0; i < sequence.count(); ++i)
            QTest::keyClick(&view, sequence[i].key(), sequence[i].keyboardModifiers());
    }

    ListingBuffer buffer;
    ListingView view{buffer};
};

TEST(ListingView, PaintsTheLinesInSightByTheirIndex) {
    const QByteArray text = numberedLines(300);
    Shown scrolled(text);
    const QImage top = scrolled.image();
    scrolled.view.verticalScrollBar()->setValue(150);
    EXPECT_EQ(scrolled.view.firstVisibleLine(), 150);
    const QImage middle = scrolled.image();
    EXPECT_NE(middle, top);
    // What a view scrolled to line 150 shows is what a view of the text from line 150 shows.
    Shown fromThere(numberedLines(300).mid(text.indexOf("line 0000150")));
    EXPECT_EQ(middle, fromThere.image());

    // A line wider than the view is not wrapped: it scrolls sideways, pixel for pixel.
    Shown wide(numberedLines(4, QByteArray(200, 'w') + "END"), {300, 200});
    QScrollBar* sideways = wide.view.horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    EXPECT_EQ(wide.view.verticalScrollBar()->maximum(), 0);  // 5 lines fit; none was split
    const QImage left = wide.image();
    const int shift = 100;
    sideways->setValue(shift);
    const QImage shifted = wide.image();
    const int width = left.width() - shift;
    EXPECT_EQ(shifted.copy(0, 0, width, left.height()), left.copy(shift, 0, width, left.height()));
    // The scroll range reaches past the longest line's end.
    sideways->setValue(sideways->maximum());
    wide.keys(QKeySequence(Qt::Key_End));  // the cursor at the end of line 0 is in sight
    EXPECT_EQ(wide.view.cursor(), (TextPosition{0, 215}));
    EXPECT_EQ(sideways->value(), sideways->maximum());
}

TEST(ListingView, KeyboardSelectionAndCopy) {
    Shown shown("alpha\r\nbe\r\ngamma ray\r\nlone\rcr\nbare lf\r\n");
    ListingView& view = shown.view;
    struct Case {
        QKeySequence keys;
        TextPosition cursor;
        QString selected;
    };
    const Case cases[] = {
        {QKeySequence(Qt::Key_Right, Qt::Key_Right, Qt::Key_Right), {0, 3}, ""},
        {QKeySequence(Qt::SHIFT | Qt::Key_Down), {1, 2}, "ha\r\nbe"},  // clamped to a short line
        {QKeySequence(Qt::SHIFT | Qt::Key_Down), {2, 3}, "ha\r\nbe\r\ngam"},  // column kept
        {QKeySequence(Qt::SHIFT | Qt::Key_Left), {2, 2}, "ha\r\nbe\r\nga"},
        {QKeySequence(Qt::SHIFT | Qt::Key_End), {2, 9}, "ha\r\nbe\r\ngamma ray"},
        {QKeySequence(Qt::SHIFT | Qt::Key_Right), {3, 0}, "ha\r\nbe\r\ngamma ray\r\n"},
        {QKeySequence(Qt::Key_Left), {2, 9}, ""},  // a plain move drops the selection
        {QKeySequence(QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Home),
                      Qt::SHIFT | Qt::Key_Down, Qt::SHIFT | Qt::Key_End),
         {4, 7},
         "lone\rcr\r\nbare lf"},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), {0, 0}, ""},
        {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_End),
         {5, 0},
         "alpha\r\nbe\r\ngamma ray\r\nlone\rcr\r\nbare lf\r\n"},
    };
    for (const Case& c : cases) {
        shown.keys(c.keys);
        EXPECT_EQ(view.cursor(), c.cursor) << c.keys.toString().toStdString();
        EXPECT_EQ(view.selectedText(), c.selected) << c.keys.toString().toStdString();
    }

    // Ctrl+C copies the selection with CR LF line ends, the lone CR kept, a bare LF made CR LF.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    shown.keys(QKeySequence(Qt::CTRL | Qt::Key_Home, QKeyCombination(Qt::Key_Down),
                            QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down)));
    shown.keys(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    shown.keys(QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "lone\rcr\r\n");
    // Nothing selected: the clipboard is left alone.
    clipboard->setText("kept");
    shown.keys(QKeySequence(Qt::Key_Up));
    shown.keys(QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "kept");
    // Ctrl+A takes the whole text.
    shown.keys(QKeySequence::SelectAll);
    shown.keys(QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), "alpha\r\nbe\r\ngamma ray\r\nlone\rcr\r\nbare lf\r\n");
}

TEST(ListingView, MouseSelectsByClickShiftClickAndDrag) {
    Shown shown(numberedLines(100));
    ListingView& view = shown.view;
    shown.mouse(QEvent::MouseButtonPress, shown.cell(1, 5), Qt::LeftButton);
    shown.mouse(QEvent::MouseButtonRelease, shown.cell(1, 5), Qt::NoButton);
    EXPECT_EQ(view.cursor(), (TextPosition{1, 5}));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_FALSE(view.findChild<QAction*>("copy")->isEnabled());
    shown.mouse(QEvent::MouseButtonPress, shown.cell(3, 8), Qt::LeftButton, Qt::ShiftModifier);
    shown.mouse(QEvent::MouseButtonRelease, shown.cell(3, 8), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "0000001\r\nline 0000002\r\nline 000");
    // The context menu's Copy does what Ctrl+C does, and only with something selected.
    QAction* copy = view.findChild<QAction*>("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0000001\r\nline 0000002\r\nline 000");

    // A drag selects from the press to the pointer; past the bottom edge the view follows.
    shown.mouse(QEvent::MouseButtonPress, shown.cell(0, 2), Qt::LeftButton);
    shown.mouse(QEvent::MouseMove, shown.cell(2, 4), Qt::LeftButton);
    EXPECT_EQ(view.selectedText(), "ne 0000000\r\nline 0000001\r\nline");
    const QPoint below(shown.cell(0, 4).x(), view.viewport()->height() + 2);
    shown.mouse(QEvent::MouseMove, below, Qt::LeftButton);
    shown.mouse(QEvent::MouseButtonRelease, below, Qt::NoButton);
    EXPECT_GT(view.firstVisibleLine(), 0);
    EXPECT_EQ(view.anchor(), (TextPosition{0, 2}));
    EXPECT_EQ(view.cursor().line,
              view.firstVisibleLine() + view.viewport()->height() / shown.lineHeight() - 1);
    // A move without the button changes nothing.
    const TextPosition cursor = view.cursor();
    shown.mouse(QEvent::MouseMove, shown.cell(0, 0), Qt::NoButton);
    EXPECT_EQ(view.cursor(), cursor);
}

TEST(ListingView, AMillionLinesScrollToTheLastWithoutLayingThemOut) {
    const QByteArray text = numberedLines(1'000'000);
    Shown shown(text);
    ListingView& view = shown.view;
    shown.keys(QKeySequence(Qt::CTRL | Qt::Key_End));
    EXPECT_EQ(view.cursor(), (TextPosition{1'000'000, 0}));
    const qsizetype first = view.firstVisibleLine();
    EXPECT_EQ(first, 1'000'001 - view.viewport()->height() / shown.lineHeight());
    Shown tail(text.mid(text.indexOf("line " + QByteArray::number(first).rightJustified(7, '0'))));
    // The tail fits its view, which so has no vertical scroll bar and is wider: compare the text.
    const QImage last = shown.image();
    EXPECT_EQ(last, tail.image().copy(last.rect()));
    // A new text starts at its top, nothing selected.
    shown.keys(QKeySequence::SelectAll);
    shown.buffer.setText("one\r\ntwo");
    view.reset();
    EXPECT_EQ(view.firstVisibleLine(), 0);
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

// Names of other scripts: the columns after the name field start at the same cell on every line,
// whatever the fallback faces make of wide characters and whichever way the name reads.
struct ByCells : Shown {
    static constexpr int kNameCells = 16;
    static QByteArray lines() {
        const QByteArray tail = "      1234  12-16-2026  10:00\r\n";
        return "漢字テスト.txt  " + tail +  // 14 cells of name
               "😀😀.png        " + tail +    // 8
               "שלום.txt        " + tail +  // 8, read right to left
               "plain.txt       " + tail;   // 9
    }
    ByCells() : Shown(lines(), {500, 200}) {}
    double cellWidth() const { return QFontMetricsF(view.font()).horizontalAdvance(' '); }
    // A quarter into a cell: the nearest column boundary is the cell's left edge.
    QPoint atCell(int line, int cell) const {
        return {kMargin + static_cast<int>((cell + 0.25) * cellWidth()),
                line * lineHeight() + lineHeight() / 2};
    }
    void select(int line, int fromCell, int toCell) {
        mouse(QEvent::MouseButtonPress, atCell(line, fromCell), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, atCell(line, fromCell), Qt::NoButton);
        mouse(QEvent::MouseButtonPress, atCell(line, toCell), Qt::LeftButton, Qt::ShiftModifier);
        mouse(QEvent::MouseButtonRelease, atCell(line, toCell), Qt::NoButton, Qt::ShiftModifier);
    }
};

TEST(ListingView, LinesOfOtherScriptsArePlacedByCells) {
    ByCells shown;
    const QImage image = shown.image();
    const int height = shown.lineHeight();
    // From two cells past the name field to the end of the line: blanks, size, date, time.
    const int from = kMargin + static_cast<int>((ByCells::kNameCells + 2) * shown.cellWidth());
    const auto columns = [&](int line) {
        return image.copy(from, line * height, image.width() - from, height);
    };
    const QImage ascii = columns(3);
    bool inked = false;
    for (int y = 0; y < ascii.height(); ++y)
        for (int x = 0; x < ascii.width(); ++x) inked = inked || qGray(ascii.pixel(x, y)) < 128;
    ASSERT_TRUE(inked) << "the plain line's size and date were not drawn where expected";
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(columns(line), ascii)
            << "line " << line << " " << shown.buffer.line(line).toStdString();

    // A click goes to the character drawn in that cell, and a copy takes the text as it is.
    struct Case {
        int line, fromCell, toCell;
        QString selected;
    };
    const Case cases[] = {
        {0, 22, 26, "1234"}, {1, 22, 26, "1234"}, {2, 22, 26, "1234"},
        {3, 22, 26, "1234"}, {0, 2, 6, "字テ"},   {0, 10, 30, ".txt        1234  12"},
        {1, 2, 4, "😀"},      {2, 1, 3, "לו"},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        shown.select(c.line, c.fromCell, c.toCell);
        EXPECT_EQ(shown.view.selectedText(), c.selected)
            << "line " << c.line << " cells " << c.fromCell << "-" << c.toCell;
        clipboard->setText("before");
        shown.keys(QKeySequence::Copy);
        EXPECT_EQ(clipboard->text(), c.selected);
    }
}

}  // namespace
}  // namespace lumarist
