/*
 * Runs outside programs for the packaging tests and describes the file tree that they should find.
 * A run blocks until the program ends or its time is up, then hands back the status and both
 * output streams. The expected and the actual file lists are both sorted and relative to the
 * prefix, so tests can compare them directly.
 */
#include "packaging/Packaging.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

namespace lumarist::test {

ProcessResult runProgram(const QString& program, const QStringList& arguments,
                         const QString& workingFolder, int timeoutMs) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    // Tests match the output as text, so the language must not follow the user's locale.
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    // Also fails when the program could not be started. ASSERT_TRUE cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(finished) << program.toStdString() << ' ' << arguments.join(' ').toStdString();
    if (!finished) process.kill();
    ProcessResult result;
    // After a crash the exit code means nothing, hence -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool haveProgram(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

QStringList expectedFiles() {
    const QString data = QStringLiteral(LUMARIST_DATADIR);
    QStringList files = {
        QStringLiteral(LUMARIST_BINDIR "/lumarist"),
        data + "/lumarist/Lumarist.rtf",
        data + "/applications/lumarist.desktop",
        data + "/icons/hicolor/scalable/apps/lumarist.svg",
        QStringLiteral(LUMARIST_MANDIR "/man1/lumarist.1.gz"),
        data + "/doc/lumarist/copyright",
        data + "/doc/lumarist/changelog.gz",
        QStringLiteral("lib/mime/packages/lumarist"),
        QStringLiteral(LUMARIST_LIBDIR "/lumarist/parts/lumarist-gui.so"),
        data + "/lintian/overrides/lumarist",
    };
    for (const int size : kIconSizes)
        files << QStringLiteral("%1/icons/hicolor/%2x%2/apps/lumarist.png").arg(data).arg(size);
    files.sort();
    return files;
}

// The folder must come without a trailing slash: for "/tmp/p", seven characters are dropped and
// "/tmp/p/bin/x" gives "bin/x". Hidden files and broken links are listed too, so strays show up.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

}  // namespace lumarist::test
