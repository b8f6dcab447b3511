#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <functional>

namespace lumarist::test {

// A native path or name as the toolkit's text.
QString text(const QByteArray& native);

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// The real program without a display, behind `wrapper` (strace, unshare, capsh, prlimit...),
// which must end by running its own arguments.
Outcome runProgram(const QStringList& arguments, const QStringList& wrapper = {},
                   const std::function<void(QProcessEnvironment&)>& environment = {});
// The same, started and left running.
void startProgram(QProcess& process, const QStringList& arguments,
                  const std::function<void(QProcessEnvironment&)>& environment = {});

// The real program started with arguments exactly as given, bytes that are not text included
// (the toolkit's process class can only pass text). `command` is the program and its arguments,
// or a wrapper that runs the program named LUMARIST_BINARY; `environment` adds or replaces
// "NAME=value" entries of the headless environment. A run that outlasts `timeoutMs` is killed
// and reported with `timedOut` set.
struct RawOutcome : Outcome {
    bool timedOut = false;
};
RawOutcome runRaw(const QList<QByteArray>& command, const QList<QByteArray>& environment = {},
                  const QByteArray& workingFolder = {}, int timeoutMs = 120000);
QByteArray programPath();

// A wrapper that runs the script's mounts in a mount namespace of its own, then the program:
// every mount is gone when the program ends.
QStringList inPrivateMounts(const QString& script);
// Empty when private mounts can be made here, else why not.
QString privateMountsUnavailable();

// Empty when the tool is installed and `tool probe...` works here, else why not.
QString toolUnavailable(const QString& tool, const QStringList& probe);

// Why strace cannot trace a program here, or empty; asked once per test binary.
QString straceUnavailable();

// A wrapper under which strace makes the `traced` calls (a list, as strace's trace=) on `path`
// fail as `injection` (strace's inject=...) says. The program runs where io_uring is refused,
// so that each metadata call is a system call of its own, which strace can reach.
QStringList injectedFault(const QString& path, const QString& traced, const QString& injection);

// A wrapper without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, so that modes apply even to root.
QStringList withoutDacCapabilities();

// The entry lines of a listing (the lines after the separator line that are not empty), without
// their CR LF. Every line must end in CR LF.
QList<QByteArray> entryLines(const QByteArray& listing);
// An entry line at the default layout: the name field, the size, then anything.
QByteArray linePrefix(const QByteArray& shownName, qint64 size);

// `levels` nested folders of one name below `parent`/`top`, made relative to open folders so no
// path limit applies; a file of `leafBytes` bytes at the bottom.
void makeDeepChain(const QByteArray& parent, const QByteArray& top, int levels,
                   const QByteArray& name, int leafBytes);
// The same, removed again when the object goes: a path-based removal stops at PATH_MAX.
class DeepChain {
public:
    DeepChain(const QByteArray& parent, const QByteArray& top, int levels, const QByteArray& name,
              int leafBytes);
    ~DeepChain();
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

private:
    QByteArray parent_, top_;
};

// Names that break naive code: control characters, a writing-direction override, invalid UTF-8,
// the longest name, the folder tag inside a file name, blanks at either end; each with the text
// the listing shows for it.
struct HostileName {
    QByteArray native;
    QByteArray shown;
};
extern const HostileName kHostileNames[9];
// A folder holding a file of each hostile name, the n-th (from 0) of 10 * (n + 1) bytes so that
// each line's size tells which file was read, and "dir\nwith newline" holding 3 bytes.
class TempDir;
void makeHostileFolder(const TempDir& root, const QByteArray& folder);

}  // namespace lumarist::test
