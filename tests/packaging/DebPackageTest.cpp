// The Debian package as CPack builds it: its control fields, its files, and whether this
// Debian system could install it.
#include "packaging/Packaging.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lumarist::test {
namespace {

class DebPackageTest : public ::testing::Test {
protected:
    // The package is built once per test run, by the test that sets up the fixture these tests
    // require (BuildDeb.cmake); it fails, and these are not run, when cpack fails or makes other
    // than one .deb.
    static QString builtDeb(const char* folder) {
        const QString dir = QStringLiteral(LUMARIST_TEST_PACKAGE_DIR "/") + folder;
        const QStringList debs = QDir(dir).entryList({"*.deb"}, QDir::Files);
        return debs.size() == 1 ? dir + '/' + debs.first() : QString();
    }

    static void SetUpTestSuite() { deb_ = builtDeb("deb"); }

    void SetUp() override {
        if (!haveProgram("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is missing: not a Debian system";
        ASSERT_FALSE(deb_.isEmpty()) << "no single .deb under " LUMARIST_TEST_PACKAGE_DIR
                                        "/deb: run through ctest, whose fixture builds it";
    }

    static QString field(const char* name) {
        const ProcessResult r = runProgram("dpkg-deb", {"-f", deb_, name});
        EXPECT_EQ(r.status, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }

    static inline QString deb_;
};

TEST_F(DebPackageTest, ControlFieldsDeclareTheRuntimeDependencies) {
    EXPECT_EQ(field("Package"), "lumarist");
    EXPECT_EQ(field("Version"), LUMARIST_VERSION);
    EXPECT_EQ(field("Section"), "utils");
    EXPECT_EQ(field("Recommends"), "fonts-liberation");
    const ProcessResult arch = runProgram("dpkg", {"--print-architecture"});
    EXPECT_EQ(field("Architecture"), QString::fromUtf8(arch.out).trimmed());
    EXPECT_FALSE(field("Maintainer").isEmpty());
    EXPECT_FALSE(field("Description").isEmpty());

    // dpkg-shlibdeps names the libraries' packages with their lowest versions; the display
    // plugin (xcb), the print system's library and libcrypto, loaded at run time, are named by
    // hand (libcrypto with the lowest version whose calls the content checks take).
    const QString depends = field("Depends");
    for (const char* package : {"qt6-qpa-plugins", "libcups2"})
        EXPECT_TRUE(depends.contains(QRegularExpression(
            QStringLiteral("(^|, )%1(,|$)").arg(QRegularExpression::escape(package)))))
            << package << " missing from: " << depends.toStdString();
    for (const char* package : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                                "libqt6widgets6", "libqt6printsupport6", "liburing2", "libssl3"})
        EXPECT_TRUE(depends.contains(QRegularExpression(
            QStringLiteral("(^|, )%1 \\(>= [0-9]").arg(QRegularExpression::escape(package)))))
            << package << " missing from: " << depends.toStdString();
    EXPECT_FALSE(depends.contains("-dev")) << depends.toStdString();
}

TEST_F(DebPackageTest, HoldsTheInstalledFilesUnderTheConfiguredPrefix) {
    const ProcessResult listing = runProgram("dpkg-deb", {"-c", deb_});
    ASSERT_EQ(listing.status, 0) << listing.err.constData();
    // "-rwxr-xr-x root/root  123 2024-01-01 00:00 ./usr/bin/lumarist"
    const QRegularExpression line("^(\\S+) (\\S+) +\\d+ \\S+ \\S+ \\./(.*)$",
                                  QRegularExpression::MultilineOption);
    const QString prefix = QStringLiteral(LUMARIST_PREFIX).mid(1) + '/';
    const QString program = prefix + LUMARIST_BINDIR "/lumarist";
    QStringList files;
    for (const QRegularExpressionMatch& m : line.globalMatch(QString::fromUtf8(listing.out))) {
        const QString path = m.captured(3);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(m.captured(2), "root/root");
        if (m.captured(1).startsWith('d')) continue;
        EXPECT_EQ(m.captured(1), path == program ? "-rwxr-xr-x" : "-rw-r--r--");
        ASSERT_TRUE(path.startsWith(prefix));
        files << path.mid(prefix.size());
    }
    files.sort();
    EXPECT_EQ(files, expectedFiles());
    // The program looks for its help file where the package puts it.
    EXPECT_TRUE(files.contains(
        QStringLiteral(LUMARIST_HELP_DATA_DIR "/Lumarist.rtf").mid(prefix.size() + 1)));
    EXPECT_TRUE(QStringLiteral(LUMARIST_HELP_DATA_DIR).startsWith('/' + prefix));
}

TEST_F(DebPackageTest, UnpackedProgramRunsWithoutADisplay) {
    TempDir root;
    const QString tree = QFile::decodeName(root.path());
    ASSERT_EQ(runProgram("dpkg-deb", {"-x", deb_, tree}).status, 0);
    const QString program = tree + LUMARIST_PREFIX "/" LUMARIST_BINDIR "/lumarist";
    const ProcessResult version = runProgram(program, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err.constData();
    EXPECT_EQ(version.out, "Lumarist " LUMARIST_VERSION "\n");
    const QByteArray saved = root / "listing.txt";
    const ProcessResult run = runProgram(program, {tree, "/s", QFile::decodeName(saved)});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(readAll(saved).contains("\r\nusr <FOLDER> "));
}

TEST_F(DebPackageTest, PolicyCleanForLintianHardenedAndLicensed) {
    const QString maintainer = "The Lumarist developers <lumarist@example.org>";
    EXPECT_EQ(field("Maintainer"), maintainer);
    for (const QString& line : field("Description").split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();

    TempDir root;
    const QString tree = QFile::decodeName(root.path());
    ASSERT_EQ(runProgram("dpkg-deb", {"-x", deb_, tree}).status, 0);
    const QString doc = tree + LUMARIST_PREFIX "/" LUMARIST_DATADIR "/doc/lumarist/";
    const QByteArray copyright = readAll(QFile::encodeName(doc + "copyright"));
    EXPECT_TRUE(copyright.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(copyright.contains("\nLicense: GPL-3+\n")) << copyright.constData();
    const ProcessResult changelog = runProgram("gzip", {"-dc", doc + "changelog.gz"});
    EXPECT_TRUE(changelog.out.startsWith("lumarist (" LUMARIST_VERSION ") "))
        << changelog.out.constData();
    EXPECT_TRUE(changelog.out.contains("\n -- " + maintainer.toUtf8() + "  "));

    if (!haveProgram("lintian")) GTEST_SKIP() << "lintian is missing (Debian package lintian)";
    // A package for other machines installs under /usr (the README builds it so); one for the
    // test build's own prefix, often /usr/local, is made again under /usr for the policy check.
    QString checked = deb_;
    if (QStringLiteral(LUMARIST_PREFIX) != "/usr") {
        checked = builtDeb("deb-usr");
        ASSERT_FALSE(checked.isEmpty())
            << "no single .deb made under /usr in " LUMARIST_TEST_PACKAGE_DIR "/deb-usr";
    }
    // Information tags too, so that hardening which lintian only mentions is checked as well.
    const ProcessResult lintian = runProgram("lintian", {"--display-info", checked}, {}, 240000);
    const QString report = QString::fromUtf8(lintian.out);
    EXPECT_EQ(lintian.status, 0) << report.toStdString() << lintian.err.constData();
    for (const QString& line : report.split('\n', Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line.toStdString();
#ifdef LUMARIST_SANITIZED
        // The sanitizer build is unoptimised, and FORTIFY_SOURCE needs optimisation: the release
        // build's package is the one held to it.
        if (line.contains(" hardening-no-fortify-functions ")) continue;
#endif
        EXPECT_FALSE(line.contains(" hardening-")) << line.toStdString();
    }
}

TEST_F(DebPackageTest, ThisSystemCanResolveItsDependencies) {
    if (!haveProgram("apt-get")) GTEST_SKIP() << "apt-get is missing";
    const ProcessResult apt =
        runProgram("apt-get", {"install", "--simulate", "--no-install-recommends", deb_});
    EXPECT_EQ(apt.status, 0) << apt.out.constData() << apt.err.constData();
    EXPECT_TRUE(apt.out.contains("Inst lumarist ") || apt.out.contains("lumarist is already"))
        << apt.out.constData();
}

TEST_F(DebPackageTest, ReproducibleWithTheChangelogsTime) {
    const QString again = builtDeb("deb-again");
    ASSERT_FALSE(again.isEmpty()) << "no second build under " LUMARIST_TEST_PACKAGE_DIR;
    const QByteArray first = readAll(QFile::encodeName(deb_));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first == readAll(QFile::encodeName(again)))
        << "two builds of the same tree differ: " << deb_.toStdString() << ", "
        << again.toStdString();

    // Every file's time is the latest changelog entry's, not the build's.
    if (!haveProgram("dpkg-parsechangelog"))
        GTEST_SKIP() << "dpkg-parsechangelog is missing (Debian package dpkg-dev)";
    const ProcessResult epoch =
        runProgram("dpkg-parsechangelog", {"-l", LUMARIST_CHANGELOG, "-S", "Timestamp"});
    ASSERT_EQ(epoch.status, 0) << epoch.err.constData();
    const QString when = QDateTime::fromSecsSinceEpoch(epoch.out.trimmed().toLongLong(), Qt::UTC)
                             .toString("yyyy-MM-dd HH:mm");
    const ProcessResult listing = runProgram("env", {"TZ=UTC", "dpkg-deb", "-c", deb_});
    ASSERT_EQ(listing.status, 0) << listing.err.constData();
    const QStringList lines = QString::fromUtf8(listing.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_EQ(line.simplified().section(' ', 3, 4), when) << line.toStdString();
}

// The package installed beside a file manager that the desktop's mimeapps.list names for
// folders: that choice stands, Lumarist is one more application for folders, and the mailcap
// file gains nothing.
TEST_F(DebPackageTest, TakesOverNoFolderHandling) {
    for (const char* tool : {"xdg-mime", "update-desktop-database", "perl"})
        if (!haveProgram(tool))
            GTEST_SKIP() << tool << " is missing (Debian packages xdg-utils, desktop-file-utils)";
    if (!QFile::exists("/usr/sbin/update-mime") && !haveProgram("update-mime"))
        GTEST_SKIP() << "update-mime is missing (Debian package mailcap)";
    TempDir root;
    const QString home = QFile::decodeName(root.mkdir("home"));
    const QString config = QFile::decodeName(root.mkdir("home/.config"));
    const QString system = QFile::decodeName(root.mkdir("system"));
    root.mkdir("system/applications");
    root.write("system/applications/org.example.Files.desktop",
               "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n"
               "MimeType=inode/directory;\n");
    root.write("home/.config/mimeapps.list",
               "[Default Applications]\ninode/directory=org.example.Files.desktop\n");
    const QString tree = QFile::decodeName(root.mkdir("package"));
    ASSERT_EQ(runProgram("dpkg-deb", {"-x", deb_, tree}).status, 0);
    const QString data = tree + LUMARIST_PREFIX "/" LUMARIST_DATADIR;
    const QString mimePackages = tree + LUMARIST_PREFIX "/lib/mime/packages";
    ASSERT_TRUE(QFile::exists(data + "/applications/lumarist.desktop"));
    ASSERT_TRUE(QFile::exists(mimePackages + "/lumarist"));
    for (const QString& dir : {system + "/applications", data + "/applications"})
        ASSERT_EQ(runProgram("update-desktop-database", {dir}).status, 0);

    // A desktop session of none of the desktops xdg-mime knows: its generic rules.
    const auto inSession = [&](const QString& dataDirs, const QStringList& command) {
        QStringList arguments;
        for (const char* unset : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                  "GNOME_DESKTOP_SESSION_ID", "XDG_DATA_HOME"})
            arguments << "-u" << unset;
        arguments << "HOME=" + home << "XDG_CONFIG_HOME=" + config << "XDG_CONFIG_DIRS=" + system
                  << "XDG_DATA_DIRS=" + dataDirs;
        return runProgram("env", arguments + command);
    };
    const QString withPackage = system + ':' + data;
    for (const QString& dirs : {system, withPackage}) {
        const ProcessResult query =
            inSession(dirs, {"xdg-mime", "query", "default", "inode/directory"});
        EXPECT_EQ(query.out.trimmed(), "org.example.Files.desktop") << dirs.toStdString();
    }
    // Offered under "Open With": the applications registered for folders name it. (Without a
    // mimeapps.list, xdg-mime would fall back to the first of them.)
    const QByteArray cache = readAll(QFile::encodeName(data + "/applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains("inode/directory=lumarist.desktop;")) << cache.constData();
    // The mailcap file update-mime writes: the same with the package as without it. Without the
    // package's mime file, its desktop entry would have made it a folder handler there. The
    // system's own update-mime runs with its folders and files pointed into the test's.
    QString updateMime = QStandardPaths::findExecutable("update-mime");
    if (updateMime.isEmpty())
        updateMime = QStandardPaths::findExecutable("update-mime", {"/usr/sbin", "/sbin"});
    QString script = QString::fromUtf8(readAll(QFile::encodeName(updateMime)));
    ASSERT_TRUE(script.startsWith("#!")) << updateMime.toStdString();
    const auto setting = [&](const char* name, const QString& value) {
        const QRegularExpression line(QStringLiteral("\\nmy \\$%1\\s*=[^\\n]*").arg(name));
        ASSERT_TRUE(script.contains(line)) << name;
        script.replace(line, QStringLiteral("\nmy $%1 = \"%2\";").arg(name, value));
    };
    setting("conffile", home + "/none");
    setting("orderfile", home + "/none");
    setting("mailcap", home + "/mailcap");
    const auto mailcap = [&](const QStringList& mimeDirs, const QStringList& applicationDirs) {
        QString run = script;
        run.replace(QRegularExpression("\\nmy \\$mimedir\\s*=[^\\n]*"),
                    "\nmy $mimedir = \"" + mimeDirs.join(':') + "\";");
        run.replace(QRegularExpression("\\nmy \\$appsdir\\s*=[^\\n]*"),
                    "\nmy $appsdir = \"" + applicationDirs.join(':') + "\";");
        QFile file(home + "/update-mime");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(run.toUtf8());
        file.close();
        QFile::remove(home + "/mailcap");
        const ProcessResult result = runProgram("perl", {home + "/update-mime"});
        EXPECT_EQ(result.status, 0) << result.err.constData();
        return readAll(QFile::encodeName(home + "/mailcap"));
    };
    const QString noPackages = QFile::decodeName(root.mkdir("no-mime-packages"));
    const QByteArray before = mailcap({noPackages}, {system + "/applications"});
    const QByteArray after =
        mailcap({noPackages, mimePackages}, {system + "/applications", data + "/applications"});
    EXPECT_TRUE(before.contains("inode/directory; files %s")) << before.constData();
    EXPECT_EQ(after, before);
    const QByteArray withoutMimeFile =
        mailcap({noPackages}, {system + "/applications", data + "/applications"});
    EXPECT_TRUE(withoutMimeFile.contains("inode/directory; lumarist --open %s"))
        << withoutMimeFile.constData();
}

}  // namespace
}  // namespace lumarist::test
