#pragma once

#include <QByteArray>
#include <optional>

namespace lumarist {

// The process's current folder as the system names it; nothing when it has none any more (it
// was removed) or cannot be reached, with errno saying why.
std::optional<QByteArray> currentFolder();

// The folder list's form of a native path: absolute, clean ("." and ".." taken out by name, as
// the path reads), a trailing separator only at the root. Names stay bytes. A relative path
// without a current folder stays relative.
QByteArray cleanFolderPath(const QByteArray& path);

}  // namespace lumarist
