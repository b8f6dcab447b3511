// The real program against what surrounds the folder it lists: files beside it, a display that
// is gone, a process limit, arguments the toolkit would take for its own, names that are not
// text, and file systems whose sizes do not fit 64 bits or repeat under many names.
#include "Program.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <limits>

namespace lumarist {
namespace {

using test::entryLines;
using test::linePrefix;
using test::programPath;
using test::RawOutcome;
using test::runRaw;
using test::TempDir;

// The heading line of a saved listing names the folder, shown through the display rule.
bool headingNames(const QByteArray& listing, const QByteArray& shownFolder) {
    return listing.left(listing.indexOf("\r\n")).contains("Folder " + shownFolder + " -- ");
}

// The paths a traced run opened: the name it asked for when absolute, and the file it got (the
// trace gives each returned descriptor's path).
QList<QByteArray> openedPaths(const QByteArray& trace) {
    QList<QByteArray> paths;
    for (const QByteArray& line : trace.split('\n')) {
        const qsizetype quote = line.indexOf('"');
        if (quote >= 0) {
            const qsizetype end = line.indexOf('"', quote + 1);
            const QByteArray asked = line.mid(quote + 1, end - quote - 1);
            if (asked.startsWith('/')) paths << asked;
        }
        const qsizetype result = line.lastIndexOf(") = ");
        const qsizetype open = line.indexOf('<', result);
        if (result >= 0 && open >= 0 && line.endsWith('>')) paths << line.mid(open + 1).chopped(1);
    }
    return paths;
}

// Whether a run as another user with its own limits can be made here (setpriv and prlimit, and
// the right to change user).
QString otherUserUnavailable() {
    for (const char* tool : {"setpriv", "prlimit"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString::fromLatin1(tool) + " is not installed";
    if (::geteuid() != 0) return QStringLiteral("not root: cannot run as another user");
    return {};
}

QList<QByteArray> asNobody(const QList<QByteArray>& command) {
    return QList<QByteArray>{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"} +
           command;
}

class SurroundingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Readable and writable by an ordinary user too, for the runs made as one.
        ASSERT_EQ(::chmod(root.path().constData(), 0777), 0);
        out = root / "out.txt";
    }

    // A folder with a sub-folder (so that sizes are read ahead) and a file.
    void makeFolder(const QByteArray& name) {
        root.mkdir(name);
        root.mkdir(name + "/sub");
        root.write(name + "/sub/inner.bin", QByteArray(2048, 'x'));
        root.write(name + "/file.txt", "hello");
    }

    // The entry lines of the saved listing, after checking the heading names `shownFolder`.
    QList<QByteArray> savedEntries(const QByteArray& shownFolder) {
        const QByteArray listing = test::readAll(out);
        EXPECT_TRUE(headingNames(listing, shownFolder)) << listing.left(200).constData();
        return entryLines(listing);
    }

    void expectFolderListed(const QByteArray& shownFolder) {
        const QList<QByteArray> lines = savedEntries(shownFolder);
        ASSERT_EQ(lines.size(), 2) << test::readAll(out).constData();
        EXPECT_TRUE(lines[0].startsWith(linePrefix("file.txt", 5))) << lines[0].constData();
        EXPECT_TRUE(lines[1].startsWith(linePrefix("sub <FOLDER>", 2048))) << lines[1].constData();
    }

    TempDir root;
    QByteArray out;
};

// The listed folder's parent holds files and a FIFO that nothing may open (a FIFO nobody writes
// to would hang the reader); the run also starts in that parent. Everything opened under the
// parent is inside the listed folder.
TEST_F(SurroundingsTest, BatchRunOpensNothingOutsideTheListedTree) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "strace is missing";
    root.mkdir("parent");
    root.write("parent/bait.txt", "bait");
    root.write("parent/bait.png", "\x89PNG\r\n\x1a\n");
    ASSERT_EQ(::mkfifo((root / "parent/bait-fifo").constData(), 0644), 0);
    makeFolder("parent/listed");
    const QByteArray parent = root / "parent";
    const QByteArray listed = parent + "/listed";
    const QByteArray trace = root / "opens.trace";

    const RawOutcome run = runRaw({"strace", "-f", "-qq", "-y", "-o", trace, "-e",
                                   "trace=open,openat,openat2", programPath(), listed, "/s", out},
                                  {}, parent, 60000);
    ASSERT_FALSE(run.timedOut) << "the run hung";
    ASSERT_EQ(run.status, 0) << run.err.constData();
    expectFolderListed(listed);

    QList<QByteArray> outside;
    for (const QByteArray& path : openedPaths(test::readAll(trace)))
        if ((path == parent || path.startsWith(parent + '/')) && path != listed &&
            !path.startsWith(listed + '/'))
            outside << path;
    EXPECT_TRUE(outside.isEmpty()) << "opened outside the listed folder: "
                                   << outside.join(' ').constData();
}

// A DISPLAY left behind by an old remote session, or set for a cron job, names a server that is
// gone; a Wayland socket name may be stale the same way. The run lists and saves as without one.
TEST_F(SurroundingsTest, UnreachableDisplayRunsHeadless) {
    makeFolder("f");
    for (const QList<QByteArray>& env :
         {QList<QByteArray>{"DISPLAY=:87"}, QList<QByteArray>{"DISPLAY=127.0.0.1:87.0"},
          QList<QByteArray>{"WAYLAND_DISPLAY=gone-0", "XDG_RUNTIME_DIR=" + root.path()}}) {
        SCOPED_TRACE(env.join(' ').constData());
        QFile::remove(QString::fromUtf8(out));
        const RawOutcome run = runRaw({programPath(), root / "f", "/s", out}, env);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        expectFolderListed(root / "f");
    }
    // Nothing to list: the message a run without a display gives, not an abort.
    const RawOutcome nothing = runRaw({programPath()}, {"DISPLAY=:87"});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_TRUE(nothing.err.startsWith("lumarist: Nothing to list")) << nothing.err.constData();
}

// Under a process limit no thread can start: the sizes are read on the scan's own thread and the
// listing is whole. The limit binds an ordinary user only, so the run is made as one.
TEST_F(SurroundingsTest, NoThreadsUnderAProcessLimit) {
    if (const QString why = otherUserUnavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    makeFolder("f");
    root.mkdir("f/sub2");
    root.write("f/sub2/x", "123");
    const RawOutcome run =
        runRaw(asNobody({"prlimit", "--nproc=1", programPath(), root / "f", "/s", out}));
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QList<QByteArray> lines = savedEntries(root / "f");
    ASSERT_EQ(lines.size(), 3) << test::readAll(out).constData();
    EXPECT_TRUE(lines[1].startsWith(linePrefix("sub <FOLDER>", 2048))) << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith(linePrefix("sub2 <FOLDER>", 3))) << lines[2].constData();
}

// The command line is the arguments exactly as given: "-style" is part of a folder's name, not
// an option of the toolkit; a name that is not text reaches the file system as it was typed,
// from the command line and as the current folder ("$cf"), and is shown through the display rule.
TEST_F(SurroundingsTest, ArgumentsReachTheFileSystemAsGiven) {
    makeFolder("My -style Files");
    makeFolder("caf\xe9");
    struct Case {
        const char* name;
        QList<QByteArray> arguments;
        QByteArray workingFolder;
        QByteArray shown;
    };
    const Case cases[] = {
        {"toolkit option in a folder name",
         {root / "My", "-style", "Files", "/s", out},
         {},
         root / "My -style Files"},
        {"not text", {root / "caf\xe9", "/s", out}, {}, root / "caf\xEF\xBF\xBD"},
        {"not text, current folder",
         {"$cf", "/s", out},
         root / "caf\xe9",
         root / "caf\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromUtf8(out));
        const RawOutcome run =
            runRaw(QList<QByteArray>{programPath()} + c.arguments, {}, c.workingFolder);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        expectFolderListed(c.shown);
    }
    // A missing folder is named through the display rule too.
    const RawOutcome missing = runRaw({programPath(), root / "gone\xe9", "/s", out});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "lumarist: Folder not found: " + root / "gone\xEF\xBF\xBD" + "\n");
}

// A run without a display that has nothing to list, or stops at its command line, scans nothing:
// the folder it started in holds a sub-folder it may not read, which a scan would report.
TEST_F(SurroundingsTest, HeadlessRunWithNothingToListScansNothing) {
    if (const QString why = otherUserUnavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    root.mkdir("start");
    root.mkdir("start/locked");
    ASSERT_EQ(::chmod((root / "start/locked").constData(), 0), 0);
    struct Case {
        QList<QByteArray> arguments;
        int status;
        QByteArray err;
    };
    const Case cases[] = {
        {{}, 2, "lumarist: Nothing to list"},
        {{root / "missing", "/s", out}, 2, "lumarist: Folder not found: " + root / "missing\n"},
        {{root / "start", "/hl", "40000"}, 1, "lumarist: Command Line Argument Error!\n"},
    };
    for (const Case& c : cases) {
        const RawOutcome run =
            runRaw(asNobody(QList<QByteArray>{programPath()} + c.arguments), {}, root / "start");
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.constData();
        EXPECT_FALSE(run.err.contains("Permission denied")) << run.err.constData();
    }
}

// Folder sizes through the program: a tree past 2^63 bytes on tmpfs, shown whole with its
// grouping (the field widens), and a farm of hard links counted once.
TEST_F(SurroundingsTest, FolderSizesPastSixtyFourBitsAndHardLinksOnce) {
    TempDir shm("/dev/shm");
    shm.mkdir("listed");
    shm.mkdir("listed/big");
    shm.write("listed/big/one", "1");
    const int fd = ::open((shm / "listed/big/sparse").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const bool grown = ::ftruncate(fd, std::numeric_limits<off_t>::max()) == 0;
    const int error = errno;
    ::close(fd);
    if (!grown) GTEST_SKIP() << "no file of 2^63 - 1 bytes on /dev/shm: " << std::strerror(error);
    shm.mkdir("listed/farm");
    shm.write("listed/farm/one", QByteArray(100'000, 'x'));
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(::link((shm / "listed/farm/one").constData(),
                         (shm / "listed/farm/n" + QByteArray::number(i)).constData()),
                  0);

    const RawOutcome run = runRaw({programPath(), shm / "listed", "/s", out});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QList<QByteArray> lines = savedEntries(shm / "listed");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].startsWith("big <FOLDER>" + QByteArray(29, ' ') + "9,223,372,036,854,775,808 "))
        << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(linePrefix("farm <FOLDER>", 100'000))) << lines[1].constData();
}

}  // namespace
}  // namespace lumarist
