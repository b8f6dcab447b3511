#pragma once

#include <QByteArray>
#include <QString>

namespace lumarist {

// File names are bytes. For display and for the listing text they become valid UTF-8: bytes that
// are not UTF-8 show as U+FFFD, and control characters (newline, CR, tab...) as "?", so that
// every entry stays one line. The native name itself is never replaced by this text.
QByteArray displayName(const QByteArray& native);

// The native form of a path the user chose or typed.
QByteArray nativePath(const QString& path);
QString pathText(const QByteArray& native);

}  // namespace lumarist
