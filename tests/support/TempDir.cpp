/*
 * Gives a test a real folder of its own, whose content goes with the object, and helpers to fill
 * it, read files back and list the descriptors the process holds. It can also lay down the
 * capabilities that let a privileged process pass over file permissions, so that tests of denied
 * access work for root too. Failed set-up steps are reported as test failures, not thrown.
 */
#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>

#include <ftw.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumarist::test {

namespace {

// Gives the owner full rights on a folder, so 0500 becomes 0700. Files are left alone, because
// deleting one needs rights on its folder, not on the file. Returning 0 keeps the walk going even
// if chmod fails.
int makeWritable(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
    return 0;
}

// In the depth-first walk a folder arrives after its content, so rmdir can find it empty. Symbolic
// links are not followed but unlinked themselves.
int removeOne(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Version 3 of this interface spreads the capability bits over two 32-bit structures, so the array
// needs both elements. Pid 0 in the header means the calling thread.
bool capGet(__user_cap_data_struct data[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool capSet(__user_cap_data_struct data[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr unsigned kDacMask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

TempDir::TempDir() : TempDir(QDir::tempPath().toUtf8()) {}

TempDir::TempDir(const QByteArray& parent) {
    // mkdtemp replaces the X characters in place, so this same buffer then holds the real path.
    QByteArray templ = parent + "/lumarist-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = templ;
}

TempDir::~TempDir() {
    // Pre-order walk first so that locked folders can be entered, then remove depth-first.
    ::nftw(path_.constData(), makeWritable, 64, FTW_PHYS);
    ::nftw(path_.constData(), removeOne, 64, FTW_PHYS | FTW_DEPTH);
}

// Creates the last part of the path only: "a/b" needs "a" to be there first.
QByteArray TempDir::mkdir(const QByteArray& relative) const {
    const QByteArray full = *this / relative;
    if (::mkdir(full.constData(), 0755) != 0)
        ADD_FAILURE() << "mkdir " << full.constData() << ": " << std::strerror(errno);
    return full;
}

QByteArray TempDir::write(const QByteArray& relative, const QByteArray& content,
                          qint64 mtime) const {
    const QByteArray full = *this / relative;
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "open " << full.constData() << ": " << std::strerror(errno);
        return full;
    }
    if (::write(fd, content.constData(), content.size()) != content.size())
        ADD_FAILURE() << "write " << full.constData();
    ::close(fd);
    // Set last, because writing the content would itself move the modification time.
    setMtime(relative, mtime);
    return full;
}

void TempDir::setMtime(const QByteArray& relative, qint64 mtime) const {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // A symbolic link gets the time itself, not its target.
    if (::utimensat(AT_FDCWD, (*this / relative).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "utimensat: " << std::strerror(errno);
}

QByteArray readAll(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.constData();
        return {};
    }
    return file.readAll();
}

int openDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
    return count - 3;  // ".", ".." and the one that reads them
}

DescriptorsHeld openDescriptorsByKind() {
    DescriptorsHeld held;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return {{"/proc/self/fd cannot be read"}, -1};
    while (const dirent* entry = ::readdir(dir)) {
        // Skips ".", ".." and the descriptor of this listing, which exists only for the loop.
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
        char target[4096] = {};
        // readlinkat adds no terminator; the zeroed array and the spare byte supply it.
        const ssize_t length = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (length > 0 && std::strcmp(target, "anon_inode:[eventfd]") == 0)
            ++held.eventFds;
        else
            held.others.emplace_back(target);
    }
    ::closedir(dir);
    // Sorted, so that two snapshots compare equal whatever order the folder was read in.
    std::sort(held.others.begin(), held.others.end());
    return held;
}

bool hasDacOverride() {
    __user_cap_data_struct data[2]{};
    return capGet(data) && (data[0].effective & (1u << CAP_DAC_OVERRIDE)) != 0;
}

// Capabilities belong to a thread, so the object must be destroyed on the thread that made it.
DroppedDacCapabilities::DroppedDacCapabilities() {
    __user_cap_data_struct data[2]{};
    if (!capGet(data)) return;
    if ((data[0].effective & kDacMask) == 0) {
        ok_ = true;  // nothing to drop: permissions already apply
        return;
    }
    // Only the effective set is cleared; the permitted set keeps the bits, which is what lets the
    // destructor raise them again.
    data[0].effective &= ~kDacMask;
    ok_ = dropped_ = capSet(data);
}

DroppedDacCapabilities::~DroppedDacCapabilities() {
    if (!dropped_) return;
    __user_cap_data_struct data[2]{};
    if (capGet(data)) {
        // Limited to permitted bits, since the kernel refuses a request to raise others.
        data[0].effective |= data[0].permitted & kDacMask;
        capSet(data);
    }
}

}  // namespace lumarist::test
