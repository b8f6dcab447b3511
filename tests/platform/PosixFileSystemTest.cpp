#include "platform/PosixFileSystem.h"

#include "platform/EntryStats.h"
#include "platform/PlatformError.h"
#include "support/RefusedCalls.h"
#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace lumarist {
namespace {

using test::openDescriptors;
using test::TempDir;

std::vector<QByteArray> sorted(std::vector<QByteArray> v) {
    std::sort(v.begin(), v.end());
    return v;
}
std::vector<QByteArray> sorted(const NameList& names) {
    return sorted(names.toByteArrays());
}

TEST(Attributes, FromModeAndName) {
    struct Case {
        unsigned mode;
        const char* name;
        int value;
    };
    const Case cases[] = {
        {S_IFREG | 0644, "a", 0},          {S_IFREG | 0444, "a", kReadOnly},
        {S_IFREG | 0644, ".a", kHidden},   {S_IFREG | 0444, ".a", kReadOnly | kHidden},
        {S_IFDIR | 0755, "d", kDirectory}, {S_IFDIR | 0555, ".d", kReadOnly | kHidden | kDirectory},
        {S_IFLNK | 0777, "l", kAlias},     {S_IFLNK | 0777, ".l", kAlias | kHidden},
        {S_IFIFO | 0644, "p", kSystem},    {S_IFSOCK | 0755, "s", kSystem},
        {S_IFCHR | 0666, "c", kSystem},    {S_IFBLK | 0444, "b", kSystem | kReadOnly},
    };
    for (const Case& c : cases) EXPECT_EQ(attributesOf(c.mode, c.name), c.value) << c.name;
}

TEST(PosixFileSystem, ReadsEveryNameAsBytesAndSortsFoldersFromFiles) {
    TempDir dir;
    dir.mkdir("sub");
    dir.mkdir(".hidden-dir");
    dir.write("plain", "");
    dir.write("bad\xff\xfe", "");
    dir.write("nl\nname", "");
    dir.write(QByteArray(255, 'n'), "");
    ASSERT_EQ(::symlink("sub", (dir / "link-to-dir").constData()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").constData(), 0600), 0);

    PosixFileSystem fs;
    const auto folder = fs.getFolder(dir.path());
    EXPECT_EQ(sorted(folder->subFolders()), (std::vector<QByteArray>{".hidden-dir", "sub"}));
    const std::vector<QByteArray> files = {"bad\xff\xfe", "fifo",  "link-to-dir",
                                           "nl\nname",    "plain", QByteArray(255, 'n')};
    EXPECT_EQ(sorted(folder->files()), sorted(files));
    EXPECT_EQ(sorted(fs.fileNames(dir.path())), sorted(files));

    // Facts are read through the real name, bytes and all; the FIFO is never opened.
    EXPECT_EQ(folder->fileFacts("bad\xff\xfe").attributes, 0);
    EXPECT_EQ(folder->fileFacts("fifo").attributes, kSystem);
    EXPECT_EQ(folder->fileFacts("link-to-dir").attributes, kAlias);
    EXPECT_EQ(folder->fileFacts("link-to-dir").size, 3);
    // A name handed out of a packed list is not followed by a NUL: only its own bytes count.
    EXPECT_EQ(folder->fileFacts(QByteArrayView("fifoplain", 4)).attributes, kSystem);
    try {
        folder->fileFacts(QByteArray(256, 'n'));
        ADD_FAILURE() << "a name longer than the system allows was read";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), ENAMETOOLONG);
    }

    // The names handed over are all of them, and the folder still reads facts by name.
    EXPECT_EQ(sorted(folder->takeFiles()), sorted(files));
    EXPECT_TRUE(folder->files().empty());
    EXPECT_EQ(folder->fileFacts("fifo").attributes, kSystem);
}

TEST(PosixFileSystem, FolderSizeSumsRegularFilesOnceAndFollowsNoLink) {
    TempDir dir;
    dir.mkdir("t");
    dir.write("t/a", QByteArray(100, 'a'));
    dir.mkdir("t/x");
    dir.write("t/x/b", QByteArray(20, 'b'));
    dir.mkdir("t/x/y");
    dir.write("t/x/y/c", QByteArray(3, 'c'));
    ASSERT_EQ(::symlink("/", (dir / "t/root").constData()), 0);
    ASSERT_EQ(::symlink("..", (dir / "t/x/loop").constData()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "t/dangling").constData()), 0);
    ASSERT_EQ(::link((dir / "t/a").constData(), (dir / "t/x/hard").constData()), 0);
    ASSERT_EQ(::mkfifo((dir / "t/x/fifo").constData(), 0600), 0);
    const int fd = ::open((dir / "t/sparse").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 2'000'000'000'000LL), 0);
    ::close(fd);
    dir.setMtime("t", 1234567890);

    PosixFileSystem fs;
    const auto folder = fs.getFolder(dir.path());
    const ItemFacts facts = folder->folderFacts("t", {});
    // "a" and its second name "x/hard" are one file, counted once.
    EXPECT_EQ(facts.size, 100 + 20 + 3 + 2'000'000'000'000LL);
    EXPECT_EQ(facts.modified, 1234567890);
    EXPECT_EQ(facts.attributes, kDirectory);
}

TEST(PosixFileSystem, FolderSizeCountsEachFileOnceAndCannotOverflow) {
    // A farm of 50 names of one 100,000-byte file, spread over two levels, beside a file of
    // its own: the tree holds 100,000 + 7 bytes, whatever the number of names.
    TempDir dir;
    dir.mkdir("farm");
    dir.mkdir("farm/snap");
    dir.write("farm/one", QByteArray(100'000, 'x'));
    dir.write("farm/snap/own", "1234567");
    for (int i = 1; i < 50; ++i) {
        const QByteArray name = (i % 2 ? "farm/snap/n" : "farm/n") + QByteArray::number(i);
        ASSERT_EQ(::link((dir / "farm/one").constData(), (dir / name).constData()), 0);
    }
    PosixFileSystem fs;
    EXPECT_EQ(fs.getFolder(dir.path())->folderFacts("farm", {}).size, 100'007);
    // Each sub-folder is a tree of its own: the file it shares with its neighbour counts in both.
    EXPECT_EQ(fs.getFolder(dir / "farm")->folderFacts("snap", {}).size, 100'007);

    // Sums past 2^63 on a file system that holds files of 2^63 - 1 bytes (tmpfs).
    TempDir shm("/dev/shm");
    shm.mkdir("big");
    shm.write("big/one", "1");
    const int fd = ::open((shm / "big/sparse").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const bool grown = ::ftruncate(fd, std::numeric_limits<off_t>::max()) == 0;
    ::close(fd);
    if (!grown) GTEST_SKIP() << "no file of 2^63 - 1 bytes on /dev/shm: " << std::strerror(errno);
    const auto big = fs.getFolder(shm.path())->folderFacts("big", {});
    EXPECT_EQ(big.size, ByteCount(1) << 63);
}

TEST(PosixFileSystem, FolderSizeCanBeStopped) {
    TempDir dir;
    dir.mkdir("t");
    for (int i = 0; i < 600; ++i) dir.write("t/f" + QByteArray::number(i), "x");
    PosixFileSystem fs;
    const auto folder = fs.getFolder(dir.path());
    int asked = 0;
    EXPECT_THROW(folder->folderFacts("t", [&] { return ++asked < 2; }), SizeReadStopped);
    EXPECT_EQ(asked, 2);
}

TEST(PosixFileSystem, NamesReadCanBeStopped) {
    TempDir dir;
    for (int i = 0; i < 600; ++i) dir.write("f" + QByteArray::number(i), "");
    dir.mkdir("sub");
    PosixFileSystem fs;
    int asked = 0;
    EXPECT_THROW(fs.getFolder(dir.path(), [&] { return ++asked < 2; }), SizeReadStopped);
    EXPECT_EQ(asked, 2);

    // Told to go on, it reads every name, and was asked on the way.
    asked = 0;
    const auto folder = fs.getFolder(dir.path(), [&] { return ++asked > 0; });
    EXPECT_GE(asked, 1);
    EXPECT_EQ(folder->files().size(), 600u);
    EXPECT_EQ(folder->subFolders(), std::vector<QByteArray>{"sub"});
}

// Told of the files while the names are read: every file once, in files()' order, in batches
// that follow one another; the folder answers for them meanwhile, from another thread too.
class RecordingSink : public FilesAsRead {
public:
    void filesRead(Folder& folder, std::size_t first,
                   std::span<const QByteArrayView> names) override {
        EXPECT_EQ(first, told.size());
        for (const QByteArrayView name : names) told.push_back(name.toByteArray());
        ++batches;
        if (onBatch) onBatch(folder, names);
    }
    void readFailed() override { ++failed; }

    std::vector<QByteArray> told;
    int batches = 0;
    int failed = 0;
    std::function<void(Folder&, std::span<const QByteArrayView>)> onBatch;
};

TEST(PosixFileSystem, FilesAreToldWhileTheNamesAreRead) {
    TempDir dir;
    constexpr int kFiles = 1000;
    for (int i = 0; i < kFiles; ++i) dir.write("f" + QByteArray::number(i), QByteArray(i % 7, 'x'));
    for (int i = 0; i < 5; ++i) dir.mkdir("sub" + QByteArray::number(i));
    ASSERT_EQ(::symlink("sub0", (dir / "link").constData()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").constData(), 0600), 0);

    PosixFileSystem fs;
    RecordingSink sink;
    QByteArray vanished;
    sink.onBatch = [&](Folder& folder, std::span<const QByteArrayView> names) {
        if (sink.batches > 1) return;
        // The first batch comes long before the last name: the folder answers for it now,
        // on another thread, and a file removed since its name was read is simply gone.
        EXPECT_LT(sink.told.size(), std::size_t(kFiles));
        vanished = names[0].toByteArray();
        ASSERT_EQ(::unlink((dir / vanished).constData()), 0);
        std::vector<QByteArrayView> asked(names.begin(), names.end());
        std::vector<FactsOrFailure> facts(asked.size());
        std::thread([&] { folder.fileFactsMany(asked, facts); }).join();
        EXPECT_THROW(std::rethrow_exception(facts[0].failure), EntryGone);
        for (std::size_t i = 1; i < asked.size(); ++i) {
            const QByteArray name = asked[i].toByteArray();
            ASSERT_FALSE(facts[i].failure) << name.constData();
            bool numbered = false;
            const int number = name.mid(1).toInt(&numbered);
            if (numbered) {
                EXPECT_EQ(facts[i].facts.size, number % 7) << name.constData();
            }
        }
    };
    const auto folder = fs.getFolder(dir.path(), {}, &sink);
    EXPECT_GE(sink.batches, 4);
    EXPECT_EQ(sink.failed, 0);
    // Exactly the files, in the folder's own order: the vanished one had been read already.
    EXPECT_EQ(sink.told, folder->files().toByteArrays());
    EXPECT_EQ(sink.told.size(), std::size_t(kFiles + 2));
    EXPECT_EQ(folder->subFolders().size(), 5u);

    // A read stopped after some names were told says so before the folder goes.
    RecordingSink stopped;
    int asked = 0;
    EXPECT_THROW(fs.getFolder(
                     dir.path(), [&] { return ++asked < 3; }, &stopped),
                 SizeReadStopped);
    EXPECT_GE(stopped.batches, 1);
    EXPECT_EQ(stopped.failed, 1);

    // Without a sink, the same names, the removed one gone.
    std::vector<QByteArray> left = sink.told;
    std::erase(left, vanished);
    EXPECT_EQ(fs.getFolder(dir.path())->files().toByteArrays(), left);
}

TEST(PosixFileSystem, TreeDeeperThanPathMax) {
    TempDir dir;
    // 52 levels of 200-character names: about 10,400 bytes of path, beyond PATH_MAX (4096).
    int fd = ::open(dir.path().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::mkdirat(fd, "deep", 0755), 0);
    int level = ::openat(fd, "deep", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    const QByteArray name(200, 'p');
    for (int i = 0; i < 52; ++i) {
        ASSERT_EQ(::mkdirat(level, name.constData(), 0755), 0) << i;
        const int next = ::openat(level, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(level);
        level = next;
        ASSERT_GE(level, 0);
    }
    const int file = ::openat(level, "leaf", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "12345", 5), 5);
    ::close(file);
    // Enough entries at the bottom for the walk to ask whether to go on while it is there.
    for (int i = 0; i < 300; ++i) {
        const QByteArray empty = "e" + QByteArray::number(i);
        ::close(::openat(level, empty.constData(), O_WRONLY | O_CREAT, 0644));
    }
    ::close(level);

    PosixFileSystem fs;
    const auto folder = fs.getFolder(dir.path());
    // The walk holds a few descriptors, not one for each of the 53 levels. The thread's
    // metadata reader keeps its ring for the thread's life: it is set up before counting.
    threadEntryStats();
    const int before = openDescriptors();
    int mostHeld = 0;
    const ItemFacts facts = folder->folderFacts("deep", [&] {
        mostHeld = std::max(mostHeld, openDescriptors() - before);
        return true;
    });
    EXPECT_EQ(facts.size, 5);
    EXPECT_GT(mostHeld, 0);
    EXPECT_LE(mostHeld, 6);
    EXPECT_EQ(openDescriptors(), before);

    // TempDir removes by path, which stops at PATH_MAX: the chain goes down through descriptors.
    std::vector<int> levels{::open(dir.path().constData(), O_RDONLY | O_DIRECTORY)};
    levels.push_back(::openat(levels.back(), "deep", O_RDONLY | O_DIRECTORY));
    for (int i = 0; i < 52; ++i)
        levels.push_back(::openat(levels.back(), name.constData(), O_RDONLY | O_DIRECTORY));
    ::unlinkat(levels.back(), "leaf", 0);
    for (int i = 0; i < 300; ++i)
        ::unlinkat(levels.back(), ("e" + QByteArray::number(i)).constData(), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        ::unlinkat(levels[i - 1], i == 1 ? "deep" : name.constData(), AT_REMOVEDIR);
    }
    ::close(levels[0]);
    EXPECT_FALSE(fs.folderExists(dir / "deep"));
}

TEST(PosixFileSystem, FolderMovedWhileItsSizeIsRead) {
    struct Case {
        const char* name;
        const char* moveTo;  // where t/a/b/c goes while the walk is in t/a/b/c/d/e
        qint64 size;         // -1: the size cannot be read
    };
    const Case cases[] = {
        {"renamed in place", "t/a/b/c2", 300},
        {"moved to another folder", "elsewhere", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.mkdir("t");
        QByteArray path = "t";
        for (const char* name : {"a", "b", "c", "d", "e"})
            dir.mkdir(path += QByteArray("/") + name);
        for (int i = 0; i < 300; ++i) dir.write(path + "/f" + QByteArray::number(i), "x");
        PosixFileSystem fs;
        const auto folder = fs.getFolder(dir.path());
        bool moved = false;
        const KeepGoing moveOnce = [&] {
            if (!moved)
                moved = ::rename((dir / "t/a/b/c").constData(), (dir / c.moveTo).constData()) == 0;
            return true;
        };
        if (c.size >= 0) {
            EXPECT_EQ(folder->folderFacts("t", moveOnce).size, c.size);
        } else {
            try {
                folder->folderFacts("t", moveOnce);
                ADD_FAILURE() << "a folder that was moved away cannot be summed";
            } catch (const PlatformError& e) {
                EXPECT_EQ(e.number(), ENOENT);
            }
        }
        EXPECT_TRUE(moved);
    }
}

// Everything the listing reads of a small tree, as text: files of every kind, a folder with a
// second name of one file, and a name that is not there.
QByteArray factsOfTree(const QByteArray& path) {
    PosixFileSystem fs;
    const auto folder = fs.getFolder(path);
    QByteArray out;
    const auto add = [&](const QByteArray& name, const ItemFacts& f) {
        out += name + ' ' + QByteArray::number(qint64(f.size)) + ' ' +
               QByteArray::number(f.modified) + ' ' + QByteArray::number(f.attributes) + '\n';
    };
    const std::vector<QByteArray> files = sorted(folder->files());
    for (const QByteArray& name : files) add(name, folder->fileFacts(name));
    // Asked all at once, with a name that is not there among them.
    std::vector<QByteArrayView> names(files.begin(), files.end());
    names.insert(names.begin() + 1, "vanished");
    std::vector<FactsOrFailure> many(names.size());
    folder->fileFactsMany(names, many);
    for (std::size_t i = 0; i < names.size(); ++i) {
        try {
            if (many[i].failure) std::rethrow_exception(many[i].failure);
            add(names[i].toByteArray(), many[i].facts);
        } catch (const EntryGone&) {
            out += names[i].toByteArray() + " gone\n";
        } catch (const PlatformError& e) {
            out += names[i].toByteArray() + " failed " + QByteArray::number(e.number()) + '\n';
        }
    }
    for (const QByteArray& name : sorted(folder->subFolders()))
        add(name, folder->folderFacts(name, {}));
    try {
        folder->fileFacts("vanished");
    } catch (const EntryGone&) {
        out += "vanished gone\n";
    }
    return out;
}

// A kernel without io_uring or without statx (before 4.11), or a sandbox that refuses them,
// gets the same facts, failures included.
TEST(PosixFileSystem, SameFactsWhereIoUringOrStatxIsRefused) {
    TempDir dir;
    dir.write("plain", QByteArray(1234, 'p'));
    dir.write("locked", "x");
    ASSERT_EQ(::chmod((dir / "locked").constData(), 0444), 0);
    ASSERT_EQ(::symlink("plain", (dir / ".link").constData()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").constData(), 0600), 0);
    dir.mkdir("t");
    dir.write("t/a", QByteArray(100, 'a'));
    dir.mkdir("t/x");
    ASSERT_EQ(::link((dir / "t/a").constData(), (dir / "t/x/second").constData()), 0);
    dir.write("t/x/b", QByteArray(20, 'b'));
    for (int i = 0; i < 300; ++i) dir.write("t/x/f" + QByteArray::number(i), QByteArray(i, 'f'));
    dir.setMtime("plain", 1234567890);
    dir.setMtime("t", 987654321);
    const QByteArray expected = factsOfTree(dir.path());
    ASSERT_TRUE(expected.contains("t 44970 987654321 16\n")) << expected.constData();
    ASSERT_EQ(expected.count("vanished gone\n"), 2) << expected.constData();

    for (const int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(refusal));
        const auto inChild = [&] {
            // On a thread of its own: this one kept the ring it had before the filter was set.
            QByteArray got;
            std::thread([&] {
                if (makeRingEntryStats() != nullptr || threadEntryStats().batched()) {
                    got = "a ring was set up";
                    return;
                }
                try {
                    got = factsOfTree(dir.path());
                } catch (const PlatformError& e) {
                    got = "failed: " + QByteArray::number(e.number());
                }
            }).join();
            return got;
        };
        const auto withoutRing = test::whileRefused({__NR_io_uring_setup}, refusal, inChild);
        if (!withoutRing) GTEST_SKIP() << "no system call filter can be set here";
        EXPECT_EQ(*withoutRing, expected) << "io_uring refused";
        const auto withoutStatx =
            test::whileRefused({__NR_io_uring_setup, __NR_statx}, refusal, [&] {
                struct statx probe;
                if (::syscall(__NR_statx, AT_FDCWD, "/", 0, STATX_BASIC_STATS, &probe) == 0 ||
                    errno != refusal)
                    return QByteArray("statx not refused");
                return inChild();
            });
        EXPECT_EQ(withoutStatx.value_or(""), expected) << "io_uring and statx refused";
    }
}

TEST(PosixFileSystem, FailuresCarryErrnoAndItsText) {
    TempDir dir;
    PosixFileSystem fs;
    try {
        fs.getFolder(dir / "missing");
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), ENOENT);
        EXPECT_EQ(e.description(), "No such file or directory");
    }
    try {
        fs.createFile(dir / "no/such/folder/x");
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), ENOENT);
    }
    dir.write("file", "x");
    try {
        fs.getFolder(dir / "file");
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), ENOTDIR);
        EXPECT_EQ(e.description(), "Not a directory");
    }
    EXPECT_THROW(fs.getFolder(dir.path())->fileFacts("vanished"), EntryGone);
    EXPECT_THROW(fs.readFile(dir / "missing"), PlatformError);
    EXPECT_THROW(fs.deleteFile(dir / "missing"), PlatformError);
}

TEST(PosixFileSystem, UnreadableSubtreeFailsTheFolderSize) {
    TempDir dir;
    dir.mkdir("t");
    dir.mkdir("t/locked");
    dir.write("t/locked/f", "x");
    ASSERT_EQ(::chmod((dir / "t/locked").constData(), 0), 0);
    test::DroppedDacCapabilities dropped;
    if (!dropped.ok()) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    PosixFileSystem fs;
    const auto folder = fs.getFolder(dir.path());
    try {
        folder->folderFacts("t", {});
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), EACCES);
    }
}

TEST(PosixFileSystem, FilesWriteCopyReadAndDelete) {
    TempDir dir;
    PosixFileSystem fs;
    const QByteArray path = dir / "out.txt";
    auto file = fs.createFile(path);
    const QByteArray big(200000, 'z');
    file->write("head\r\n", 6);
    file->write(big);
    file->close();
    EXPECT_EQ(fs.readFile(path), "head\r\n" + big);
    struct stat st;
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    dir.write("target.txt", "old and longer content");
    fs.writeWholeFile(dir / "target.txt", fs.readFile(path));
    EXPECT_EQ(fs.readFile(dir / "target.txt"), fs.readFile(path));
    EXPECT_TRUE(fs.fileExists(path));
    EXPECT_FALSE(fs.fileExists(dir.path()));
    EXPECT_TRUE(fs.folderExists(dir.path()));
    EXPECT_FALSE(fs.folderExists(path));
    EXPECT_FALSE(fs.folderExists(""));
    fs.deleteFile(path);
    EXPECT_FALSE(fs.fileExists(path));

    // A planted link where the working file goes is refused, not followed.
    ASSERT_EQ(::symlink((dir / "target.txt").constData(), (dir / "planted").constData()), 0);
    EXPECT_THROW(fs.createFile(dir / "planted"), PlatformError);
    EXPECT_EQ(fs.readFile(dir / "target.txt"), "head\r\n" + big);
}

TEST(PosixFileSystem, CopyIsWholeAtEverySizeAndASourceFailureCostsTheTargetNothing) {
    TempDir dir;
    PosixFileSystem fs;
    const QByteArray target = dir / "target.txt";
    // Sizes around the 64 KiB and 1 MiB marks, each over a longer earlier target.
    for (const qsizetype size : {0, 5, 1 << 20, (5 << 19) + 7}) {
        SCOPED_TRACE(size);
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) content[i] = char(i * 7 % 251);
        dir.write("source.txt", content);
        dir.write("target.txt", QByteArray(3 << 20, 'o'));  // longer than every copy
        fs.writeWholeFile(target, fs.readFile(dir / "source.txt"));
        EXPECT_TRUE(fs.readFile(target) == content);
    }

    // A source that is missing or a folder fails before the target is opened.
    dir.write("target.txt", "earlier");
    dir.mkdir("folder");
    for (const char* source : {"missing.txt", "folder"}) {
        EXPECT_THROW(fs.writeWholeFile(target, fs.readFile(dir / source)), PlatformError) << source;
        EXPECT_EQ(fs.readFile(target), "earlier") << source;
    }
}

TEST(PosixFileSystem, AFileCutShortIsRemoved) {
    // A real write failure without a mount: a file-size limit of 1 KiB (EFBIG, not a signal).
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TempDir dir;
    PosixFileSystem fs;
    try {
        auto file = fs.createFile(dir / "listing.txt");
        file->write(QByteArray(200000, 'z'));
        file->close();
        ADD_FAILURE() << "a write beyond the limit must fail";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(fs.fileExists(dir / "listing.txt"));

    // A file written whole stays.
    auto whole = fs.createFile(dir / "whole.txt");
    whole->write("x", 1);
    whole->close();
    EXPECT_TRUE(fs.fileExists(dir / "whole.txt"));
}

// A file read within bounds is given up as soon as it passes one, whatever its size or kind.
TEST(PosixFileSystem, ReadWithinBounds) {
    TempDir dir;
    PosixFileSystem fs;
    const QByteArray lines = "one\r\ntwo\r\n" + QByteArray(70000, 'x') + "\r\nend";
    dir.write("lines.txt", lines);
    struct Case {
        qint64 maxBytes, maxLineBytes;
        bool whole;
    };
    const Case cases[] = {
        {lines.size(), 70002, true},       // exactly at both bounds
        {lines.size() - 1, 70002, false},  // one byte too many
        {lines.size(), 70001, false},      // the long line one byte too long
        {1 << 20, 4, false},               // "one\r\n" is five bytes
    };
    // A regular file is read in one piece, into the room made for it; a FIFO in the pieces the
    // pipe gives, so the long line runs across two reads.
    ASSERT_EQ(::mkfifo((dir / "fifo").constData(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxBytes << ", " << c.maxLineBytes);
        const std::optional<QByteArray> read =
            fs.readFileWithin(dir / "lines.txt", c.maxBytes, c.maxLineBytes);
        EXPECT_EQ(read.has_value(), c.whole);
        if (read) {
            EXPECT_EQ(*read, lines);
        }
        std::thread feeding([&] {
            // A reader that gives up early closes the pipe: the write then fails, quietly.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open((dir / "fifo").constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            for (qsizetype at = 0; at < lines.size();) {
                const ssize_t n = ::write(fd, lines.constData() + at, lines.size() - at);
                if (n <= 0) break;
                at += n;
            }
            ::close(fd);
        });
        const std::optional<QByteArray> piped =
            fs.readFileWithin(dir / "fifo", c.maxBytes, c.maxLineBytes);
        feeding.join();
        EXPECT_EQ(piped.has_value(), c.whole);
        if (piped) {
            EXPECT_EQ(*piped, lines);
        }
    }
    // A file of several large pages comes whole, byte for byte.
    QByteArray large(9 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i % 251 == 250 ? '\n' : 'a' + i % 26);
    dir.write("large.txt", large);
    EXPECT_EQ(fs.readFileWithin(dir / "large.txt", large.size(), 256).value_or(""), large);
    EXPECT_EQ(fs.readFile(dir / "large.txt"), large);
    EXPECT_FALSE(fs.readFileWithin(dir / "large.txt", large.size() - 1, 256).has_value());
    // Never read to its end: a line that never ends, and a size far beyond the bound.
    EXPECT_FALSE(fs.readFileWithin("/dev/zero", 1 << 30, 1 << 17).has_value());
    const QByteArray sparse = dir / "sparse";
    const int fd = ::open(sparse.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, qint64(1) << 40) == 0;
    ::close(fd);
    if (made) {
        EXPECT_FALSE(fs.readFileWithin(sparse, 1 << 30, 1 << 17).has_value());
    }
    EXPECT_THROW(fs.readFileWithin(dir / "missing", 10, 10), PlatformError);
}

TEST(PosixFileSystem, FullDiskIsReportedOnWriteOrClose) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    dir.write("listing.txt", "some text");
    PosixFileSystem fs;
    try {
        fs.writeWholeFile("/dev/full", fs.readFile(dir / "listing.txt"));
        ADD_FAILURE() << "writing to a full device must fail";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), ENOSPC);
    }
}

}  // namespace
}  // namespace lumarist
