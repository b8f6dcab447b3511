// Every text listing the program saves reads back: each switch, under each locale of the table,
// saved and compared by the real program, unchanged and then changed.
#include "Program.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace lumarist {
namespace {

using test::entryLines;
using test::Outcome;
using test::runProgram;
using test::straceUnavailable;
using test::TempDir;
using test::text;

// The hour lies after noon so that a 12-hour date has to carry the locale's PM word, which the
// comparison must then read back.
constexpr qint64 kAfternoon = 1'000'000'000 + 13 * 3600;  // 09/09/01 02:46:40 PM (UTC)

void makeFixture(const TempDir& root, const QByteArray& tree = "tree") {
    root.mkdir(tree);
    root.mkdir(tree + "/docs");
    root.write(tree + "/a.txt", QByteArray(10, 'a'), kAfternoon);
    root.write(tree + "/b.txt", QByteArray(20, 'b'), kAfternoon);
    root.write(tree + "/c.txt", QByteArray(30, 'c'), kAfternoon);
    root.write(tree + "/gone.txt", "12345", kAfternoon);
    root.write(tree + "/a file name that is longer than forty characters.txt", "x", kAfternoon);
}

// New, gone, resized, re-dated a month later, made read-only.
void changeFixture(const TempDir& root, const QByteArray& tree = "tree") {
    ASSERT_EQ(::unlink((root / (tree + "/gone.txt")).constData()), 0);
    root.write(tree + "/new.txt", "n", kAfternoon);
    root.write(tree + "/a.txt", QByteArray(11, 'a'), kAfternoon);
    root.setMtime(tree + "/b.txt", kAfternoon + 40 * 86400);
    ASSERT_EQ(::chmod((root / (tree + "/c.txt")).constData(), 0444), 0);
}

// The result's marked entry lines: marker columns and name.
QList<QByteArray> markedNames(const QByteArray& result) {
    QList<QByteArray> marked;
    const QList<QByteArray> lines = entryLines(result);
    // The sizes are signed, so an empty list gives 1 < 0 and the loop does not run. A result with
    // nothing but its summary gives an empty list as well.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // the last is the summary
        // Column 3 is the first behind the marker and its two blanks, which would otherwise be
        // taken for the end of the name.
        const qsizetype end = lines[i].indexOf("  ", 3);
        marked << (end < 0 ? lines[i] : lines[i].left(end));
    }
    return marked;
}

// Makes the locale with localedef under `folder`; empty when made, else why not.
QString makeLocale(const QString& name, const QString& folder) {
    // The C locale is not built; the test asks for C.UTF-8 in its place.
    if (name == QLatin1String("C")) return {};
    if (QStandardPaths::findExecutable("localedef").isEmpty()) return "localedef is not installed";
    QProcess localedef;
    // The output path contains a slash, so localedef writes a folder there instead of adding to
    // the system's locales. Its name has to match the value that LC_ALL is given later, since
    // LOCPATH is searched by that name.
    localedef.start("localedef", {"-i", name, "-f", "UTF-8", folder + '/' + name + ".UTF-8"});
    if (!localedef.waitForFinished(120000)) return "localedef did not finish";
    // localedef warns about some sources and still makes the locale (status 1).
    if (!QFile::exists(folder + '/' + name + ".UTF-8/LC_TIME"))
        return "localedef cannot make it: " +
               QString::fromLocal8Bit(localedef.readAllStandardError()).trimmed().left(200);
    return {};
}

TEST(CompareRoundTrip, EverySwitchUnderEveryLocale) {
    struct Form {
        const char* name;
        QStringList switches;
        bool stripped;              // the saved lines lose their trailing blanks
        QList<QByteArray> changed;  // what the comparison with the changed folder shows
        QByteArray tree = "tree";   // the listed folder's name
    };
    // A name long enough that the heading does not fit the listing's width.
    const QByteArray longTree = "a folder whose name is long enough to break the heading in two";
    const QList<QByteArray> full{"*  a.txt", "*  b.txt", "*  c.txt", "-  gone.txt", "+  new.txt"};
    const Form forms[] = {
        {"default", {}, false, full},
        {"/nf 120", {"/nf", "120"}, false, full},
        {"/tn", {"/tn"}, false, full},
        {"/ft", {"/ft"}, false, full},
        {"/iso", {"/iso"}, false, full},
        {"/lf", {"/lf"}, false, full},
        {"trailing blanks stripped", {}, true, full},
        {"/iso, trailing blanks stripped", {"/iso"}, true, full},
        {"/no", {"/no"}, false, {"-  gone.txt", "+  new.txt"}},
        // Cut inside the date: the size and the month survive, the attributes do not.
        {"/hl 59", {"/hl", "59"}, false, {"*~ a.txt", "*~ b.txt", "-~ gone.txt", "+  new.txt"}},
        // Cut inside the name field: names alone.
        {"/hl 25", {"/hl", "25"}, false, {"-~ gone.txt", "+  new.txt"}},
        {"/tot", {"/tot"}, false, full},
        {"/bh", {"/bh"}, false, full, longTree},
    };
    QStringList locales{"C",     "en_US", "en_GB", "de_DE", "fr_FR",
                        "ja_JP", "ko_KR", "ar_EG", "fa_IR", "zh_CN"};
    // Locales whose AM/PM words hold a blank.
    locales << "pt_PT"
            << "sq_AL"
            << "ast_ES"
            << "bs_BA"
            << "tk_TM"
            << "ug_CN";

    TempDir localeRoot;
    int tried = 0;
    for (const QString& locale : locales) {
        const QString why = makeLocale(locale, text(localeRoot.path()));
        if (!why.isEmpty()) {
            std::printf("skipped locale %s: %s\n", qPrintable(locale), qPrintable(why));
            continue;
        }
        ++tried;
        const auto environment = [&](QProcessEnvironment& env) {
            env.insert("LOCPATH", text(localeRoot.path()));
            env.insert("LC_ALL", locale == "C" ? "C.UTF-8" : locale + ".UTF-8");
            env.insert("LANG", locale == "C" ? "C.UTF-8" : locale + ".UTF-8");
        };
        for (const Form& form : forms) {
            SCOPED_TRACE(locale.toStdString() + " " + form.name);
            TempDir root;
            makeFixture(root, form.tree);
            const QString tree = text(root / form.tree);
            const QByteArray saved = root / "saved.txt";
            Outcome run =
                runProgram(QStringList{tree} + form.switches + QStringList{"/s", text(saved)}, {},
                           environment);
            ASSERT_EQ(run.status, 0) << run.err.constData();
            // The switch did what it says: the table tests its form, not the default one.
            const QByteArray written = test::readAll(saved);
            if (form.switches.contains("/tot")) {
                EXPECT_TRUE(written.contains("\r\n\r\n1 folder, 5 files")) << written.constData();
            }
            if (form.switches.contains("/bh")) {
                EXPECT_FALSE(written.left(written.indexOf('\n')).contains(" -- "))
                    << written.constData();
            }
            if (form.stripped) {
                QFile file(text(saved));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                QByteArray stripped;
                for (QByteArray line : file.readAll().split('\n')) {
                    const bool cr = line.endsWith('\r');
                    if (cr) line.chop(1);
                    while (line.endsWith(' ')) line.chop(1);
                    stripped += line + (cr ? "\r\n" : "\n");
                }
                stripped.chop(1);
                file.resize(0);
                file.write(stripped);
            }
            const QByteArray result = root / "result.txt";
            run = runProgram({tree, "/cmp", text(saved), "/s", text(result)}, {}, environment);
            EXPECT_EQ(run.status, 0) << run.err.constData() << test::readAll(result).constData();
            EXPECT_EQ(markedNames(test::readAll(result)), QList<QByteArray>{});

            changeFixture(root, form.tree);
            run = runProgram({tree, "/cmp", text(saved), "/s", text(result)}, {}, environment);
            EXPECT_EQ(run.status, 4) << run.err.constData();
            const QByteArray listing = test::readAll(result);
            EXPECT_EQ(markedNames(listing), form.changed) << listing.constData();
            EXPECT_FALSE(listing.contains("dates not read")) << listing.constData();
        }
    }
    if (tried == 0) GTEST_SKIP() << "no locale of the table could be made";
}

// A sub-folder whose size could not be read for a reason other than a denial: its line gives the
// system's words for it, in the saving run's language. Read back it is unreadable, not an entry
// gone and another new: the same while the fault lasts, readable again after.
TEST(CompareRoundTrip, AFolderThatCouldNotBeReadReadsBackAsUnreadable) {
    if (!straceUnavailable().isEmpty()) GTEST_SKIP() << straceUnavailable().toStdString();
    TempDir localeRoot;
    const QString why = makeLocale("de_DE", text(localeRoot.path()));
    if (!why.isEmpty()) std::printf("saved under C: de_DE cannot be made: %s\n", qPrintable(why));
    const auto savingLocale = [&](QProcessEnvironment& env) {
        env.insert("LOCPATH", text(localeRoot.path()));
        env.insert("LC_ALL", why.isEmpty() ? "de_DE.UTF-8" : "C.UTF-8");
    };
    const QStringList fault = test::injectedFault("eio-victim.bin", "newfstatat,fstatat64,statx",
                                                  "inject=newfstatat,fstatat64,statx:error=EIO");
    TempDir root;
    root.mkdir("f");
    root.mkdir("f/holder");
    root.write("f/kept", "1234", kAfternoon);
    root.write("f/holder/eio-victim.bin", "123456", kAfternoon);
    const QByteArray saved = root / "saved.txt";
    Outcome run = runProgram({text(root / "f"), "/s", text(saved)}, fault, savingLocale);
    ASSERT_EQ(run.status, 5) << run.err.constData();
    const QByteArray listing = test::readAll(saved);
    ASSERT_TRUE(listing.contains("\r\nholder <FOLDER> - ")) << listing.constData();

    const QByteArray result = root / "result.txt";
    run = runProgram({text(root / "f"), "/cmp", text(saved), "/s", text(result)}, fault);
    EXPECT_EQ(run.status, 5) << run.err.constData();  // this scan could not read it either
    QByteArray compared = test::readAll(result);
    EXPECT_EQ(markedNames(compared), QList<QByteArray>{}) << compared.constData();
    EXPECT_TRUE(compared.contains("\r\n0 new, 0 gone, 0 changed, 0 unreadable, 2 same\r\n"))
        << compared.constData();

    run = runProgram({text(root / "f"), "/cmp", text(saved), "/s", text(result)});
    EXPECT_EQ(run.status, 4) << run.err.constData();
    compared = test::readAll(result);
    EXPECT_EQ(markedNames(compared), QList<QByteArray>{"*  holder <FOLDER>"})
        << compared.constData();
    EXPECT_TRUE(compared.contains("  readable again\r\n")) << compared.constData();
}

TEST(CompareRoundTrip, TheJsonRecordIsComparedExactly) {
    TempDir root;
    makeFixture(root);
    // The byte ff is not valid UTF-8, so this name tests whether the record keeps the exact bytes
    // and matches the file again.
    root.write(QByteArray("tree/raw\xff"), "r", kAfternoon);
    const QByteArray record = root / "record.jsonl";
    Outcome run = runProgram({text(root / "tree"), "/json", text(record)});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QByteArray result = root / "result.txt";
    // Under another locale and time zone: the record holds instants.
    const auto elsewhere = [](QProcessEnvironment& env) {
        // The record was written under the caller's own settings. If it held local times, the
        // change of zone would shift the dates and the unchanged folder would not compare as
        // equal.
        env.insert("TZ", "America/New_York");
        env.insert("LC_ALL", "C.UTF-8");
    };
    run =
        runProgram({text(root / "tree"), "/cmp", text(record), "/s", text(result)}, {}, elsewhere);
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(markedNames(test::readAll(result)), QList<QByteArray>{});

    changeFixture(root);
    // The same size and time to the second, a nanosecond later.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {kAfternoon, 1}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / QByteArray("tree/raw\xff")).constData(), times, 0), 0);
    run =
        runProgram({text(root / "tree"), "/cmp", text(record), "/s", text(result)}, {}, elsewhere);
    EXPECT_EQ(run.status, 4) << run.err.constData();
    const QByteArray listing = test::readAll(result);
    // The raw name is listed as changed for that nanosecond alone, since its size is the same. In
    // the text result its ff byte appears as ef bf bd, the UTF-8 form of U+FFFD.
    const QList<QByteArray> expected{"*  a.txt",    "*  b.txt",   "*  c.txt",
                                     "-  gone.txt", "+  new.txt", "*  raw\xef\xbf\xbd"};
    EXPECT_EQ(markedNames(listing), expected) << listing.constData();
}

}  // namespace
}  // namespace lumarist
