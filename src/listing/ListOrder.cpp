#include "listing/ListOrder.h"

#include <QString>
#include <algorithm>

namespace lumarist {

namespace {

// Folded code points of the UTF-8 text from byte `from` on.
std::vector<char32_t> foldedFrom(QByteArrayView text, qsizetype from) {
    const QString folded =
        QString::fromUtf8(text.constData() + from, text.size() - from).toCaseFolded();
    std::vector<char32_t> points;
    points.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t c = folded[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(folded[i].unicode(), folded[i + 1].unicode());
            ++i;
        }
        points.push_back(c);
    }
    return points;
}

inline unsigned char asciiFold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// -1, 0 or 1 by folded order alone.
int foldedCompare(QByteArrayView a, QByteArrayView b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    // ASCII folds one byte to one byte, so the common prefix can be walked bytewise; at the first
    // non-ASCII byte the rest of both lines is folded in full.
    for (; i < n; ++i) {
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        if (ca >= 0x80 || cb >= 0x80) break;
        const unsigned char fa = asciiFold(ca);
        const unsigned char fb = asciiFold(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    // A line that is a prefix of the other comes first (folding never empties a character).
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Everything before i is ASCII in both, so i starts a character in both lines.
    const std::vector<char32_t> fa = foldedFrom(a, i);
    const std::vector<char32_t> fb = foldedFrom(b, i);
    const auto r =
        std::lexicographical_compare_three_way(fa.begin(), fa.end(), fb.begin(), fb.end());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

bool listLess(QByteArrayView a, QByteArrayView b) {
    const int folded = foldedCompare(a, b);
    if (folded != 0) return folded < 0;
    // UTF-8 byte order is code-point order.
    return std::lexicographical_compare(
        reinterpret_cast<const unsigned char*>(a.constData()),
        reinterpret_cast<const unsigned char*>(a.constData()) + a.size(),
        reinterpret_cast<const unsigned char*>(b.constData()),
        reinterpret_cast<const unsigned char*>(b.constData()) + b.size());
}

void sortList(std::vector<QByteArray>& lines) {
    std::sort(lines.begin(), lines.end(), listLess);
}

}  // namespace lumarist
