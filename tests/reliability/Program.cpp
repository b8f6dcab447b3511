#include "Program.h"

#include "support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lumarist::test {

namespace {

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

void startProgram(QProcess& process, const QStringList& arguments,
                  const std::function<void(QProcessEnvironment&)>& environment) {
    QProcessEnvironment env = headlessEnvironment();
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
    if (!wrapper.isEmpty() && wrapper.first() == QLatin1String("strace"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(env);
    if (wrapper.isEmpty()) {
        process.start(QStringLiteral(LUMARIST_BINARY), arguments);
    } else {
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

QStringList withoutDacCapabilities() {
    return {"capsh",   "--drop=cap_dac_override,cap_dac_read_search", "--", "-c", "exec \"$@\"",
            "lumarist"};
}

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
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
    const qsizetype chars = QString::fromUtf8(shownName).size();
    return shownName + QByteArray(std::max<qsizetype>(0, 40 - chars), ' ') + ' ' +
           QByteArray(std::max<qsizetype>(0, 15 - digits.size()), ' ') + digits + ' ';
}

namespace {

// Removes a tree through descriptors, so that no path grows with its depth.
void removeAt(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* dir = ::fdopendir(fd);
        std::vector<QByteArray> entries;
        while (const dirent* e = dir ? ::readdir(dir) : nullptr)
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                entries.emplace_back(e->d_name);
        for (const QByteArray& entry : entries)
            if (::unlinkat(fd, entry.constData(), 0) != 0) removeAt(fd, entry.constData());
        dir ? ::closedir(dir) : ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

DeepChain::DeepChain(const QByteArray& parent, const QByteArray& top, int levels,
                     const QByteArray& name, int leafBytes)
    : parent_(parent), top_(top) {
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

const HostileName kHostileNames[8] = {
    {"new\nline", "new?line"},
    {"carriage\rreturn", "carriage?return"},
    {"tab\there", "tab?here"},
    {"bad\xff\xfe-utf8", "bad\xEF\xBF\xBD\xEF\xBF\xBD-utf8"},
    {QByteArray(255, 'n'), QByteArray(255, 'n')},
    {"x<FOLDER>y.txt", "x<FOLDER>y.txt"},
    {" leading", " leading"},
    {"trailing ", "trailing "},
};

void makeHostileFolder(const TempDir& root, const QByteArray& folder) {
    root.mkdir(folder);
    qint64 size = 10;
    for (const HostileName& name : kHostileNames) {
        root.write(folder + "/" + name.native, QByteArray(size, 'h'));
        size += 10;
    }
    root.mkdir(folder + "/dir\nwith newline");
    root.write(folder + "/dir\nwith newline/inner", "abc");
}

}  // namespace lumarist::test
