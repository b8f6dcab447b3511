/*
 * Paints the lines in sight from a buffer it does not own, and turns keys and mouse into a
 * selection held as two positions, anchor and cursor. The key and mouse handlers work out a target
 * and hand it to moveCursor, which stores it, scrolls it into sight and repaints. The scroll bars
 * hold the view's place: the vertical value is the index of the top line, the horizontal one an
 * offset in pixels. Painting, hit testing and scrolling share columnX, so they agree on where a
 * column stands. When the buffer's text changes, reset must run before the old positions are used
 * again.
 */
#include "app/ListingView.h"

#include "platform/CellWidth.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace lumarist {

namespace {

// Room between the frame and the text, as a text box leaves it.
constexpr int kMargin = 4;

// A column never falls between the two halves of a surrogate pair.
qsizetype wholeCharacter(const QString& line, qsizetype column) {
    // The clamp comes first so that the index below stays in range. In a line holding just one
    // pair, column 1 becomes 0; column 2, the line's end, stays.
    column = std::clamp<qsizetype>(column, 0, line.size());
    if (column > 0 && column < line.size() && line[column].isLowSurrogate()) --column;
    return column;
}

}  // namespace

ListingView::ListingView(const ListingBuffer& buffer, QWidget* parent)
    : QAbstractScrollArea(parent), buffer_(&buffer) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The right button offers what the keys do.
    copyAction_ = new QAction(tr("&Copy"), this);
    copyAction_->setObjectName(QStringLiteral("copy"));
    connect(copyAction_, &QAction::triggered, this, &ListingView::copy);
    selectAllAction_ = new QAction(tr("Select &All"), this);
    selectAllAction_->setObjectName(QStringLiteral("selectAll"));
    connect(selectAllAction_, &QAction::triggered, this, &ListingView::selectAll);
    addAction(copyAction_);
    addAction(selectAllAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    updateScrollBars();
    // Uses copyAction_, so it must come after the actions are made; with nothing selected yet it
    // turns Copy off.
    selectionChanged();
}

// Has to follow every change of anchor or cursor, or Copy would be offered with nothing selected
// and the old band would stay on screen.
void ListingView::selectionChanged() {
    copyAction_->setEnabled(hasSelection());
    viewport()->update();
}

void ListingView::setBuffer(const ListingBuffer& buffer) {
    buffer_ = &buffer;
    reset();
}

void ListingView::reset() {
    anchor_ = cursor_ = {};
    // Without this the first Down in the new text would aim for a column of the old one.
    wantedColumn_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    selectionChanged();
}

// At least 1, because visibleLines and positionAt divide by it.
int ListingView::lineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// Counts whole lines: 100 pixels at 16 a line give 6, and the cut seventh is left to paintEvent.
// At least 1, so that Page Down moves even in a very low viewport.
int ListingView::visibleLines() const {
    return std::max(1, viewport()->height() / lineHeight());
}

qsizetype ListingView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

// Kept as a fraction, since rounding each cell would add up: at 8.4 pixels, 100 cells take 840,
// not 800.
double ListingView::cellWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
}

// Must measure as drawLine draws: a plain ASCII line as one piece of text, another by cells,
// rounded once at the end. If the two differ, cursor and band drift off the letters.
int ListingView::columnX(const QString& line, qsizetype column) const {
    if (isAsciiLine(line)) return fontMetrics().horizontalAdvance(line.left(column));
    return static_cast<int>(
        std::lround(static_cast<double>(cellsBefore(line, column)) * cellWidth()));
}

void ListingView::drawLine(QPainter& painter, int left, int baseline, const QString& line) const {
    if (isAsciiLine(line)) {
        painter.drawText(left, baseline, line);
        return;
    }
    // Set by cells, so that the columns after a name of any script line up with the others,
    // and left to right, whatever script the line starts with.
    const double cell = cellWidth();
    // Each run starts at its own cell, so glyphs wider or narrower than their cells shift nothing
    // in later runs. With 8.4-pixel cells, a run at cell 10 starts 84 pixels from the left.
    for (const CellRun& run : cellRuns(line))
        painter.drawText(QPointF(left + static_cast<double>(run.cell) * cell, baseline),
                         line.mid(run.column, run.length));
}

void ListingView::updateScrollBars() {
    // One step of the vertical bar is one line. The scroll bar counts in int: a listing too long
    // for it is shown up to the limit rather than wrapped around.
    const qsizetype lines = std::min<qsizetype>(buffer_->lineCount(), INT_MAX);
    const int page = visibleLines();
    QScrollBar* vertical = verticalScrollBar();
    // The top line stops where the last page fills the view: 100 lines with 30 in sight give 0 to
    // 70. A listing shorter than the page gives 0 to 0.
    vertical->setRange(0, static_cast<int>(std::max<qsizetype>(0, lines - page)));
    vertical->setPageStep(page);
    vertical->setSingleStep(1);

    // The width comes from the longest line's bytes, which are never fewer than its character
    // cells: a bound known without measuring a million lines, so no line is ever cut off.
    const int cell = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    // Multiplied in qsizetype, then capped. Half of INT_MAX leaves room for the margins and mouse
    // offsets that other methods add to the scroll value in int.
    const qsizetype width =
        std::min<qsizetype>(buffer_->longestLineBytes() * cell + 2 * kMargin, INT_MAX / 2);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, static_cast<int>(std::max<qsizetype>(0, width - viewport()->width())));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(cell);
}

// Relies on the buffer having at least one line, as the clamp needs an upper bound of 0 or more.
// Points outside the viewport are accepted, which is what lets a drag go past an edge.
TextPosition ListingView::positionAt(const QPoint& point) const {
    const int height = lineHeight();
    // Floor division: a point above the viewport is on the line above the first in sight.
    const int row = point.y() >= 0 ? point.y() / height : -((-point.y() + height - 1) / height);
    const qsizetype line =
        std::clamp<qsizetype>(firstVisibleLine() + row, 0, buffer_->lineCount() - 1);
    const QString text = buffer_->line(line);
    const int x = point.x() + horizontalScrollBar()->value() - kMargin;
    // The last column whose left edge is at or before x, then the nearer of it and the next.
    qsizetype low = 0, high = text.size();
    // A binary search, which relies on columnX not falling as the column grows. The middle is
    // rounded up so that low = middle makes progress: with low 3 and high 4, rounding down would
    // give 3 for ever.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (columnX(text, middle) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    qsizetype column = low;
    // At the line's end there is no next column to compare with. Otherwise, with 10-pixel cells, x
    // = 37 finds column 3 and moves to 4, since 7 is more than 3; an exact half stays left.
    if (column < text.size()) {
        const int left = columnX(text, column);
        const int right = columnX(text, column + 1);
        if (x - left > right - x) ++column;
    }
    return {line, wholeCharacter(text, column)};
}

// The anchor may lie after the cursor; the two are passed unsorted.
QString ListingView::selectedText() const {
    return buffer_->text(anchor_, cursor_);
}

// Sets both ends without moveCursor, so the view stays where it is instead of jumping to the last
// line.
void ListingView::selectAll() {
    anchor_ = {};
    cursor_ = buffer_->end();
    selectionChanged();
}

void ListingView::copy() {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

// Extend::No takes the anchor along, which empties the selection; Extend::Yes leaves it as the
// fixed end. The target must lie within the buffer, as its line is read to scroll sideways.
// wantedColumn_ is the caller's to set.
void ListingView::moveCursor(TextPosition to, Extend extend) {
    cursor_ = to;
    if (extend == Extend::No) anchor_ = to;
    ensureCursorVisible();
    selectionChanged();
}

void ListingView::ensureCursorVisible() {
    QScrollBar* vertical = verticalScrollBar();
    const int page = visibleLines();
    if (cursor_.line < vertical->value())
        vertical->setValue(static_cast<int>(cursor_.line));
    else if (cursor_.line >= vertical->value() + page)
        vertical->setValue(static_cast<int>(cursor_.line - page + 1));

    QScrollBar* horizontal = horizontalScrollBar();
    const int x = kMargin + columnX(buffer_->line(cursor_.line), cursor_.column);
    const int width = viewport()->width();
    // The margin is taken off so that column 0 scrolls fully back to 0; on the right the same
    // margin is left free after the cursor.
    if (x - kMargin < horizontal->value())
        horizontal->setValue(x - kMargin);
    else if (x + kMargin > horizontal->value() + width)
        horizontal->setValue(x + kMargin - width);
}

void ListingView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const qsizetype last = buffer_->lineCount() - 1;
    const TextPosition at = cursor_;
    const auto onLine = [&](qsizetype line) {
        line = std::clamp<qsizetype>(line, 0, last);
        return TextPosition{line, wholeCharacter(buffer_->line(line), wantedColumn_)};
    };
    // From a line's end it goes to the start of the next line, and at the listing's end it stays.
    // A surrogate pair counts as one step of 2.
    const auto next = [&] {
        const QString text = buffer_->line(at.line);
        if (at.column < text.size()) {
            const bool pair = text[at.column].isHighSurrogate() && at.column + 1 < text.size();
            return TextPosition{at.line, at.column + (pair ? 2 : 1)};
        }
        return at.line < last ? TextPosition{at.line + 1, 0} : at;
    };
    // One column back from behind a pair is its low half, so wholeCharacter takes it on to the
    // start: from 6 to 5 to 4.
    const auto previous = [&] {
        if (at.column > 0)
            return TextPosition{at.line, wholeCharacter(buffer_->line(at.line), at.column - 1)};
        return at.line > 0 ? TextPosition{at.line - 1, lineLength(at.line - 1)} : at;
    };
    // Column makes the target's column the new wantedColumn_; WantedColumn leaves it alone, for
    // moves up and down.
    enum class Keeps { Column, WantedColumn };
    struct Move {
        QKeySequence::StandardKey move, select;
        Keeps keeps;
        std::function<TextPosition()> target;
    };
    const int page = visibleLines();
    // The targets refer to locals of this call, so they must not be kept beyond it.
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Keeps::Column, next},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Keeps::Column,
         previous},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Keeps::WantedColumn,
         [&] { return onLine(at.line + 1); }},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Keeps::WantedColumn,
         [&] { return onLine(at.line - 1); }},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Keeps::WantedColumn,
         [&] { return onLine(at.line + page); }},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Keeps::WantedColumn,
         [&] { return onLine(at.line - page); }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Keeps::Column,
         [&] {
             return TextPosition{at.line, 0};
         }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Keeps::Column,
         [&] {
             return TextPosition{at.line, lineLength(at.line)};
         }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Keeps::Column,
         [] { return TextPosition{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Keeps::Column,
         [&] { return buffer_->end(); }},
    };
    for (const Move& m : moves) {
        // Both forms of a key share a target; the selecting one keeps the anchor.
        const bool select = event->matches(m.select);
        if (!select && !event->matches(m.move)) continue;
        const TextPosition to = m.target();
        if (m.keeps == Keeps::Column) wantedColumn_ = to.column;
        moveCursor(to, select ? Extend::Yes : Extend::No);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ListingView::mousePressEvent(QMouseEvent* event) {
    // Another button leaves the selection alone, so a right click can still offer Copy for it.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition at = positionAt(event->position().toPoint());
    wantedColumn_ = at.column;
    moveCursor(at, event->modifiers() & Qt::ShiftModifier ? Extend::Yes : Extend::No);
}

void ListingView::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own, so the buttons held down are tested.
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // A drag past an edge scrolls the view along by the line or column it reaches.
    const TextPosition at = positionAt(event->position().toPoint());
    wantedColumn_ = at.column;
    moveCursor(at, Extend::Yes);
}

void ListingView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const int height = lineHeight();
    const int left = kMargin - horizontalScrollBar()->value();
    // Sorted here because a selection made backwards has its anchor last.
    const TextPosition from = std::min(anchor_, cursor_);
    const TextPosition to = std::max(anchor_, cursor_);
    const qsizetype first = firstVisibleLine();
    // One line more than fits whole, for the one cut off at the bottom edge.
    const qsizetype stop = std::min(buffer_->lineCount(), first + visibleLines() + 1);
    painter.setFont(font());
    painter.setLayoutDirection(Qt::LeftToRight);
    for (qsizetype line = first; line < stop; ++line) {
        const int top = static_cast<int>(line - first) * height;
        const int baseline = top + metrics.ascent();
        const QString text = buffer_->line(line);
        painter.setPen(colours.color(QPalette::Text));
        drawLine(painter, left, baseline, text);
        if (hasSelection() && line >= from.line && line <= to.line) {
            const int x1 = left + columnX(text, line == from.line ? from.column : 0);
            // A selected line end shows as one blank cell, so an empty line in the middle of a
            // selection is seen to be in it.
            const int x2 = line == to.line ? left + columnX(text, to.column)
                                           : left + columnX(text, text.size()) +
                                                 metrics.horizontalAdvance(QLatin1Char(' '));
            const QRect band(x1, top, x2 - x1, height);
            painter.fillRect(band, colours.color(QPalette::Highlight));
            painter.save();
            // The whole line is drawn again through the clip, not just the selected part, so that
            // its letters fall exactly on those already drawn. Without save and restore the clip
            // would also cut the cursor and the lines below.
            painter.setClipRect(band);
            painter.setPen(colours.color(QPalette::HighlightedText));
            drawLine(painter, left, baseline, text);
            painter.restore();
        }
        // The cursor stands still: nothing blinks in a listing nobody types into.
        if (line == cursor_.line && hasFocus()) {
            const int x = left + columnX(text, cursor_.column);
            painter.fillRect(QRect(x, top, 1, height), colours.color(QPalette::Text));
        }
    }
}

// The cursor is painted only with focus, so gaining or losing focus needs a repaint.
void ListingView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ListingView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ListingView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page and both ranges depend on the viewport's size. A taller window lowers the last top
    // line, and setRange pulls the current value back to it.
    updateScrollBars();
}

void ListingView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Line height and cell width come from the font, so the page, ranges and steps are out of
    // date.
    if (event->type() == QEvent::FontChange) updateScrollBars();
}

// The vertical bar counts lines, so its change is no pixel distance to shift the picture by; the
// viewport is painted afresh from the bars' values.
void ListingView::scrollContentsBy(int, int) {
    viewport()->update();
}

}  // namespace lumarist
