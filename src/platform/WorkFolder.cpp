#include "platform/WorkFolder.h"

#include "platform/PlatformError.h"
#include "platform/RunEnding.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumarist {

namespace {

constexpr char kNamePrefix[] = "lumarist-";
constexpr int kSuffixLength = 6;

std::atomic<WorkFolder*> active{nullptr};
std::atomic<WorkFolderOnDemand*> onDemand{nullptr};

QByteArray baseFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] == '/' && ::access(value, W_OK | X_OK) == 0)
            return QByteArray(value);
    }
    return QByteArrayLiteral("/tmp");
}

QByteArray randomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(std::rand());
    }
    QByteArray suffix;
    for (const unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
    return suffix;
}

// The ending signals held back while the folder is made or taken down, so that it is never
// left half-registered.
class EndingsHeld {
public:
    EndingsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, number);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingsHeld(const EndingsHeld&) = delete;
    EndingsHeld& operator=(const EndingsHeld&) = delete;

private:
    sigset_t previous_;
};

bool looksLikeWorkFolder(const char* name) {
    const std::size_t prefix = sizeof kNamePrefix - 1;
    return std::strncmp(name, kNamePrefix, prefix) == 0 &&
           std::strlen(name) == prefix + kSuffixLength;
}

// Unlinks the program's names in the open folder, then the folder itself while the folder at
// `name` in `baseFd` is still the one open. True when the folder was there to remove.
bool takeDown(int baseFd, const char* name, int fd, dev_t dev, ino_t ino, const char* const* names,
              int count) {
    for (int i = 0; i < count; ++i) ::unlinkat(fd, names[i], 0);
    struct stat st;
    if (::fstatat(baseFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != dev ||
        st.st_ino != ino)
        return false;
    ::unlinkat(baseFd, name, AT_REMOVEDIR);  // something else in it keeps it
    return true;
}

// Working folders left by instances that were killed: the user's own, not locked by a live
// instance, and each the very folder opened (never a link put in its place).
void removeLeftBehind(int baseFd, const char* const* names, int count) {
    const int listFd = ::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    std::vector<QByteArray> candidates;
    while (const dirent* e = ::readdir(dir))
        if (looksLikeWorkFolder(e->d_name)) candidates.emplace_back(e->d_name);
    ::closedir(dir);
    for (const QByteArray& name : candidates) {
        const int fd = ::openat(baseFd, name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            takeDown(baseFd, name.constData(), fd, st.st_dev, st.st_ino, names, count);
        ::close(fd);
    }
}

}  // namespace

WorkFolder::WorkFolder(std::initializer_list<const char*> names) {
    names_[nameCount_++] = kEarlierContent;
    for (const char* name : kEarlierContentAhead) names_[nameCount_++] = name;
    for (const char* name : names)
        if (nameCount_ < kMaxNames) names_[nameCount_++] = name;

    QByteArray base = baseFolder();
    baseFd_ = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd_ < 0) throw PlatformError::fromErrno(errno);
    if (!base.endsWith('/')) base += '/';
    removeLeftBehind(baseFd_, names_, nameCount_);

    const EndingsHeld held;
    // Made under a name no other instance takes for a working folder, locked, and only then
    // given its name: a starting instance never sees another's folder unlocked.
    QByteArray hidden;
    for (int tries = 0;; ++tries) {
        hidden = '.' + QByteArray(kNamePrefix) + randomSuffix();
        if (::mkdirat(baseFd_, hidden.constData(), 0700) == 0) break;
        if (errno != EEXIST || tries == 100) {
            const int error = errno;
            ::close(baseFd_);
            throw PlatformError::fromErrno(error);
        }
    }
    fd_ = ::openat(baseFd_, hidden.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0 || ::fstat(fd_, &st) != 0) {
        const int error = errno;
        ::unlinkat(baseFd_, hidden.constData(), AT_REMOVEDIR);
        if (fd_ >= 0) ::close(fd_);
        ::close(baseFd_);
        throw PlatformError::fromErrno(error);
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    QByteArray name = hidden.mid(1);
    for (int tries = 0;; ++tries) {
        if (::renameat2(baseFd_, hidden.constData(), baseFd_, name.constData(), RENAME_NOREPLACE) ==
            0)
            break;
        if (errno == EEXIST && tries < 100) {
            name = kNamePrefix + randomSuffix();
            continue;
        }
        name = hidden;  // a file system that cannot rename without replacing: kept as made
        break;
    }
    std::memcpy(name_, name.constData(), name.size() + 1);
    madeAt_ = base + name + '/';
    // Through the descriptor, so that a folder renamed and replaced under us is still the one
    // written to, never what was put at its name.
    path_ = "/proc/self/fd/" + QByteArray::number(fd_) + '/';
    struct stat through;
    if (::stat(path_.constData(), &through) != 0 || through.st_dev != dev_ ||
        through.st_ino != ino_)
        path_ = madeAt_;
    replacedMessage_ = "lumarist: the working folder " + madeAt_ +
                       " is no longer there: something else stands at its name, left untouched\n";
    active.store(this);
    ending::setWorkFolder(this, &WorkFolder::removeFor);
}

WorkFolder::~WorkFolder() {
    const EndingsHeld held;
    ending::clearWorkFolder(this);
    WorkFolder* self = this;
    active.compare_exchange_strong(self, nullptr);
    removeNow();
}

int WorkFolder::current() {
    const WorkFolder* folder = active.load();
    return folder != nullptr ? folder->fd_ : -1;
}

QByteArray WorkFolder::currentPath() {
    const WorkFolder* folder = active.load();
    return folder != nullptr ? folder->path_ : QByteArray();
}

int WorkFolder::forKeeping() {
    if (const int fd = current(); fd >= 0) return fd;
    WorkFolderOnDemand* demand = onDemand.load();
    return demand != nullptr ? demand->descriptor() : -1;
}

void WorkFolder::removeFor(void* folder) {
    static_cast<WorkFolder*>(folder)->removeNow();
}

void WorkFolder::removeNow() {
    if (fd_ < 0) return;
    if (!takeDown(baseFd_, name_, fd_, dev_, ino_, names_, nameCount_)) {
        const char* text = replacedMessage_.constData();
        for (std::size_t left = std::strlen(text); left > 0;) {
            const ssize_t n = ::write(STDERR_FILENO, text, left);
            if (n <= 0) break;
            text += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    ::close(fd_);
    ::close(baseFd_);
    fd_ = baseFd_ = -1;
}

WorkFolderOnDemand::WorkFolderOnDemand() {
    onDemand.store(this);
}

WorkFolderOnDemand::~WorkFolderOnDemand() {
    WorkFolderOnDemand* self = this;
    onDemand.compare_exchange_strong(self, nullptr);
    const std::lock_guard lock(mutex_);
    folder_.reset();
}

int WorkFolderOnDemand::descriptor() {
    const std::lock_guard lock(mutex_);
    if (!folder_ && !failed_) {
        try {
            folder_ = std::make_unique<WorkFolder>(std::initializer_list<const char*>{});
        } catch (const PlatformError&) {
            failed_ = true;
        }
    }
    return folder_ ? folder_->descriptor() : -1;
}

}  // namespace lumarist
