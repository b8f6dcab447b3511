/*
 * Asks the system for the working folder, and makes paths absolute by editing their text alone, so
 * the disk is not consulted and links are not followed.
 */
#include "app/FolderPath.h"

#include <QList>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumarist {

std::optional<QByteArray> currentFolder() {
    QByteArray path(4096, Qt::Uninitialized);
    while (::getcwd(path.data(), static_cast<size_t>(path.size())) == nullptr) {
        // Only ERANGE means the buffer was too short, so it doubles: 4096, 8192 and so on.
        if (errno != ERANGE) return std::nullopt;
        path.resize(path.size() * 2);
    }
    path.truncate(static_cast<qsizetype>(std::strlen(path.constData())));
    return path;
}

QByteArray cleanFolderPath(const QByteArray& path) {
    QByteArray absolute = path;
    if (!path.startsWith('/')) {
        const std::optional<QByteArray> current = currentFolder();
        if (!current) return path;
        absolute = *current + '/' + path;
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            // At the root ".." has nothing to remove: "/../a" gives "/a".
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // No parts left gives "/".
    return '/' + parts.join('/');
}

}  // namespace lumarist
