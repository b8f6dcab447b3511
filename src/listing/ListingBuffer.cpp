#include "listing/ListingBuffer.h"

#include <algorithm>
#include <cstring>

namespace lumarist {

void ListingBuffer::setText(QByteArray utf8) {
    bytes_ = std::move(utf8);
    starts_.clear();
    longest_ = 0;
    const char* const begin = bytes_.constData();
    const char* const end = begin + bytes_.size();
    // A listing line is some 90 bytes: reserving by that guess saves the vector's regrowth
    // on a million lines without holding much too much on short texts.
    starts_.reserve(static_cast<size_t>(bytes_.size() / 64 + 1));
    starts_.push_back(0);
    for (const char* from = begin; from < end;) {
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
        if (lf == nullptr) break;
        const bool crlf = lf > from && lf[-1] == '\r';
        longest_ = std::max<qsizetype>(longest_, lf - from - (crlf ? 1 : 0));
        from = lf + 1;
        starts_.push_back(from - begin);
    }
    longest_ = std::max<qsizetype>(longest_, bytes_.size() - starts_.back());
}

QByteArrayView ListingBuffer::lineBytes(qsizetype line) const {
    if (line < 0 || line >= lineCount()) return {};
    const qsizetype start = starts_[static_cast<size_t>(line)];
    qsizetype stop = bytes_.size();
    if (line + 1 < lineCount()) {
        stop = starts_[static_cast<size_t>(line + 1)] - 1;  // the LF
        if (stop > start && bytes_[stop - 1] == '\r') --stop;
    }
    return QByteArrayView(bytes_.constData() + start, stop - start);
}

TextPosition ListingBuffer::end() const {
    const qsizetype last = lineCount() - 1;
    return {last, line(last).size()};
}

QString ListingBuffer::text(TextPosition from, TextPosition to) const {
    if (to < from) std::swap(from, to);
    const qsizetype last = lineCount() - 1;
    from.line = std::clamp<qsizetype>(from.line, 0, last);
    to.line = std::clamp<qsizetype>(to.line, 0, last);
    const QString first = line(from.line);
    from.column = std::clamp<qsizetype>(from.column, 0, first.size());
    if (from.line == to.line) {
        to.column = std::clamp<qsizetype>(to.column, from.column, first.size());
        return first.mid(from.column, to.column - from.column);
    }
    // The whole lines between are joined as bytes and decoded once: a selection of a million
    // lines must not make a string for each.
    QByteArray middle;
    if (to.line > from.line + 1)
        middle.reserve(starts_[static_cast<size_t>(to.line)] -
                       starts_[static_cast<size_t>(from.line + 1)] + (to.line - from.line));
    for (qsizetype i = from.line + 1; i < to.line; ++i) {
        middle.append(lineBytes(i));
        middle.append("\r\n", 2);
    }
    const QString lastLine = line(to.line);
    return first.mid(from.column) + QLatin1String("\r\n") + QString::fromUtf8(middle) +
           lastLine.left(std::clamp<qsizetype>(to.column, 0, lastLine.size()));
}

}  // namespace lumarist
