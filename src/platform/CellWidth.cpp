#include "platform/CellWidth.h"

#include <utf8proc.h>

#include <algorithm>
#include <optional>

namespace lumarist {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isIdeographPlane(char32_t cp) {
    return cp >= 0x20000 && cp <= 0x3FFFD;
}

// The class of a code point from the system's Unicode data (utf8proc): its general category
// and its East Asian width.
std::optional<CellClass> classOf(char32_t cp) {
    // Latin, Greek and the phonetic letters before the first combining marks are narrow; the
    // soft hyphen is the one hidden character among them.
    if (cp < 0x300) return cp == 0xAD ? std::optional(CellClass::Hidden) : std::nullopt;
    const auto* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
    switch (property->category) {
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return CellClass::Hidden;
        case UTF8PROC_CATEGORY_CF:
            // The joiners are format characters, but scripts and emoji sequences need them.
            return cp == 0x200C || cp == kZeroWidthJoiner ? CellClass::Mark : CellClass::Hidden;
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
            return CellClass::Mark;
        default:
            break;
    }
    // The conjoining vowels and finals of decomposed Hangul join the syllable's first letter.
    if ((cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF)) return CellClass::Mark;
    if (property->category == UTF8PROC_CATEGORY_MC) return CellClass::SpacingMark;
    if (property->category == UTF8PROC_CATEGORY_CN) {
        // Unassigned: wide only where the ideograph blocks reserve them, so that a name written
        // on a system with newer Unicode data still lines up.
        const bool reserved = (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
                              (cp >= 0xF900 && cp <= 0xFAFF) || isIdeographPlane(cp);
        return reserved ? std::optional(CellClass::Wide) : std::nullopt;
    }
    if (property->charwidth == 2 || isIdeographPlane(cp)) return CellClass::Wide;
    return std::nullopt;
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

bool isSkinToneModifier(char32_t cp) {
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

// Whether text[i] starts a whole two-byte character below U+0300, where the first marks are.
bool isBelowMarks(QByteArrayView text, qsizetype i) {
    if (i + 1 >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return lead >= 0xC2 && lead <= 0xCB && (next & 0xC0) == 0x80;
}

// Bytes of the longest front part of whole clusters whose `measure` adds up to no more than
// `limit`.
template <typename Measure>
qsizetype wholeClustersWithin(QByteArrayView text, qsizetype limit, Measure Cluster::*measure) {
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const Cluster c = clusterAt(text, i);
        if (used + c.*measure > limit) break;
        used += c.*measure;
        i += c.bytes;
    }
    return i;
}

// UTF-16 code units of UTF-8 text: one a character, two for one beyond the BMP.
qsizetype utf16Units(const char* s, qsizetype bytes) {
    qsizetype units = 0;
    for (qsizetype k = 0; k < bytes; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

int decodeUtf8(const unsigned char* s, qsizetype i, qsizetype n, char32_t& cp) {
    const unsigned char c = s[i];
    int len;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > n) return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

bool isWideCharacter(char32_t cp) {
    return classOf(cp) == CellClass::Wide;
}

bool isHiddenCharacter(char32_t cp) {
    return isControl(cp) || classOf(cp) == CellClass::Hidden;
}

Cluster clusterAt(QByteArrayView text, qsizetype i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    Cluster cluster;
    if (i >= n) return cluster;
    if (s[i] < 0x80 && (i + 1 == n || s[i + 1] < 0x80)) return {1, 1, 1};  // the common case

    char32_t cp = 0;
    int len = decodeUtf8(s, i, n, cp);
    if (len == 0) return {1, 1, 1};
    std::optional<CellClass> base = classOf(cp);
    cluster = {len, 1, base == CellClass::Wide ? 2 : (base == CellClass::Mark ? 0 : 1)};
    char32_t previous = cp;
    for (qsizetype j = i + len; j < n; j += len) {
        char32_t next = 0;
        len = decodeUtf8(s, j, n, next);
        if (len == 0) break;
        const std::optional<CellClass> c = classOf(next);
        int cells;
        if (c == CellClass::Mark)
            cells = 0;
        else if (c == CellClass::SpacingMark)
            cells = 1;
        else if (c == CellClass::Wide && (previous == kZeroWidthJoiner ||
                                          (base == CellClass::Wide && isSkinToneModifier(next))))
            cells = 0;  // drawn as one picture with what went before
        else
            break;
        cluster.bytes += len;
        ++cluster.characters;
        cluster.cells += cells;
        previous = next;
    }
    return cluster;
}

qsizetype cellCount(QByteArrayView text) {
    // ASCII one byte at a time. The marks after an ASCII base then start a cluster of their
    // own, which adds the same cells: a mark adds none whether it has a base or not.
    qsizetype cells = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++cells;
            ++i;
            continue;
        }
        // A letter of U+0080 to U+02FF (accented Latin) takes one cell; when what follows is
        // ASCII or another such letter, no mark or joiner can join it.
        if (isBelowMarks(text, i) &&
            (i + 2 == text.size() || static_cast<unsigned char>(text[i + 2]) < 0x80 ||
             isBelowMarks(text, i + 2))) {
            ++cells;
            i += 2;
            continue;
        }
        const Cluster c = clusterAt(text, i);
        cells += c.cells;
        i += c.bytes;
    }
    return cells;
}

qsizetype bytesWithinCells(QByteArrayView text, qsizetype cells) {
    return wholeClustersWithin(text, cells, &Cluster::cells);
}

qsizetype bytesWithinCharacters(QByteArrayView text, qsizetype characters) {
    if (text.size() <= characters) return text.size();  // never more characters than bytes
    return wholeClustersWithin(text, characters, &Cluster::characters);
}

bool isAsciiLine(const QString& line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; });
}

std::vector<CellRun> cellRuns(const QString& line) {
    std::vector<CellRun> runs;
    const QByteArray utf8 = line.toUtf8();
    qsizetype cell = 0;
    qsizetype column = 0;
    CellRun word;
    const auto endWord = [&] {
        if (word.length > 0) runs.push_back(word);
        word = {column, 0, cell};
    };
    endWord();
    for (qsizetype i = 0; i < utf8.size();) {
        const Cluster c = clusterAt(utf8, i);
        const qsizetype units = utf16Units(utf8.constData() + i, c.bytes);
        const bool blank = utf8[i] == ' ';
        const bool wide = c.cells == 2;
        if (blank || wide) endWord();
        if (!blank) word.length += units;
        i += c.bytes;
        column += units;
        cell += c.cells;
        if (blank || wide) endWord();
    }
    endWord();
    return runs;
}

qsizetype cellsBefore(const QString& line, qsizetype column) {
    return cellCount(QStringView(line).left(column).toUtf8());
}

}  // namespace lumarist
