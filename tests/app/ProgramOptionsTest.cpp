// The program's own options, the dates of a listing in several locales, and "--open" with a
// real display: all tried on the real program.
#include "reliability/Program.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace lumarist {
namespace {

using test::TempDir;

using test::Outcome;

// The program without a display, in UTC and the C locale unless `environment` says otherwise,
// started in `workingFolder`.
Outcome runLumarist(const QStringList& arguments,
                    const std::function<void(QProcessEnvironment&)>& environment = {},
                    const QByteArray& workingFolder = {}) {
    // `env -C` changes folder and then executes the rest of its command line, so relative names
    // such as `file` or `o.txt` resolve in `workingFolder` while the test process itself stays
    // where it is. An empty folder gives an empty prefix.
    const QStringList inFolder =
        workingFolder.isEmpty() ? QStringList() : QStringList{"env", "-C", workingFolder};
    return test::runProgram(arguments, inFolder, environment);
}

// Paths are kept as bytes here, while Qt's file classes and argument lists take QString;
// decodeName converts with the encoding Qt uses for file names.
QString text(const QByteArray& path) {
    return QFile::decodeName(path);
}

TEST(ProgramOptions, UsageErrorsHelpAndVersion) {
    TempDir root;
    // Folders named like options. `--open --name` finds a real folder and so gets as far as the
    // display check, and a lone `-h` has to print the help although a folder of that name exists.
    root.mkdir("--name");
    root.mkdir("-h");
    root.write("file", "x");
    const QString usage = "\nlumarist: Try 'lumarist --help'.\n";
    struct Case {
        QStringList arguments;
        int status;
        QString out, err;  // an `out` of "Usage:" only has to start so
    };
    // A usage error ends with status 2, nothing on stdout and its reason on stderr. `missing` and
    // `file` have to be refused for what they are, before the lack of a display is reported; only
    // an existing folder, or none given, gets the display message.
    const Case cases[] = {
        {{"--foo"}, 2, "", "lumarist: unknown option '--foo'" + usage},
        {{"--", "demo", "/s", "o.txt"}, 2, "", "lumarist: unknown option '--'" + usage},
        {{"--Help"}, 2, "", "lumarist: unknown option '--Help'" + usage},
        {{"--open", "a", "b"}, 2, "", "lumarist: '--open' takes one folder" + usage},
        {{"--open", "missing"},
         2,
         "",
         "lumarist: cannot open 'missing': No such file or directory\n"},
        {{"--open", "file"}, 2, "", "lumarist: cannot open 'file': Not a directory\n"},
        {{"--open", "--name"}, 2, "", "lumarist: '--open' needs a display\n"},
        {{"--open"}, 2, "", "lumarist: '--open' needs a display\n"},
        {{"-h"}, 0, "Usage:", ""},
        {{"--help", "/s", "o.txt"}, 0, "Usage:", ""},
        {{"-V"}, 0, "Lumarist " LUMARIST_VERSION "\n", ""},
        {{"--version"}, 0, "Lumarist " LUMARIST_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = runLumarist(c.arguments, {}, root.path());
        EXPECT_EQ(run.status, c.status);
        // The help text is matched by its first words only, so rewording it leaves this table
        // alone. Every other row is compared in full.
        if (c.out == "Usage:")
            EXPECT_TRUE(run.out.startsWith("Usage: lumarist ")) << run.out.constData();
        else
            EXPECT_EQ(QString::fromUtf8(run.out), c.out);
        EXPECT_EQ(QString::fromUtf8(run.err), c.err);
    }
    // Two rows name `o.txt` after `/s`, one with `--` and one with `--help`; neither may have
    // saved a listing.
    EXPECT_FALSE(QFile::exists(text(root / "o.txt")));

    // Folders of such names are listed as before: "./--name", and "-h" with switches after it.
    for (const QStringList& arguments :
         {QStringList{"./--name", "/s", "a.txt"}, QStringList{"-h", "/s", "a.txt"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // Both rounds save to the same file, so it is removed first: otherwise the second could
        // pass on what the first one wrote.
        QFile::remove(text(root / "a.txt"));
        const Outcome run = runLumarist(arguments, {}, root.path());
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_TRUE(test::readAll(root / "a.txt").contains(" -- ")) << run.err.constData();
    }

    const Outcome help = runLumarist({"--help"});
    for (const char* word : {"/iso", "--open [FOLDER]", "-h, --help", "-V, --version", "./--name"})
        EXPECT_TRUE(help.out.contains(word)) << word;
}

// Locales compiled into a private folder, as LOCPATH finds them; no root needed. They are
// compiled side by side, as each takes seconds.
class LocaleFolder {
public:
    // For each name, empty when the locale was made, else why not.
    QMap<QString, QString> make(const QStringList& names) {
        QMap<QString, QString> why;
        const QString localedef = QStandardPaths::findExecutable("localedef");
        // A QProcess can be neither copied nor moved, so the vector holds pointers and can grow
        // while earlier processes run.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& name : names) {
            if (localedef.isEmpty()) {
                // Without the tool each name gets this reason and nothing is started, so the loop
                // that waits has nothing to do.
                why[name] = "localedef is missing (Debian package locales)";
                continue;
            }
            runs.push_back(std::make_unique<QProcess>());
            // The object name carries the locale's name to the second loop, where the result is
            // filed under it.
            runs.back()->setObjectName(name);
            runs.back()->start(
                localedef, {"-i", name, "-f", "UTF-8", text(folder_ / name.toUtf8()) + ".UTF-8"});
        }
        // Waiting starts only once all are running, so the whole takes about as long as the
        // slowest. A process that could not start, timed out or returned a non-zero code counts as
        // not made.
        for (const auto& run : runs) {
            if (!run->waitForFinished(120000) || run->exitCode() != 0)
                why[run->objectName()] = "localedef could not make it: " +
                                         QString::fromLocal8Bit(run->readAllStandardError());
            else
                why[run->objectName()] = QString();
        }
        return why;
    }
    QString path() const { return text(folder_.path()); }

private:
    TempDir folder_;
};

TEST(ListingDates, HeadingInEachLocalesFormEntriesMonthFirstIsoOnRequest) {
    TempDir root;
    root.mkdir("f");
    // Day 13 cannot pass for a month, so a date with day and month swapped shows up at once.
    const qint64 modified = 1'000'000'000 + 4 * 86400;  // 2001-09-13 01:46:40 UTC
    root.write("f/report.txt", "hello", modified);
    const QByteArray saved = root / "out.txt";

    // The heading's date and time for a moment, in UTC as the runs are.
    using Form = QString (*)(const std::tm&);
    const Form usForm = [](const std::tm& t) {
        // Hours 0 and 12 are both written 12: 00:05:09 gives "12:05:09 AM", 12:05:09 gives
        // "12:05:09 PM" and 13:05:09 gives "1:05:09 PM". Month, day and hour have no leading zero
        // in this form.
        const int h12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
        return QString::asprintf("%d/%d/%d %d:%02d:%02d %s", t.tm_mon + 1, t.tm_mday,
                                 t.tm_year + 1900, h12, t.tm_min, t.tm_sec,
                                 t.tm_hour < 12 ? "AM" : "PM");
    };
    const Form dayFirstSlash = [](const std::tm& t) {
        return QString::asprintf("%02d/%02d/%d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                                 t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    };
    const Form dayFirstDot = [](const std::tm& t) {
        return QString::asprintf("%02d.%02d.%d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                                 t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    };
    const Form iso = [](const std::tm& t) {
        return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                                 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    };
    struct Case {
        const char* locale;  // made unless it is C
        bool isoSwitch;
        Form heading;
        const char* entryDate;  // the date field of report.txt
    };
    // The heading takes the locale's order, but an entry stays month first and takes only the
    // separator and the AM/PM text from it, as in "09.13.01" for de_DE. Each `entryDate` is 20
    // characters long; the ISO ones are 19 and a space.
    const Case cases[] = {
        {"C", false, usForm, "09/13/01 01:46:40 AM"},
        {"en_US", false, usForm, "09/13/01 01:46:40 AM"},
        {"en_GB", false, dayFirstSlash, "09/13/01 01:46:40 am"},
        {"de_DE", false, dayFirstDot, "09.13.01 01:46:40 AM"},
        {"fr_FR", false, dayFirstSlash, "09/13/01 01:46:40 AM"},
        {"de_DE", true, iso, "2001-09-13 01:46:40 "},
        {"C", true, iso, "2001-09-13 01:46:40 "},
    };
    // LOCPATH points into this object's folder, so it has to live until the last run is over.
    LocaleFolder locales;
    const QMap<QString, QString> made = locales.make({"en_US", "en_GB", "de_DE", "fr_FR"});
    QStringList notMade;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.locale);
        SCOPED_TRACE(name.toStdString() + (c.isoSwitch ? " /iso" : ""));
        QString localeName = "C.UTF-8";
        if (name != "C") {
            const QString why = made.value(name);
            if (!why.isEmpty()) {
                std::printf("skipped %s: %s\n", c.locale, qPrintable(why));
                notMade << name;
                // The other locales are still tried; the skip is reported after the loop, because
                // GTEST_SKIP leaves the test at once. de_DE has two rows and is then named twice.
                continue;
            }
            localeName = name + ".UTF-8";
        }
        QStringList arguments = {text(root / "f"), "/s", text(saved)};
        if (c.isoSwitch) arguments << "/iso";
        // The heading holds the moment of the run, known only to lie between these two readings.
        // Each second in that span is accepted: a run from second 10 to second 12 gives three
        // possible headings.
        const std::time_t before = std::time(nullptr);
        const Outcome run = runLumarist(arguments, [&](QProcessEnvironment& env) {
            env.insert("LC_ALL", localeName);
            env.insert("LOCPATH", locales.path());
        });
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(run.status, 0) << run.err.constData();

        const QString listing = QString::fromUtf8(test::readAll(saved));
        const QString heading = listing.section("\r\n", 0, 0).trimmed();
        QStringList expected;
        for (std::time_t t = before; t <= after; ++t) {
            std::tm tm{};
            gmtime_r(&t, &tm);
            expected << "Folder " + text(root / "f") + " -- " + c.heading(tm);
        }
        EXPECT_TRUE(expected.contains(heading)) << heading.toStdString() << "\nnot one of\n"
                                                << expected.join('\n').toStdString();
        // The fifth line is the entry of report.txt. Its date fills columns 57 to 76, counted from
        // 0, and 11 more characters bring the line to 88; a date of another width would change
        // that length.
        const QString entry = listing.section("\r\n", 4, 4);
        EXPECT_EQ(entry.mid(57, 20), QString::fromUtf8(c.entryDate)) << entry.toStdString();
        EXPECT_EQ(entry.size(), 88) << entry.toStdString();
    }
    // A row that failed above still fails the test, as a failure outranks a skip.
    if (!notMade.isEmpty())
        GTEST_SKIP() << "locales that could not be made: " << notMade.join(", ").toStdString();
}

// An X server of its own for one test, on a display number it picks itself.
class Xvfb {
public:
    Xvfb() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            why_ = "Xvfb is missing (Debian package xvfb)";
            return;
        }
        // -noreset: a server resetting as its last client leaves would break the next one.
        server_.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                               "1280x1024x24"});
        // `-displayfd 1` makes the server write its display number and a newline to stdout once it
        // is ready. The number may come in pieces, "10" as "1" and then "0\n", so only the newline
        // ends the reading. The wait gives up after 20 s without output, or when the server ends.
        QByteArray number;
        while (server_.waitForReadyRead(20000)) {
            number += server_.readAllStandardOutput();
            if (number.endsWith('\n')) break;
        }
        if (!number.endsWith('\n')) why_ = "Xvfb did not start: " + server_.readAllStandardError();
        // Means something only while `unavailable()` is empty: a server that did not start leaves
        // just ":" here.
        display_ = ":" + QString::fromLatin1(number.trimmed());
    }
    ~Xvfb() {
        // Does nothing if the server was never started.
        server_.terminate();
        server_.waitForFinished(10000);
    }
    QString unavailable() const { return why_; }
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_, why_;
};

TEST(OpenFolder, TheWindowOpensListingTheFolderAndNeitherPrintsNorSaves) {
    // Declared before the program, so it is destroyed after it and the display outlasts its
    // client.
    Xvfb x;
    if (!x.unavailable().isEmpty()) GTEST_SKIP() << x.unavailable().toStdString();
    TempDir root, runtime;
    root.mkdir("My Folder");
    root.write("My Folder/inside.txt", "12345");
    root.mkdir("elsewhere");

    // Started elsewhere, so that the window's folder is the one named, not the current one.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(text(root / "elsewhere"));
    QProcess program;
    test::startProgram(program, {"--open", text(root / "My Folder")},
                       [&](QProcessEnvironment& env) {
                           env.insert("DISPLAY", x.display());  // the real display
                           // A private runtime folder keeps other instances out of the search
                           // below, which accepts a `lumarist-*` folder only when it is the sole
                           // one.
                           env.insert("XDG_RUNTIME_DIR", text(runtime.path()));
                       });
    // Set back before the first ASSERT, which returns at once on failure and would leave later
    // tests in this test's folder.
    QDir::setCurrent(previous);
    ASSERT_TRUE(program.waitForStarted(10000));

    // The listing the window shows lies in the instance's working folder.
    QByteArray listing;
    // Waits up to about 30 s for the entry itself and not just for the file, which may be seen
    // while half written.
    for (int i = 0; i < 300 && !listing.contains("\r\ninside.txt "); ++i) {
        QThread::msleep(100);
        const QStringList work = QDir(text(runtime.path())).entryList({"lumarist-*"}, QDir::Dirs);
        const QByteArray file =
            work.size() == 1 ? runtime / work.first().toUtf8() + "/dirlumarist123456789.txt" : "";
        if (!file.isEmpty() && QFile::exists(text(file))) listing = test::readAll(file);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().constData();
    }
    EXPECT_TRUE(listing.contains("Folder " + (root / "My Folder") + " -- ")) << listing.constData();
    EXPECT_TRUE(listing.contains("\r\ninside.txt ")) << listing.constData();

    // Shown on the display, and still open: no batch run ended it.
    bool shown = false;
    // Without xwininfo only this check is left out. The window may appear later than its listing,
    // so the display is asked up to 100 times.
    if (!QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        for (int i = 0; i < 100 && !shown; ++i) {
            QProcess info;
            info.start("xwininfo", {"-display", x.display(), "-root", "-tree"});
            info.waitForFinished(10000);
            // xwininfo prints each window's title in quotes, so the quotes keep a longer title
            // that merely contains the word from matching.
            shown = info.readAllStandardOutput().contains("\"Lumarist\"");
            if (!shown) QThread::msleep(100);
        }
        EXPECT_TRUE(shown) << "no window named Lumarist on " << x.display().toStdString();
    }
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    program.waitForFinished(10000);
    EXPECT_EQ(program.readAllStandardOutput(), "");
    // The test put only folders at the top of `root`, so a file there would be one the program
    // saved.
    EXPECT_EQ(QDir(text(root.path())).entryList(QDir::Files), QStringList());
}

}  // namespace
}  // namespace lumarist
