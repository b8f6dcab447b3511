// The Debian package as CPack builds it: its control fields, its files, and whether this
// Debian system could install it.
#include "packaging/Packaging.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
    // plugin (xcb) and the print system's library, loaded at run time, are named by hand.
    const QString depends = field("Depends");
    for (const char* package : {"qt6-qpa-plugins", "libcups2"})
        EXPECT_TRUE(depends.contains(QRegularExpression(
            QStringLiteral("(^|, )%1(,|$)").arg(QRegularExpression::escape(package)))))
            << package << " missing from: " << depends.toStdString();
    for (const char* package : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                                "libqt6widgets6", "libqt6printsupport6", "liburing2"})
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

}  // namespace
}  // namespace lumarist::test
