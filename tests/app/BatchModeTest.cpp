// The command line, tried on the real program without a display.
#include "app/CommandLine.h"
#include "listing/BuildListing.h"
#include "listing/ListingText.h"
#include "listing/MainState.h"
#include "output/EntryExport.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumarist {
namespace {

using test::TempDir;

struct Outcome {
    int status;
    QByteArray out, err;
};

// `childSetUp` runs in the child before the program starts (to point its standard output
// somewhere else); `runtimeFolder` is where its working folder goes; `wrapper`, a command that
// runs the program (its path and the arguments follow the wrapper's own).
Outcome runLumarist(const QStringList& arguments, const QByteArray& workingFolder = {},
                    const std::function<void()>& childSetUp = {},
                    const QByteArray& runtimeFolder = {}, const QStringList& wrapper = {}) {
    QProcess process;
    if (childSetUp) process.setChildProcessModifier(childSetUp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // the program must choose offscreen itself
    env.insert("TZ", "UTC");
    env.insert("LC_ALL", "C.UTF-8");
    if (!runtimeFolder.isEmpty()) env.insert("XDG_RUNTIME_DIR", QFile::decodeName(runtimeFolder));
    // The leak checker of a sanitized build cannot work under a tracer, and says so by failing.
    if (!wrapper.isEmpty() && wrapper.first().endsWith(QLatin1String("strace")))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(QFile::decodeName(workingFolder));
    if (wrapper.isEmpty())
        process.start(QStringLiteral(LUMARIST_BINARY), arguments);
    else
        process.start(wrapper[0], wrapper.mid(1) << QStringLiteral(LUMARIST_BINARY) << arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The print system is reached through a socket nobody listens on while this lives, so that there
// is no printer whatever this machine has installed.
class NoPrintSystem {
public:
    NoPrintSystem()
        : former_(qgetenv("CUPS_SERVER")), hadOne_(qEnvironmentVariableIsSet("CUPS_SERVER")) {
        qputenv("CUPS_SERVER", "/nonexistent/socket");
    }
    ~NoPrintSystem() {
        if (hadOne_)
            qputenv("CUPS_SERVER", former_);
        else
            qunsetenv("CUPS_SERVER");
    }

private:
    const QByteArray former_;
    const bool hadOne_;
};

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
        return body(test::readAll(out), listedFolder);
    }
    static QByteArray body(const QByteArray& text, const QByteArray& listedFolder,
                           const QByteArray& lineEnd = "\r\n") {
        const qsizetype end = text.indexOf(lineEnd);
        const QString heading = QString::fromUtf8(text.left(end));
        const QRegularExpression form("^ *Folder " +
                                      QRegularExpression::escape(QFile::decodeName(listedFolder)) +
                                      " -- \\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M$");
        EXPECT_TRUE(form.match(heading).hasMatch()) << heading.toStdString();
        return text.mid(end + lineEnd.size());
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

// A run opens the listed folder once and neither writes ListingFile nor reads it back: the
// listing lives in memory, what it saves comes from the scan's own text, and a small file's
// earlier content is kept in memory too, so no working folder is made at all. Seen in the real
// program's system calls, with Folders at Top, which rewrites the listing after the scan, over
// an earlier save.
TEST_F(BatchModeTest, OpensTheFolderOnceAndWritesNoListingFile) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    const QByteArray trace = root / "trace.txt";
    root.write("out.txt", "an earlier listing\r\n");
    const Outcome run =
        runLumarist({QFile::decodeName(folder), "/ft", "/s", QFile::decodeName(out)}, {}, {}, {},
                    {strace, "-f", "-qq", "-e", "trace=open,openat,openat2,mkdirat", "-o",
                     QFile::decodeName(trace)});
    const QByteArray calls = test::readAll(trace);
    if (run.status != 0 && calls.isEmpty())
        GTEST_SKIP() << "strace cannot trace here: " << run.err.constData();
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(test::readAll(out).contains("Sub Folder <FOLDER>"));

    int folderOpens = 0, listingFiles = 0, workFolders = 0;
    for (const QByteArray& call : calls.split('\n')) {
        if (call.contains("\"" + folder + "\"") || call.contains("\"" + folder + "/\""))
            ++folderOpens;
        if (call.contains(kListingFileName)) ++listingFiles;
        if (call.contains("mkdirat(") && call.contains("lumarist-")) ++workFolders;
    }
    EXPECT_EQ(folderOpens, 1) << calls.constData();
    EXPECT_EQ(listingFiles, 0) << calls.constData();
    EXPECT_EQ(workFolders, 0) << calls.constData();
}

// A run without a display reads the font configuration only when it prints, and loads the print
// system only then: seen in the real program's system calls. Nor does any other run start the
// toolkit's GUI, which always loads a display platform: so it makes no window and no widget. Nor
// does it load the window part or Qt's GUI libraries at all: it starts on QtCore alone.
// The print run goes to a print system nobody answers, so it fails after the fonts were read.
TEST_F(BatchModeTest, OnlyAPrintingRunStartsTheGuiReadsFontsAndLoadsThePrintSystem) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    const NoPrintSystem noPrinter;
    const QString f = QFile::decodeName(folder);
    const QString o = QFile::decodeName(out);
    const QString data = QFile::decodeName(root / "entries.csv");
    struct Case {
        const char* name;
        QStringList args;
        int status;
        bool prints;
    };
    const Case cases[] = {
        {"save", {f, "/s", o}, 0, false},
        {"standard output", {f, "/s", "-"}, 0, false},
        {"entries only", {f, "/csv", data}, 0, false},
        {"comparison saved", {f, "/cmp", o, "/s", QFile::decodeName(root / "cmp.txt")}, 0, false},
        {"refused switch", {f, "/nf", "1e99"}, 1, false},
        {"no such folder", {f + "/missing", "/s", o}, 2, false},
        {"nothing to list", {}, 2, false},
        {"print", {f, "/s"}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray trace = root / "trace.txt";
        const Outcome run = runLumarist(c.args, {}, {}, {},
                                        {strace, "-f", "-qq", "-e", "trace=open,openat,openat2",
                                         "-o", QFile::decodeName(trace)});
        const QByteArray calls = test::readAll(trace);
        if (run.status != c.status && calls.isEmpty())
            GTEST_SKIP() << "strace cannot trace here: " << run.err.constData();
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        int fontConfigurations = 0, printSystems = 0, displayPlatforms = 0, windowParts = 0;
        int guiLibraries = 0;
        for (const QByteArray& call : calls.split('\n')) {
            if (call.contains("fonts.conf")) ++fontConfigurations;
            if (call.contains("libcups.so")) ++printSystems;
            if (call.contains("/platforms/libq")) ++displayPlatforms;
            if (call.contains("/lumarist-gui.so\"")) ++windowParts;
            if (call.contains("/libQt6Gui.so") || call.contains("/libQt6Widgets.so") ||
                call.contains("/libQt6PrintSupport.so"))
                ++guiLibraries;
        }
        EXPECT_EQ(windowParts > 0, c.prints) << calls.constData();
        EXPECT_EQ(guiLibraries > 0, c.prints) << calls.constData();
        EXPECT_EQ(displayPlatforms > 0, c.prints) << calls.constData();
        EXPECT_EQ(fontConfigurations > 0, c.prints) << calls.constData();
        EXPECT_EQ(printSystems > 0, c.prints) << calls.constData();
    }
}

// A window part that cannot be loaded (its file refused here by the system, as an unreadable or
// damaged installation would) is said on standard error and ends the run with a status of the
// documented list, only for a run that needs it: a run that only saves never asks for it.
TEST_F(BatchModeTest, AWindowPartThatCannotBeLoadedIsSaidOnlyWhereItIsNeeded) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    const NoPrintSystem noPrinter;
    const QString f = QFile::decodeName(folder);
    const QString o = QFile::decodeName(out);
    const QByteArray part = LUMARIST_GUI_PART;
    struct Case {
        const char* name;
        QStringList args;
        QStringList environment;  // for the program, through strace
        int status;
        QByteArray err;
    };
    const QByteArray cannotLoad =
        ": cannot load '" + part + "': cannot open shared object file: Permission denied\n";
    const Case cases[] = {
        {"print", {f, "/s"}, {}, 3, "lumarist: cannot print" + cannotLoad},
        {"a named display",
         {f, "/s", o},
         {"-E", "DISPLAY=:97"},
         1,
         "lumarist: cannot reach the display" + cannotLoad},
        {"save", {f, "/s", o}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(o);
        const Outcome run = runLumarist(
            c.args, {}, {}, {},
            QStringList{strace, "-f", "-qq", "-o", "/dev/null", "-P", QFile::decodeName(part), "-e",
                        "inject=open,openat:error=EACCES"}
                << c.environment);
        if (run.status != c.status && run.err.contains("strace"))
            GTEST_SKIP() << "strace cannot inject here: " << run.err.constData();
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(QFile::exists(o), c.status == 0);
    }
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
        // Without a display the error's one line is followed by its cause.
        {"hl beyond 16 bits",
         {f, "/hl", "40000", "/s", o},
         1,
         "lumarist: Command Line Argument Error!\nlumarist: /hl 40000: value out of range\n",
         false},
        {"nf beyond 32 bits",
         {f, "/nf", "1e99", "/s", o},
         1,
         "lumarist: Command Line Argument Error!\nlumarist: /nf 1e99: value out of range\n",
         false},
        {"save into a missing folder",
         {f, "/s", "/nonexistent/dir/o.txt"},
         1,
         "lumarist: Command Line Argument Error!\n"
         "lumarist: cannot save '/nonexistent/dir/o.txt': No such file or directory\n",
         false},
        {"save onto a folder",
         {f, "/s", "/tmp"},
         1,
         "lumarist: Command Line Argument Error!\nlumarist: cannot save '/tmp': Is a directory\n",
         false},
        {"save onto a read-only file",
         {f, "/s", "/proc/version"},
         1,
         "lumarist: Command Line Argument Error!\n"
         "lumarist: cannot save '/proc/version': Permission denied\n",
         false},
        {"cause naming a path that would send terminal escapes",
         {f, "/s", QFile::decodeName(root / "no\x1B[2Jne/x.txt")},
         1,
         "lumarist: Command Line Argument Error!\n"
         "lumarist: cannot save '" +
             root / "no?[2Jne/x.txt" + "': No such file or directory\n",
         false},
        {"missing folder",
         {QFile::decodeName(root / "missing"), "/s", o},
         2,
         "lumarist: Folder not found: " + root / "missing" + "\n",
         false},
        {"missing folder whose name would send terminal escapes",
         {QFile::decodeName(root / "miss\x1B]2;t\x07ing\xE2\x80\xAE"), "/s", o},
         2,
         "lumarist: Folder not found: " + root / "miss?]2;t?ing?" + "\n",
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

// "$cf" in a current folder that was removed names no folder: never the root, and the run says
// why as it does for a folder that does not exist.
TEST_F(BatchModeTest, CurrentFolderThatWasRemoved) {
    const QByteArray gone = root.mkdir("gone");
    const Outcome run = runLumarist({"$cf", "/s", QFile::decodeName(out)}, gone, {}, {},
                                    {"sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\""});
    EXPECT_EQ(run.status, 2) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Folder not found: the current folder: No such file or directory"))
        << run.err.constData();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(out)));
}

TEST_F(BatchModeTest, PrintingWithoutAPrinterFailsVisibly) {
    const NoPrintSystem noPrinter;
    // "/s" as the last token, or followed by an empty token, leaves nothing to save to: print.
    for (const QStringList& switches : {QStringList{"/s"}, QStringList{"/s", "", "x.txt"}}) {
        const Outcome run = runLumarist(QStringList{QFile::decodeName(folder)} + switches);
        EXPECT_EQ(run.status, 3);
        EXPECT_TRUE(run.err.startsWith("lumarist: Print: ")) << run.err.constData();
    }
}

TEST_F(BatchModeTest, MistypedSwitchesAreReportedAndTheRunIsUnchanged) {
    const QString f = QFile::decodeName(folder);
    const QString o = QFile::decodeName(out);
    struct Case {
        const char* name;
        QStringList args;
        QByteArray err;
    };
    const Case cases[] = {
        {"capitals and a long form",
         {f, "/S", "x.txt", "/save", "y.txt", "/NF", "70", "/s", o},
         "lumarist: ignored: /S\nlumarist: ignored: /save\nlumarist: ignored: /NF\n"},
        // The folder itself and every value start with "/" and are none of them reported.
        {"values that start with a slash", {f, "/nf", "/40", "/s", o}, ""},
        {"a folder with blanks",
         {QFile::decodeName(root / "My"), "Files", "/x\x1B[2J", "/s", o},
         "lumarist: ignored: /x?[2J\n"},
        {"the current folder", {"$cf", "/Tn", "/s", o}, "lumarist: ignored: /Tn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(o);
        const Outcome run = runLumarist(c.args, folder);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(savedBody(folder), kDefaultBody);
    }
}

// Lines as grep counts them: split at LF, a CR left at the end of the line.
int grepCount(const QByteArray& text, const char* pattern) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    const QRegularExpression expression(QString::fromLatin1(pattern));
    int count = 0;
    for (const QByteArray& line : lines)
        count += expression.match(QString::fromUtf8(line)).hasMatch();
    return count;
}

TEST_F(BatchModeTest, ListingToStandardOutputAndLfLineEnds) {
    const QString f = QFile::decodeName(folder);
    // Run in the folder that holds the save target: no file named "-" may appear there.
    const Outcome piped = runLumarist({f, "/s", "-"}, root.path());
    ASSERT_EQ(piped.status, 0) << piped.err.constData();
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(body(piped.out, folder), kDefaultBody);  // the listing, and nothing else
    EXPECT_EQ(piped.out.count('\n'), 7);               // wc -l
    EXPECT_EQ(grepCount(piped.out, " F$"), 0);         // CR LF hides the line's end from grep
    EXPECT_FALSE(QFile::exists(QFile::decodeName(root / "-")));

    QByteArray lfBody = kDefaultBody;
    lfBody.replace("\r\n", "\n");
    const Outcome lf = runLumarist({f, "/s", "-", "/lf"});
    ASSERT_EQ(lf.status, 0) << lf.err.constData();
    EXPECT_EQ(body(lf.out, folder, "\n"), lfBody);
    EXPECT_EQ(lf.out.count('\n'), 7);
    EXPECT_EQ(grepCount(lf.out, " F$"), 1);

    // Saved with LF ends; and a comparison's result, saved, too.
    ASSERT_EQ(runLumarist({f, "/lf", "/s", QFile::decodeName(out)}).status, 0);
    const QByteArray saved = test::readAll(out);
    EXPECT_EQ(body(saved, folder, "\n"), lfBody);
    ASSERT_EQ(runLumarist({f, "/s", QFile::decodeName(out)}).status, 0);  // the listing, CR LF
    root.write("My Files/new.txt", "new");
    const QByteArray result = root / "result.txt";
    const Outcome compared =
        runLumarist({f, "/cmp", QFile::decodeName(out), "/s", QFile::decodeName(result), "/lf"});
    EXPECT_EQ(compared.status, 4) << compared.err.constData();
    const QByteArray comparison = test::readAll(result);
    EXPECT_FALSE(comparison.contains('\r'));
    EXPECT_EQ(grepCount(comparison, "^\\+ +new\\.txt +3 "), 1) << comparison.constData();

    // ISO dates on standard output: the heading's and the entries'.
    const Outcome iso = runLumarist({f, "/iso", "/s", "-"});
    ASSERT_EQ(iso.status, 0) << iso.err.constData();
    EXPECT_EQ(grepCount(iso.out, "^ *Folder .* -- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\r$"),
              1)
        << iso.out.constData();
    EXPECT_EQ(grepCount(iso.out, "^report\\.txt +5 2001-09-09 01:46:40 "), 1)
        << iso.out.constData();
}

// Standard output that takes no listing fails the run as a failed save does, with the system's
// reason; a reader that went away ends it quietly, as it ends a filter in a pipeline. Either way
// the program ends as a close does (its working folder removed).
TEST_F(BatchModeTest, StandardOutputThatCannotTakeTheListing) {
    struct Case {
        const char* name;
        std::function<void()> childSetUp;
        int status;
        QByteArray err;
    };
    const QByteArray failed =
        "lumarist: Command Line Argument Error!\nlumarist: cannot write to standard output: ";
    const Case cases[] = {
        {"a full device",
         [] {
             const int fd = ::open("/dev/full", O_WRONLY);
             ::dup2(fd, STDOUT_FILENO);
             ::close(fd);
         },
         1, failed + "No space left on device\n"},
        {"a pipe nobody reads",
         [] {
             int fds[2];
             if (::pipe(fds) != 0) ::_exit(125);
             ::close(fds[0]);
             ::dup2(fds[1], STDOUT_FILENO);
             ::close(fds[1]);
         },
         141, ""},
        {"closed", [] { ::close(STDOUT_FILENO); }, 1, failed + "Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir runtime;
        const Outcome run =
            runLumarist({QFile::decodeName(folder), "/s", "-"}, {}, c.childSetUp, runtime.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(QDir(QFile::decodeName(runtime.path()))
                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
}

// Every line the program writes to standard error begins with its name, whatever said it: a box
// of its own, a box with a title of its own, a usage error's two lines, a failure's cause.
TEST_F(BatchModeTest, EveryStandardErrorLineBeginsWithTheProgramsName) {
    const NoPrintSystem noPrinter;
    const QString f = QFile::decodeName(folder);
    const QString o = QFile::decodeName(out);
    const QList<QStringList> commandLines = {
        {},
        {f, "/S", "/s", o},
        {f, "/hl", "40000"},
        {QFile::decodeName(root / "missing"), "/s", o},
        {f, "/s", "/nonexistent/dir/o.txt"},
        {f, "/cmp", QFile::decodeName(root / "My Files/report.txt"), "/s", o},
        {f},
        {"--bogus"},
        {"--open", f},
        {f, "/s", "-", "/csv", "-"},
    };
    for (const QStringList& arguments : commandLines) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = runLumarist(arguments);
        ASSERT_TRUE(run.err.endsWith('\n')) << run.err.constData();
        for (const QByteArray& line : run.err.chopped(1).split('\n'))
            EXPECT_TRUE(line.startsWith("lumarist: ")) << line.constData();
    }
}

// "/csv -" and "/json -" write the entries to standard output as "/s -" writes the listing, for
// the tools that read them; standard output takes one of the three.
TEST_F(BatchModeTest, EntriesAsDataOnStandardOutput) {
    if (QStandardPaths::findExecutable("python3").isEmpty()) GTEST_SKIP() << "no python3 here";
    const QString f = QFile::decodeName(folder);
    const auto readBack = [](const QByteArray& data, const char* script) {
        QProcess python;
        python.start("python3", {"-c", script});
        python.write(data);
        python.closeWriteChannel();
        python.waitForFinished(30000);
        return python.readAllStandardOutput();
    };
    const Outcome csv = runLumarist({f, "/csv", "-"}, root.path());
    ASSERT_EQ(csv.status, 0) << csv.err.constData();
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(readBack(csv.out,
                       "import csv, sys\n"
                       "for r in csv.DictReader(sys.stdin): print(r['name'], r['kind'], "
                       "r['size'])\n"),
              QByteArray(45, 'L') + ".txt file 7\nreport.txt file 5\nSub Folder folder 2048\n");
    const Outcome json = runLumarist({f, "/json", "-"}, root.path());
    ASSERT_EQ(json.status, 0) << json.err.constData();
    EXPECT_EQ(readBack(json.out,
                       "import json, sys\n"
                       "for l in sys.stdin: r = json.loads(l); print(r['name'], "
                       "r['kind'], r['size'])\n"),
              QByteArray(45, 'L') + ".txt file 7\nreport.txt file 5\nSub Folder folder 2048\n");
    EXPECT_FALSE(QFile::exists(QFile::decodeName(root / "-")));

    for (const QStringList& two :
         {QStringList{"/s", "-", "/csv", "-"}, QStringList{"/json", "-", "/csv", "-"},
          QStringList{"/s", "-", "/json", "-", "/csv", "-"}}) {
        SCOPED_TRACE(two.join(' ').toStdString());
        const Outcome refused = runLumarist(QStringList{f} + two, root.path());
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "lumarist: standard output takes one of '/s -', '/csv -' and '/json -'\n"
                  "lumarist: Try 'lumarist --help'.\n");
    }
}

// A closed standard error loses the program's messages, never the run: the listing is saved.
// A folder of more lines than are written in place, so that the data is made while the listing is
// written aside: the run's data (in the order its lines took, with the dates' offsets it kept)
// is what a fresh read of the folder gives, with names whose lines sort otherwise than their
// names (a name and the same with blanks, names alike but for case or accents, invalid bytes, a
// file named as a folder's line shows it) and times on both sides of 1970.
TEST_F(BatchModeTest, DataMadeBesideTheListingIsAFreshReadsData) {
    const QByteArray many = root.mkdir("many");
    std::vector<QByteArray> names = {"a", "a  ",      "b\xfe",    "b\xff",     "C",
                                     "c", "\xC3\x89", "\xC3\xA9", "d <FOLDER>"};
    for (int i = 0; i < 3000; ++i) names.push_back("n" + QByteArray::number(i * 7919 % 3001));
    qint64 size = 0, moment = -2'000'000'000;
    for (const QByteArray& name : names) {
        root.write("many/" + name, QByteArray(size++ % 50, 'x'), moment);
        moment += 1'234'567;
    }
    root.mkdir("many/d");
    const QByteArray csvPath = root / "entries.csv", jsonPath = root / "entries.jsonl";
    const Outcome run =
        runLumarist({QFile::decodeName(many), "/s", QFile::decodeName(out), "/csv",
                     QFile::decodeName(csvPath), "/json", QFile::decodeName(jsonPath)});
    ASSERT_EQ(run.status, 0) << run.err.constData();

    PosixFileSystem fs;
    test::FakeView view;
    MainState state;
    state.fileSystem = &fs;
    state.sizeReaders = 2;
    state.listedFolder = many;
    const EntrySnapshot& fresh = ScanEntries(state, view);
    ASSERT_EQ(fresh.size(), names.size() + 1);
    const QByteArray csv = csvRecords(fresh);
    EXPECT_EQ(test::readAll(csvPath), csv);
    EXPECT_EQ(test::readAll(jsonPath), jsonLines(fresh));
    EXPECT_TRUE(csv.contains("\r\na,file,0,1906-08-16T20:26:40+00:00,\r\na  ,file,1,"))
        << csv.left(300).constData();
}

TEST_F(BatchModeTest, ClosedStandardErrorEndsNothing) {
    TempDir runtime;
    const Outcome run = runLumarist(
        {QFile::decodeName(folder), "/S", "/s", QFile::decodeName(out)}, {},
        [] {
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(125);
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[1]);
        },
        runtime.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(savedBody(folder), kDefaultBody);
    EXPECT_EQ(
        QDir(QFile::decodeName(runtime.path())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList());
}

// Under a low `ulimit -n` a run lists a tree as it does under the usual limit: more readers
// at once, each holding a few of its folders open, would run out of descriptors and call
// folders unreadable that are not.
TEST_F(BatchModeTest, ALowOpenFileLimitListsTheSameTree) {
    TempDir tree;
    for (int top = 0; top < 16; ++top) {
        QByteArray path = "top" + QByteArray::number(top + 10);
        tree.mkdir(path);
        for (const char* level : {"a", "b", "c", "d", "e"}) {
            tree.write(path + "/f", QByteArray(top + 1, 'x'));
            path += '/' + QByteArray(level);
            tree.mkdir(path);
        }
        tree.write(path + "/f", QByteArray(top + 1, 'x'));
    }
    const QStringList args = {QFile::decodeName(tree.path()), "/s", QFile::decodeName(out)};
    ASSERT_EQ(runLumarist(args).status, 0);
    const QByteArray usual = body(test::readAll(out), tree.path());
    for (int top = 0; top < 16; ++top) {
        const QRegularExpression whole("\\ntop" + QString::number(top + 10) + " <FOLDER> +" +
                                       QString::number(6 * (top + 1)) + " ");
        EXPECT_TRUE(whole.match(QString::fromUtf8(usual)).hasMatch()) << top;
    }
    const Outcome low = runLumarist(args, {}, [] {
        const struct rlimit limit = {20, 20};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    });
    EXPECT_EQ(low.status, 0) << low.err.constData();
    EXPECT_EQ(low.err, "");
    EXPECT_EQ(body(test::readAll(out), tree.path()), usual);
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

// Which tokens a run reports as ignored: only after the folder, never a switch's value (which is
// also tested as a switch in its own turn, and may take the next token as its own value).
TEST(IgnoredTokens, UnknownSwitchesAfterTheFolder) {
    struct Case {
        const char* line;
        QList<QByteArray> ignored;
    };
    const Case cases[] = {
        {"/data /S out.txt /save x.txt", {"/S", "/save"}},
        {"/data /s /S /NF 60", {"/NF"}},
        {"/data /s /nf /x /y", {"/y"}},  // "/x" is the value of "/nf", itself the save path
        {"/data /s /out /nf /1 /hl /2 /cmp /old /csv /c /json /j /tn /ft /no /iso /lf", {}},
        {"/S /s out.txt", {}},  // the folder "/S"
        {"/My Files /x", {"/x"}},
        {"$cf /x /s o", {"/x"}},
        {"/data/s out.txt", {}},  // all of it the folder
        {"/data /s", {}},
        {"/data  /x", {"/x"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ignoredTokens(c.line), c.ignored) << c.line;
}

}  // namespace
}  // namespace lumarist
