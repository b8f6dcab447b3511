#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace lumarist {

// A place in the listing: a line and a column within it, the column counted in UTF-16 code
// units of that line's text.
struct TextPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The listing's text as its UTF-8 bytes, with the start of every line indexed, so that a view
// can show any line of a million without laying the others out.
//
// Lines end at LF; the CR of a CR LF belongs to the line end, a lone CR is part of its line.
// A text that ends with a line end has an empty last line, so there is always at least one.
class ListingBuffer {
public:
    ListingBuffer() { setText({}); }

    // Replaces the whole text; indexing it is one pass over the bytes.
    void setText(QByteArray utf8);

    // The whole text, exactly as it was set.
    const QByteArray& bytes() const { return bytes_; }
    QString text() const { return QString::fromUtf8(bytes_); }

    qsizetype lineCount() const { return static_cast<qsizetype>(starts_.size()); }
    // The bytes of one line, without its line end.
    QByteArrayView lineBytes(qsizetype line) const;
    QString line(qsizetype line) const { return QString::fromUtf8(lineBytes(line)); }
    // The most bytes on one line: an upper bound of its characters, for a view's width.
    qsizetype longestLineBytes() const { return longest_; }

    // The text from one position to another, the lines joined with CR LF whatever ended them
    // in the buffer. Positions past a line's end or the last line are taken as those ends.
    QString text(TextPosition from, TextPosition to) const;
    // The position after the last character of the text.
    TextPosition end() const;

private:
    QByteArray bytes_;
    std::vector<qsizetype> starts_;
    qsizetype longest_ = 0;
};

}  // namespace lumarist
