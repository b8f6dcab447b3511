// One read of the folder for every output, a folder that changes while it is listed, entries
// that fail for other reasons than a denial, and the program's own working folder: all through
// the real program.
#include "Program.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <thread>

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

// The bare name of an entry line at the default layout: the name field without its fill and
// without " <FOLDER>".
QByteArray lineName(const QByteArray& line) {
    QByteArray name = line.left(40).trimmed();
    if (name.endsWith(" <FOLDER>")) name.chop(9);
    return name;
}

QSet<QByteArray> listedNames(const QByteArray& listing) {
    QSet<QByteArray> names;
    for (const QByteArray& line : entryLines(listing)) names.insert(lineName(line));
    return names;
}

QSet<QByteArray> csvNames(const QByteArray& csv) {
    QSet<QByteArray> names;
    QList<QByteArray> records = csv.split('\n');
    records.removeFirst();  // the header
    for (const QByteArray& record : records)
        if (!record.isEmpty()) names.insert(record.left(record.indexOf(',')));
    return names;
}

QSet<QByteArray> jsonNames(const QByteArray& json) {
    QSet<QByteArray> names;
    static const QRegularExpression name(QStringLiteral("^\\{\"name\":\"([^\"]*)\""),
                                         QRegularExpression::MultilineOption);
    for (auto match = name.globalMatch(QString::fromUtf8(json)); match.hasNext();)
        names.insert(match.next().captured(1).toUtf8());
    return names;
}

// Creates and removes files and sub-folders (each holding files, so that their sizes take a
// while) in a folder, over and over, until it goes.
class Churn {
public:
    explicit Churn(QByteArray folder) : folder_(std::move(folder)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Churn() {
        stop_ = true;
        thread_.join();
    }
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;

private:
    void put(const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, "x", 1);
            ::close(fd);
        }
    }
    void run() {
        for (unsigned i = 0; !stop_; ++i) {
            const QByteArray file = folder_ + "/f" + QByteArray::number(i % 64);
            if (i % 2 == 0)
                put(file);
            else
                ::unlink(file.constData());
            const QByteArray sub = folder_ + "/d" + QByteArray::number(i % 8);
            if (::mkdir(sub.constData(), 0755) == 0) {
                for (int n = 0; n < 20; ++n) put(sub + "/" + QByteArray::number(n));
            } else {
                for (int n = 0; n < 20; ++n)
                    ::unlink((sub + "/" + QByteArray::number(n)).constData());
                ::rmdir(sub.constData());
            }
        }
    }

    QByteArray folder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Every line of a listing made while the folder changed: an entry that is there, read whole.
void expectOnlyWholeEntries(const QByteArray& listing) {
    const QList<QByteArray> lines = entryLines(listing);
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const QByteArray& line) { return line.startsWith(linePrefix("keep", 4)); }),
              1);
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.contains(" - ")) << line.constData();  // no unreadable entry
        // A file is caught between its making and its one byte, or after.
        const QByteArray name = lineName(line);
        if (name.startsWith('f')) {
            EXPECT_TRUE(line.startsWith(linePrefix(name, 1)) ||
                        line.startsWith(linePrefix(name, 0)))
                << line.constData();
        }
    }
}

TEST(LiveFolder, EntriesThatVanishAreSimplyGone) {
    TempDir root;
    const QByteArray race = root.mkdir("race");
    root.write("race/keep", "1234");
    const Churn churn(race);
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        const QByteArray out = root / "out.txt";
        const Outcome outcome = runProgram({text(race), "/s", text(out)});
        ASSERT_EQ(outcome.status, 0) << outcome.err.constData();
        EXPECT_EQ(outcome.err, "");
        expectOnlyWholeEntries(test::readAll(out));
    }
}

// The listing, the data and the comparison are one scan's: a name is in all of them or none.
TEST(LiveFolder, EveryOutputShowsTheSameEntries) {
    TempDir root;
    const QByteArray race = root.mkdir("race");
    root.write("race/keep", "1234");
    const QByteArray saved = root / "saved.txt";
    ASSERT_EQ(runProgram({text(race), "/s", text(saved)}).status, 0);
    const QSet<QByteArray> savedNames = listedNames(test::readAll(saved));
    const Churn churn(race);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const QByteArray out = root / "out.txt", csv = root / "out.csv", json = root / "out.json",
                         result = root / "result.txt";
        const Outcome listed =
            runProgram({text(race), "/s", text(out), "/csv", text(csv), "/json", text(json)});
        ASSERT_EQ(listed.status, 0) << listed.err.constData();
        expectOnlyWholeEntries(test::readAll(out));
        const QSet<QByteArray> names = csvNames(test::readAll(csv));
        EXPECT_EQ(names, listedNames(test::readAll(out)));
        EXPECT_EQ(names, jsonNames(test::readAll(json)));

        const Outcome compared =
            runProgram({text(race), "/s", text(result), "/csv", text(csv), "/cmp", text(saved)});
        ASSERT_TRUE(compared.status == 0 || compared.status == 4) << compared.err.constData();
        // Each name of the data is new, changed or the same in the comparison, never gone; and
        // each name the comparison shows as there now is in the data.
        QSet<QByteArray> shownNow, shownGone;
        for (const QByteArray& line : entryLines(test::readAll(result))) {
            if (line.size() < 3 || !QByteArray("+-*!=").contains(line[0])) continue;  // the counts
            const QByteArray name = lineName(line.mid(3));
            (line.startsWith('-') ? shownGone : shownNow).insert(name);
        }
        const QSet<QByteArray> data = csvNames(test::readAll(csv));
        for (const QByteArray& name : data) {
            EXPECT_FALSE(shownGone.contains(name)) << name.constData();
            EXPECT_TRUE(shownNow.contains(name) || savedNames.contains(name)) << name.constData();
        }
        for (const QByteArray& name : shownNow)
            EXPECT_TRUE(data.contains(name)) << name.constData();
    }
}

// The lines of an strace log that open `path` (absolute, or by name relative to a descriptor of
// `parent`, which -y shows by its path).
int opensOf(const QByteArray& trace, const QByteArray& parent, const QByteArray& name) {
    int count = 0;
    for (const QByteArray& line : trace.split('\n')) {
        if (!line.contains("open")) continue;
        if (line.contains("\"" + parent + "/" + name + "\"") ||
            line.contains("<" + parent + ">, \"" + name + "\""))
            ++count;
    }
    return count;
}

TEST(OneScan, AllOutputsFromOneReadOfEachFolder) {
    if (!straceUnavailable().isEmpty()) GTEST_SKIP() << straceUnavailable().toStdString();
    TempDir root;
    root.mkdir("tree");
    root.mkdir("tree/a");
    root.write("tree/a/x", "12");
    root.mkdir("tree/b");
    root.mkdir("tree/b/c");
    root.write("tree/b/c/y", "123");
    root.write("tree/f1", "1");
    root.write("tree/f2", "22");
    const QByteArray saved = root / "saved.txt";
    ASSERT_EQ(runProgram({text(root / "tree"), "/s", text(saved)}).status, 0);

    const QByteArray trace = root / "trace";
    const QByteArray out = root / "out.txt";
    const Outcome run = runProgram(
        {text(root / "tree"), "/s", text(out), "/csv", text(root / "out.csv"), "/json",
         text(root / "out.json"), "/cmp", text(saved)},
        {"strace", "-f", "-qq", "-y", "-o", text(trace), "-e", "trace=open,openat,openat2"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QByteArray log = test::readAll(trace);
    EXPECT_EQ(opensOf(log, root.path(), "tree"), 1) << log.constData();
    const QByteArray tree = root / "tree";
    EXPECT_EQ(opensOf(log, tree, "a"), 1);
    EXPECT_EQ(opensOf(log, tree, "b"), 1);
    EXPECT_EQ(opensOf(log, tree + "/b", "c"), 1);
    // The listing and the comparison live in memory: a run without a window writes no ListingFile.
    EXPECT_EQ(log.count("dirlumarist123456789.txt"), 0) << log.constData();
    // What was written is the comparison: the folder is as saved.
    EXPECT_TRUE(test::readAll(out).contains("0 new, 0 gone, 0 changed, 0 unreadable, 4 same"));
}

// Who runs the program: root without the capabilities that override modes, or nobody.
enum class User { Root, Nobody };

// Failures that are not denials: the line gives the system's reason, the listing is still
// saved, and the run ends with status 5; a denial keeps its line and status 0. Each run says
// what it could not read by the innermost path.
TEST(ReadErrors, ListedWithTheirReasonAndStatus5) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the faults are made for root and for nobody only as root";
    const QString noTools = toolUnavailable("capsh", {"--print"}) +
                            toolUnavailable("setpriv", {"--help"}) + straceUnavailable();
    if (!noTools.isEmpty()) GTEST_SKIP() << noTools.toStdString();
    struct Case {
        const char* name;
        const char* failing;  // below ROOT/t: the path the fault is made on
        const char* fault;    // a strace injection on it, or "" for mode 0
        // What strace watches: a folder by its path (its descriptor shows it), a file by the name
        // it is asked for relative to its folder's descriptor.
        bool byName;
        int status;
        QList<QByteArray> lines;
        QByteArray cause;
    };
    const char* const kEio = "inject=getdents64,newfstatat,statx:error=EIO";
    const Case cases[] = {
        {"a sub-folder's names cannot be read",
         "a/b",
         kEio,
         false,
         5,
         {"a <FOLDER> - Input/output error", linePrefix("file", 1)},
         "cannot read 'ROOT/t/a/b': Input/output error"},
        {"a file deep inside",
         "a/b/inner",
         kEio,
         true,
         5,
         {"a <FOLDER> - Input/output error", linePrefix("file", 1)},
         "cannot read 'ROOT/t/a/b/inner': Input/output error"},
        {"a file of the folder",
         "file",
         kEio,
         true,
         5,
         {linePrefix("a <FOLDER>", 1)},
         "cannot read 'ROOT/t/file': Input/output error"},
        {"denied deep inside",
         "a/b",
         "",
         false,
         0,
         {"a <FOLDER> - Permission denied", linePrefix("file", 1)},
         "cannot read 'ROOT/t/a/b': Permission denied"},
    };
    for (const User user : {User::Root, User::Nobody}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user == User::Root ? " as root" : " as nobody"));
            TempDir root;
            ASSERT_EQ(::chmod(root.path().constData(), 0755), 0);
            root.mkdir("t");
            root.mkdir("t/a");
            root.mkdir("t/a/b");
            root.write("t/a/b/inner", "x");
            root.write("t/file", "1");
            const QByteArray work = root.mkdir("work");
            ASSERT_EQ(::chmod(work.constData(), 0777), 0);
            const QByteArray failing = root / "t/" + c.failing;
            QStringList wrapper;
            if (*c.fault != 0)
                wrapper = test::injectedFault(
                    c.byName ? QString::fromUtf8(failing.mid(failing.lastIndexOf('/') + 1))
                             : text(failing),
                    "getdents64,newfstatat,statx", c.fault);
            else
                ASSERT_EQ(::chmod(failing.constData(), 0), 0);
            if (user == User::Nobody)
                wrapper += {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
            else
                wrapper += test::withoutDacCapabilities();
            const QByteArray out = work + "/out.txt";
            const Outcome run = runProgram({text(root / "t"), "/s", text(out)}, wrapper,
                                           [&](QProcessEnvironment& env) {
                                               env.insert("XDG_RUNTIME_DIR", text(work));
                                               env.insert("TMPDIR", text(work));
                                           });
            EXPECT_EQ(run.status, c.status) << run.err.constData();
            EXPECT_TRUE(run.err.contains(QByteArray(c.cause).replace("ROOT", root.path())))
                << run.err.constData();
            const QList<QByteArray> lines = entryLines(test::readAll(out));
            ASSERT_EQ(lines.size(), c.lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].constData();
            ::chmod(failing.constData(), 0755);
        }
    }
}

// Too many open files is no denial: the folders whose trees could not be walked say so, the
// listing is saved, the status is 5. Two walks of deep trees at once need more descriptors than
// a limit of 10 leaves beside the program's own.
TEST(ReadErrors, TooManyOpenFilesUnderUlimit10) {
#ifdef LUMARIST_SANITIZED
    // The sanitizers' own checks need descriptors (a pipe to test whether memory is readable):
    // out of them, they report a fault of their own and end the run.
    GTEST_SKIP() << "the sanitizers need descriptors of their own: run in the plain build";
#endif
    const QString noPrlimit = toolUnavailable("prlimit", {"--nofile=10", "true"});
    if (!noPrlimit.isEmpty()) GTEST_SKIP() << noPrlimit.toStdString();
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot) std::printf("run as the current user only: nobody's run needs root\n");
    for (const User user : {User::Root, User::Nobody}) {
        if (user == User::Nobody && !asRoot) continue;
        SCOPED_TRACE(user == User::Root ? "as the current user" : "as nobody");
        TempDir root;
        ASSERT_EQ(::chmod(root.path().constData(), 0755), 0);
        root.mkdir("u");
        QByteArray deep = "u/deep", deep2 = "u/deep2";
        root.mkdir(deep);
        root.mkdir(deep2);
        for (int level = 0; level < 9; ++level) {
            deep += "/" + QByteArray::number(level);
            deep2 += "/" + QByteArray::number(level);
            root.mkdir(deep);
            root.mkdir(deep2);
        }
        root.write(deep + "/f", "x");
        const QByteArray work = root.mkdir("work");
        ASSERT_EQ(::chmod(work.constData(), 0777), 0);
        QStringList wrapper{"prlimit", "--nofile=10"};
        if (user == User::Nobody)
            wrapper += {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        const QByteArray out = work + "/out.txt";
        const Outcome run =
            runProgram({text(root / "u"), "/s", text(out)}, wrapper, [&](QProcessEnvironment& env) {
                env.insert("XDG_RUNTIME_DIR", text(work));
                env.insert("TMPDIR", text(work));
            });
        if (run.status == 0) {
            std::printf("10 descriptors were enough here: no fault to see\n");
            continue;
        }
        ASSERT_EQ(run.status, 5) << run.err.constData();
        EXPECT_TRUE(run.err.contains("': Too many open files\n")) << run.err.constData();
        const QList<QByteArray> lines = entryLines(test::readAll(out));
        ASSERT_EQ(lines.size(), 2);
        int failed = 0;
        for (const QByteArray& line : lines) {
            EXPECT_FALSE(line.contains("Permission denied")) << line.constData();
            failed += line.endsWith("<FOLDER> - Too many open files") ? 1 : 0;
        }
        EXPECT_GE(failed, 1);
    }
}

// The working folder of the run lies in the folder it lists: it is no entry of that folder.
TEST(WorkingFolder, NeverListed) {
    TempDir root;
    const QByteArray tmp = root.mkdir("tmp");
    // The user's own and private, as a runtime folder must be: the toolkit makes none of its own.
    ASSERT_EQ(::chmod(tmp.constData(), 0700), 0);
    root.write("tmp/other", "123");
    const auto inTmp = [&](QProcessEnvironment& env) {
        env.insert("XDG_RUNTIME_DIR", text(tmp));
        env.insert("TMPDIR", text(tmp));
    };
    const QByteArray saved = root / "saved.txt";
    const Outcome first = runProgram({text(tmp), "/s", text(saved)}, {}, inTmp);
    ASSERT_EQ(first.status, 0) << first.err.constData();
    const QList<QByteArray> lines = entryLines(test::readAll(saved));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(linePrefix("other", 3)));
    // A later run has a working folder of another name: still nothing differs.
    const QByteArray result = root / "result.txt";
    const Outcome compared =
        runProgram({text(tmp), "/cmp", text(saved), "/s", text(result)}, {}, inTmp);
    EXPECT_EQ(compared.status, 0) << test::readAll(result).constData();
}

}  // namespace
}  // namespace lumarist
