#include "platform/NativeName.h"

#include "platform/CellWidth.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace lumarist {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool shownAsIs(QByteArrayView native) {
    // Eight bytes at a time: none at or above 0x80, none below 0x20 (a byte below n is one whose
    // subtraction of n borrows into its top bit), none equal to 0x7F.
    constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
    const char* const data = native.data();
    const qsizetype size = native.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t del = word ^ (0x7F * kOnes);
        if ((word & kTops) || ((word - 0x20 * kOnes) & ~word & kTops) ||
            ((del - kOnes) & ~del & kTops))
            return false;
    }
    for (; i < size; ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        if (u >= 0x80 || isControl(u)) return false;
    }
    return true;
}

QByteArray displayName(const QByteArray& native) {
    const auto* s = reinterpret_cast<const unsigned char*>(native.constData());
    const qsizetype n = native.size();
    qsizetype i = 0;
    while (i < n && s[i] < 0x80 && !isControl(s[i])) ++i;
    if (i == n) return native;  // printable ASCII: the common case, shared, not copied

    // Written through a pointer into room for the worst case, an invalid byte's three.
    QByteArray out(3 * n, Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](const void* bytes, qsizetype count) {
        std::memcpy(at, bytes, static_cast<std::size_t>(count));
        at += count;
    };
    put(s, i);
    while (i < n) {
        // Printable ASCII and the accented letters of U+00A0 to U+02FF, the common case, are
        // copied without a lookup; U+00AD, the soft hyphen, is hidden.
        if (s[i] >= 0x20 && s[i] < 0x7F) {
            *at++ = static_cast<char>(s[i++]);
            continue;
        }
        if (i + 1 < n && (s[i + 1] & 0xC0) == 0x80 &&
            ((s[i] >= 0xC3 && s[i] <= 0xCB) ||
             (s[i] == 0xC2 && s[i + 1] >= 0xA0 && s[i + 1] != 0xAD))) {
            put(s + i, 2);
            i += 2;
            continue;
        }
        char32_t cp = 0;
        const int len = decodeUtf8(s, i, n, cp);
        if (len == 0) {
            put("\xEF\xBF\xBD", 3);
            ++i;
        } else if (isHiddenCharacter(cp)) {
            *at++ = '?';
            i += len;
        } else {
            put(s + i, len);
            i += len;
        }
    }
    out.truncate(at - out.constData());
    return out;
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString pathText(const QByteArray& native) {
    return QFile::decodeName(native);
}

}  // namespace lumarist
