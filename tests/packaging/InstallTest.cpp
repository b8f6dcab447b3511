// The program installed into a temporary prefix, as `cmake --install` lays it out, and run from
// there without a display.
#include "packaging/Packaging.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QRegularExpression>

#include <memory>

namespace lumarist::test {
namespace {

// The installation runs once for the whole suite and its outcome is kept in static members, so the
// tests share one tree and must only read it: a file that one of them added or changed would show
// up in the others. SetUp looks at the stored result before each test, so when the install fails,
// every test reports cmake's own output instead of a missing file.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the folder lives just as long as the suite: made here, destroyed
        // in TearDownTestSuite rather than with the other statics at exit.
        prefixDir_ = std::make_unique<TempDir>();
        prefix_ = QFile::decodeName(prefixDir_->path());
        install_ = runProgram(QStringLiteral(LUMARIST_CMAKE),
                              {"--install", LUMARIST_BUILD_DIR, "--prefix", prefix_});
    }
    static void TearDownTestSuite() { prefixDir_.reset(); }

    void SetUp() override {
        ASSERT_EQ(install_.status, 0) << install_.err.constData() << install_.out.constData();
    }

    static QString installed(const QString& relative) { return prefix_ + '/' + relative; }
    static QString program() { return installed(LUMARIST_BINDIR "/lumarist"); }

    static inline std::unique_ptr<TempDir> prefixDir_;
    static inline QString prefix_;
    static inline ProcessResult install_;
};

TEST_F(InstallTest, PlacesExactlyTheProgramsFiles) {
    // Both lists are sorted, so the order in which the disk returns entries does not matter, and
    // an extra file fails the test just as a missing one does.
    EXPECT_EQ(filesUnder(prefix_), expectedFiles());
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
}

TEST_F(InstallTest, InstalledProgramListsAFolderWithoutADisplay) {
    // The folder's name holds a blank, yet it is passed below unquoted, as the two arguments "My"
    // and "Folder". The heading checked afterwards proves that the program joined them into one
    // path.
    TempDir work;
    work.mkdir("My Folder");
    work.mkdir("My Folder/sub");
    work.write("My Folder/sub/inner.bin", QByteArray(3000, 'x'));
    work.write("My Folder/notes.txt", "hello");
    const QByteArray saved = work / "listing.txt";

    // Run from an unrelated folder, so nothing of the build tree is at hand.
    const ProcessResult run = runProgram(
        program(), {QFile::decodeName(work / "My"), "Folder", "/s", QFile::decodeName(saved)},
        QFile::decodeName(work.path()));
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    const QByteArray text = readAll(saved);
    EXPECT_TRUE(text.contains("Folder " + (work / "My Folder"))) << text.constData();
    EXPECT_TRUE(QRegularExpression("\r\nnotes\\.txt +5 ").match(QString::fromUtf8(text)).hasMatch())
        << text.constData();
    // A folder's row carries the total of what lies beneath it: the 3000 bytes of inner.bin,
    // printed as 3,000. The leading line end makes the name start the row, and as the dot matches
    // no line feed, the closing F must stand on that same row.
    EXPECT_TRUE(QRegularExpression("\r\nsub <FOLDER> +3,000 .* F\r\n")
                    .match(QString::fromUtf8(text))
                    .hasMatch())
        << text.constData();

    const ProcessResult version = runProgram(program(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Lumarist " LUMARIST_VERSION "\n");
}

TEST_F(InstallTest, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
    const QString file = installed(LUMARIST_DATADIR "/applications/lumarist.desktop");
    QFile desktop(file);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split('\n');
    // value(0) gives an empty string rather than running past the end when the list has no such
    // entry.
    ASSERT_EQ(lines.value(0), "[Desktop Entry]");
    QMap<QString, QString> entry;
    // Only the first '=' splits a line, so a value holding another one stays whole. A key that is
    // repeated keeps its last value, whichever group it stands in.
    for (const QString& line : lines.mid(1))
        entry.insert(line.section('=', 0, 0), line.section('=', 1));
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Lumarist");
    // The command is the installed executable's name, looked up on PATH, opening the folder a
    // file manager passes ("Open With" on a folder); the icon name is the installed icons' file
    // name, looked up in the icon theme.
    EXPECT_EQ(entry.value("Exec"), QFileInfo(program()).fileName() + " --open %f");
    // Compared whole, with the closing semicolon, so that claiming a further type fails too.
    EXPECT_EQ(entry.value("MimeType"), "inode/directory;");
    const QString icon = entry.value("Icon");
    EXPECT_TRUE(QFileInfo::exists(
        installed(LUMARIST_DATADIR "/icons/hicolor/scalable/apps/" + icon + ".svg")));
    EXPECT_TRUE(QFileInfo::exists(
        installed(LUMARIST_DATADIR "/icons/hicolor/48x48/apps/" + icon + ".png")));
    const QStringList categories = entry.value("Categories").split(';');
    EXPECT_TRUE(categories.contains("Utility")) << categories.join(';').toStdString();
    EXPECT_TRUE(categories.contains("FileTools")) << categories.join(';').toStdString();

    if (!haveProgram("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is missing (Debian package desktop-file-utils)";
    const ProcessResult validate = runProgram("desktop-file-validate", {file});
    EXPECT_EQ(validate.status, 0) << validate.out.constData() << validate.err.constData();
    // The validator can print warnings and hints and still exit with 0, so silence is asked for as
    // well.
    EXPECT_EQ(validate.out + validate.err, "");
}

TEST_F(InstallTest, IconSizesAreOurDrawingAsRealPngs) {
    for (const int size : kIconSizes) {
        SCOPED_TRACE(size);
        const QString file = installed(
            QStringLiteral(LUMARIST_DATADIR "/icons/hicolor/%1x%1/apps/lumarist.png").arg(size));
        QFile png(file);
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        // The signature is read separately because QImageReader can recognise a format by content:
        // another kind of image named .png might still decode.
        EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
        QImageReader reader(file);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(image.size(), QSize(size, size));
        ASSERT_TRUE(image.hasAlphaChannel());
        // On the drawing's 64-unit grid: the corner stays clear, the busy circle at (50, 50) is
        // red, and the folder's body at (7, 50) is yellow where a pixel lies clear of the lines.
        const auto at = [&](double x, double y) {
            // Scales grid units to pixels and rounds down: at size 48, 50 becomes 37.5 and so
            // pixel 37. Coordinates must stay below 64 to fall inside the image.
            return image.pixelColor(int(x * size / 64), int(y * size / 64));
        };
        EXPECT_EQ(at(0, 0).alpha(), 0);
        EXPECT_EQ(at(50, 50), QColor(255, 0, 0));
        // At size 16 a pixel spans four grid units, and the one holding x = 7 covers 4 to 8, too
        // coarse to miss the outline. At 24 it covers about 5.3 to 8.
        if (size >= 24) {
            EXPECT_EQ(at(7, 50), QColor(255, 220, 110));
        }
    }

    QFile svg(installed(LUMARIST_DATADIR "/icons/hicolor/scalable/apps/lumarist.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("viewBox=\"0 0 64 64\""));
}

TEST_F(InstallTest, ManualPageRendersAndCoversTheCommandLine) {
    if (!haveProgram("man")) GTEST_SKIP() << "man is missing (Debian package man-db)";
    const QString page = installed(LUMARIST_MANDIR "/man1/lumarist.1.gz");
    // The variable goes through env because runProgram has no parameter for it. The fixed width
    // keeps line breaks independent of the terminal, and -l reads this very file instead of
    // searching the manual path.
    const ProcessResult man = runProgram("env", {"MANWIDTH=100", "man", "--warnings", "-l", page});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "") << "groff warnings";
    // Bold and underlined text may arrive overstruck, as a character, a backspace and the
    // character again. The "\b" here is a real backspace, not a word boundary, so "N\bN" becomes
    // "N".
    const QString text = QString::fromUtf8(man.out).remove(QRegularExpression(".\b"));

    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\n)%1\n").arg(section))))
            << section;
    // Every switch, option and exit status of the usage text is in the manual.
    const ProcessResult help = runProgram(program(), {"--help"});
    ASSERT_EQ(help.status, 0);
    const QString usage = QString::fromUtf8(help.out);
    QStringList switches;
    // Only a switch indented by exactly two blanks is taken, and only the first spelling on its
    // line.
    for (const QRegularExpressionMatch& m :
         QRegularExpression("\n  (/[a-z]+|\\$cf|--?[a-zA-Z]+)\\b").globalMatch(usage))
        switches << m.captured(1);
    // The list is pinned in the usage text's order, so a switch added, dropped or moved must be
    // changed here too. It also keeps the loop below from passing on an empty list.
    EXPECT_EQ(switches,
              QStringList({"$cf", "/nf", "/hl", "/tn", "/ft", "/no", "/iso", "/bh", "/tot", "/s",
                           "/lf", "/cmp", "/csv", "/json", "/r", "/hash", "--open", "-h", "-V"}));
    for (const QString& s : switches)
        EXPECT_TRUE(text.contains(QRegularExpression("\n +" + QRegularExpression::escape(s))))
            << s.toStdString();
    // Cut down to the one section, so that numbers elsewhere in the page cannot satisfy the
    // checks.
    const QString statuses = text.section("EXIT STATUS", 1).section("\nENVIRONMENT", 0, 0);
    // The blank required after each status keeps "1" from being met by "141", and escaping makes
    // the plus in "128+N" literal.
    for (const char* status : {"0", "1", "2", "3", "4", "5", "141", "128+N"})
        EXPECT_TRUE(statuses.contains(QRegularExpression(
            QStringLiteral("\n +%1\\s").arg(QRegularExpression::escape(status)))))
            << status;
    // The help file is named where the program looks for it once installed.
    EXPECT_TRUE(text.contains(LUMARIST_HELP_DATA_DIR "/Lumarist.rtf"));
}

}  // namespace
}  // namespace lumarist::test
