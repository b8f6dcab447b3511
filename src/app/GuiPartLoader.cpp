#include "app/GuiPart.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lumarist {

namespace {

// Why a file the program runs code from could have been changed by anyone: it or its folder is
// writable by all (a folder with the sticky bit still lets anyone put a new file there under a
// name nobody has taken yet, so it counts too).
QByteArray openToAnyone(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray("/");
    for (const QByteArray& name : {path, folder}) {
        struct stat facts {};
        if (::stat(name.constData(), &facts) != 0) return std::strerror(errno);
        if ((facts.st_mode & S_IWOTH) != 0) return "'" + name + "' is writable by anyone";
    }
    return {};
}

}  // namespace

const GuiPart* loadGuiPart(const QByteArray& path, QByteArray& why) {
    if (!path.startsWith('/')) {
        why = "not an absolute path";
        return nullptr;
    }
    why = openToAnyone(path);
    if (!why.isEmpty()) return nullptr;
    // Bound at once: a symbol this program does not give fails the load here, not a call later.
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = ::dlerror();
        // The loader's message begins with the path, which the caller says already.
        if (why.startsWith(path + ": ")) why = why.mid(path.size() + 2);
        return nullptr;
    }
    using Entry = const GuiPart* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kGuiPartEntry));
    const GuiPart* part = entry != nullptr ? entry() : nullptr;
    if (part == nullptr || part->version != kGuiPartVersion) {
        why = "not the window part of this program's build";
        ::dlclose(handle);
        return nullptr;
    }
    // Kept loaded to the end of the process: its code runs until then.
    return part;
}

}  // namespace lumarist
