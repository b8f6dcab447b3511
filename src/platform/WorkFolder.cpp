#include "platform/WorkFolder.h"

#include "platform/PlatformError.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace lumarist {

namespace {

QByteArray baseFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] == '/' && ::access(value, W_OK | X_OK) == 0)
            return QByteArray(value);
    }
    return QByteArrayLiteral("/tmp");
}

}  // namespace

WorkFolder::WorkFolder() {
    QByteArray templ = baseFolder();
    if (!templ.endsWith('/')) templ += '/';
    templ += "lumarist-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw PlatformError::fromErrno(errno);
    path_ = templ + '/';
}

WorkFolder::~WorkFolder() {
    // Only the program writes in here and it makes no sub-folders: unlink what is there.
    const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            std::vector<QByteArray> names;
            while (const dirent* e = ::readdir(dir)) {
                const QByteArray n(e->d_name);
                if (n != "." && n != "..") names.push_back(n);
            }
            for (const QByteArray& n : names) ::unlinkat(::dirfd(dir), n.constData(), 0);
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::rmdir(path_.constData());
}

}  // namespace lumarist
