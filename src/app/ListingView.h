#pragma once

#include "listing/ListingBuffer.h"

#include <QAbstractScrollArea>

class QAction;
class QPainter;

namespace lumarist {

// Shows a ListingBuffer: only the lines in sight are drawn, looked up by their index, in one
// fixed-pitch font without wrapping, so a listing of a million lines costs no more to show than
// one of ten. Read-only; the user may scroll, select with the mouse or the keyboard, select all
// and copy. The view keeps no text of its own: the buffer is its owner's.
class ListingView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit ListingView(const ListingBuffer& buffer, QWidget* parent = nullptr);

    // Shows another buffer, which must outlive the view or the next call; as reset().
    void setBuffer(const ListingBuffer& buffer);
    const ListingBuffer& buffer() const { return *buffer_; }
    // The buffer's text was replaced: back to its top, nothing selected.
    void reset();

    // The cursor is where keyboard moves start; the anchor is the selection's other end.
    TextPosition cursor() const { return cursor_; }
    TextPosition anchor() const { return anchor_; }
    bool hasSelection() const { return anchor_ != cursor_; }
    QString selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard as plain text; nothing selected leaves it alone.
    void copy();

    // The index of the first line in sight.
    qsizetype firstVisibleLine() const;
    // The line under a point of the viewport, and the column nearest to it.
    TextPosition positionAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Extend { No, Yes };
    void moveCursor(TextPosition to, Extend extend);
    void selectionChanged();
    void ensureCursorVisible();
    void updateScrollBars();
    int lineHeight() const;
    int visibleLines() const;
    // One cell of the fixed-pitch font: a line that is not plain ASCII is placed by cells.
    double cellWidth() const;
    // The x of a column within a line's text, from the text's left edge.
    int columnX(const QString& line, qsizetype column) const;
    void drawLine(QPainter& painter, int left, int baseline, const QString& line) const;
    qsizetype lineLength(qsizetype line) const { return buffer_->line(line).size(); }

    const ListingBuffer* buffer_;
    QAction* copyAction_ = nullptr;  // the context menu's commands
    QAction* selectAllAction_ = nullptr;
    TextPosition anchor_;
    TextPosition cursor_;
    // The column Up and Down keep to across shorter lines.
    qsizetype wantedColumn_ = 0;
};

}  // namespace lumarist
