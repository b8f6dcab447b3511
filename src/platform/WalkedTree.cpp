#include "platform/WalkedTree.h"

#include "platform/EntryStats.h"
#include "platform/LoadedLibrary.h"
#include "platform/PlatformError.h"
#include "platform/PosixFileSystem.h"
#include "platform/Processors.h"
#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace lumarist {

namespace {

constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using Fd = UniqueFd;

bool isGone(int error) {
    return error == ENOENT || error == ENOTDIR;
}

TreeKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return TreeKind::Folder;
    if (S_ISREG(mode)) return TreeKind::File;
    if (S_ISLNK(mode)) return TreeKind::Link;
    return TreeKind::Special;
}

// The directories seen so far, shared by the walkers: a bind mount can show one twice.
class Visited {
public:
    bool first(const struct stat& st) {
        const std::lock_guard lock(mutex_);
        return seen_.insert({st.st_dev, st.st_ino}).second;
    }

private:
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace

// The entries of one sub-tree, read by one walker. Its node indexes are its own; kTop there
// stands for the folder it is the tree of.
struct WalkedTree::Fragment {
    std::vector<TreeNode> nodes;
    QByteArray names;
};

namespace {

// What every reader of one walk shares: the folder left out of the tree, and the threads that
// may still be started to read the metadata of a large folder side by side.
struct ReadRules {
    std::optional<FolderIdentity> leftOut;
    mutable std::atomic<int> spareHelpers{0};
};

constexpr std::size_t kStatChunk = 1024;      // entries asked for in one go
constexpr std::size_t kSpreadChunks = 8;      // a folder of fewer is read by its reader alone
constexpr std::size_t kBatchedEntries = 256;  // fewer are asked for one call each

// An entry whose name was read, its metadata read into it now: gone, unreadable, left out or read.
void takeStat(TreeNode& node, const EntryStat& st, QByteArrayView name, const ReadRules& rules) {
    const unsigned char type = node.attributes;  // what the directory said it was, till now
    if (st.error != 0) {
        if (isGone(st.error)) {
            node.kind = TreeKind::Absent;
            return;
        }
        node.kind = TreeKind::Unreadable;
        node.error = static_cast<std::uint16_t>(st.error);
        node.attributes =
            static_cast<std::uint8_t>(type == DT_DIR ? kDirectory : attributesOf(0, name));
        return;
    }
    if (rules.leftOut && S_ISDIR(st.mode) && st.device == rules.leftOut->device &&
        st.inode == rules.leftOut->inode) {
        node.kind = TreeKind::Absent;
        return;
    }
    node.kind = kindOf(st.mode);
    node.size = S_ISREG(st.mode) || S_ISLNK(st.mode) ? std::uint64_t(st.size) : 0;
    node.seconds = st.modified;
    node.nanoseconds = st.modifiedNanoseconds;
    node.attributes = static_cast<std::uint8_t>(attributesOf(st.mode, name));
}

// Reads the metadata of `count` entries of the open directory: many in one go through the
// thread's own batched reader, a few one call each, as the batches would only hand them to the
// system's workers and wait for them.
void statChunk(int dirFd, TreeNode* nodes, std::size_t count, const QByteArray& names,
               const ReadRules& rules) {
    std::vector<QByteArrayView> views(count);
    std::vector<EntryStat> stats(count);
    for (std::size_t i = 0; i < count; ++i)
        views[i] = QByteArrayView(names.constData() + nodes[i].nameAt, nodes[i].nameSize);
    if (count >= kBatchedEntries) {
        threadEntryStats().statAll(dirFd, views, stats);
    } else {
        for (std::size_t i = 0; i < count; ++i) statEntry(dirFd, views[i], stats[i]);
    }
    for (std::size_t i = 0; i < count; ++i) takeStat(nodes[i], stats[i], views[i], rules);
}

// Reads the metadata of the entries from `first` on. In a large folder nearly all the time goes
// to the one metadata call per entry, so its chunks are read side by side by the helpers the
// walk can spare; the calling thread reads too, and alone asks whether to go on.
void statEntries(int dirFd, std::vector<TreeNode>& nodes, const QByteArray& names,
                 std::size_t first, const KeepGoing& keepGoing, const ReadRules& rules) {
    const std::size_t count = nodes.size() - first;
    const std::size_t chunks = (count + kStatChunk - 1) / kStatChunk;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    const auto readChunk = [&](std::size_t chunk) {
        const std::size_t at = first + chunk * kStatChunk;
        statChunk(dirFd, nodes.data() + at, std::min(kStatChunk, nodes.size() - at), names, rules);
    };
    // As many of the spare helpers as the chunks can keep busy, taken from the spare ones.
    int helpers = 0;
    if (chunks >= kSpreadChunks) {
        int spare = rules.spareHelpers.load();
        do {
            helpers = std::max(0, std::min(spare, int(chunks) - 1));
        } while (helpers > 0 && !rules.spareHelpers.compare_exchange_weak(spare, spare - helpers));
    }
    std::vector<std::thread> started;
    for (int h = 0; h < helpers; ++h) {
        try {
            started.emplace_back([&] {
                for (std::size_t c; !stopping.load() && (c = next.fetch_add(1)) < chunks;)
                    readChunk(c);
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the others read it all the same
        }
    }
    rules.spareHelpers.fetch_add(helpers - int(started.size()));
    for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
        readChunk(c);
        if (keepGoing && !keepGoing()) {
            stopping = true;
            break;
        }
    }
    for (std::thread& helper : started) helper.join();
    rules.spareHelpers.fetch_add(int(started.size()));
    if (stopping) throw SizeReadStopped();
}

// Reads the entries of an open directory into the fragment, under `parent`: first their names,
// then their metadata. Returns the indexes of the sub-folders among them. A name gone before
// its metadata was read, and the folder left out, stay as absent entries.
std::vector<std::uint32_t> readInto(int dirFd, std::vector<TreeNode>& nodes, QByteArray& names,
                                    std::uint32_t parent, const KeepGoing& keepGoing,
                                    const ReadRules& rules, std::size_t& ticks) {
    const std::size_t first = nodes.size();
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOENT) break;  // removed since it was opened: it holds nothing
            throw PlatformError::fromErrno(errno);
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (++ticks % 256 == 0 && keepGoing && !keepGoing()) throw SizeReadStopped();
            TreeNode node;
            const std::size_t length = std::strlen(n);
            node.nameAt = std::uint64_t(names.size());
            node.nameSize = static_cast<std::uint16_t>(length);
            node.parent = parent;
            node.attributes = e->d_type;  // until the metadata is read
            names.append(n, qsizetype(length));
            nodes.push_back(node);
        }
    }
    statEntries(dirFd, nodes, names, first, keepGoing, rules);
    std::vector<std::uint32_t> folders;
    for (std::size_t i = first; i < nodes.size(); ++i)
        if (nodes[i].kind == TreeKind::Folder) folders.push_back(std::uint32_t(i));
    return folders;
}

// Marks a folder that could not be opened or read: gone, or unreadable with its reason.
void markFailed(TreeNode& node, int error) {
    if (isGone(error) || error == ELOOP) {
        node.kind = TreeKind::Absent;  // gone, or a link stands in its place now
        return;
    }
    node.kind = TreeKind::Unreadable;
    node.error = static_cast<std::uint16_t>(error);
    node.size = 0;
    node.seconds = 0;
    node.nanoseconds = 0;
}

// Walks the tree of one folder depth first. Only the descriptors of the first level and of the
// last few stay open, so a tree of any depth is walked within a few open files; a level let go
// is found again from its child through "..", or else by its names from the nearest level still
// open, and must be the very directory that was left.
class SubtreeWalker {
public:
    SubtreeWalker(Visited& visited, const KeepGoing& keepGoing, const ReadRules& rules)
        : visited_(visited), keepGoing_(keepGoing), rules_(rules) {}

    // Reads the tree below `dir` (already opened) into the fragment; its entries' parent is kTop.
    void walk(Fd dir, const struct stat& st, std::vector<TreeNode>& nodes, QByteArray& names,
              TreeNode& root) {
        nodes_ = &nodes;
        names_ = &names;
        enter(std::move(dir), st, WalkedTree::kTop, root);
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.folders.size()) {
                Fd done = std::move(level.fd);
                levels_.pop_back();
                if (!levels_.empty() && levels_.back().fd.get() < 0) reopenParent(done);
                continue;
            }
            const std::uint32_t index = level.folders[level.next++];
            TreeNode& node = (*nodes_)[index];
            const QByteArray name(names_->constData() + node.nameAt, node.nameSize);
            const int fd = ::openat(level.fd.get(), name.constData(), kFolderOpen);
            if (fd < 0) {
                markFailed(node, errno);
                continue;
            }
            Fd child(fd);
            struct stat childSt;
            if (::fstat(child.get(), &childSt) != 0) {
                markFailed(node, errno);
                continue;
            }
            if (!visited_.first(childSt)) continue;
            // The first level stays open: every level below it can be found again from there.
            if (levels_.size() > kOpenLevels) levels_[levels_.size() - kOpenLevels].fd.reset();
            enter(std::move(child), childSt, index, node);
        }
    }

private:
    static constexpr std::size_t kOpenLevels = 8;

    struct Level {
        Fd fd;
        std::uint32_t node;  // its entry in the fragment (kTop: the first level)
        dev_t dev;
        ino_t ino;
        std::vector<std::uint32_t> folders;
        std::size_t next = 0;
    };

    void enter(Fd dir, const struct stat& st, std::uint32_t index, TreeNode& node) {
        std::vector<std::uint32_t> folders;
        const std::size_t first = nodes_->size();
        try {
            folders = readInto(dir.get(), *nodes_, *names_, index, keepGoing_, rules_, ticks_);
        } catch (const PlatformError& error) {
            // The names could not be read: what was read of them is dropped with the folder.
            nodes_->resize(first);
            TreeNode& again = index == WalkedTree::kTop ? node : (*nodes_)[index];
            markFailed(again, error.number());
            return;
        }
        TreeNode& again = index == WalkedTree::kTop ? node : (*nodes_)[index];
        again.firstChild = std::uint32_t(first);
        again.childCount = std::uint32_t(nodes_->size() - first);
        levels_.push_back({std::move(dir), index, st.st_dev, st.st_ino, std::move(folders), 0});
    }

    static bool isLevel(int fd, const Level& level) {
        struct stat st;
        return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == level.dev && st.st_ino == level.ino;
    }

    // The last level, let go, opened again: through "..", which leads to it wherever it was moved
    // with the child in it; else, when the child was moved out of it, by the names from the
    // nearest level still open down, each the very directory that was left.
    void reopenParent(const Fd& child) {
        Level& parent = levels_.back();
        Fd up(::openat(child.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (isLevel(up.get(), parent)) {
            parent.fd = std::move(up);
            return;
        }
        std::size_t open = levels_.size() - 1;
        while (open > 0 && levels_[open].fd.get() < 0) --open;
        Fd reached;
        int from = levels_[open].fd.get();
        for (std::size_t at = open + 1; from >= 0 && at < levels_.size(); ++at) {
            const TreeNode& step = (*nodes_)[levels_[at].node];
            const QByteArray name(names_->constData() + step.nameAt, step.nameSize);
            Fd next(::openat(from, name.constData(), kFolderOpen));
            if (!isLevel(next.get(), levels_[at])) next.reset();
            reached = std::move(next);
            from = reached.get();
        }
        if (from >= 0) {
            parent.fd = std::move(reached);
            return;
        }
        // Moved away while it was walked: what it still held is no longer where it was.
        for (std::size_t i = parent.next; i < parent.folders.size(); ++i)
            (*nodes_)[parent.folders[i]].kind = TreeKind::Absent;
        parent.next = parent.folders.size();
    }

    Visited& visited_;
    const KeepGoing& keepGoing_;
    const ReadRules& rules_;
    std::vector<TreeNode>* nodes_ = nullptr;
    QByteArray* names_ = nullptr;
    std::vector<Level> levels_;
    std::size_t ticks_ = 0;
};

}  // namespace

QByteArray WalkedTree::path(std::size_t index) const {
    std::vector<QByteArrayView> parts;
    for (std::size_t at = index;; at = nodes_[at].parent) {
        parts.push_back(name(at));
        if (nodes_[at].parent == kTop) break;
    }
    QByteArray joined;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!joined.isEmpty()) joined += '/';
        joined += *it;
    }
    return joined;
}

void WalkedTree::append(Fragment&& fragment, std::uint32_t root) {
    const auto offset = std::uint32_t(nodes_.size());
    const auto nameOffset = std::uint64_t(names_.size());
    names_ += fragment.names;
    for (TreeNode node : fragment.nodes) {
        node.parent = node.parent == kTop ? root : node.parent + offset;
        node.firstChild += offset;
        node.nameAt += nameOffset;
        nodes_.push_back(node);
    }
    TreeNode& top = nodes_[root];
    if (top.childCount > 0) top.firstChild += offset;
}

namespace {

// As many of `count` threads running `work` as the system gives, and at least one: a process at
// its limit of threads goes on with fewer; with none at all the failure is the system's.
std::vector<std::thread> startThreads(int count, const std::function<void()>& work) {
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(std::max(count, 1)));
    for (int t = 0; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error& error) {
            if (threads.empty()) throw PlatformError::fromErrno(error.code().value());
            break;
        }
    }
    return threads;
}

}  // namespace

WalkedTree WalkedTree::walk(const QByteArray& folder, const KeepGoing& keepGoing,
                            std::optional<FolderIdentity> leftOut) {
    WalkedTree tree;
    const int topFd = ::open(folder.constData(), kFolderOpen & ~O_NOFOLLOW);
    if (topFd < 0) throw PlatformError::fromErrno(errno);
    Fd top(topFd);
    struct stat topSt;
    if (::fstat(top.get(), &topSt) != 0) throw PlatformError::fromErrno(errno);
    Visited visited;
    visited.first(topSt);
    ReadRules rules;
    rules.leftOut = leftOut;
    rules.spareHelpers = usableProcessors() - 1;
    std::size_t ticks = 0;
    const std::vector<std::uint32_t> folders =
        readInto(top.get(), tree.nodes_, tree.names_, kTop, keepGoing, rules, ticks);
    tree.topCount_ = std::uint32_t(tree.nodes_.size());

    // The tree is read side by side in two rounds, each job by whichever reader is free: first
    // the entries of each sub-folder of the listed folder, then the whole tree below each of
    // their sub-folders. The second round has many more, smaller jobs than there are readers,
    // so they all stay busy to the end. The window's thread only waits, asking keepGoing, so
    // that Cancel is taken at once. The parts are put together in their order afterwards.
    std::atomic<bool> stopping{false};
    const KeepGoing workerGoing = [&stopping] { return !stopping.load(); };
    const auto onReaders = [&](std::size_t jobs, const std::function<void(std::size_t)>& job) {
        std::atomic<std::size_t> next{0}, finished{0};
        std::exception_ptr failure;
        std::mutex failureMutex;
        const auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < jobs; finished.fetch_add(1)) {
                try {
                    if (!stopping) job(i);
                } catch (...) {
                    const std::lock_guard lock(failureMutex);
                    if (!failure) failure = std::current_exception();
                    stopping = true;
                }
            }
        };
        std::vector<std::thread> workers =
            startThreads(std::min<int>(usableProcessors(), int(jobs)), work);
        while (finished.load() < jobs && !stopping.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (keepGoing && !keepGoing()) stopping = true;
        }
        for (std::thread& worker : workers) worker.join();
        if (failure) std::rethrow_exception(failure);
        if (stopping) throw SizeReadStopped();
    };
    // Opens the folder `index` within the open folder `dirFd` and reads what it is; nothing
    // (the folder marked) when it is gone, unreadable, or seen before.
    const auto openSub = [&](int dirFd, std::uint32_t index, struct stat& st) -> std::optional<Fd> {
        TreeNode& node = tree.nodes_[index];
        const QByteArray name(tree.names_.constData() + node.nameAt, node.nameSize);
        Fd fd(::openat(dirFd, name.constData(), kFolderOpen));
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            markFailed(node, errno);
            return std::nullopt;
        }
        if (!visited.first(st)) return std::nullopt;
        return fd;
    };
    const auto joinAll = [&tree](std::vector<Fragment>& fragments,
                                 const std::vector<std::uint32_t>& roots) {
        // Room for all of them at once: growing the nodes step by step would copy them again
        // and again.
        std::size_t nodes = tree.nodes_.size();
        qsizetype names = tree.names_.size();
        for (const Fragment& fragment : fragments) {
            nodes += fragment.nodes.size();
            names += fragment.names.size();
        }
        tree.nodes_.reserve(nodes);
        tree.names_.reserve(names);
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            tree.append(std::move(fragments[i]), roots[i]);
            fragments[i] = Fragment();
        }
    };

    std::vector<Fragment> first(folders.size());
    std::vector<std::pair<dev_t, ino_t>> firstIds(folders.size());
    onReaders(folders.size(), [&](std::size_t i) {
        struct stat st;
        std::optional<Fd> dir = openSub(top.get(), folders[i], st);
        if (!dir) return;
        TreeNode& node = tree.nodes_[folders[i]];
        std::size_t jobTicks = 0;
        try {
            readInto(dir->get(), first[i].nodes, first[i].names, kTop, workerGoing, rules,
                     jobTicks);
        } catch (const PlatformError& error) {
            first[i] = Fragment();
            markFailed(node, error.number());
            return;
        }
        node.firstChild = 0;
        node.childCount = std::uint32_t(first[i].nodes.size());
        firstIds[i] = {st.st_dev, st.st_ino};
    });
    joinAll(first, folders);

    struct Below {
        std::uint32_t folder;  // a sub-folder of a sub-folder of the listed folder
        std::size_t parent;    // which of `folders` holds it
    };
    std::vector<Below> below;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const TreeNode& node = tree.nodes_[folders[i]];
        if (node.kind != TreeKind::Folder) continue;
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c)
            if (tree.nodes_[c].kind == TreeKind::Folder) below.push_back({c, i});
    }
    std::vector<Fragment> second(below.size());
    onReaders(below.size(), [&](std::size_t j) {
        TreeNode& node = tree.nodes_[below[j].folder];
        // Its folder is found again by name, and must be the very one read in the first round.
        struct stat st;
        const TreeNode& parent = tree.nodes_[folders[below[j].parent]];
        const QByteArray parentName(tree.names_.constData() + parent.nameAt, parent.nameSize);
        const Fd parentFd(::openat(top.get(), parentName.constData(), kFolderOpen));
        if (parentFd.get() < 0 || ::fstat(parentFd.get(), &st) != 0) {
            markFailed(node, errno);
            return;
        }
        if (std::pair(st.st_dev, st.st_ino) != firstIds[below[j].parent]) {
            // Moved away since: its sub-folders are no longer where they were read.
            node.kind = TreeKind::Absent;
            return;
        }
        std::optional<Fd> dir = openSub(parentFd.get(), below[j].folder, st);
        if (!dir) return;
        SubtreeWalker(visited, workerGoing, rules)
            .walk(std::move(*dir), st, second[j].nodes, second[j].names, node);
    });
    std::vector<std::uint32_t> roots;
    roots.reserve(below.size());
    for (const Below& b : below) roots.push_back(b.folder);
    joinAll(second, roots);

    // A folder's size: the regular files beneath it. Entries stand after their folder, so one
    // pass from the end adds each size to its folder before that folder's own size is used.
    for (std::size_t i = tree.nodes_.size(); i-- > 0;) {
        TreeNode& node = tree.nodes_[i];
        if (node.kind == TreeKind::Folder) {
            // Its entries were added to it already; a folder holds no bytes of its own.
        } else if (node.kind != TreeKind::File) {
            continue;
        }
        if (node.parent == kTop) continue;
        TreeNode& parent = tree.nodes_[node.parent];
        parent.size += node.size;
    }
    return tree;
}

namespace {

// One file to read: its folder's descriptor (shared by the folder's files) and its node.
struct HashJob {
    std::shared_ptr<Fd> folder;
    std::uint32_t node;
};

// SHA-256 from OpenSSL's libcrypto. The library is loaded by the first content check, not by
// every start of the program: its relocations alone cost a run that only lists as much as the
// rest of its start, and most runs check no content.
struct CryptoCalls {
    decltype(&EVP_MD_CTX_new) newContext;
    decltype(&EVP_MD_CTX_free) freeContext;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) finish;
    QString missing;  // why the library or one of its calls could not be had
};

constexpr const char* kCryptoLibrary = "libcrypto.so.3";

const CryptoCalls& cryptoCalls() {
    static const CryptoCalls calls = [] {
        CryptoCalls found{};
        LoadedLibrary library(kCryptoLibrary);
        library.take(found.newContext, "EVP_MD_CTX_new");
        library.take(found.freeContext, "EVP_MD_CTX_free");
        library.take(found.sha256, "EVP_sha256");
        library.take(found.init, "EVP_DigestInit_ex");
        library.take(found.update, "EVP_DigestUpdate");
        library.take(found.finish, "EVP_DigestFinal_ex");
        found.missing = library.missing();
        return found;
    }();
    if (!calls.missing.isEmpty())
        throw PlatformError(ELIBACC, QStringLiteral("The content checks' library could not be "
                                                    "loaded: %1")
                                         .arg(calls.missing));
    return calls;
}

// Reads the file `name` of the open folder to its end into `hash`; 0, or the reason it could
// not be read.
int hashFile(const CryptoCalls& crypto, int dirFd, const char* name, ContentHash& hash,
             std::atomic<std::uint64_t>& bytes, const std::atomic<bool>& stopping,
             EVP_MD_CTX* context, std::vector<char>& buffer) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(dirFd, name, kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(dirFd, name, kFlags);  // not ours: atime it is
    if (fd < 0) return errno == ELOOP ? kNoLongerRegular : errno;      // ELOOP: a link in its place
    Fd file(fd);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return kNoLongerRegular;
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (crypto.init(context, crypto.sha256(), nullptr) != 1) return ENOMEM;
    for (;;) {
        if (stopping.load(std::memory_order_relaxed)) return ECANCELED;
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        crypto.update(context, buffer.data(), std::size_t(got));
        bytes.fetch_add(std::uint64_t(got), std::memory_order_relaxed);
    }
    unsigned int length = 0;
    if (crypto.finish(context, hash.data(), &length) != 1 || length != hash.size()) return ENOMEM;
    return 0;
}

}  // namespace

void WalkedTree::hashFiles(const QByteArray& folder,
                           const std::function<bool(const HashProgress&)>& keepGoing) {
    const CryptoCalls& crypto = cryptoCalls();
    hashes_.assign(nodes_.size(), ContentHash{});
    HashProgress progress;
    for (const TreeNode& node : nodes_) {
        if (node.kind != TreeKind::File) continue;
        ++progress.filesTotal;
        progress.bytesTotal += node.size;
    }
    const int topFd = ::open(folder.constData(), kFolderOpen & ~O_NOFOLLOW);
    if (topFd < 0) throw PlatformError::fromErrno(errno);
    const auto top = std::make_shared<Fd>(topFd);

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<HashJob> queue;
    bool producing = true;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> filesDone{0}, bytesDone{0};
    const std::size_t queueLimit = 256;

    const auto work = [&] {
        // Without the memory for its context or its buffer, a reader gives each of its files
        // that reason; it never leaves its share of the queue unread.
        EVP_MD_CTX* context = crypto.newContext();
        std::vector<char> buffer;
        try {
            buffer.resize(std::size_t(1) << 20);
        } catch (const std::bad_alloc&) {
        }
        for (;;) {
            HashJob job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !queue.empty() || !producing || stopping; });
                if (stopping || queue.empty()) break;
                job = std::move(queue.front());
                queue.pop_front();
            }
            changed.notify_all();
            TreeNode& node = nodes_[job.node];
            int error = ENOMEM;
            try {
                const QByteArray name(names_.constData() + node.nameAt, node.nameSize);
                if (context != nullptr && !buffer.empty())
                    error = hashFile(crypto, job.folder->get(), name.constData(), hashes_[job.node],
                                     bytesDone, stopping, context, buffer);
            } catch (const std::bad_alloc&) {
            }
            if (error == ENOENT) {
                node.kind = TreeKind::Absent;  // gone since the walk
            } else {
                node.hashError = static_cast<std::uint16_t>(error);
            }
            filesDone.fetch_add(1, std::memory_order_relaxed);
        }
        crypto.freeContext(context);
    };
    std::vector<std::thread> workers = startThreads(usableProcessors(), work);

    const auto askToGoOn = [&] {
        progress.filesDone = filesDone.load();
        progress.bytesDone = bytesDone.load();
        if (keepGoing && !keepGoing(progress)) stopping = true;
        return !stopping.load();
    };
    // The folders holding files are opened in their order, each from the nearest folder above
    // it still open: the chain of the last one reached is kept, so a deep tree is walked down
    // once, not once per folder. A name on the way that is no longer a folder (a link in its
    // place) is never followed.
    struct Step {
        std::uint32_t node;
        std::shared_ptr<Fd> fd;
    };
    std::vector<Step> chain;
    const auto openFolder = [&](std::uint32_t index) -> std::shared_ptr<Fd> {
        std::vector<std::uint32_t> up;
        for (std::uint32_t at = index; at != kTop; at = nodes_[at].parent) up.push_back(at);
        std::reverse(up.begin(), up.end());
        std::size_t keep = 0;
        while (keep < chain.size() && keep < up.size() && chain[keep].node == up[keep]) ++keep;
        // Only open descriptors can be walked from.
        while (keep > 0 && !chain[keep - 1].fd) --keep;
        chain.resize(keep);
        std::shared_ptr<Fd> from = keep == 0 ? top : chain[keep - 1].fd;
        for (std::size_t i = keep; i < up.size(); ++i) {
            const TreeNode& step = nodes_[up[i]];
            const QByteArray name(names_.constData() + step.nameAt, step.nameSize);
            const int fd = ::openat(from->get(), name.constData(), kFolderOpen);
            if (fd < 0) return nullptr;
            auto opened = std::make_shared<Fd>(fd);
            // Deep chains keep only their first levels and the last one open.
            if (!chain.empty() && chain.size() >= 32 && chain.back().fd) chain.back().fd.reset();
            chain.push_back({up[i], opened});
            from = opened;
        }
        return from;
    };
    const auto offer = [&](const std::shared_ptr<Fd>& dir, std::uint32_t first,
                           std::uint32_t count) {
        for (std::uint32_t i = first; i < first + count && !stopping; ++i) {
            if (nodes_[i].kind != TreeKind::File) continue;
            std::unique_lock lock(mutex);
            while (queue.size() >= queueLimit && !stopping) {
                changed.wait_for(lock, std::chrono::milliseconds(10));
                lock.unlock();
                askToGoOn();
                lock.lock();
            }
            queue.push_back({dir, i});
            lock.unlock();
            changed.notify_one();
        }
    };
    offer(top, topFirst(), topCount_);
    for (std::uint32_t i = 0; i < nodes_.size() && !stopping; ++i) {
        const TreeNode& node = nodes_[i];
        if (node.kind != TreeKind::Folder || node.childCount == 0) continue;
        bool holdsFiles = false;
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c)
            holdsFiles = holdsFiles || nodes_[c].kind == TreeKind::File;
        if (!holdsFiles) continue;
        const std::shared_ptr<Fd> dir = openFolder(i);
        if (!dir) {
            // Gone since the walk (or a link stands in its place): so are its files.
            const int error = errno;
            const bool gone = isGone(error) || error == ELOOP;
            for (std::uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c)
                if (nodes_[c].kind == TreeKind::File) {
                    if (gone)
                        nodes_[c].kind = TreeKind::Absent;
                    else
                        nodes_[c].hashError = static_cast<std::uint16_t>(error);
                    filesDone.fetch_add(1);
                }
            continue;
        }
        offer(dir, node.firstChild, node.childCount);
        askToGoOn();
    }
    {
        const std::lock_guard lock(mutex);
        producing = false;
    }
    changed.notify_all();
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        if (!askToGoOn()) break;
        if (filesDone.load() >= progress.filesTotal) break;
        bool idle = false;
        {
            const std::lock_guard lock(mutex);
            idle = queue.empty();
        }
        if (idle && filesDone.load() >= progress.filesTotal) break;
    }
    {
        const std::lock_guard lock(mutex);
        producing = false;
        if (filesDone.load() < progress.filesTotal && stopping) queue.clear();
    }
    changed.notify_all();
    for (std::thread& worker : workers) worker.join();
    if (stopping) {
        hashes_.clear();
        throw SizeReadStopped();
    }
}

std::optional<QByteArray> readFileStart(const QByteArray& path, qsizetype maxBytes) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    Fd file(fd);
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    QByteArray start(maxBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::pread(file.get(), start.data() + got, std::size_t(maxBytes - got), got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    start.truncate(got);
    return start;
}

}  // namespace lumarist
