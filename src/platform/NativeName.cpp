#include "platform/NativeName.h"

#include "platform/CellWidth.h"

#include <QFile>

namespace lumarist {

namespace {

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
        char32_t cp = 0;
        const int len = decodeUtf8(s, i, n, cp);
        if (len == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else if (isHiddenCharacter(cp)) {
            out.append('?');
            i += len;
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
