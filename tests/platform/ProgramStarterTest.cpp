/*
 * Starts small shell scripts from temporary folders and checks that a path runs as one program,
 * that a refused start throws PlatformError, and that a registry answers a key with the path of an
 * installed program. A script proves that it ran by creating a ".ran" file beside itself, and
 * appears() polls for that file because the program runs detached from the test. The registry
 * tests build the same scripts but do not run them: name, folder and execute bits decide the
 * answer.
 */
#include "platform/PlatformError.h"
#include "platform/PosixProgramStarter.h"
#include "platform/StandInRegistry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>

#include "support/TempDir.h"

namespace lumarist {
namespace {

using test::TempDir;

// A shell script that leaves a file named after itself in the folder.
QByteArray writeProgram(const TempDir& dir, const QByteArray& name, mode_t mode = 0755) {
    // "$0" is the path the script was started by, so the mark lands beside it whatever the working
    // directory. The inner quotes keep a name with a blank in one piece.
    const QByteArray path = dir.write(name, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod(path.constData(), mode);
    return path;
}

// Looks every 10 ms for up to 10 seconds and returns at the first sighting, so the full wait is
// spent only when the file fails to appear.
bool appears(const QByteArray& path) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10'000) {
        if (QFile::exists(QString::fromUtf8(path))) return true;
        QThread::msleep(10);
    }
    return false;
}

TEST(PosixProgramStarter, StartsThePathItselfNeverAShorterCommand) {
    TempDir dir;
    // "<dir>/my" would run if the path were split at its blank, as a command line would be.
    writeProgram(dir, "my");
    const QByteArray program = writeProgram(dir, "my program");
    PosixProgramStarter().start(QString::fromUtf8(program));
    EXPECT_TRUE(appears(program + ".ran"));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(dir / "my.ran")));
    // Detached: nothing is left for this process to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // waitpid would give 0 for a child still running and its id for one that has ended; -1 with
    // ECHILD means there is no child at all.
    EXPECT_EQ(errno, ECHILD);
}

TEST(PosixProgramStarter, FailuresCarryTheSystemsNumber) {
    TempDir dir;
    const QByteArray notExecutable = writeProgram(dir, "plain", 0644);
    struct Case {
        QString path;
        int number;
    };
    // A folder can carry execute bits and still not be a program, which the system reports as
    // EACCES. An empty path names nothing, hence ENOENT.
    const Case cases[] = {
        {QString::fromUtf8(dir / "missing"), ENOENT},
        {QString::fromUtf8(notExecutable), EACCES},  // even root needs an execute bit
        {QString::fromUtf8(dir.path()), EACCES},
        {QString(), ENOENT},
    };
    for (const Case& c : cases) {
        try {
            PosixProgramStarter().start(c.path);
            ADD_FAILURE() << "started " << c.path.toStdString();
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.number(), c.number) << c.path.toStdString();
            EXPECT_FALSE(error.description().isEmpty());
        }
    }
    // A shell given this script as an argument would need just read permission to run it, so the
    // missing mark shows there was no such fallback.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(notExecutable + ".ran")));
}

TEST(StandInRegistry, AnswersTheFirstInstalledSysInfoProgram) {
    TempDir first, second;
    writeProgram(first, "notthis");
    writeProgram(first, "wanted-b");
    const QByteArray wantedA = writeProgram(second, "wanted-a");
    writeProgram(second, "wanted-b");
    const QStringList folders{QString::fromUtf8(first.path()), QString::fromUtf8(second.path())};

    // The order of names outranks the order of folders: "wanted-b" is in the first folder, yet
    // "wanted-a" from the second is the answer because it is listed earlier.
    StandInRegistry registry(folders, {QStringLiteral("absent"), QStringLiteral("wanted-a"),
                                       QStringLiteral("wanted-b")});
    // Key and value names match whatever their case.
    const auto key = registry.openKey(RegistryRoot::LocalMachine,
                                      QStringLiteral("software\\microsoft\\shared tools\\msinfo"));
    ASSERT_TRUE(key);
    const auto data = registry.queryValue(*key, QStringLiteral("Path"), 1024);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, kRegistryString);
    EXPECT_EQ(data->bytes, wantedA + '\0');
    // The data is the path plus its closing NUL, so a limit of wantedA.size() is one byte short,
    // and the value is withheld, not cut.
    EXPECT_FALSE(registry.queryValue(*key, QStringLiteral("Path"), wantedA.size()));
    EXPECT_FALSE(registry.queryValue(*key, QStringLiteral("Other"), 1024));
    registry.closeKey(*key);
    EXPECT_FALSE(registry.queryValue(*key, QStringLiteral("Path"), 1024));

    EXPECT_FALSE(registry.openKey(RegistryRoot::CurrentUser, QLatin1String(kSysInfoPathKey)));
    EXPECT_FALSE(registry.openKey(RegistryRoot::LocalMachine, QLatin1String(kSysInfoFolderKey)));
}

// One registry lasts the whole run: a program installed after it was made is found.
TEST(StandInRegistry, KnowsNothingWithoutAProgramUntilOneIsInstalled) {
    TempDir dir;
    const QByteArray wanted = writeProgram(dir, "wanted", 0644);  // there, but not executable
    StandInRegistry registry({QString::fromUtf8(dir.path())}, {QStringLiteral("wanted")});
    EXPECT_FALSE(registry.openKey(RegistryRoot::LocalMachine, QLatin1String(kSysInfoPathKey)));

    ASSERT_EQ(::chmod(wanted.constData(), 0755), 0);
    // The same registry object now finds the program, so the search cannot be settled once in the
    // constructor.
    const auto key = registry.openKey(RegistryRoot::LocalMachine, QLatin1String(kSysInfoPathKey));
    ASSERT_TRUE(key);
    const auto data = registry.queryValue(*key, QStringLiteral("PATH"), 1024);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes, wanted + '\0');
    registry.closeKey(*key);
}

}  // namespace
}  // namespace lumarist
