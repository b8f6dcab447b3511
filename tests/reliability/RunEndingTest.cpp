// Every ending of the real program is clean: the working folder cannot be turned against the
// user, a killed run's folder is cleared by the next one, a save that fails or is cut short keeps
// the earlier file, a blocked run still ends at a signal, and memory running out is said, not
// dumped. Run as root and, where permissions decide, as an ordinary user.
#include "Program.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace lumarist {
namespace {

using test::RawOutcome;
using test::runRaw;
using test::TempDir;
using test::text;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr char kListingFileName[] = "dirlumarist123456789.txt";

enum class Runner { Root, Nobody };
const char* nameOf(Runner runner) {
    return runner == Runner::Root ? "as root" : "as nobody";
}
uid_t uidOf(Runner runner) {
    return runner == Runner::Root ? 0 : kNobody;
}

// The command that runs the program as `runner`, with its arguments.
QList<QByteArray> commandAs(Runner runner, const QList<QByteArray>& arguments) {
    QList<QByteArray> command;
    if (runner == Runner::Nobody)
        command << "setpriv"
                << "--reuid=nobody"
                << "--regid=nogroup"
                << "--clear-groups";
    return command << test::programPath() << arguments;
}

void own(const QByteArray& path, uid_t uid, mode_t mode) {
    ASSERT_EQ(::lchown(path.constData(), uid, uid == 0 ? 0 : kNoGroup), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(path.constData(), mode), 0) << std::strerror(errno);
}

QStringList workFolders(const QByteArray& base) {
    return QDir(text(base))
        .entryList({"lumarist-*"},
                   QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Polls `ready` every 5 ms for up to 30 seconds.
bool waitFor(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > 30000) return false;
        QThread::usleep(5000);
    }
    return true;
}

// A run started in the background, its standard output a pipe that the test holds and never
// reads (unless told to), its standard error gathered at the end.
class BackgroundRun {
public:
    BackgroundRun(const QList<QByteArray>& command, const QList<QByteArray>& environment) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        QList<QByteArray> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TZ=UTC", "LC_ALL=C.UTF-8"};
        env << environment;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> argv, envp;
            for (const QByteArray& a : command) argv.push_back(const_cast<char*>(a.constData()));
            argv.push_back(nullptr);
            for (const QByteArray& e : env) envp.push_back(const_cast<char*>(e.constData()));
            envp.push_back(nullptr);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~BackgroundRun() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    // The process the program runs as: the wrapper's own child where there is a wrapper that
    // stays (strace), else the process started.
    pid_t program() const {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid_));
        if (!children.open(QIODevice::ReadOnly)) return pid_;
        const QByteArray first = children.readAll().trimmed().split(' ').value(0);
        return first.isEmpty() ? pid_ : first.toInt();
    }
    // Waits up to `ms` for the end: the status (128 + N for a signal), or -1 if still running.
    int wait(int ms) {
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (clock.elapsed() > ms) return -1;
            QThread::usleep(2000);
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    QByteArray err() {
        QByteArray all;
        char chunk[4096];
        for (ssize_t n; (n = ::read(err_, chunk, sizeof chunk)) > 0;) all.append(chunk, n);
        return all;
    }
    QByteArray wchan() const {
        QFile file(QStringLiteral("/proc/%1/wchan").arg(program()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool ended_ = false;
};

class RunEndingTest : public ::testing::Test {
protected:
    void SetUp() override {
        own(root.path(), 0, 0755);
        listed = root.mkdir("listed");
        // A listing of about 180 KB: more than a pipe holds.
        for (int i = 0; i < 2000; ++i)
            root.write("listed/a-file-with-a-name-of-some-length-" + QByteArray::number(10000 + i),
                       "");
        runtime = root.mkdir("runtime");
        own(runtime, 0, 0777);  // writable by anyone, and not sticky
        out = root.mkdir("out");
        own(out, 0, 0777);
    }

    QList<QByteArray> environment() const {
        return {"TMPDIR=" + runtime, "XDG_RUNTIME_DIR=" + runtime};
    }

    // A run without a window makes its working folder only for a large file's earlier content.
    // The arguments of one that makes it, and keeps it while it waits for the reader of `fifo`:
    // the entries first rewrite an earlier CSV file of 2 MiB, `runner`'s own, then the listing
    // goes to the FIFO.
    QList<QByteArray> heldWithAFolder(Runner runner, const QByteArray& fifo) {
        const QByteArray earlier = fifo + ".csv";
        own(root.write(earlier.mid(root.path().size() + 1), QByteArray(2 << 20, 'e')),
            uidOf(runner), 0644);
        return {listed, "/csv", earlier, "/s", fifo};
    }

    TempDir root;
    QByteArray listed, runtime, out;
};

// A second user renames the working folder during the run and puts a link to the runner's own
// folder in its place: the run says so and touches nothing there, nor in the folder moved away
// but what it wrote itself.
TEST_F(RunEndingTest, WorkFolderSwappedForALinkLeavesTheLinksTargetWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user is played only as root";
    int row = 0;
    for (const Runner runner : {Runner::Nobody, Runner::Root}) {
        SCOPED_TRACE(nameOf(runner));
        const QByteArray tag = QByteArray::number(row++);
        const QByteArray victim = root.mkdir("victim" + tag);
        const QList<QByteArray> precious = {"thesis.tex", "results.csv", kListingFileName};
        for (const QByteArray& name : precious)
            own(root.write("victim" + tag + "/" + name, "mine: " + name), uidOf(runner), 0644);
        own(victim, uidOf(runner), 0755);
        const QByteArray fifo = out + "/held" + tag;
        ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
        ASSERT_EQ(::chmod(fifo.constData(), 0666), 0);

        BackgroundRun run(commandAs(runner, heldWithAFolder(runner, fifo)), environment());
        // The listing is made and the save waits for the FIFO's reader.
        ASSERT_TRUE(waitFor([&] { return run.wchan() == "wait_for_partner"; }));
        const QStringList made = workFolders(runtime);
        ASSERT_EQ(made.size(), 1);
        const QByteArray name = runtime + "/" + made[0].toLocal8Bit();
        const QByteArray moved = runtime + "/moved" + tag;
        ASSERT_EQ(::rename(name.constData(), moved.constData()), 0) << std::strerror(errno);
        ASSERT_EQ(::symlink(victim.constData(), name.constData()), 0) << std::strerror(errno);

        const QByteArray listing = test::readAll(fifo);
        EXPECT_EQ(run.wait(30000), 0);
        EXPECT_EQ(test::entryLines(listing).size(), 2000);
        const QByteArray err = run.err();
        EXPECT_TRUE(err.startsWith("lumarist: the working folder " + name + "/ is no longer there"))
            << err.data();
        for (const QByteArray& file : precious)
            EXPECT_EQ(test::readAll(victim + "/" + file), "mine: " + file) << file.data();
        struct stat st;
        ASSERT_EQ(::lstat(name.constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // What the program wrote in its own folder went, wherever the folder was taken.
        EXPECT_EQ(QDir(text(moved)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        ::unlink(name.constData());
        ::rmdir(moved.constData());
    }
}

// The folders of runs that were killed are cleared by the next run that makes one: its own
// user's only, never a live run's (locked) nor a link in a folder's place.
TEST_F(RunEndingTest, KilledRunsFoldersAreClearedByTheNextRunAndNoOtherFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of two users are made only as root";
    for (const Runner runner : {Runner::Nobody, Runner::Root}) {
        SCOPED_TRACE(nameOf(runner));
        const Runner other = runner == Runner::Root ? Runner::Nobody : Runner::Root;
        const QByteArray fifo = out + "/held-" + QByteArray::number(uidOf(runner));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
        ASSERT_EQ(::chmod(fifo.constData(), 0666), 0);
        QByteArray killed;
        {
            BackgroundRun run(commandAs(runner, heldWithAFolder(runner, fifo)), environment());
            ASSERT_TRUE(waitFor([&] { return run.wchan() == "wait_for_partner"; }));
            ASSERT_EQ(workFolders(runtime).size(), 1);
            killed = runtime + "/" + workFolders(runtime)[0].toLocal8Bit();
            ASSERT_EQ(::kill(run.program(), SIGKILL), 0);
            EXPECT_EQ(run.wait(10000), 128 + SIGKILL);
        }
        ASSERT_TRUE(QFileInfo(text(killed)).isDir());
        // As a killed run may leave it: with the earlier content of a save under way.
        own(root.write(killed.mid(root.path().size() + 1) + "/earlier-content", "a file's past"),
            uidOf(runner), 0600);

        const auto folderOf = [&](const QByteArray& name, Runner owner) {
            const QByteArray path = root.mkdir("runtime/" + name);
            own(root.write("runtime/" + name + "/" + kListingFileName, "a listing"), uidOf(owner),
                0600);
            own(path, uidOf(owner), 0700);
            return path;
        };
        const QByteArray others = folderOf("lumarist-Other1", other);
        const QByteArray live = folderOf("lumarist-Live01", runner);
        const int lock = ::open(live.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const QByteArray victim = folderOf("victim-" + QByteArray::number(uidOf(runner)), runner);
        const QByteArray link = runtime + "/lumarist-Link01";
        ASSERT_EQ(::symlink(victim.constData(), link.constData()), 0);

        // The next run to make a working folder clears them.
        const QByteArray saved = out + "/listing-" + QByteArray::number(uidOf(runner)) + ".txt";
        own(root.write(saved.mid(root.path().size() + 1), QByteArray(2 << 20, 'e')), uidOf(runner),
            0644);
        const RawOutcome next = runRaw(commandAs(runner, {listed, "/s", saved}), environment());
        ::close(lock);
        EXPECT_EQ(next.status, 0) << next.err.data();
        EXPECT_FALSE(QFile::exists(text(killed))) << "the killed run's folder is still there";
        for (const QByteArray& kept : {others, live, victim})
            EXPECT_EQ(test::readAll(kept + "/" + kListingFileName), "a listing") << kept.data();
        EXPECT_TRUE(QFileInfo(text(link)).isSymLink());
        for (const QByteArray& folder : {others, live, victim}) {
            ::unlink((folder + "/" + kListingFileName).constData());
            ::rmdir(folder.constData());
        }
        ::unlink(link.constData());
        EXPECT_EQ(workFolders(runtime), QStringList());
    }
}

// Under a file-size limit no save or export begins that cannot end: the earlier file stays whole,
// the run says why (status 1, never death by SIGXFSZ) and leaves nothing behind.
TEST_F(RunEndingTest, FileSizeLimitKeepsTheEarlierFile) {
    struct Case {
        const char* name;
        QList<QByteArray> switches;  // the target's path follows
    };
    // Entry lines cut to 20 characters keep the listing itself well under the limit.
    const Case cases[] = {
        {"listing", {"/s"}},
        {"CSV", {"/hl", "20", "/csv"}},
        {"JSON Lines", {"/hl", "20", "/json"}},
    };
    for (const Runner runner : {Runner::Root, Runner::Nobody}) {
        if (runner == Runner::Nobody && ::geteuid() != 0) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(runner)) + ", " + c.name);
            const QByteArray target = out + "/earlier-" + c.name;
            const QByteArray earlier = "the earlier content of " + QByteArray(c.name) + "\r\n";
            own(root.write("out/earlier-" + QByteArray(c.name), earlier), uidOf(runner), 0644);
            QList<QByteArray> arguments = {listed};
            arguments << c.switches << target;
            // 100 blocks of 1 KiB: the exports and the listing are about twice that.
            const RawOutcome run =
                runRaw(QList<QByteArray>{"sh", "-c", "ulimit -f 100 && exec \"$@\"", "sh"} +
                           commandAs(runner, arguments),
                       environment());
            EXPECT_EQ(run.status, 1) << run.err.data();
            EXPECT_TRUE(run.err.contains("File too large")) << run.err.data();
            EXPECT_EQ(test::readAll(target), earlier);
            EXPECT_EQ(workFolders(runtime), QStringList());
        }
    }
}

// A save that fails after the new content is in (the disk's fsync refused), or an ending signal
// that lands then (the write held back by a tracer), puts the earlier content back: a small one
// from memory, a large one from the working folder made for it, which goes too.
TEST_F(RunEndingTest, SaveCutShortPutsTheEarlierContentBack) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "no strace here";
    const QByteArray small = "the earlier listing\r\n";
    for (const QByteArray& earlier : {small, QByteArray(2 << 20, 'e') + small}) {
        SCOPED_TRACE(earlier.size());
        const QByteArray target = root.write("out/target.txt", earlier);
        const auto traced = [&](const QByteArray& injection) {
            return QList<QByteArray>{"strace", "-f",      "-qq", "-o",   "/dev/null",
                                     "-e",     injection, "-P",  target, test::programPath(),
                                     listed,   "/s",      target};
        };
        const QList<QByteArray> untraced = {"ASAN_OPTIONS=detect_leaks=0"};
        {
            SCOPED_TRACE("fsync fails");
            const RawOutcome run =
                runRaw(traced("inject=fsync:error=EIO"), environment() + untraced);
            EXPECT_EQ(run.status, 1) << run.err.data();
            EXPECT_TRUE(run.err.endsWith("Input/output error\n")) << run.err.data();
            EXPECT_TRUE(test::readAll(target) == earlier);
            EXPECT_EQ(workFolders(runtime), QStringList());
        }
        {
            SCOPED_TRACE("TERM during the write");
            BackgroundRun run(traced("inject=write:delay_exit=3000000"), environment() + untraced);
            ASSERT_TRUE(waitFor([&] { return test::readAll(target).startsWith("  "); }))
                << "the save never began";
            EXPECT_EQ(workFolders(runtime).size(), earlier == small ? 0 : 1);
            ASSERT_EQ(::kill(run.program(), SIGTERM), 0);
            EXPECT_EQ(run.wait(5000), 128 + SIGTERM);
            EXPECT_TRUE(test::readAll(target) == earlier);
            EXPECT_EQ(workFolders(runtime), QStringList());
        }
    }
}

// The entries' data and the listing of one run are saved in turn, each with the other's care: the
// data's failure leaves the listing's file as it was, never written; the listing's failure keeps
// the data saved and puts the listing's earlier content back, the content that stood when its
// save began even where the file changed after the run first looked at it.
TEST_F(RunEndingTest, DataAndListingSavedInTurnEachKeptWholeOnAFailure) {
    if (QStandardPaths::findExecutable("strace").isEmpty()) GTEST_SKIP() << "no strace here";
    // More lines than are written in place: the listing's text is made on a thread of its own
    // while the data is saved.
    for (int i = 0; i < 1500; ++i) root.write("listed/more-" + QByteArray::number(i), "");
    enum class Meanwhile { Nothing, ListingChanged, TermInData, TermInListing };
    struct Case {
        const char* name;
        QByteArray injection;
        Meanwhile meanwhile;
        const char* message;  // what the run says, when it ends by itself
        bool dataSaved;
    };
    const Case cases[] = {
        {"the data's fsync fails", "inject=fsync:error=EIO:when=1", Meanwhile::Nothing,
         "cannot write", false},
        {"the listing's fsync fails", "inject=fsync:error=EIO:when=2", Meanwhile::Nothing,
         "cannot save", true},
        // Held in the data's save (its room reserved) while someone else rewrites the listing.
        {"the listing changes, then its fsync fails",
         "inject=fsync:error=EIO:when=2 -e inject=fallocate:delay_enter=2000000:when=1",
         Meanwhile::ListingChanged, "cannot save", true},
        {"TERM during the data's write", "inject=write:delay_exit=3000000:when=1",
         Meanwhile::TermInData, nullptr, false},
        {"TERM during the listing's write", "inject=write:delay_exit=3000000:when=2",
         Meanwhile::TermInListing, nullptr, true},
    };
    const QByteArray small = "the earlier listing\r\n";
    for (const QByteArray& earlier : {small, QByteArray(2 << 20, 'e') + small}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(earlier.size()) + " bytes");
            const QByteArray data = root.write("out/data.jsonl", "the earlier data\n" + earlier);
            const QByteArray listing = root.write("out/listing.txt", earlier);
            QList<QByteArray> command = {"strace", "-f", "-qq", "-o",    "/dev/null",
                                         "-P",     data, "-P",  listing, "-e"};
            for (const QByteArray& injection : c.injection.split(' ')) command << injection;
            command << test::programPath() << listed << "/s" << listing << "/json" << data;
            BackgroundRun run(command,
                              environment() + QList<QByteArray>{"ASAN_OPTIONS=detect_leaks=0"});
            QByteArray changed = earlier;
            if (c.meanwhile == Meanwhile::ListingChanged) {
                ASSERT_TRUE(waitFor([&] {
                    QFile call(QStringLiteral("/proc/%1/syscall").arg(run.program()));
                    return call.open(QIODevice::ReadOnly) &&
                           call.readAll().startsWith(QByteArray::number(SYS_fallocate) + ' ');
                })) << "the data's save was never held";
                std::reverse(changed.begin(), changed.end());
                const int fd = ::open(listing.constData(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(::pwrite(fd, changed.constData(), changed.size(), 0), changed.size());
                ::close(fd);
            } else if (c.meanwhile != Meanwhile::Nothing) {
                const bool inData = c.meanwhile == Meanwhile::TermInData;
                ASSERT_TRUE(waitFor([&] {
                    return inData ? test::readAll(data).startsWith("{")
                                  : test::readAll(listing).startsWith("  ");
                })) << "the save never began";
                ASSERT_EQ(::kill(run.program(), SIGTERM), 0);
            }
            const int status = run.wait(20000);
            const QByteArray err = run.err();
            if (c.meanwhile == Meanwhile::TermInData || c.meanwhile == Meanwhile::TermInListing) {
                EXPECT_EQ(status, 128 + SIGTERM) << err.data();
            } else {
                EXPECT_EQ(status, 1) << err.data();
                EXPECT_TRUE(err.contains(c.message)) << err.data();
            }
            const QByteArray savedData = test::readAll(data);
            if (c.dataSaved)
                EXPECT_TRUE(savedData.startsWith("{\"name\":")) << savedData.left(40).data();
            else
                EXPECT_TRUE(savedData == "the earlier data\n" + earlier);
            EXPECT_TRUE(test::readAll(listing) == changed);
            EXPECT_EQ(workFolders(runtime), QStringList());
        }
    }
}

// A run blocked in a read or a write that nobody answers still ends at once at a signal: a FIFO
// as the save target or the saved listing, standard output a pipe nobody reads. An abort ends it
// as an abort does, its working folder removed first.
TEST_F(RunEndingTest, BlockedRunsEndAtASignal) {
    const QByteArray fifo = out + "/nobody-at-the-other-end";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
    struct Case {
        const char* name;
        QList<QByteArray> switches;
        int signal;
    };
    const Case cases[] = {
        {"a FIFO as the save target", {"/s", fifo}, SIGTERM},
        {"a FIFO as the save target", {"/s", fifo}, SIGINT},
        {"a FIFO as the saved listing", {"/cmp", fifo, "/s", out + "/changes.txt"}, SIGTERM},
        {"a pipe nobody reads as standard output", {"/s", "-"}, SIGHUP},
        {"a pipe nobody reads as standard output", {"/json", "-"}, SIGQUIT},
        {"a FIFO as the save target", {"/s", fifo}, SIGABRT},  // an abort cleans up too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + strsignal(c.signal));
        // No core file: the abort's own ending is what is looked at.
        BackgroundRun run(QList<QByteArray>{"sh", "-c", "ulimit -c 0 && exec \"$@\"", "sh"} +
                              commandAs(Runner::Root, QList<QByteArray>{listed} + c.switches),
                          environment());
        QThread::msleep(500);
        ASSERT_EQ(::kill(run.pid(), c.signal), 0);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(run.wait(5000), 128 + c.signal) << "still running 5 s after the signal";
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(workFolders(runtime), QStringList());
        EXPECT_FALSE(QFile::exists(text(out + "/changes.txt")));
    }
}

// A file far larger than any listing of the folder, or one whose first line never ends, is no
// saved listing, said at once without reading it whole, even with little memory to spare.
TEST_F(RunEndingTest, HugeOrEndlessFileIsNoSavedListing) {
    const QByteArray sparse = root.path() + "/sparse-200G.txt";
    const int fd = ::open(sparse.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, 200LL << 30) == 0;
    ::close(fd);
    if (!made) GTEST_SKIP() << "no 200 GB sparse file here: " << std::strerror(errno);
#ifdef LUMARIST_SANITIZED
    const QByteArray limit = "unlimited";
    std::printf("the sanitizers cannot start under a memory limit: run without one\n");
#else
    const QByteArray limit = "1000000";
#endif
    for (const QByteArray& file : {sparse, QByteArray("/dev/zero")}) {
        SCOPED_TRACE(file.data());
        QElapsedTimer clock;
        clock.start();
        const RawOutcome run =
            runRaw(QList<QByteArray>{"sh", "-c", "ulimit -v " + limit + " && exec \"$@\"", "sh"} +
                       commandAs(Runner::Root, {listed, "/cmp", file, "/s", out + "/changes.txt"}),
                   environment(), {}, 30000);
        EXPECT_EQ(run.status, 1) << run.err.data();
        EXPECT_TRUE(run.err.endsWith("lumarist: '" + file + "' is not a saved listing\n"))
            << run.err.data();
        EXPECT_EQ(workFolders(runtime), QStringList());
    }
}

// Memory running out ends the run with one line saying what it was doing, status 1, and nothing
// left behind.
TEST_F(RunEndingTest, OutOfMemoryIsSaidAndLeavesNothing) {
#ifdef LUMARIST_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space and cannot start under "
                    "a memory limit";
#else
    // Enough memory to start, not enough for the comparison of a saved listing of a million
    // long lines.
    QByteArray big = "Folder /x -- 12/16/2026 5:04:05 AM\r\n\r\nName\r\n=====\r\n";
    const QByteArray line =
        QByteArray(3000, 'n') + "          1 01/01/01 01:01:01 AM          \r\n";
    const QByteArray saved = out + "/big-saved.txt";
    {
        QFile file(text(saved));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
        for (int i = 0; i < 20000; ++i) file.write(line);
    }
    const RawOutcome run =
        runRaw(QList<QByteArray>{"sh", "-c", "ulimit -v 150000 && exec \"$@\"", "sh"} +
                   commandAs(Runner::Root, {listed, "/cmp", saved, "/s", out + "/changes.txt"}),
               environment(), {}, 60000);
    EXPECT_EQ(run.status, 1) << run.err.data();
    EXPECT_EQ(run.err, "lumarist: out of memory while comparing with '" + saved + "'\n");
    EXPECT_EQ(workFolders(runtime), QStringList());
#endif
}

}  // namespace
}  // namespace lumarist
