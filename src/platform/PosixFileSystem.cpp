#include "platform/PosixFileSystem.h"

#include "platform/EntryStats.h"
#include "platform/PlatformError.h"
#include "platform/RunEnding.h"
#include "platform/UniqueFd.h"
#include "platform/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lumarist {

namespace {

[[noreturn]] void fail() {
    throw PlatformError::fromErrno(errno);
}

using Fd = UniqueFd;

// The error of a name that is no longer there, or no longer a folder where one was.
bool isGone(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Calls each(name, d_type) for every entry of an open directory, "." and ".." included.
template <typename Each>
void forEachName(int dirFd, Each&& each) {
#ifdef __linux__
    // Straight from the kernel into a buffer of our own: no duplicate descriptor and no
    // directory stream, which save four calls on every folder of a tree.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOENT) return;  // removed since it was opened: it holds nothing
            fail();
        }
        if (got == 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += e->d_reclen;
            each(e->d_name, e->d_type);
        }
    }
#else
    const int dupFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) fail();
    DIR* dir = ::fdopendir(dupFd);
    if (dir == nullptr) {
        const int saved = errno;
        ::close(dupFd);
        throw PlatformError::fromErrno(saved);
    }
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) {
            if (errno != 0 && errno != ENOENT) fail();
            return;
        }
        each(e->d_name, e->d_type);
    }
#endif
}

// Reads every entry of an open directory once. The descriptor stays open and owned by the caller.
// An entry whose type the directory does not record is classified with one metadata call, and
// its result, a failure included, is handed on so that nobody reads it twice; otherwise it is null.
template <typename Visit>
void readEntries(int dirFd, Visit&& visit) {
    forEachName(dirFd, [&](const char* n, unsigned char type) {
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) return;
        if (type == DT_UNKNOWN) {
            EntryStat st;
            statEntry(dirFd, n, st);
            if (isGone(st.error)) return;  // gone since the directory was read
            // An entry that cannot be looked at is the entry's failure, not the directory's: it
            // is visited with its kind unknown and its error.
            if (st.error == 0)
                type = S_ISDIR(st.mode) ? DT_DIR : S_ISREG(st.mode) ? DT_REG : DT_LNK;
            visit(n, type, &st);
        } else {
            visit(n, type, nullptr);
        }
    });
}

// Sums the regular files beneath an open directory, each directory once and each file once: a
// file with several names (hard links, as in snapshot backups) is counted at its first name.
//
// The walk goes depth first and holds the descriptors of only the last few levels, so that a
// tree of any depth is summed within a small, fixed number of open files (two of these walks
// run at once beside the window's own files, and a user may run us under a low `ulimit -n`).
// A level whose descriptor was let go is found again from its child through "..", and it must
// be the very directory that was left: a sub-folder moved elsewhere while we were inside it
// would lead somewhere else, and then the size cannot be read.
class TreeSummer {
public:
    explicit TreeSummer(const KeepGoing& keepGoing) : keepGoing_(keepGoing) {}

    // A failure names the innermost path that failed, relative to `top`.
    ByteCount sum(Fd top) {
        ByteCount total = 0;
        std::vector<Level>& levels = levels_;
        struct stat st;
        if (firstVisit(top, &st, {})) total += enter(std::move(top), st, {});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.subDirs.size()) {
                Fd done = std::move(level.fd);
                levels.pop_back();
                if (!levels.empty() && levels.back().fd.get() < 0)
                    reopenParent(done, levels.back());
                continue;
            }
            const QByteArray& name = level.subDirs[level.next++];
            const int fd = ::openat(level.fd.get(), name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (isGone(errno) || errno == ELOOP) continue;  // gone, or a link in its place
                failAt(name);
            }
            Fd child(fd);
            if (!firstVisit(child, &st, name)) continue;
            if (levels.size() >= kOpenLevels) levels[levels.size() - kOpenLevels].fd.reset();
            total += enter(std::move(child), st, name);
        }
        return total;
    }

private:
    // Levels whose descriptors stay open; a walk holds at most this many plus one.
    static constexpr std::size_t kOpenLevels = 3;
    // Files whose sizes are asked for together; a folder of a million files is taken in parts.
    static constexpr std::size_t kFilesPerBatch = 512;

    struct Level {
        Fd fd;            // closed once the walk is kOpenLevels deeper
        QByteArray name;  // empty for the top
        dev_t dev;
        ino_t ino;
        std::vector<QByteArray> subDirs;
        std::size_t next = 0;
    };

    // Throws the failure that errno names, at `name` within the deepest level.
    [[noreturn]] void failAt(const QByteArray& name) {
        PlatformError error = PlatformError::fromErrno(errno);
        throw placed(error, name);
    }

    // The error, named by the path of `name` within the deepest level (relative to the top).
    PlatformError& placed(PlatformError& error, const QByteArray& name) const {
        QByteArray path;
        for (const Level& level : levels_)
            if (!level.name.isEmpty()) path += (path.isEmpty() ? "" : "/") + level.name;
        if (!name.isEmpty()) path += (path.isEmpty() ? "" : "/") + name;
        if (!path.isEmpty()) error.within(path);
        return error;
    }

    // False when the directory was summed already (a bind mount can show it twice).
    bool firstVisit(const Fd& dir, struct stat* st, const QByteArray& name) {
        if (::fstat(dir.get(), st) != 0) failAt(name);
        return visited_.insert({st->st_dev, st->st_ino}).second;
    }

    // Sums the regular files of a directory and adds it as the deepest level.
    ByteCount enter(Fd dir, const struct stat& st, const QByteArray& name) {
        ByteCount total = 0;
        std::vector<QByteArray> subDirs;
        // Read with its level in place, so that a failure names it.
        levels_.push_back({Fd(), name, st.st_dev, st.st_ino, {}, 0});
        try {
            readEntries(dir.get(),
                        [&](const char* entry, unsigned char type, const EntryStat* known) {
                            tick();
                            if (known != nullptr && known->error != 0) {
                                PlatformError error = PlatformError::fromErrno(known->error);
                                throw placed(error, entry);
                            }
                            if (type == DT_REG) {
                                if (known == nullptr) {
                                    files_.push_back(entry);
                                    if (files_.size() == kFilesPerBatch)
                                        total += sumFiles(dir.get());
                                } else if (S_ISREG(known->mode) && firstName(*known)) {
                                    total += known->size;
                                }
                            } else if (type == DT_DIR) {
                                subDirs.emplace_back(entry);
                            }
                        });
            total += sumFiles(dir.get());
        } catch (PlatformError& error) {
            if (!error.path().isEmpty()) throw;
            throw placed(error, {});  // the names of this level could not be read
        }
        levels_.back().fd = std::move(dir);
        levels_.back().subDirs = std::move(subDirs);
        return total;
    }

    // The files gathered so far are asked for all at once; the first failure among them, in
    // the directory's order, is the folder's.
    ByteCount sumFiles(int dirFd) {
        ByteCount total = 0;
        names_.assign(files_.begin(), files_.end());
        stats_.resize(names_.size());
        threadEntryStats().statAll(dirFd, names_, stats_);
        for (std::size_t i = 0; i < stats_.size(); ++i) {
            const EntryStat& file = stats_[i];
            if (isGone(file.error)) continue;  // removed while we counted: nothing to count
            if (file.error != 0) {
                PlatformError error = PlatformError::fromErrno(file.error);
                throw placed(error, names_[i].toByteArray());
            }
            if (S_ISREG(file.mode) && firstName(file)) total += file.size;
        }
        files_.clear();
        return total;
    }

    // Only a file with more than one name can be met again, so only those are remembered.
    bool firstName(const EntryStat& st) {
        return st.links <= 1 || linkedFiles_.insert({st.device, st.inode}).second;
    }

    void reopenParent(const Fd& child, Level& parent) {
        const int fd = ::openat(child.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) failAt({});
        Fd dir(fd);
        struct stat st;
        if (::fstat(dir.get(), &st) != 0) failAt({});
        if (st.st_dev != parent.dev || st.st_ino != parent.ino) {
            errno = ENOENT;  // moved while we were inside it
            failAt({});
        }
        parent.fd = std::move(dir);
    }

    void tick() {
        if (++count_ % 256 == 0 && keepGoing_ && !keepGoing_()) throw SizeReadStopped();
    }

    const KeepGoing& keepGoing_;
    std::vector<Level> levels_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    // A backup disk of snapshots can hold millions of linked files: hashed, not ordered.
    struct FileIdHash {
        std::size_t operator()(const std::pair<dev_t, ino_t>& id) const {
            return std::hash<ino_t>()(id.second) ^
                   (std::hash<dev_t>()(id.first) * 0x9E3779B97F4A7C15u);
        }
    };
    std::unordered_set<std::pair<dev_t, ino_t>, FileIdHash> linkedFiles_;
    unsigned long count_ = 0;
    NameList files_;  // the files of the directory in hand not yet asked for
    std::vector<QByteArrayView> names_;
    std::vector<EntryStat> stats_;
};

ItemFacts factsOf(const EntryStat& st, QByteArrayView name) {
    ItemFacts facts;
    facts.size = S_ISREG(st.mode) || S_ISLNK(st.mode) ? st.size : 0;
    facts.modified = st.modified;
    facts.nanoseconds = st.modifiedNanoseconds;
    facts.attributes = attributesOf(st.mode, name);
    return facts;
}

// What a failed metadata call of the file `name` means: gone, or a reason that names it.
std::exception_ptr failureOf(int error, QByteArrayView name) {
    if (isGone(error)) return std::make_exception_ptr(EntryGone());
    return std::make_exception_ptr(PlatformError::fromErrno(error).within(name.toByteArray()));
}

class PosixFolder : public Folder {
public:
    // A folder of millions of names takes seconds to read: keepGoing is asked every
    // kNamesPerAsk names, about once for each batch the system hands over.
    explicit PosixFolder(Fd fd) : fd_(std::move(fd)) {}

    // Reads the names, telling `asRead` (when given) of the files every kNamesPerTelling of them.
    void readNames(const KeepGoing& keepGoing, FilesAsRead* asRead) {
        std::size_t count = 0;
        std::size_t told = 0;
        std::vector<QByteArrayView> batch;
        const auto tell = [&] {
            batch.clear();
            for (std::size_t i = told; i < files_.size(); ++i) batch.push_back(files_[i]);
            asRead->filesRead(*this, told, batch);
            told = files_.size();
        };
        readEntries(fd_.get(), [&](const char* name, unsigned char type, const EntryStat*) {
            if (++count % kNamesPerAsk == 0 && keepGoing && !keepGoing()) throw SizeReadStopped();
            if (type == DT_DIR) {
                subFolders_.emplace_back(name);
            } else {
                files_.push_back(name);
                if (asRead != nullptr && files_.size() - told == kNamesPerTelling) tell();
            }
        });
        if (asRead != nullptr && files_.size() > told) tell();
        files_.shrink_to_fit();
    }

    const std::vector<QByteArray>& subFolders() const override { return subFolders_; }
    const NameList& files() const override { return files_; }
    NameList takeFiles() override { return std::exchange(files_, {}); }

    ItemFacts folderFacts(const QByteArray& name, const KeepGoing& keepGoing) override {
        const int fd =
            ::openat(fd_.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Gone, or no longer a folder (a file or a link stands there now).
        if (fd < 0 && (isGone(errno) || errno == ELOOP)) throw EntryGone();
        try {
            if (fd < 0) fail();
            Fd dir(fd);
            struct stat st;
            if (::fstat(dir.get(), &st) != 0) fail();
            EntryStat own;
            own.mode = st.st_mode;
            own.modified = st.st_mtim.tv_sec;
            own.modifiedNanoseconds = static_cast<quint32>(st.st_mtim.tv_nsec);
            ItemFacts facts = factsOf(own, name);
            facts.size = TreeSummer(keepGoing).sum(std::move(dir));
            return facts;
        } catch (PlatformError& error) {
            throw error.within(name);
        }
    }

    ItemFacts fileFacts(QByteArrayView name) override {
        EntryStat st;
        statEntry(fd_.get(), name, st);
        if (st.error != 0) std::rethrow_exception(failureOf(st.error, name));
        return factsOf(st, name);
    }

    void fileFactsMany(std::span<const QByteArrayView> names,
                       std::span<FactsOrFailure> out) override {
        std::vector<EntryStat> stats(names.size());
        threadEntryStats().statAll(fd_.get(), names, stats);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (stats[i].error != 0) {
                out[i] = {{}, failureOf(stats[i].error, names[i])};
            } else {
                out[i] = {factsOf(stats[i], names[i]), nullptr};
            }
        }
    }

private:
    static constexpr std::size_t kNamesPerAsk = 256;
    static constexpr std::size_t kNamesPerTelling = 256;

    Fd fd_;
    std::vector<QByteArray> subFolders_;
    NameList files_;
};

Fd openFolderDescriptor(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail();
    return Fd(fd);
}

void writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        data += n;
        size -= n;
    }
}

// A file that was not written to its end and closed is removed: a listing cut short by a full
// disk must not be taken for a whole one by whoever reads the file next (a save, a print).
class PosixOutputFile : public OutputFile {
public:
    PosixOutputFile(Fd fd, QByteArray path) : fd_(std::move(fd)), path_(std::move(path)) {
        buffer_.reserve(kBufferSize);
        // Only a file of our own making is removed, never a device that was named.
        struct stat st;
        removeIfCut_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    }
    ~PosixOutputFile() override {
        if (!complete_ && removeIfCut_) {
            fd_.reset();
            ::unlink(path_.constData());
        }
    }

    void write(const char* data, qsizetype size) override {
        if (buffer_.size() + size > kBufferSize) flush();
        if (size >= kBufferSize)
            writeAll(fd_.get(), data, size);
        else
            buffer_.append(data, size);
    }

    void close() override {
        flush();
        if (::close(fd_.release()) != 0) fail();
        complete_ = true;
    }

private:
    static constexpr qsizetype kBufferSize = 1 << 16;

    void flush() {
        writeAll(fd_.get(), buffer_.constData(), buffer_.size());
        buffer_.clear();
    }

    Fd fd_;
    QByteArray path_;
    QByteArray buffer_;
    bool complete_ = false;
    bool removeIfCut_ = false;
};

}  // namespace

int attributesOf(unsigned int mode, QByteArrayView name) {
    int value = 0;
    if ((mode & S_IWUSR) == 0 && !S_ISLNK(mode)) value |= kReadOnly;
    if (name.startsWith('.')) value |= kHidden;
    if (S_ISDIR(mode))
        value |= kDirectory;
    else if (S_ISLNK(mode))
        value |= kAlias;
    else if (!S_ISREG(mode))
        value |= kSystem;  // FIFO, socket or device
    return value;
}

std::unique_ptr<Folder> PosixFileSystem::getFolder(const QByteArray& path,
                                                   const KeepGoing& keepGoing) {
    return getFolder(path, keepGoing, nullptr);
}

std::unique_ptr<Folder> PosixFileSystem::getFolder(const QByteArray& path,
                                                   const KeepGoing& keepGoing,
                                                   FilesAsRead* asRead) {
    auto folder = std::make_unique<PosixFolder>(openFolderDescriptor(path));
    try {
        folder->readNames(keepGoing, asRead);
    } catch (...) {
        // Whoever was told of names may still be asking about them.
        if (asRead != nullptr) asRead->readFailed();
        throw;
    }
    return folder;
}

std::vector<QByteArray> PosixFileSystem::fileNames(const QByteArray& path) {
    PosixFolder folder(openFolderDescriptor(path));
    folder.readNames({}, nullptr);
    return folder.takeFiles().toByteArrays();
}

std::vector<QByteArray> PosixFileSystem::subFolderNames(const QByteArray& path) {
    // The names alone. An entry whose type the directory does not record, and a link, are asked
    // about (never opened); nothing else is.
    const Fd folder = openFolderDescriptor(path);
    std::vector<QByteArray> names;
    readEntries(folder.get(), [&](const char* name, unsigned char type, const EntryStat*) {
        struct stat st;
        if (type == DT_DIR ||
            (type == DT_LNK && ::fstatat(folder.get(), name, &st, AT_NO_AUTOMOUNT) == 0 &&
             S_ISDIR(st.st_mode)))
            names.emplace_back(name);
    });
    return names;
}

bool PosixFileSystem::folderExists(const QByteArray& path) {
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::fileExists(const QByteArray& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// Room for `size` bytes of content from the start of the open regular file, claimed before a
// byte of the earlier content is overwritten: a save that cannot fit then fails with the file
// as it was. The blocks are claimed beyond the end without moving it, so a failure here leaves
// even the file's length alone. Where the file system cannot claim blocks, its free space is
// compared instead.
void reserve(int fd, const struct stat& st, qsizetype size) {
    if (size == 0) return;
#ifdef __linux__
    int result;
    do {
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return;
    if (errno != EOPNOTSUPP && errno != ENOSYS) fail();
#endif
    struct statvfs fs;
    if (::fstatvfs(fd, &fs) != 0) fail();
    const qint64 held = qint64(st.st_blocks) * 512;
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    if (size - held > free) throw PlatformError::fromErrno(ENOSPC);
}

// A file of `size` bytes must be allowed by the process's file-size limit: past it a write
// fails (EFBIG) in the middle of the file. Asked before the earlier content is touched.
void checkFileSizeLimit(qint64 size) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        throw PlatformError::fromErrno(EFBIG);
}

// Copies the first `length` bytes of `from` into `to`, from the start of each.
void copyContent(int from, int to, qint64 length) {
    char buffer[1 << 16];
    for (qint64 at = 0; at < length;) {
        const ssize_t got = ::pread(from, buffer, std::min<qint64>(sizeof buffer, length - at), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail();
        if (got == 0) break;  // shorter than it said: what there is
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer + put, got - put, at + put);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail();
            put += n;
        }
        at += got;
    }
}

// Earlier content up to this size is kept in memory: a file in the working folder would cost
// more than the bytes, and a run may need no working folder at all.
constexpr qint64 kKeptInMemory = qint64(1) << 20;

// The earlier content of the file, kept where it can be put back from: a larger one in the working
// folder (made for it if the run has none yet), a smaller one in memory, as is one whose working
// folder cannot be had or has no room. `keptIn` is the working folder's descriptor when it holds
// the content (under `name`), else -1.
Fd keepEarlierContent(int file, qint64 length, int& keptIn,
                      const char* name = WorkFolder::kEarlierContent) {
    checkFileSizeLimit(length);
    keptIn = -1;
    const int work = length > kKeptInMemory ? WorkFolder::forKeeping() : -1;
    if (work >= 0) {
        ::unlinkat(work, name, 0);
        Fd kept(::openat(work, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        try {
            if (kept.get() < 0) fail();
            copyContent(file, kept.get(), length);
            keptIn = work;
            return kept;
        } catch (const PlatformError&) {
            ::unlinkat(work, name, 0);
        }
    }
    Fd kept(::memfd_create(name, MFD_CLOEXEC));
    if (kept.get() < 0) fail();
    copyContent(file, kept.get(), length);
    return kept;
}

// Whether the file looked at now is the one looked at before, as it was then: the same file,
// neither written nor changed since.
bool sameAndUnchanged(const struct stat& now, const struct stat& then) {
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec;
}

}  // namespace

// A save made ready: the file open to be rewritten, as it was then, and its earlier content kept.
struct PosixFileSystem::PreparedSave {
    QByteArray path;
    Fd file;
    struct stat st = {};
    Fd earlier;
    int work = -1;  // the working folder, when it holds the earlier content under `name`
    const char* name = nullptr;

    // Given up in the run: the copy in the working folder goes at once. (One no save took is
    // removed with the working folder.)
    void letGo() {
        if (work >= 0) ::unlinkat(work, name, 0);
        work = -1;
    }
};

namespace {

// Writes `content` as the whole of the file at `path`.
//
// An existing file is rewritten as itself, never replaced by a new one: its owner, group, mode,
// ACLs, extended attributes and other hard links stay what they were, a folder the user may not
// write (or a sticky one) is no obstacle, and no temporary file ever lies beside it. A file whose
// owner write bit is clear is read-only to us even where the system would let us write it (as
// root). Its earlier content is kept aside first and put back when the save fails at any byte, or
// the run ends under it; a file we may not read cannot be kept so, and is refused.
// Anything else the name stands for (a link's target, a FIFO, a terminal) is written straight
// through, with nothing reserved. A file that was not there is made, and removed again when it
// cannot be written whole.
//
// A save made ready ahead (`ready`) is taken while the file it looked at still stands at the path
// as it was; then its descriptor and its copy of the earlier content serve.
void putWholeFile(const QByteArray& path, const std::vector<QByteArrayView>& pieces,
                  std::unique_ptr<PosixFileSystem::PreparedSave> ready = nullptr) {
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces) size += piece.size();
    struct stat before;
    const bool regular = ::stat(path.constData(), &before) == 0 && S_ISREG(before.st_mode);
    if (ready && !(regular && sameAndUnchanged(before, ready->st))) {
        ready->letGo();
        ready.reset();
    }
    bool created = false;
    int fd = ready ? ready->file.release()
                   : ::open(path.constData(), (regular ? O_RDWR : O_WRONLY) | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (created) ending::setCreatedUnderWay(path);
    }
    if (fd < 0) fail();
    Fd file(fd);
    Fd earlier;
    int work = -1;  // the working folder, when it holds the earlier content under `keptName`
    const char* keptName = WorkFolder::kEarlierContent;
    if (ready) {
        earlier = std::move(ready->earlier);
        std::swap(work, ready->work);
        keptName = ready->name;
    }
    try {
        struct stat st;
        if (::fstat(file.get(), &st) != 0) fail();
        if (!created && (st.st_mode & S_IWUSR) == 0) throw PlatformError::fromErrno(EACCES);
        // Another file came to the name between the look and the open: its kind decides.
        if (!created && S_ISREG(st.st_mode) != regular) throw PlatformError::fromErrno(EAGAIN);
        if (S_ISREG(st.st_mode)) {
            checkFileSizeLimit(size);
            reserve(file.get(), st, size);
            if (!created && st.st_size > 0) {
                if (earlier.get() < 0) earlier = keepEarlierContent(file.get(), st.st_size, work);
                ending::setSaveUnderWay(file.get(), earlier.get(), st.st_size);
            }
        }
        for (const QByteArrayView piece : pieces) writeAll(file.get(), piece.data(), piece.size());
        // The earlier content may have been longer; and an error the system met on the way to
        // the disk is told by fsync, not by the writes.
        if (S_ISREG(st.st_mode) && (::ftruncate(file.get(), size) != 0 || ::fsync(file.get()) != 0))
            fail();
        ending::clearSaveUnderWay();
        if (::close(file.release()) != 0) fail();
    } catch (...) {
        ending::undoSaveUnderWay();  // the earlier content back, or the new file gone
        if (work >= 0) ::unlinkat(work, keptName, 0);
        throw;
    }
    if (work >= 0) ::unlinkat(work, keptName, 0);
}

}  // namespace

PosixFileSystem::PosixFileSystem() = default;
PosixFileSystem::~PosixFileSystem() = default;

void PosixFileSystem::writeWholeFile(const QByteArray& path, const QByteArray& content) {
    putWholeFile(path, {QByteArrayView(content)}, takePrepared(path));
}

void PosixFileSystem::writeWholeFile(const QByteArray& path,
                                     const std::vector<QByteArray>& pieces) {
    putWholeFile(path, std::vector<QByteArrayView>(pieces.begin(), pieces.end()),
                 takePrepared(path));
}

void PosixFileSystem::prepareSave(const QByteArray& path) {
    // Only a regular file with content to keep has anything to make ready; the rest the save
    // does at once.
    struct stat before;
    if (::stat(path.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size == 0)
        return;
    std::size_t place = kPreparedPlaces;
    {
        const std::lock_guard lock(mutex_);
        for (std::size_t k = 0; k < kPreparedPlaces; ++k) {
            if ((prepared_[k] && prepared_[k]->path == path) || preparing_[k] == path)
                return;  // made ready already, or being made so
            if (!prepared_[k] && preparing_[k].isNull() && place == kPreparedPlaces) place = k;
        }
        if (place == kPreparedPlaces) return;  // no room: the save does it itself
        preparing_[place] = path;
    }
    auto ready = std::make_unique<PreparedSave>();
    ready->path = path;
    ready->name = WorkFolder::kEarlierContentAhead[place];
    try {
        // Not to be held by what the name may have become since the look (a FIFO, a device):
        // never waited on, and given up unless it is a regular file we may rewrite.
        ready->file = Fd(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        const int fd = ready->file.get();
        if (fd < 0 || ::fstat(fd, &ready->st) != 0 || !S_ISREG(ready->st.st_mode) ||
            (ready->st.st_mode & S_IWUSR) == 0 || ready->st.st_size == 0 ||
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            ready.reset();
        } else {
            ready->earlier = keepEarlierContent(fd, ready->st.st_size, ready->work, ready->name);
        }
    } catch (const PlatformError&) {
        ready.reset();  // the save meets it again (keepEarlierContent leaves nothing behind)
    }
    const std::lock_guard lock(mutex_);
    prepared_[place] = std::move(ready);
    preparing_[place] = QByteArray();
}

std::unique_ptr<PosixFileSystem::PreparedSave> PosixFileSystem::takePrepared(
    const QByteArray& path) {
    const std::lock_guard lock(mutex_);
    for (std::unique_ptr<PreparedSave>& ready : prepared_)
        if (ready && ready->path == path) return std::move(ready);
    return nullptr;
}

void PosixFileSystem::deleteFile(const QByteArray& path) {
    if (::unlink(path.constData()) != 0) fail();
}

std::unique_ptr<OutputFile> PosixFileSystem::createFile(const QByteArray& path) {
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail();
    return std::make_unique<PosixOutputFile>(Fd(fd), path);
}

namespace {

// Opens a file to read it whole; a folder is refused.
Fd openToRead(const QByteArray& path, struct stat* st) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail();
    Fd file(fd);
    if (::fstat(file.get(), st) != 0) fail();
    if (S_ISDIR(st->st_mode)) throw PlatformError::fromErrno(EISDIR);
    return file;
}

// Makes room in `content` for a file of `size` bytes; a large file's room is asked for in large
// pages where the system allows them: filling them costs far less than filling small ones.
void reserveToRead(QByteArray& content, off_t size) {
    if (size <= 0) return;
    content.reserve(static_cast<qsizetype>(size));
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    if (content.capacity() < qsizetype(2 * kLargePage)) return;
    const auto start = reinterpret_cast<std::uintptr_t>(content.data());
    const std::uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = (start + std::uintptr_t(content.capacity())) & ~(kLargePage - 1);
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Reads the file in pieces until its end, or until `more` answers false for what came in (which
// is then not kept). Where room was made for the file, its bytes are read straight into it.
template <typename More>
void readPieces(int fd, QByteArray& content, More&& more) {
    constexpr qsizetype kPiece = qsizetype(1) << 16;
    char chunk[kPiece];
    for (;;) {
        const qsizetype at = content.size();
        const qsizetype room = content.capacity() - at;
        const bool inPlace = room >= kPiece;
        if (inPlace) content.resize(at + room);  // within the room: nothing moves
        char* const into = inPlace ? content.data() + at : chunk;
        const ssize_t n = ::read(fd, into, static_cast<std::size_t>(inPlace ? room : kPiece));
        if (inPlace) content.resize(at + std::max<qsizetype>(n, 0));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        if (n == 0) return;
        if (!more(QByteArrayView(into, n))) {
            content.resize(at);
            return;
        }
        if (!inPlace) content.append(chunk, n);
    }
}

}  // namespace

QByteArray PosixFileSystem::readFile(const QByteArray& path) {
    struct stat st;
    const Fd file = openToRead(path, &st);
    QByteArray content;
    reserveToRead(content, st.st_size);
    readPieces(file.get(), content, [](QByteArrayView) { return true; });
    return content;
}

namespace {

// The rest of readFileWithin, on the file opened.
std::optional<QByteArray> readOpenedWithin(const Fd& file, const struct stat& st, qint64 maxBytes,
                                           qint64 maxLineBytes) {
    if (S_ISREG(st.st_mode) && st.st_size > maxBytes) return std::nullopt;
    QByteArray content;
    if (S_ISREG(st.st_mode)) reserveToRead(content, st.st_size);
    qint64 total = 0;       // of the pieces read
    qint64 lineLength = 0;  // of the line under way
    bool fits = true;
    readPieces(file.get(), content, [&](QByteArrayView piece) {
        if ((total += piece.size()) > maxBytes) return fits = false;
        const qsizetype lastEnd = piece.lastIndexOf('\n');
        const qsizetype firstEnd = piece.indexOf('\n');
        // Only the pieces' edges and the lines wholly inside a piece can be too long.
        if (firstEnd < 0) {
            lineLength += piece.size();
        } else {
            if (lineLength + firstEnd + 1 > maxLineBytes) return fits = false;
            for (qsizetype start = firstEnd + 1; start <= lastEnd;) {
                const qsizetype end = piece.indexOf('\n', start) + 1;
                if (end - start > maxLineBytes) return fits = false;
                start = end;
            }
            lineLength = piece.size() - lastEnd - 1;
        }
        return fits = lineLength <= maxLineBytes;
    });
    if (!fits) return std::nullopt;
    return content;
}

}  // namespace

std::optional<QByteArray> PosixFileSystem::readFileWithin(const QByteArray& path, qint64 maxBytes,
                                                          qint64 maxLineBytes) {
    struct stat st;
    const Fd file = openToRead(path, &st);
    return readOpenedWithin(file, st, maxBytes, maxLineBytes);
}

std::optional<QByteArray> PosixFileSystem::readRegularFileWithin(const QByteArray& path,
                                                                 qint64 maxBytes,
                                                                 qint64 maxLineBytes) {
    // Looked at before it is opened: opening a FIFO or a device can wait, or do something.
    struct stat st;
    if (::stat(path.constData(), &st) != 0) fail();
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // Whatever took its place meanwhile is not waited for either.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail();
    const Fd file(fd);
    if (::fstat(file.get(), &st) != 0) fail();
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return readOpenedWithin(file, st, maxBytes, maxLineBytes);
}

}  // namespace lumarist
