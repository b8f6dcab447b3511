// Real faults met by the real program, run without a display as a user would run it.
#include "Program.h"
#include "platform/EntryStats.h"
#include "platform/NativeName.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <memory>
#include <vector>

namespace lumarist {
namespace {

using test::entryLines;
using test::linePrefix;
using test::Outcome;
using test::runProgram;
using test::straceUnavailable;
using test::TempDir;
using test::text;
using test::toolUnavailable;

// The lines that start with `prefix`.
int countStarting(const QList<QByteArray>& lines, const QByteArray& prefix) {
    int n = 0;
    for (const QByteArray& line : lines) n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

void makeSocket(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);  // the socket's name stays in the folder, with nobody listening
}

void makeSparse(const QByteArray& path, qint64 size) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0) << std::strerror(errno);
    ::close(fd);
}

// Deeper than PATH_MAX, links that loop or lead to "/", a dangling link, a FIFO nobody writes to
// (opening it would hang), a socket nobody listens on, a 2 TB sparse file: each is one line, and
// neither the links nor the FIFO nor the socket is ever opened.
TEST(HostileTree, ListedWholeWithNothingFollowedOrOpened) {
    TempDir root;
    const QByteArray tree = root.mkdir("tree");
    const test::DeepChain deep(tree, "deep", 52, QByteArray(200, 'p'), 5);
    root.mkdir("tree/loops");
    root.write("tree/loops/x", "1234567");
    ASSERT_EQ(::symlink(".", (root / "tree/loops/self").constData()), 0);
    ASSERT_EQ(::symlink("..", (root / "tree/loops/up").constData()), 0);
    ASSERT_EQ(::symlink("/", (root / "tree/loops/to-root").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root / "tree/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((root / "tree/the-fifo").constData(), 0644), 0);
    makeSocket(root / "tree/the-socket");
    makeSparse(root / "tree/sparse.img", 2'000'000'000'000LL);
    const QByteArray out = root / "out.txt";

    QStringList wrapper;
    const QByteArray trace = root / "opens.trace";
    if (straceUnavailable().isEmpty()) {
        wrapper = {"strace", "-f", "-qq", "-o", text(trace), "-e", "trace=open,openat,openat2"};
        for (const char* name : {"the-fifo", "the-socket", "self", "up", "to-root", "dangling"})
            wrapper << "-P" << name;
    } else {
        std::printf("opens not traced: %s\n", qPrintable(straceUnavailable()));
    }
    const Outcome run = runProgram({text(tree), "/s", text(out)}, wrapper);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    if (!wrapper.isEmpty()) {
        EXPECT_EQ(test::readAll(trace), "");  // not one open of a link, the FIFO or the socket
    }

    const QList<QByteArray> lines = entryLines(test::readAll(out));
    const QList<QByteArray> expected = {
        linePrefix("dangling", 7),       linePrefix("deep <FOLDER>", 5),
        linePrefix("loops <FOLDER>", 7), linePrefix("sparse.img", 2'000'000'000'000LL),
        linePrefix("the-fifo", 0),       linePrefix("the-socket", 0),
    };
    ASSERT_EQ(lines.size(), expected.size()) << test::readAll(out).constData();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].constData();
    EXPECT_TRUE(lines[0].endsWith(" L"));
    EXPECT_TRUE(lines[4].endsWith(" S"));
    EXPECT_TRUE(lines[5].endsWith(" S"));
}

// A folder bound onto its own sub-folder: the walk meets the same folder again and counts it once.
TEST(HostileTree, BindMountCycleEndsAndCountsOnce) {
    if (!test::privateMountsUnavailable().isEmpty())
        GTEST_SKIP() << test::privateMountsUnavailable().toStdString();
    TempDir root;
    const QByteArray tree = root.mkdir("tree");
    const QByteArray cycle = root.mkdir("tree/cycle");
    root.write("tree/cycle/file", "12345678901");
    const QByteArray mirror = root.mkdir("tree/cycle/mirror");
    const QByteArray out = root / "out.txt";
    const Outcome run = runProgram(
        {text(tree), "/s", text(out)},
        test::inPrivateMounts(QStringLiteral("mount --bind '%1' '%2'\nmount --rbind '%3' '%2'")
                                  .arg(text(cycle), text(mirror), text(tree))));
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    const QList<QByteArray> lines = entryLines(test::readAll(out));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(linePrefix("cycle <FOLDER>", 11))) << lines[0].constData();
}

TEST(HostileNames, EachEntryIsOneLineReadThroughItsRealName) {
    TempDir root;
    test::makeHostileFolder(root, "names");
    const QByteArray out = root / "out.txt";

    for (const QStringList& switches : {QStringList{}, QStringList{"/ft"}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const Outcome run =
            runProgram(QStringList{text(root / "names"), "/s", text(out)} + switches);
        ASSERT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        const QList<QByteArray> lines = entryLines(test::readAll(out));
        EXPECT_EQ(lines.size(), qsizetype(std::size(test::kHostileNames)) + 1);
        qint64 size = 10;
        for (const test::HostileName& name : test::kHostileNames) {
            EXPECT_EQ(countStarting(lines, linePrefix(name.shown, size)), 1) << name.shown.data();
            size += 10;
        }
        EXPECT_EQ(countStarting(lines, linePrefix("dir?with newline <FOLDER>", 3)), 1);
        if (!switches.isEmpty()) {
            // Folders first: a file whose name holds the folder tag goes with them.
            EXPECT_TRUE(lines[0].startsWith("dir?with newline <FOLDER>"));
            EXPECT_TRUE(lines[1].startsWith("x<FOLDER>y.txt"));
        }
    }
}

// EIO on one file, in the listed folder or in a sub-folder.
struct IoErrorCase {
    const char* name;
    QByteArray victim;  // where the failing file lies, below the listed folder
    QList<QByteArray> lines;
    QByteArray err;
};
const IoErrorCase kIoErrorCases[] = {
    // The scan's first failure in the file pass: the file is left out of the listing, and the
    // run says which file it could not read.
    {"in the folder",
     "eio-victim.bin",
     {linePrefix("holder <FOLDER>", 0), linePrefix("kept", 4)},
     "lumarist: cannot read 'ROOT/eio-victim.bin': Input/output error\n"},
    // Inside a sub-folder: its size cannot be read; said once, the folder marked with the
    // reason.
    {"in a sub-folder",
     "holder/eio-victim.bin",
     {"holder <FOLDER> - Input/output error", linePrefix("kept", 4)},
     "lumarist: Error 5: Input/output error Folder: holder\n"
     "lumarist: cannot read 'ROOT/holder/eio-victim.bin': Input/output error\n"},
};

// The run of `listed` ends as `c` says; entry lines that start with `ignored` are counted, not
// compared.
void expectIoErrorRun(const IoErrorCase& c, const Outcome& run, const QByteArray& listed,
                      const QByteArray& out, const QByteArray& ignored = {}, int ignoredCount = 0) {
    ASSERT_EQ(run.status, 5) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray(c.err).replace("ROOT", listed));
    QList<QByteArray> lines = entryLines(test::readAll(out));
    if (!ignored.isEmpty()) {
        EXPECT_EQ(countStarting(lines, ignored), ignoredCount);
        lines.removeIf([&](const QByteArray& line) { return line.startsWith(ignored); });
    }
    ASSERT_EQ(lines.size(), c.lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].constData();
}

// Through strace's fault injection on the file's name alone, which reaches calls the program
// makes itself: the program runs where io_uring is refused, as on a kernel without it, so that
// each metadata call is one system call.
TEST(InjectedFaults, IoErrorOnOneFile) {
    if (!straceUnavailable().isEmpty()) GTEST_SKIP() << straceUnavailable().toStdString();
    for (const IoErrorCase& c : kIoErrorCases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const QByteArray listed = root.mkdir("f");
        root.mkdir("f/holder");
        root.write("f/kept", "1234");
        root.write("f/" + c.victim, "123456");
        const QByteArray out = root / "out.txt";
        const Outcome run =
            runProgram({text(listed), "/s", text(out)},
                       test::injectedFault("eio-victim.bin", "newfstatat,fstatat64,statx",
                                           "inject=newfstatat,fstatat64,statx:error=EIO"));
        if (run.status == 3 && run.err.contains("no system call filter"))
            GTEST_SKIP() << run.err.constData();
        expectIoErrorRun(c, run, listed, out);
    }
}

// A file system of our own (FaultyFs.py), mounted while it is in use.
class FaultyMount {
public:
    explicit FaultyMount(const QByteArray& mountPoint) : mountPoint_(mountPoint) {}
    ~FaultyMount() {
        if (fs_.state() == QProcess::NotRunning) return;
        QProcess::execute("umount", {"-l", text(mountPoint_)});
        if (!fs_.waitForFinished(5000)) {
            fs_.kill();
            fs_.waitForFinished();
        }
    }
    FaultyMount(const FaultyMount&) = delete;
    FaultyMount& operator=(const FaultyMount&) = delete;

    // Empty once mounted, else why not.
    QString mount(const QByteArray& victim, bool types, int padding, double delay) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAULTYFS_VICTIM", "/" + text(victim));
        environment.insert("FAULTYFS_TYPES", types ? "1" : "0");
        environment.insert("FAULTYFS_PADDING", QString::number(padding));
        environment.insert("FAULTYFS_DELAY", QString::number(delay));
        fs_.setProcessEnvironment(environment);
        fs_.setProcessChannelMode(QProcess::ForwardedChannels);
        fs_.start(python(), {QStringLiteral(LUMARIST_FAULTY_FS), text(mountPoint_), "-f"});
        if (!fs_.waitForStarted()) return "the file system could not be started";
        for (int waited = 0; waited < 10'000; waited += 20) {
            QFile table(QStringLiteral("/proc/self/mounts"));
            if (table.open(QIODevice::ReadOnly) &&
                table.readAll().contains(" " + mountPoint_ + " "))
                return {};
            if (fs_.state() == QProcess::NotRunning) break;
            ::usleep(20'000);
        }
        return "the FUSE file system did not mount here";
    }

    // Empty where a FUSE file system of ours can be mounted, else why not.
    static QString unavailable() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened here";
        if (QProcess::execute(python(), {"-c", "import fuse"}) != 0)
            return "python3-fuse is not installed";
        return {};
    }

private:
    // The distribution's own Python, which python3-fuse is installed for.
    static QString python() {
        return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    }

    QByteArray mountPoint_;
    QProcess fs_;
};

// A disk that fails under one file, as the file system itself answers: the failure comes back
// through the batches of metadata calls as the one file's, and where the folders do not say each
// entry's kind, through the call that asks it. Enough files that the file pass asks in batches,
// each look slow as on a disk that has to be read, so that the calls are given to the ring, and
// the failing file last in its folder, after the calls that make that choice.
TEST(InjectedFaults, IoErrorOnOneFileOfAFailingDisk) {
    if (!FaultyMount::unavailable().isEmpty())
        GTEST_SKIP() << FaultyMount::unavailable().toStdString();
    constexpr int kPadding = 600;
    constexpr double kLookSeconds = 0.001;
    for (const bool types : {true, false}) {
        for (const IoErrorCase& c : kIoErrorCases) {
            SCOPED_TRACE(std::string(c.name) + (types ? "" : ", kinds not recorded"));
            TempDir root;
            const QByteArray listed = root.mkdir("f");
            FaultyMount disk(listed);
            const QString notMounted = disk.mount(c.victim, types, kPadding, kLookSeconds);
            if (!notMounted.isEmpty()) GTEST_SKIP() << notMounted.toStdString();
            const QByteArray out = root / "out.txt";
            // Where strace works, it shows which calls the program made itself.
            const QByteArray trace = root / "stat.trace";
            QStringList wrapper;
            if (straceUnavailable().isEmpty())
                wrapper = {"strace",
                           "-f",
                           "-qq",
                           "-o",
                           text(trace),
                           "-P",
                           "eio-victim.bin",
                           "-e",
                           "trace=newfstatat,fstatat64,statx"};
            const Outcome run = runProgram({text(listed), "/s", text(out)}, wrapper);
            expectIoErrorRun(c, run, listed, out, "pad-", kPadding);
            if (wrapper.isEmpty()) continue;
            if (!types) {
                EXPECT_TRUE(test::readAll(trace).contains("EIO")) << "asked by a call of its own";
            } else if (makeRingEntryStats() != nullptr && ringCanPayHere()) {
                // Asked through the ring: not one call of the program's own named the file.
                EXPECT_EQ(test::readAll(trace), "");
            } else {
                // No ring, or too few processors for one to pay: each file is asked by a call
                // of the program's own.
                EXPECT_TRUE(test::readAll(trace).contains("EIO")) << "asked by a call of its own";
            }
        }
    }
}

// Modes made real for root by running without the capabilities that override them.
TEST(InjectedFaults, UnreadableAndUnsearchableFolders) {
    const QString noCapsh = toolUnavailable("capsh", {"--print"});
    if (!noCapsh.isEmpty()) GTEST_SKIP() << noCapsh.toStdString();
    struct Case {
        const char* name;
        const char* locked;  // made mode `mode` below the tree
        mode_t mode;
        const char* listed;  // the folder given to the program
        int status;
        QList<QByteArray> lines;  // saved entry lines (prefixes); none when nothing is saved
        QByteArray err;
    };
    const Case cases[] = {
        {"listed folder unreadable",
         "t",
         0,
         "t",
         1,
         {},
         "lumarist: Command Line Argument Error!\n"
         "lumarist: cannot list 'ROOT/t': Permission denied\n"},
        {"unreadable deep inside",
         "t/a/b/c",
         0,
         "t",
         0,
         {"a <FOLDER> - Permission denied", linePrefix("file", 1)},
         "lumarist: Error 13: Permission denied Folder: a\n"
         "lumarist: cannot read 'ROOT/t/a/b/c': Permission denied\n"},
        {"readable, not searchable, deep inside",
         "t/a/b/c",
         0444,
         "t",
         0,
         {"a <FOLDER> - Permission denied", linePrefix("file", 1)},
         "lumarist: Error 13: Permission denied Folder: a\n"
         "lumarist: cannot read 'ROOT/t/a/b/c/inner': Permission denied\n"},
        // Its sub-folder cannot be opened and its file not stat'ed: two failures, the second
        // recovered by a second scan, in which the file's failure is the first and is left out.
        {"listed folder readable, not searchable",
         "t",
         0444,
         "t",
         0,
         {"a <FOLDER> - Permission denied"},
         "lumarist: Error 13: Permission denied Folder: a\n"
         "lumarist: Permission denied  " +
             QByteArray("ROOT/t/file\n") +
             "lumarist: cannot read 'ROOT/t/a': Permission denied\n"
             "lumarist: cannot read 'ROOT/t/file': Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        root.mkdir("t");
        root.mkdir("t/a");
        root.mkdir("t/a/b");
        root.mkdir("t/a/b/c");
        root.write("t/a/b/c/inner", "x");
        root.write("t/file", "1");
        ASSERT_EQ(::chmod((root / c.locked).constData(), c.mode), 0);
        const QByteArray out = root / "out.txt";
        const Outcome run =
            runProgram({text(root / c.listed), "/s", text(out)}, test::withoutDacCapabilities());
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_EQ(run.err, QByteArray(c.err).replace("ROOT", root.path()));
        if (c.lines.isEmpty()) {
            EXPECT_FALSE(QFile::exists(text(out)));
            continue;
        }
        const QList<QByteArray> lines = entryLines(test::readAll(out));
        ASSERT_EQ(lines.size(), c.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].constData();
    }
}

// A run without a window needs its working folder only for a large file's earlier content while
// a save rewrites the file. A folder on a full disk, or none to be had because nowhere is
// writable, fails no save: the earlier content is kept in memory instead, and the file is saved
// whole.
TEST(WorkFolderFaults, FullOrReadOnlyFailsNoSave) {
    if (!test::privateMountsUnavailable().isEmpty())
        GTEST_SKIP() << test::privateMountsUnavailable().toStdString();
    TempDir root;
    root.mkdir("list");
    for (int i = 0; i < 400; ++i) root.write("list/file-" + QByteArray::number(i), "");
    const QByteArray runtime = root.mkdir("runtime");
    const QByteArray outFolder = root.mkdir("out");
    const QByteArray out = outFolder + "/listing.txt";
    const auto privateRuntime = [&](QProcessEnvironment& env) {
        env.insert("XDG_RUNTIME_DIR", text(runtime));
        env.insert("TMPDIR", text(runtime));
    };
    struct Case {
        const char* name;
        QString mounts;
    };
    const Case cases[] = {
        // Room for the folder, not for 2 MiB of earlier content.
        {"full", QStringLiteral("mount -t tmpfs -o size=16k tmpfs '%1'").arg(text(runtime))},
        // The target's folder alone is writable.
        {"read-only", QStringLiteral("mount --bind '%1' '%1'\n"
                                     "mount --bind -o ro '%2' '%2'\n"
                                     "mount --rbind /tmp /tmp\n"
                                     "mount -o remount,bind,ro /tmp")
                          .arg(text(outFolder), text(runtime))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.write("out/listing.txt", QByteArray(2 << 20, 'e'));
        const Outcome run = runProgram({text(root / "list"), "/s", text(out)},
                                       test::inPrivateMounts(c.mounts), privateRuntime);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        const QByteArray saved = test::readAll(out);
        EXPECT_EQ(entryLines(saved).size(), 400) << saved.left(400).constData();
        EXPECT_FALSE(saved.contains("eeee"));
    }
}

// Two runs at once, sharing the runtime folder and the working folder: each saves its own.
TEST(TwoInstances, BatchRunsInParallelNeverMixTheirListings) {
    TempDir root;
    for (const char* folder : {"a", "b"}) {
        root.mkdir(folder);
        for (int i = 0; i < 1500; ++i)
            root.write(QByteArray(folder) + "/" + folder + "-" + QByteArray::number(i), "");
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess runs[2];
        const char* folders[2] = {"a", "b"};
        for (int i = 0; i < 2; ++i)
            test::startProgram(runs[i],
                               {text(root / folders[i]), "/s", text(root / folders[i] + ".txt")});
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runs[i].waitForFinished(120000));
            EXPECT_EQ(runs[i].exitCode(), 0) << runs[i].readAllStandardError().constData();
            const QByteArray listing = test::readAll(root / folders[i] + ".txt");
            EXPECT_TRUE(listing.left(listing.indexOf("\r\n")).contains(root / folders[i] + " -- "));
            const QList<QByteArray> lines = entryLines(listing);
            EXPECT_EQ(lines.size(), 1500);
            EXPECT_EQ(countStarting(lines, QByteArray(folders[i]) + "-"), 1500);
        }
    }
}

// A descriptor limit of 20 while three trees deeper than PATH_MAX are summed, two at once.
TEST(DescriptorLimit, DeepTreesUnderUlimit20) {
    const QString noPrlimit = toolUnavailable("prlimit", {"--nofile=20", "true"});
    if (!noPrlimit.isEmpty()) GTEST_SKIP() << noPrlimit.toStdString();
    TempDir root;
    const QByteArray tree = root.mkdir("tree");
    std::vector<std::unique_ptr<test::DeepChain>> chains;
    for (int i = 1; i <= 3; ++i)
        chains.push_back(std::make_unique<test::DeepChain>(tree, "deep" + QByteArray::number(i), 60,
                                                           QByteArray(200, 'q'), i));
    const QByteArray out = root / "out.txt";
    const Outcome run = runProgram({text(tree), "/s", text(out)}, {"prlimit", "--nofile=20"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    const QList<QByteArray> lines = entryLines(test::readAll(out));
    ASSERT_EQ(lines.size(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(
            lines[i - 1].startsWith(linePrefix("deep" + QByteArray::number(i) + " <FOLDER>", i)))
            << lines[i - 1].constData();
}

}  // namespace
}  // namespace lumarist
