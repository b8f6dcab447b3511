#pragma once

#include <QByteArray>
#include <QString>

namespace lumarist {

// File names are bytes. Everything shown of them (entry names, the heading's path, labels and
// messages) goes through this one rule and becomes valid UTF-8: bytes that are not UTF-8 show as
// U+FFFD; controls (newline, CR, tab, ESC, DEL, the C1 range with U+0085), the bidirectional
// controls (U+200E, U+200F, U+061C, U+202A-U+202E, U+2066-U+2069), the line and paragraph
// separators U+2028 and U+2029 and the other invisible format characters (U+200B, U+2060, U+FEFF,
// the soft hyphen, tags...) show as "?". So every entry stays one line, nothing reorders the
// columns and nothing hides in a name. The joiners U+200C and U+200D stay: scripts and emoji
// sequences need them. The native name itself is never replaced by this text.
QByteArray displayName(const QByteArray& native);
// Whether the rule shows the name as it is: printable ASCII throughout, the common case.
bool shownAsIs(QByteArrayView native);

// The native form of a path the user chose or typed.
QByteArray nativePath(const QString& path);
QString pathText(const QByteArray& native);

}  // namespace lumarist
