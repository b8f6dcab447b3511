#include "listing/ListOrder.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumarist {

namespace {

// The code point starting at text[i], and where the next one starts. The lines are valid UTF-8
// (names went through their display form); a stray byte counts as U+FFFD all the same.
char32_t decode(QByteArrayView text, qsizetype& i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char c = s[i];
    int length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t point = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = (point << 6) | (s[i + k] & 0x3F);
    i += length;
    return point;
}

inline char32_t asciiFold(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

inline char32_t fold(char32_t c) {
    return c < 0x80 ? asciiFold(c) : QChar::toCaseFolded(c);
}

// -1, 0 or 1 by folded order alone: character by character, each folded on its own (simple
// case folding maps one character to one), so no line is ever copied.
int foldedCompare(QByteArrayView a, QByteArrayView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        char32_t fa, fb;
        if ((ca | cb) < 0x80) {  // the common case: two ASCII characters
            fa = asciiFold(ca);
            fb = asciiFold(cb);
            ++i;
            ++j;
        } else {
            fa = fold(decode(a, i));
            fb = fold(decode(b, j));
        }
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    // A line that is a prefix of the other comes first.
    const bool aDone = i >= a.size(), bDone = j >= b.size();
    return aDone == bDone ? 0 : (aDone ? -1 : 1);
}

// Appends the code point in UTF-8, as far as `out` has room up to `room`. Values beyond U+10FFFF
// (from stray bytes) take the four-byte form all the same, so the bytes keep the points' order.
void appendUtf8(char32_t point, unsigned char* out, int& used, int room) {
    unsigned char bytes[4];
    int length;
    if (point < 0x80) {
        bytes[0] = static_cast<unsigned char>(point);
        length = 1;
    } else if (point < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (point >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        length = 2;
    } else if (point < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (point >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        length = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | ((point >> 18) & 0x07));
        bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        length = 4;
    }
    for (int k = 0; k < length && used < room; ++k) out[used++] = bytes[k];
}

}  // namespace

std::uint64_t listKey(QByteArrayView line) {
    unsigned char folded[8] = {};
    int used = 0;
    for (qsizetype i = 0; i < line.size() && used < 8;) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            folded[used++] = static_cast<unsigned char>(asciiFold(c));
            ++i;
        } else {
            appendUtf8(fold(decode(line, i)), folded, used, 8);
        }
    }
    std::uint64_t key = 0;
    for (const unsigned char byte : folded) key = (key << 8) | byte;
    return key;
}

bool listLess(QByteArrayView a, QByteArrayView b) {
    // Equal bytes fold alike, so both comparisons are decided at or after the first byte that
    // differs. Where lines share a long start (numbered photos, dated logs) that start is passed
    // over a word at a time; lines that part at once pay one word's comparison for it.
    qsizetype start = 0;
    const qsizetype common = std::min(a.size(), b.size());
    if (common >= 8 && std::memcmp(a.data(), b.data(), 8) == 0) {
        qsizetype m = 8;
        for (; m + 8 <= common; m += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a.data() + m, 8);
            std::memcpy(&wb, b.data() + m, 8);
            if (wa != wb) break;
        }
        while (m < common && a[m] == b[m]) ++m;
        if (m == a.size() && m == b.size()) return false;  // the same line
        // The comparison restarts where a character certainly starts: a byte behind three that
        // cannot begin a character of more than one byte, so that no character reaches across
        // it, even in text that is not valid UTF-8.
        start = m;
        while (start > 0 && !(start >= 3 && static_cast<unsigned char>(a[start - 1]) < 0xC0 &&
                              static_cast<unsigned char>(a[start - 2]) < 0xC0 &&
                              static_cast<unsigned char>(a[start - 3]) < 0xC0))
            --start;
        a = a.sliced(start);
        b = b.sliced(start);
    }
    const int folded = foldedCompare(a, b);
    if (folded != 0) return folded < 0;
    // UTF-8 byte order is code-point order.
    return std::lexicographical_compare(
        reinterpret_cast<const unsigned char*>(a.constData()),
        reinterpret_cast<const unsigned char*>(a.constData()) + a.size(),
        reinterpret_cast<const unsigned char*>(b.constData()),
        reinterpret_cast<const unsigned char*>(b.constData()) + b.size());
}

}  // namespace lumarist
