#include "platform/NativeName.h"

#include <QFile>

namespace lumarist {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
int validSequence(const unsigned char* s, qsizetype i, qsizetype n) {
    const unsigned char c = s[i];
    int len;
    unsigned int cp;
    if (c < 0x80) return 1;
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

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

QByteArray displayName(const QByteArray& native) {
    const auto* s = reinterpret_cast<const unsigned char*>(native.constData());
    const qsizetype n = native.size();
    qsizetype i = 0;
    while (i < n && s[i] < 0x80 && !isControl(s[i])) ++i;
    if (i == n) return native;  // printable ASCII: the common case, shared, not copied

    QByteArray out;
    out.reserve(n + 8);
    out.append(native.constData(), i);
    while (i < n) {
        const int len = validSequence(s, i, n);
        if (len == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else if (len == 1 && isControl(s[i])) {
            out.append('?');
            ++i;
        } else if (len == 2 && s[i] == 0xC2 && s[i + 1] < 0xA0) {
            out.append('?');  // C1 controls
            i += 2;
        } else {
            out.append(native.constData() + i, len);
            i += len;
        }
    }
    return out;
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString pathText(const QByteArray& native) {
    return QFile::decodeName(native);
}

}  // namespace lumarist
