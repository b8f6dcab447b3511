// TERM, INT, HUP and QUIT end the real program as a close would: the working folder goes, nothing
// is left beside the target, and the status tells the signal (128 + its number).
#include "Program.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

namespace lumarist {
namespace {

using test::TempDir;
using test::text;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kListedFiles = 20000;  // a scan long enough to be caught in the middle

// Polls `ready` every millisecond for up to 60 seconds. The event loop turns meanwhile, so that
// the pipes of the processes started here are read and no child blocks writing to them.
bool waitFor(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents();
        QThread::usleep(1000);
    }
    return true;
}

class EndSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        listed = root.mkdir("listed");
        for (int i = 0; i < kListedFiles; ++i)
            root.write("listed/f" + QByteArray::number(100000 + i), "");
        runtime = root.mkdir("runtime");
        out = root.mkdir("out");
    }

    void start(QProcess& program, const QByteArray& target) {
        test::startProgram(program, {text(listed), "/s", text(target)},
                           [&](QProcessEnvironment& env) {
                               env.insert("XDG_RUNTIME_DIR", text(runtime));
                               env.insert("TMPDIR", text(runtime));
                           });
        ASSERT_TRUE(program.waitForStarted());
    }

    void expectEndedBy(QProcess& program, int number) {
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 128 + number) << program.readAllStandardError().data();
        EXPECT_FALSE(workFolderMade()) << "the working folder was left behind";
    }

    // Whether the run holds the listed folder open: its scan is under way.
    bool scanning(qint64 program) const {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program);
        for (const QString& fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds + '/' + fd) == text(listed)) return true;
        return false;
    }

    // The toolkit may make a runtime folder of its own in there too.
    bool workFolderMade() const {
        return !QDir(text(runtime))
                    .entryList({"lumarist-*"}, QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty();
    }

    TempDir root;
    QByteArray listed, runtime, out;
};

// During the scan: the scan is cancelled and nothing is saved.
TEST_F(EndSignalTest, DuringTheScanNothingIsSaved) {
    for (const int number : kSignals) {
        SCOPED_TRACE(strsignal(number));
        const QByteArray target = out + "/listing.txt";
        QProcess program;
        start(program, target);
        ASSERT_TRUE(waitFor([&] { return scanning(program.processId()); }));
        ASSERT_EQ(::kill(program.processId(), number), 0);
        expectEndedBy(program, number);
        EXPECT_FALSE(QFile::exists(text(target)));
    }
}

// A window session on a display of its own ends the same way, its start-up listing under way or
// not.
TEST_F(EndSignalTest, WindowSessionEndsAsAClose) {
    QProcess display;
    // The server's own warnings (one batch for each client) would fill a pipe nobody reads.
    display.setStandardErrorFile(QProcess::nullDevice());
    // Without -noreset the server resets whenever its last client leaves, and a program started
    // during that reset loses its connection ("The X11 connection broke") and ends with 1.
    display.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                           "1280x1024x24"});
    if (!display.waitForStarted(10000) || !display.waitForReadyRead(20000))
        GTEST_SKIP() << "no X server to run a window on: " << display.errorString().toStdString();
    const QString number = QString::fromLatin1(display.readAllStandardOutput().trimmed());
    for (const int signal : kSignals) {
        for (const int settle : {0, 1500}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (settle ? ", idle" : ", at start-up"));
            QProcess program;
            program.setWorkingDirectory(text(listed));
            test::startProgram(program, {}, [&](QProcessEnvironment& env) {
                env.insert("DISPLAY", ":" + number);
                env.insert("XDG_RUNTIME_DIR", text(runtime));
                env.insert("TMPDIR", text(runtime));
            });
            ASSERT_TRUE(program.waitForStarted());
            ASSERT_TRUE(waitFor(
                [&] { return workFolderMade() || program.state() == QProcess::NotRunning; }));
            ASSERT_EQ(program.state(), QProcess::Running)
                << "the program ended before it made its working folder: status "
                << program.exitCode() << ", " << program.readAllStandardError().toStdString();
            QThread::msleep(settle);
            ASSERT_EQ(::kill(program.processId(), signal), 0);
            expectEndedBy(program, signal);
        }
    }
    display.terminate();
    display.waitForFinished();
}

}  // namespace
}  // namespace lumarist
