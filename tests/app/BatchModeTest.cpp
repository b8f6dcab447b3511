// The command line, tried on the real program without a display.
#include "app/CommandLine.h"
#include "listing/ListingText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace lumarist {
namespace {

using test::TempDir;

struct Outcome {
    int status;
    QByteArray out, err;
};

Outcome runLumarist(const QStringList& arguments, const QByteArray& workingFolder = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // the program must choose offscreen itself
    env.insert("TZ", "UTC");
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(QFile::decodeName(workingFolder));
    process.start(QStringLiteral(LUMARIST_BINARY), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

class BatchModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.mkdir("My Files");
        root.mkdir("My Files/Sub Folder");
        root.write("My Files/Sub Folder/inner.bin", QByteArray(2048, 'x'));
        root.setMtime("My Files/Sub Folder", 1000000000);
        root.write("My Files/report.txt", "hello", 1000000000);
        root.write("My Files/" + QByteArray(45, 'L') + ".txt", "1234567", 1000000000 + 43200);
        folder = root / "My Files";
        out = root / "out.txt";
    }

    // The saved listing, its heading line checked apart (it carries the clock) and dropped.
    QByteArray savedBody(const QByteArray& listedFolder) {
        QByteArray text = test::readAll(out);
        const qsizetype end = text.indexOf("\r\n");
        const QString heading = QString::fromUtf8(text.left(end));
        const QRegularExpression form("^ *Folder " +
                                      QRegularExpression::escape(QFile::decodeName(listedFolder)) +
                                      " -- \\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M$");
        EXPECT_TRUE(form.match(heading).hasMatch()) << heading.toStdString();
        return text.mid(end + 2);
    }

    TempDir root;
    QByteArray folder, out;
};

const QByteArray kDefaultBody =
    "\r\n"
    "Name                                               Bytes  Date Last Modified  Attributes\r\n"
    "========================================================================================\r\n"
    "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL.txt               7 09/09/01 01:46:40 PM        "
    "   \r\n"
    "report.txt                                             5 09/09/01 01:46:40 AM           \r\n"
    "Sub Folder <FOLDER>                                2,048 09/09/01 01:46:40 AM          F\r\n";

TEST_F(BatchModeTest, SavesTheListingOfAFolderWithBlanks) {
    const QStringList args = {QFile::decodeName(root / "My"), "Files", "/s",
                              QFile::decodeName(out)};
    const Outcome run = runLumarist(args);
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(savedBody(folder), kDefaultBody);
}

TEST_F(BatchModeTest, SwitchesTable) {
    struct Case {
        const char* name;
        QStringList switches;                                 // after the folder
        std::function<void(const QList<QByteArray>&)> check;  // the saved lines
    };
    const auto columnHeading = [](const QList<QByteArray>& lines) { return lines.at(2); };
    const auto widthIs = [&](int width) {
        return [=](const QList<QByteArray>& lines) {
            EXPECT_EQ(columnHeading(lines), fullColumnHeading(width));
        };
    };
    const auto cutIs = [&](int cut) {
        return [=](const QList<QByteArray>& lines) {
            EXPECT_EQ(columnHeading(lines), fullColumnHeading(40).left(cut));
        };
    };
    const Case cases[] = {
        {"nf 10", {"/nf", "10"}, widthIs(40)},
        {"nf 500", {"/nf", "500"}, widthIs(200)},
        {"nf 60.5", {"/nf", "60.5"}, widthIs(60)},
        {"nf 61.5", {"/nf", "61.5"}, widthIs(62)},
        {"nf abc", {"/nf", "abc"}, widthIs(40)},
        {"nf twice", {"/nf", "50", "/nf", "70"}, widthIs(70)},
        {"capitals ignored", {"/NF", "70"}, widthIs(40)},
        {"hl 0", {"/hl", "0"}, cutIs(1)},
        {"hl -7", {"/hl", "-7"}, cutIs(1)},
        {"hl 32001", {"/hl", "32001"}, cutIs(88)},
        {"hl 30", {"/hl", "30"}, cutIs(30)},
        {"nf then no",
         {"/nf", "60", "/no"},
         [](const QList<QByteArray>& lines) {
             EXPECT_EQ(lines.at(2), namesOnlyColumnHeading(60));
             EXPECT_EQ(lines.at(4), QByteArray(45, 'L') + ".txt" + QByteArray(11, ' '));
             EXPECT_EQ(lines.at(5), "report.txt" + QByteArray(50, ' '));
         }},
        {"no then nf",
         {"/no", "/nf", "60"},
         [](const QList<QByteArray>& lines) {
             EXPECT_EQ(lines.at(2), fullColumnHeading(60));  // full heading, names-only lines
             EXPECT_EQ(lines.at(5), "report.txt" + QByteArray(50, ' '));
         }},
        {"tn ft",
         {"/tn", "/ft"},
         [](const QList<QByteArray>& lines) {
             EXPECT_TRUE(lines.at(4).startsWith("Sub Folder <FOLDER>"));
             EXPECT_TRUE(lines.at(5).startsWith(QByteArray(40, 'L') + " "));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = {QFile::decodeName(folder)};
        args << c.switches << "/s" << QFile::decodeName(out);
        QFile::remove(QFile::decodeName(out));
        const Outcome run = runLumarist(args);
        ASSERT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, "");
        const QList<QByteArray> lines = test::readAll(out).split('\n');
        ASSERT_GT(lines.size(), 5);
        QList<QByteArray> bare;
        for (const QByteArray& l : lines) bare << (l.endsWith('\r') ? l.chopped(1) : l);
        c.check(bare);
    }
}

TEST_F(BatchModeTest, CurrentFolderAndOutcomesTable) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QByteArray err;
        bool saved;
    };
    const QString f = QFile::decodeName(folder);
    const QString o = QFile::decodeName(out);
    const Case cases[] = {
        {"$cf", {"$cf", "/s", o}, 0, "", true},
        {"hl beyond 16 bits",
         {f, "/hl", "40000", "/s", o},
         1,
         "Lumarist: Command Line Argument Error!\n",
         false},
        {"nf beyond 32 bits",
         {f, "/nf", "3e9", "/s", o},
         1,
         "Lumarist: Command Line Argument Error!\n",
         false},
        {"save into a missing folder",
         {f, "/s", QFile::decodeName(root / "none/x.txt")},
         1,
         "Lumarist: Command Line Argument Error!\n",
         false},
        {"missing folder",
         {QFile::decodeName(root / "missing"), "/s", o},
         2,
         "Lumarist: Folder not found: " + root / "missing" + "\n",
         false},
        {"missing folder whose name would send terminal escapes",
         {QFile::decodeName(root / "miss\x1B]2;t\x07ing\xE2\x80\xAE"), "/s", o},
         2,
         "Lumarist: Folder not found: " + root / "miss?]2;t?ing?" + "\n",
         false},
        {"empty command line", {}, 2, "", false},
        {"no blank before the switch", {f + "/s", o}, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(o);
        const Outcome run = runLumarist(c.args, folder);
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        if (!c.err.isEmpty()) {
            EXPECT_EQ(run.err, c.err);
        }
        if (c.status == 2) {
            EXPECT_FALSE(run.err.isEmpty());
        }
        EXPECT_EQ(QFile::exists(o), c.saved);
        if (c.saved) {
            EXPECT_EQ(savedBody(folder), kDefaultBody);
        }
    }
}

TEST_F(BatchModeTest, PrintingWithoutAPrinterFailsVisibly) {
    // The print system is reached through a socket nobody listens on, so that there is no printer
    // whatever this machine has installed.
    const QByteArray formerServer = qgetenv("CUPS_SERVER");
    const bool hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    qputenv("CUPS_SERVER", "/nonexistent/socket");
    // "/s" as the last token, or followed by an empty token, leaves nothing to save to: print.
    for (const QStringList& switches : {QStringList{"/s"}, QStringList{"/s", "", "x.txt"}}) {
        const Outcome run = runLumarist(QStringList{QFile::decodeName(folder)} + switches);
        EXPECT_EQ(run.status, 3);
        EXPECT_TRUE(run.err.startsWith("Print: ")) << run.err.constData();
    }
    if (hadServer)
        qputenv("CUPS_SERVER", formerServer);
    else
        qunsetenv("CUPS_SERVER");
}

TEST(BatchModeProgram, HelpAndVersion) {
    const Outcome version = runLumarist({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Lumarist 2.2.1\n");
    const Outcome help = runLumarist({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"/s FILE", "/nf", "/hl", "/tn", "/ft", "/no", "$cf", "Exit status"})
        EXPECT_TRUE(help.out.contains(word)) << word;
}

TEST(FolderRule, BothSystems) {
    struct Case {
        const char* line;
        FolderRule rule;
        std::optional<QByteArray> folder;
    };
    const Case cases[] = {
        {"/data /s out.txt", FolderRule::Posix, "/data"},
        {"/My Files /no", FolderRule::Posix, "/My Files"},
        {"/data", FolderRule::Posix, "/data"},
        {"/data/s out.txt", FolderRule::Posix, "/data/s out.txt"},
        {"/a b  /s x", FolderRule::Posix, "/a b "},
        {"", FolderRule::Posix, ""},
        {"C:\\Data /s C:\\out.txt", FolderRule::Windows, "C:\\Data"},
        {"C:\\My Files /no", FolderRule::Windows, "C:\\My Files"},
        {"C:\\Data/s out.txt", FolderRule::Windows, "C:\\Dat"},
        {"C:\\Data", FolderRule::Windows, "C:\\Data"},
        {"x/s", FolderRule::Windows, ""},
        {"/s out.txt", FolderRule::Windows, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(batchFolderOf(c.line, c.rule), c.folder) << c.line;
    EXPECT_EQ(commandLineTokens("a  b "), (QList<QByteArray>{"a", "", "b", ""}));
    // Bytes that are not text pass through whole.
    EXPECT_EQ(batchFolderOf("/data/caf\xe9 /s out", FolderRule::Posix), "/data/caf\xe9");
    EXPECT_EQ(joinedCommandLine({"/My", "Files", "/s"}), "/My Files /s");
}

}  // namespace
}  // namespace lumarist
