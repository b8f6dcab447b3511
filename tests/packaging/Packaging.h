#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumarist::test {

struct ProcessResult {
    int status = -1;
    QByteArray out, err;
};

// Runs a program to its end (failing the test when it does not finish within the timeout), with
// no display, so that the program must do without one.
ProcessResult runProgram(const QString& program, const QStringList& arguments,
                         const QString& workingFolder = {}, int timeoutMs = 60000);

// Whether a program of that name is on PATH.
bool haveProgram(const QString& name);

// The icon sizes installed besides the scalable one.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Every file an installation holds, relative to its prefix, sorted.
QStringList expectedFiles();

// The regular files under a folder, relative to it, sorted.
QStringList filesUnder(const QString& folder);

}  // namespace lumarist::test
