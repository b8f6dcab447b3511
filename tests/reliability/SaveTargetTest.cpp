// What a save does to the file it replaces, through the real program and through File > Save As,
// run as an ordinary user wherever the permissions decide: root would be let through where the
// user is not.
#include "Program.h"
#include "listing/MainState.h"
#include "output/OutputView.h"
#include "output/SaveAndCopy.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>

namespace lumarist {
namespace {

using test::Outcome;
using test::runProgram;
using test::TempDir;
using test::text;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr int kListedFiles = 120;  // a listing of about 10 KB: more than a page of the disk
const QByteArray kEarlier = "the earlier listing\r\n";

enum class Saver { Nobody, Root };
enum class Outcome2 { Saved, Refused };

// What must stay the same when a file is rewritten.
struct Identity {
    ino_t ino = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    QByteArray acl, note;
    bool operator==(const Identity&) const = default;
};

QByteArray command(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

Identity identityOf(const QByteArray& path) {
    Identity id;
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return id;
    id = {st.st_ino, st.st_uid, st.st_gid, st.st_mode, st.st_nlink, {}, {}};
    id.acl = command("getfacl", {"-cp", text(path)});
    char note[64];
    const ssize_t n = ::getxattr(path.constData(), "user.note", note, sizeof note);
    if (n > 0) id.note = QByteArray(note, n);
    return id;
}

void own(const QByteArray& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::chown(path.constData(), uid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(path.constData(), mode), 0) << std::strerror(errno);
}

// A FIFO's reader, so that a save into it does not wait forever: all that was written, once the
// writer has closed it, or what came in 30 seconds.
std::future<QByteArray> readFifo(const QByteArray& path) {
    return std::async(std::launch::async, [path] {
        QByteArray got;
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return got;
        for (int waited = 0; waited < 300; ++waited) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, n);
            if (n == 0 && !got.isEmpty()) break;  // the writer came and went
        }
        ::close(fd);
        return got;
    });
}

// File > Save As of `listing` with `answer` as the dialog's answer, run in a child process as
// `saver`: the message it showed, or nothing.
QByteArray saveAsBy(Saver saver, const QByteArray& listing, const QString& answer) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (saver == Saver::Nobody &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(3);
        PosixFileSystem fileSystem;
        MainState state;
        state.fileSystem = &fileSystem;
        state.listingFile = listing;
        OutputState output;
        test::FakeView view;
        view.saveAnswers = {answer};
        FileSaveClick(state, output, view);
        const QByteArray shown =
            view.messages.empty()
                ? QByteArray()
                : (view.messages[0].title + ": " + view.messages[0].text).toUtf8();
        const bool sent = ::write(fds[1], shown.constData(), shown.size()) == shown.size();
        ::_exit(sent ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray shown;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    return shown;
}

// The program saving the listing of `listed` to `target` as `saver`.
Outcome batchSaveBy(Saver saver, const QByteArray& listed, const QByteArray& target,
                    const QByteArray& runtime, QStringList wrapper = {}) {
    if (saver == Saver::Nobody)
        wrapper += {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    return runProgram({text(listed), "/s", text(target)}, wrapper, [&](QProcessEnvironment& env) {
        env.insert("XDG_RUNTIME_DIR", text(runtime));
        env.insert("TMPDIR", text(runtime));
    });
}

// One target of the table, made in `folder` (writable by nobody unless the row says otherwise).
struct Target {
    const char* name;
    Saver saver;
    // Makes the target and returns its path.
    std::function<QByteArray(const TempDir& root, const QByteArray& folder)> make;
    Outcome2 outcome;
    int error;  // the system's number shown when refused
};

QByteArray earlierFile(const TempDir& root, const QByteArray& folder, uid_t uid, gid_t gid,
                       mode_t mode) {
    const QByteArray path =
        root.write(folder.mid(root.path().size() + 1) + "/target.txt", kEarlier);
    own(path, uid, gid, mode);
    return path;
}

const Target kTargets[] = {
    {"read-only file of the user's own", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         return earlierFile(root, folder, kNobody, kNoGroup, 0444);
     },
     Outcome2::Refused, EACCES},
    {"read-only file, saved by root", Saver::Root,
     [](const TempDir& root, const QByteArray& folder) {
         return earlierFile(root, folder, 0, 0, 0444);
     },
     Outcome2::Refused, EACCES},
    {"another user's file the user may not write", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         return earlierFile(root, folder, 0, 0, 0644);
     },
     Outcome2::Refused, EACCES},
    {"another user's writable file in a sticky folder", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         own(folder, 0, 0, 01777);
         return earlierFile(root, folder, 0, 0, 0666);
     },
     Outcome2::Saved, 0},
    {"writable file in a folder the user may not write", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         const QByteArray path = earlierFile(root, folder, kNobody, kNoGroup, 0640);
         own(folder, 0, 0, 0755);
         return path;
     },
     Outcome2::Saved, 0},
    {"file with a second hard link", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         const QByteArray path = earlierFile(root, folder, kNobody, kNoGroup, 0644);
         EXPECT_EQ(::link(path.constData(), (folder + "/second-name").constData()), 0);
         return path;
     },
     Outcome2::Saved, 0},
    {"another user's file saved by root", Saver::Root,
     [](const TempDir& root, const QByteArray& folder) {
         return earlierFile(root, folder, kNobody, kNoGroup, 0604);
     },
     Outcome2::Saved, 0},
    {"file with an ACL and an extended attribute", Saver::Nobody,
     [](const TempDir& root, const QByteArray& folder) {
         const QByteArray path = earlierFile(root, folder, kNobody, kNoGroup, 0640);
         EXPECT_EQ(command("setfacl", {"-m", "u:daemon:rw", text(path)}), "");
         EXPECT_EQ(::setxattr(path.constData(), "user.note", "kept", 4, 0), 0)
             << std::strerror(errno);
         return path;
     },
     Outcome2::Saved, 0},
};

class SaveTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "files of two users are made only as root";
        if (QStandardPaths::findExecutable("setpriv").isEmpty() ||
            QStandardPaths::findExecutable("getfacl").isEmpty())
            GTEST_SKIP() << "setpriv or getfacl is not installed";
        own(root.path(), 0, 0, 0755);
        listed = root.mkdir("listed");
        for (int i = 0; i < kListedFiles; ++i)
            root.write("listed/file-" + QByteArray::number(1000 + i), "");
        runtime = root.mkdir("runtime");
        own(runtime, kNobody, kNoGroup, 0700);
        // File > Save As puts this listing.
        for (int i = 0; i < kListedFiles; ++i)
            saveAsListing +=
                "a listing line of some length, number " + QByteArray::number(i) + "\r\n";
    }

    // A fresh folder for one row, writable by nobody.
    QByteArray rowFolder(const char* name) {
        const QByteArray folder = root.mkdir(name);
        own(folder, kNobody, kNoGroup, 0755);
        return folder;
    }

    // The program's listing of `listed` or the Save As listing, as the save wrote it.
    void expectListing(const QByteArray& content, bool batch) {
        if (!batch) {
            EXPECT_EQ(content, saveAsListing);
            return;
        }
        const QList<QByteArray> lines = test::entryLines(content);
        ASSERT_EQ(lines.size(), kListedFiles);
        EXPECT_TRUE(lines[0].startsWith(test::linePrefix("file-1000", 0))) << lines[0].data();
    }

    TempDir root;
    QByteArray listed, runtime, saveAsListing;
};

TEST_F(SaveTargetTest, RefusedOrRewrittenAsItself) {
    for (const bool batch : {true, false}) {
        int row = 0;
        for (const Target& t : kTargets) {
            SCOPED_TRACE(std::string(batch ? "batch: " : "Save As: ") + t.name);
            const QByteArray folder =
                rowFolder(QByteArray::number(batch) + "-" + QByteArray::number(row++));
            const QByteArray target = t.make(root, folder);
            const Identity before = identityOf(target);
            if (batch) {
                const Outcome run = batchSaveBy(t.saver, listed, target, runtime);
                EXPECT_EQ(run.status, t.outcome == Outcome2::Saved ? 0 : 1) << run.err.data();
            } else {
                const QByteArray shown = saveAsBy(t.saver, saveAsListing, text(target));
                EXPECT_EQ(shown, t.outcome == Outcome2::Saved
                                     ? QByteArray()
                                     : "Save As: " + target + "\r\n\r\nNot saved: " +
                                           QByteArray(std::strerror(t.error)));
            }
            EXPECT_EQ(identityOf(target), before);
            const QByteArray content = test::readAll(target);
            if (t.outcome == Outcome2::Refused) {
                EXPECT_EQ(content, kEarlier);
            } else {
                expectListing(content, batch);
                if (before.links == 2) {
                    EXPECT_EQ(test::readAll(folder + "/second-name"), content);
                }
            }
            // Nothing beside it: the target alone, and the second name where there is one.
            const QStringList left =
                QDir(text(folder))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(left.size(), qsizetype(before.links)) << left.join(' ').toStdString();
        }
    }
    EXPECT_TRUE(
        QDir(text(runtime)).entryList({"lumarist-*"}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "a working folder was left behind";
}

// A FIFO is written through, as a device is, and stays what it is.
TEST_F(SaveTargetTest, FifoIsWrittenThrough) {
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batch" : "Save As");
        const QByteArray folder = rowFolder(batch ? "fifo-batch" : "fifo-save-as");
        const QByteArray fifo = folder + "/pipe";
        ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
        own(fifo, 0, 0, 0666);
        std::future<QByteArray> reader = readFifo(fifo);
        if (batch) {
            const Outcome run = batchSaveBy(Saver::Nobody, listed, fifo, runtime);
            EXPECT_EQ(run.status, 0) << run.err.data();
        } else {
            EXPECT_EQ(saveAsBy(Saver::Nobody, saveAsListing, text(fifo)), "");
        }
        expectListing(reader.get(), batch);
        struct stat st;
        ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// Names are bytes: the save path goes from the program's arguments to the file system as it came,
// and no look-alike is made.
TEST_F(SaveTargetTest, NameThatIsNotUtf8) {
    const QByteArray folder = rowFolder("names");
    const QByteArray name = folder + "/o_caf\xe9.txt";
    const Outcome run = runProgram(
        {text(listed), "/s"},
        {"sh", "-c", "exec \"$@\" \"$(printf '%s/o_caf\\351.txt' \"$0\")\"", text(folder)},
        [&](QProcessEnvironment& env) { env.insert("XDG_RUNTIME_DIR", text(runtime)); });
    EXPECT_EQ(run.status, 0) << run.err.data();
    expectListing(PosixFileSystem().readFile(name), true);  // the test's reader would decode it
    // Listed natively: the toolkit's folder listing leaves such names out.
    EXPECT_EQ(PosixFileSystem().fileNames(folder), std::vector<QByteArray>{"o_caf\xe9.txt"});
}

// A full disk, with the folder writable and not: the save fails and the earlier file is whole.
TEST_F(SaveTargetTest, FullDiskKeepsTheEarlierFile) {
    // The mounts are this thread's own, and its children's: nobody else sees them.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
    // A file system that cannot reserve space is played by refusing every fallocate; the free
    // space it reports then decides.
    const QStringList cannotReserve = {
        "strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=fallocate:error=EOPNOTSUPP"};
    const bool haveStrace = !QStandardPaths::findExecutable("strace").isEmpty();
    if (!haveStrace) std::printf("no strace: the case without reservations is left out\n");
    int row = 0;
    for (const bool batch : {true, false}) {
        for (const int variant : {0, 1, 2}) {
            const bool folderWritable = variant != 1;
            const bool reserves = variant != 2;
            if ((!reserves && !batch) || (!reserves && !haveStrace)) continue;
            SCOPED_TRACE(std::string(batch ? "batch" : "Save As") +
                         (folderWritable ? ", folder writable" : ", folder read-only") +
                         (reserves ? "" : ", no reservations"));
            const QByteArray folder = rowFolder("full-" + QByteArray::number(row++));
            ASSERT_EQ(::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k,mode=0755"), 0)
                << std::strerror(errno);
            const QByteArray target = earlierFile(root, folder, kNobody, kNoGroup, 0644);
            own(folder, folderWritable ? kNobody : 0, folderWritable ? kNoGroup : 0, 0755);
            // Fill what is left of the disk.
            const int filler = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
            const QByteArray block(4096, 'f');
            while (::write(filler, block.constData(), block.size()) > 0) {
            }
            ::close(filler);
            const Identity before = identityOf(target);
            if (batch) {
                const Outcome run = batchSaveBy(Saver::Nobody, listed, target, runtime,
                                                reserves ? QStringList() : cannotReserve);
                EXPECT_EQ(run.status, 1) << run.err.data();
            } else {
                EXPECT_EQ(saveAsBy(Saver::Nobody, saveAsListing, text(target)),
                          "Save As: " + target +
                              "\r\n\r\nNot saved: " + QByteArray(std::strerror(ENOSPC)));
            }
            EXPECT_EQ(test::readAll(target), kEarlier);
            EXPECT_EQ(identityOf(target), before);
            EXPECT_EQ(QDir(text(folder))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{"filler", "target.txt"}));
            if (!reserves) {
                // With room again, the same save goes through.
                ASSERT_EQ(::unlink((folder + "/filler").constData()), 0);
                const Outcome run =
                    batchSaveBy(Saver::Nobody, listed, target, runtime, cannotReserve);
                EXPECT_EQ(run.status, 0) << run.err.data();
                expectListing(test::readAll(target), true);
            }
            ::umount2(folder.constData(), MNT_DETACH);
        }
    }
}

}  // namespace
}  // namespace lumarist
