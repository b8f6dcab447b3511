// Comparing with a saved listing, the copied command line and the data exports, through the real
// program and the real window.
#include "Program.h"
#include "ShownWindow.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace lumarist {
namespace {

using test::entryLines;
using test::Outcome;
using test::runProgram;
using test::TempDir;
using test::text;

// A wrapper under which modes apply (root loses the capabilities that override them), or why
// there is none.
QString noPermissionFaults(QStringList& wrapper) {
    // An empty return means the tests can go on. An ordinary user is already bound by file modes,
    // so the wrapper stays empty; for root it must be put before each run that meets a mode 0 file
    // or folder.
    if (::geteuid() != 0) return {};
    if (QStandardPaths::findExecutable("capsh").isEmpty()) return "capsh is not installed";
    wrapper = test::withoutDacCapabilities();
    return {};
}

// Seconds since the epoch, 2001-09-09 01:46:40 UTC. With the time fixed, a file written again at
// kThen differs from its saved line by size alone.
constexpr qint64 kThen = 1'000'000'000;

// Gives the listed folder six entries of its own: docs, locked and four files. The summaries in
// the tests count these six, not the files inside the two folders.
void makeFixture(const TempDir& root) {
    root.mkdir("tree");
    root.mkdir("tree/docs");
    root.write("tree/docs/inner", "12345");
    root.mkdir("tree/locked");
    root.write("tree/locked/x", "1234567");
    root.write("tree/a.txt", QByteArray(10, 'a'), kThen);
    root.write("tree/b.txt", QByteArray(20, 'b'), kThen);
    root.write("tree/gone.txt", "12345", kThen);
    // The name has 52 characters, so /tn cuts it; this is the one entry that the truncated form
    // compares in part.
    root.write("tree/a file name that is longer than forty characters.txt", "x", kThen);
}

// New, gone, resized, re-dated, and a folder that became unreadable.
void changeFixture(const TempDir& root) {
    // A failed ASSERT in a helper ends the helper, not the test that called it, so the test's
    // later checks then run on a half-changed folder.
    ASSERT_EQ(::unlink((root / "tree/gone.txt").constData()), 0);
    root.write("tree/new.txt", "n", kThen);
    // One byte more at the same time changes the size only. The next line does the opposite with
    // b.txt: forty days later, still 20 bytes.
    root.write("tree/a.txt", QByteArray(11, 'a'), kThen);
    root.setMtime("tree/b.txt", kThen + 40 * 86400);
    // The parent can still name the folder, but its contents can no longer be read. The caller has
    // to give the mode back.
    ASSERT_EQ(::chmod((root / "tree/locked").constData(), 0), 0);
}

// The result's entry lines, by their marker columns and name.
QList<QByteArray> markedNames(const QByteArray& result) {
    QList<QByteArray> marked;
    for (const QByteArray& line : entryLines(result)) {
        // The search starts after the three marker columns, which hold blanks themselves: from 0,
        // "*  a.txt" would be cut to "*". The next two blanks end the name, so no fixture name may
        // hold two in a row. A line without them, such as the summary or a denied folder, is kept
        // whole.
        const qsizetype end = line.indexOf("  ", 3);
        marked << (end < 0 ? line : line.left(end));
    }
    return marked;
}

// Each form saves a listing of a fresh folder, compares it with the folder untouched, then with
// the folder changed. The first comparison must exit with 0 and the second with 4.
TEST(CompareBatch, EverySavedFormAgainstAChangedFolder) {
    QStringList wrapper;
    const QString why = noPermissionFaults(wrapper);
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    struct Form {
        const char* name;
        QStringList switches;
        bool lfOnly;
        QList<QByteArray> marked;  // beside the summary line, what the comparison must show
        const char* summary;
        const char* unchanged;  // the summary of a comparison with the folder as saved
    };
    // The six are the fixture's top entries, so any difference reported for an untouched folder
    // breaks the match.
    const char* const kSame = "0 new, 0 gone, 0 changed, 0 unreadable, 6 same";
    // The order counts, since the lists are compared as they stand. The two entries left out, docs
    // and the long name, are the "2 same" of the summary: 1 + 1 + 2 + 1 + 2 makes the six saved
    // entries and the new one.
    const QList<QByteArray> full{"*  a.txt", "*  b.txt", "-  gone.txt",
                                 "!  locked <FOLDER> - Permission denied", "+  new.txt"};
    // A form that saves less can show less. With names only, the new size of a.txt and date of
    // b.txt go unseen, so 2 same becomes 4. Lines cut at 59 mark the saved entries with ~, while
    // new.txt has no saved line and so no ~.
    const Form forms[] = {
        {"default", {}, false, full, "1 new, 1 gone, 2 changed, 1 unreadable, 2 same", kSame},
        {"wide",
         {"/nf", "120"},
         false,
         full,
         "1 new, 1 gone, 2 changed, 1 unreadable, 2 same",
         kSame},
        {"folders at top",
         {"/ft"},
         false,
         full,
         "1 new, 1 gone, 2 changed, 1 unreadable, 2 same",
         kSame},
        {"LF line ends", {}, true, full, "1 new, 1 gone, 2 changed, 1 unreadable, 2 same", kSame},
        {"names only",
         {"/no"},
         false,
         {"-  gone.txt", "!  locked <FOLDER> - Permission denied", "+  new.txt"},
         "1 new, 1 gone, 0 changed, 1 unreadable, 4 same",
         kSame},
        {"truncated names",
         {"/tn"},
         false,
         full,
         "1 new, 1 gone, 2 changed, 1 unreadable, 2 same, 1 compared in part (~)",
         "0 new, 0 gone, 0 changed, 0 unreadable, 6 same, 1 compared in part (~)"},
        {"cut lines",
         {"/hl", "59"},
         false,
         {"*~ a.txt", "*~ b.txt", "-~ gone.txt", "!~ locked <FOLDER> - Permission denied",
          "+  new.txt"},
         "1 new, 1 gone, 2 changed, 1 unreadable, 2 same, 6 compared in part (~)",
         "0 new, 0 gone, 0 changed, 0 unreadable, 6 same, 6 compared in part (~)"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TempDir root;
        makeFixture(root);
        const QByteArray saved = root / "saved.txt";
        // No wrapper is needed here, because the locked folder still has its normal mode.
        Outcome run = runProgram(QStringList{text(root / "tree")} + form.switches +
                                 QStringList{"/s", text(saved)});
        ASSERT_EQ(run.status, 0) << run.err.constData();
        if (form.lfOnly) {
            QFile file(text(saved));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray lf = file.readAll().replace("\r\n", "\n");
            // The file is emptied before the LF text goes in, so that nothing of the CRLF text
            // remains. The end of the block closes the file, which flushes it before the program
            // reads it.
            file.resize(0);
            file.write(lf);
        }

        // Unchanged: same, exit 0.
        const QByteArray result = root / "result.txt";
        run = runProgram({text(root / "tree"), "/cmp", text(saved), "/s", text(result)}, wrapper);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        QList<QByteArray> marked = markedNames(test::readAll(result));
        // Entries that are the same get no line, so the summary stands alone.
        EXPECT_EQ(marked, QList<QByteArray>{form.unchanged});

        changeFixture(root);
        run = runProgram({text(root / "tree"), "/cmp", text(saved), "/s", text(result)}, wrapper);
        EXPECT_EQ(run.status, 4) << run.err.constData();
        const QByteArray listing = test::readAll(result);
        marked = markedNames(listing);
        // takeLast needs a list that is not empty. It also removes the summary, which leaves only
        // the entry lines for the check against form.marked.
        ASSERT_FALSE(marked.isEmpty());
        EXPECT_EQ(marked.takeLast(), form.summary);
        EXPECT_EQ(marked, form.marked) << listing.constData();
        ASSERT_EQ(::chmod((root / "tree/locked").constData(), 0755), 0);
    }
}

TEST(CompareBatch, NotAListingIsAnArgumentError) {
    TempDir root;
    makeFixture(root);
    root.write("notes.txt", "shopping list\r\n");
    const Outcome run =
        runProgram({text(root / "tree"), "/cmp", text(root / "notes.txt"), "/s", text(root / "r")});
    EXPECT_EQ(run.status, 1);
    // The / binds tighter than the +, so the path is built first and then joined to the message.
    EXPECT_EQ(run.err, "lumarist: Command Line Argument Error!\nlumarist: '" + root / "notes.txt" +
                           "' is not a saved listing\n");
    EXPECT_FALSE(QFile::exists(text(root / "r")));
}

// The saved file is read while the folder is listed, but what fails in it is said in the
// comparison's turn: after the listed folder's own failure, which alone is said. A FIFO is not
// waited for while the folder is listed, and an export written first is what is compared when
// it is the file named.
TEST(CompareBatch, TheSavedFilesFailuresAreSaidInTheirTurn) {
    QStringList wrapper;
    const QString why = noPermissionFaults(wrapper);
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempDir root;
    makeFixture(root);
    // This has to be a good listing: the last case names the same file, and fails only because its
    // /csv export has replaced the text by then.
    ASSERT_EQ(runProgram({text(root / "tree"), "/s", text(root / "saved.txt")}).status, 0);
    root.write("private.txt", "secret");
    ASSERT_EQ(::chmod((root / "private.txt").constData(), 0), 0);
    root.mkdir("closed");
    ASSERT_EQ(::chmod((root / "closed").constData(), 0), 0);
    // Opening a FIFO to read normally blocks until someone opens it to write, and here nobody
    // does.
    ASSERT_EQ(::mkfifo((root / "fifo").constData(), 0644), 0);
    const QByteArray error = "lumarist: Command Line Argument Error!\nlumarist: ";
    // Expected whenever the closed folder is listed, whatever is wrong with the saved file; the
    // comparison is exact, so a second message would fail it.
    const QByteArray closed = error + "cannot list '" + root / "closed" + "': Permission denied\n";
    struct Case {
        const char* name;
        QByteArray listed, saved;
        QStringList before;  // switches before the comparison's
        QByteArray err;
    };
    // All cases share one folder. The one that overwrites saved.txt comes last, and no other case
    // reads that file.
    const Case cases[] = {
        {"no such file",
         "tree",
         "missing.txt",
         {},
         error + "cannot compare with '" + root / "missing.txt" + "': No such file or directory\n"},
        {"a folder",
         "tree",
         "tree",
         {},
         error + "cannot compare with '" + root / "tree" + "': Is a directory\n"},
        {"not readable",
         "tree",
         "private.txt",
         {},
         error + "cannot compare with '" + root / "private.txt" + "': Permission denied\n"},
        {"no such file, the listed folder not readable", "closed", "missing.txt", {}, closed},
        {"not readable, the listed folder not readable", "closed", "private.txt", {}, closed},
        {"a FIFO nobody writes, the listed folder not readable", "closed", "fifo", {}, closed},
        {"the export written first",
         "tree",
         "saved.txt",
         {"/csv", text(root / "saved.txt")},
         error + "'" + root / "saved.txt" + "' is not a saved listing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> command;
        // The wrapper's words come first, so that it starts the program with all that follows as
        // arguments.
        for (const QString& part : wrapper) command << part.toLocal8Bit();
        command << test::programPath() << root / c.listed;
        for (const QString& part : c.before) command << part.toLocal8Bit();
        command << "/cmp" << root / c.saved << "/s" << root / "result.txt";
        // The limit turns a program stuck on the FIFO into a failed check instead of a test that
        // hangs.
        const test::RawOutcome run = test::runRaw(command, {}, {}, 20000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        // A failed run leaves no result file, so the next case also starts without one.
        EXPECT_FALSE(QFile::exists(text(root / "result.txt")));
    }
}

// The command that Edit > Copy as Command Line puts on the clipboard, run by a shell, lists the
// folder into the window's text, the heading's clock aside.
TEST(CopyAsCommandLine, TheShellReproducesTheListing) {
    TempDir root;
    // The name holds a quote, a variable, backticks, double quotes and blanks, each of which a
    // shell would act on if the copied command did not quote it.
    const QByteArray folder = root.mkdir("it's a $HOME `x` \"folder\"");
    root.write("it's a $HOME `x` \"folder\"/a file", "abc");
    root.mkdir("it's a $HOME `x` \"folder\"/sub");
    root.write("it's a $HOME `x` \"folder\"/a name that is surely longer than forty characters",
               "1");
    test::ShownWindow shown(folder);
    // The answers must be there before the triggers: 120 goes to the spacing and 70 to the line
    // cut, as /nf 120 and /hl 70 show below.
    shown.dialogs().inputAnswers = {"120", "70"};
    shown.trigger("mnuFormatSpacing");
    shown.trigger("mnuFormatHackLine");
    shown.trigger("mnuFormatTruncateNamesOver40");
    shown.trigger("mnuFormatFoldersTopListing");
    shown.trigger("mnuFormatNamesOnly");
    shown.trigger("mnuFormatIsoDates");
    shown.trigger("mnuEditCopyCommandLine");
    QByteArray command = QGuiApplication::clipboard()->text().toUtf8();
    ASSERT_TRUE(command.endsWith(" /nf 120 /hl 70 /tn /ft /no /iso /s listing.txt"))
        << command.constData();

    // The program here is the test itself: the shell runs the real one in its place.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // The cut below relies on this exact start: program.size() + 2 skips the path and its two
    // quotes and keeps the blank before the folder.
    ASSERT_TRUE(command.startsWith("'" + program + "' "));
    const QByteArray out = root / "listing.txt";
    command = "'" LUMARIST_BINARY "'" + command.mid(program.size() + 2);
    // The relative name would land in the shell's working folder. The new path lies beside the
    // listed folder, not in it, so the output does not become an entry.
    command.replace(" /s listing.txt", " /s '" + out + "'");
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without either display variable, the command has to do its work with no window.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    shell.setProcessEnvironment(env);
    // The command is passed as one argument, so the shell itself takes the quoting apart.
    shell.start("/bin/sh", {"-c", QString::fromUtf8(command)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();

    const auto withoutHeading = [](const QByteArray& listing) {
        return listing.mid(listing.indexOf("\r\n"));
    };
    const QByteArray mine = test::readAll(shown.listingFile());
    EXPECT_EQ(withoutHeading(test::readAll(out)), withoutHeading(mine));
    // Two empty texts would also be equal; this shows that the window really listed the folder.
    EXPECT_TRUE(mine.contains("sub <FOLDER>"));
}

// Hostile names through /csv and /json, read back by Python's csv and json modules.
TEST(ExportBatch, HostileNamesReadBackByPython) {
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    TempDir root;
    test::makeHostileFolder(root, "hostile");
    // Both exports go outside the listed folder, so they cannot add records of their own.
    const QByteArray csv = root / "out.csv", json = root / "out.jsonl";
    const Outcome run =
        runProgram({text(root / "hostile"), "/csv", text(csv), "/json", text(json)});
    ASSERT_EQ(run.status, 0) << run.err.constData();

    // One line per record: the name's bytes in hex, kind, size.
    const char* const script = R"(
import base64, csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['name', 'kind', 'size', 'modified', 'attributes'], rows[0]
for r in rows[1:]:
    print('csv', r[0].encode('utf-8').hex(), r[1], r[2])
with open(sys.argv[2], encoding='utf-8') as f:
    for line in f:
        o = json.loads(line)
        raw = base64.b64decode(o['name_base64']) if 'name_base64' in o else o['name'].encode('utf-8')
        print('json', raw.hex(), o['kind'], o['size'])
)";
    QProcess python;
    // With -c, Python counts the script as argv[0], which makes the CSV argv[1] and the JSON
    // argv[2]. A failed assert in it gives an exit code other than 0.
    python.start("python3", {"-c", script, text(csv), text(json)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QByteArray out = python.readAllStandardOutput();

    int n = 0;
    for (const test::HostileName& name : test::kHostileNames) {
        // The files have sizes 10, 20, 30 and so on in table order. The size tells names apart
        // that look alike in CSV once their invalid bytes are replaced.
        const QByteArray size = QByteArray::number(10 * (n + 1));
        ++n;
        // CSV carries UTF-8 only: invalid bytes arrive as U+FFFD. JSON carries the bytes.
        const QByteArray asUtf8 = QString::fromUtf8(name.native).toUtf8();
        // The line end belongs to the match: without it, size 10 would also be found in 100.
        EXPECT_TRUE(out.contains("csv " + asUtf8.toHex() + " file " + size + "\n"))
            << name.shown.constData();
        EXPECT_TRUE(out.contains("json " + name.native.toHex() + " file " + size + "\n"))
            << name.shown.constData();
    }
    EXPECT_TRUE(out.contains("json " + QByteArray("dir\nwith newline").toHex() + " folder 3\n"));
    // Hex digits and the kinds cannot contain either word, so this counts records: an entry
    // missing from just one export shows here.
    EXPECT_EQ(out.count("csv "), out.count("json "));
    EXPECT_FALSE(QFile::exists(text(root / "hostile/out.csv")));
}

}  // namespace
}  // namespace lumarist
