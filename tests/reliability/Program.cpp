/*
 * Runs the real program as a child process for the reliability tests and builds the file trees and
 * wrappers they need. A wrapper is a command prefix that ends by executing whatever follows it, so
 * runProgram can put the binary and its arguments behind strace, unshare, capsh or prlimit alike.
 * Both run paths start from one headless environment and hand back status, output and errors,
 * which entryLines and linePrefix help to compare. The availability probes return a reason to
 * skip, or an empty text, and are asked before their wrapper is used. Deep trees are built and
 * removed relative to open descriptors.
 */
#include "Program.h"

#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lumarist::test {

namespace {

// The time zone and locale are fixed because listings hold local times and the tests compare
// system error texts word for word. LC_ALL overrides the other LC_ variables inherited from the
// test run.
QProcessEnvironment headlessEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("TZ", "UTC");
    env.insert("LC_ALL", "C.UTF-8");
    return env;
}

}  // namespace

QString text(const QByteArray& native) {
    return QFile::decodeName(native);
}

// Returns without waiting for the program. The caller's QProcess has to outlive the run, since
// destroying it kills a child that is still running.
void startProgram(QProcess& process, const QStringList& arguments,
                  const std::function<void(QProcessEnvironment&)>& environment) {
    QProcessEnvironment env = headlessEnvironment();
    // Called after the defaults are in place, so a caller can replace any of them.
    if (environment) environment(env);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMARIST_BINARY), arguments);
}

Outcome runProgram(const QStringList& arguments, const QStringList& wrapper,
                   const std::function<void(QProcessEnvironment&)>& environment) {
    QProcess process;
    QProcessEnvironment env = headlessEnvironment();
    if (environment) environment(env);
    // The leak checker of a sanitized build cannot work under ptrace; the untraced runs keep it.
    if (wrapper.contains(QLatin1String("strace")))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(env);
    if (wrapper.isEmpty()) {
        process.start(QStringLiteral(LUMARIST_BINARY), arguments);
    } else {
        // The wrapper's first entry is the program started. The binary and its arguments come
        // last, where the wrapper's own exec picks them up.
        process.start(wrapper.first(),
                      wrapper.mid(1) + QStringList{QStringLiteral(LUMARIST_BINARY)} + arguments);
    }
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the program did not end: " << arguments.join(' ').toStdString();
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray programPath() {
    return LUMARIST_BINARY;
}

RawOutcome runRaw(const QList<QByteArray>& command, const QList<QByteArray>& environment,
                  const QByteArray& workingFolder, int timeoutMs) {
    RawOutcome outcome;
    QList<QByteArray> given = environment;
    // The leak checker of a sanitized build cannot work under ptrace, nor start its own thread
    // under a process limit; the other runs keep it. It replaces what the test run was given:
    // of two entries of one name, the first is the one a program reads.
    if (!command.isEmpty() && (command.first() == "strace" || command.contains("prlimit")))
        given << "ASAN_OPTIONS=detect_leaks=0";
    QList<QByteArray> env;
    const QProcessEnvironment base = headlessEnvironment();
    // An inherited variable is dropped when the caller gives one of the same name. The '=' belongs
    // to the comparison: without it a given "TZDIR=..." would also displace "TZ".
    for (const QString& key : base.keys()) {
        const QByteArray name = key.toLocal8Bit();
        bool replaced = false;
        for (const QByteArray& entry : given) replaced |= entry.startsWith(name + '=');
        if (!replaced) env << name + '=' + base.value(key).toLocal8Bit();
    }
    env << given;
    // These arrays only point into command and env, so neither list may change before the exec.
    // They are built ahead of the fork, which leaves the child no allocation of its own to do, and
    // each ends in the null pointer that exec requires.
    std::vector<char*> argv, envp;
    for (const QByteArray& a : command) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    for (const QByteArray& e : env) envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the program. The copies dup2 makes on 1
    // and 2 lack the flag and survive, so end of file arrives once the last holder of those copies
    // has gone.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setpgid(0, 0);  // a timeout takes the whole group down, wrappers and all
        // Status 126 means the folder could not be entered and 127 that the exec failed, as in a
        // shell. A relative command path is resolved after this change of folder, and a bare name
        // is looked up in the test's own PATH, not in the one passed in envp.
        if (!workingFolder.isEmpty() && ::chdir(workingFolder.constData()) != 0) ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    QElapsedTimer clock;
    clock.start();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    // Both pipes are drained together, because a program blocked on a full error pipe would never
    // finish its output. The loop ends when both have reached end of file.
    while (open > 0) {
        // The limit covers the whole run: each wait gets only what is left of it, so steady output
        // cannot extend it.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            outcome.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, n);
            } else {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, and the clean-up after the loop uses the
                // same mark to avoid closing it twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is reported the way a shell does it: SIGKILL gives 128 + 9 = 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// The last "sh" becomes $0, so the binary and its arguments are exactly "$@". With -e a failed
// mount ends the shell before the exec, and the program never runs without the mounts its test
// relies on.
QStringList inPrivateMounts(const QString& script) {
    return {"unshare",
            "-m",
            "--propagation",
            "private",
            "sh",
            "-ec",
            script + QStringLiteral("\nexec \"$@\""),
            "sh"};
}

QString privateMountsUnavailable() {
    // The static local runs the probe once per process; later calls return the stored answer.
    static const QString reason = [] {
        QProcess probe;
        probe.start("unshare", {"-m", "--propagation", "private", "true"});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            return QStringLiteral("no private mount namespace here: ") +
                   QString::fromLocal8Bit(probe.readAllStandardError()) + probe.errorString();
        return QString();
    }();
    return reason;
}

QString toolUnavailable(const QString& tool, const QStringList& probe) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return tool + " is not installed";
    QProcess process;
    process.start(tool, probe);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return tool +
               " does not work here: " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Tracing `true` also catches a strace that is installed where tracing is forbidden.
QString straceUnavailable() {
    static const QString reason = toolUnavailable("strace", {"-qq", "-o", "/dev/null", "true"});
    return reason;
}

// The io_uring refusal comes first, so strace and the program it starts both inherit it. -f
// follows threads and children, and the trace goes to /dev/null to keep it out of the error output
// that tests compare.
QStringList injectedFault(const QString& path, const QString& traced, const QString& injection) {
    return {
        LUMARIST_WITHOUT_IO_URING, "strace", "-f",     "-qq", "-o", "/dev/null", "-P", path, "-e",
        "trace=" + traced,         "-e",     injection};
}

QStringList withoutDacCapabilities() {
    return {"capsh",   "--drop=cap_dac_override,cap_dac_read_search", "--", "-c", "exec \"$@\"",
            "lumarist"};
}

// For "H\\r\\n==========\\r\\na\\r\\n\\r\\n" the result is just "a": the heading and separator are
// passed over and the blank line is dropped.
QList<QByteArray> entryLines(const QByteArray& listing) {
    EXPECT_TRUE(listing.endsWith("\r\n"));
    QList<QByteArray> lines = listing.split('\n');
    lines.removeLast();  // after the last CR LF
    QList<QByteArray> entries;
    bool afterSeparator = false;
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        const QByteArray bare = line.chopped(1);
        if (!afterSeparator)
            afterSeparator = bare.startsWith("==========");
        else if (!bare.isEmpty())  // a rewrite may leave empty lines at the end
            entries << bare;
    }
    EXPECT_TRUE(afterSeparator) << "no separator line";
    return entries;
}

QByteArray linePrefix(const QByteArray& shownName, qint64 size) {
    QByteArray digits = QByteArray::number(size);
    // Commas go in from the right, so positions still to come stay valid: 1234567 becomes 1234,567
    // and then 1,234,567. Stopping at 0 keeps a comma off the front of 123.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
    // The name field is padded by characters, not bytes. Fields that are too long get no padding
    // and are not cut: 2,000,000,000,000 takes 17 places of the 15.
    const qsizetype chars = QString::fromUtf8(shownName).size();
    return shownName + QByteArray(std::max<qsizetype>(0, 40 - chars), ' ') + ' ' +
           QByteArray(std::max<qsizetype>(0, 15 - digits.size()), ' ') + digits + ' ';
}

namespace {

// Removes a tree through descriptors, so that no path grows with its depth.
void removeAt(int parentFd, const char* name) {
    // O_NOFOLLOW keeps the removal inside the tree: a symbolic link is never entered. Each level
    // holds its descriptor until everything below is gone, so the depth is bounded by the
    // descriptor limit.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* dir = ::fdopendir(fd);
        std::vector<QByteArray> entries;
        // Names are collected before anything is unlinked, so the removal does not alter the
        // folder while it is being read.
        while (const dirent* e = dir ? ::readdir(dir) : nullptr)
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                entries.emplace_back(e->d_name);
        for (const QByteArray& entry : entries)
            if (::unlinkat(fd, entry.constData(), 0) != 0) removeAt(fd, entry.constData());
        // closedir also closes fd, which therefore needs its own close only when fdopendir failed.
        dir ? ::closedir(dir) : ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

DeepChain::DeepChain(const QByteArray& parent, const QByteArray& top, int levels,
                     const QByteArray& name, int leafBytes)
    : parent_(parent), top_(top) {
    // A failed assertion in there returns from that function alone. The object still exists, and
    // its destructor removes whatever part was made.
    makeDeepChain(parent, top, levels, name, leafBytes);
}

DeepChain::~DeepChain() {
    const int fd = ::open(parent_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeAt(fd, top_.constData());
    ::close(fd);
}

void makeDeepChain(const QByteArray& parent, const QByteArray& top, int levels,
                   const QByteArray& name, int leafBytes) {
    int fd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::mkdirat(fd, top.constData(), 0755), 0) << std::strerror(errno);
    int level = ::openat(fd, top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    // Only the current folder and the next are open at once, whatever the depth. With 52 levels of
    // 200-byte names the path is over 52 * 201 = 10,452 bytes, well past the 4096 of PATH_MAX.
    for (int i = 0; i < levels && level >= 0; ++i) {
        ASSERT_EQ(::mkdirat(level, name.constData(), 0755), 0) << std::strerror(errno);
        const int next = ::openat(level, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(level);
        level = next;
    }
    ASSERT_GE(level, 0);
    const int file = ::openat(level, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(::write(file, QByteArray(leafBytes, 'x').constData(), leafBytes), leafBytes);
    ::close(file);
    ::close(level);
}

// A multi-byte character that is replaced shows as one '?', while each invalid byte gets a
// replacement character of its own.
const HostileName kHostileNames[9] = {
    {"new\nline", "new?line"},
    {"carriage\rreturn", "carriage?return"},
    {"tab\there", "tab?here"},
    {"right\xE2\x80\xAEto-left.txt", "right?to-left.txt"},
    {"bad\xff\xfe-utf8", "bad\xEF\xBF\xBD\xEF\xBF\xBD-utf8"},
    {QByteArray(255, 'n'), QByteArray(255, 'n')},
    {"x<FOLDER>y.txt", "x<FOLDER>y.txt"},
    {" leading", " leading"},
    {"trailing ", "trailing "},
};

void makeHostileFolder(const TempDir& root, const QByteArray& folder) {
    root.mkdir(folder);
    // Tests walk kHostileNames with the same count, 10 for the first name up to 90 for the ninth,
    // so the order and the step must match theirs.
    qint64 size = 10;
    for (const HostileName& name : kHostileNames) {
        root.write(folder + "/" + name.native, QByteArray(size, 'h'));
        size += 10;
    }
    root.mkdir(folder + "/dir\nwith newline");
    root.write(folder + "/dir\nwith newline/inner", "abc");
}

}  // namespace lumarist::test
