// Compare with Saved Listing, Export and Totals through the real window, offscreen.
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace lumarist {
namespace {

using test::TempDir;

// In UTC this is 2001-09-09T01:46:40, the time the CSV check expects for a.txt. Every file made
// through write() gets it, so a rewritten file keeps its date.
constexpr qint64 kThen = 1'000'000'000;

// Each test gets a fresh folder and a window that already lists it. Answers for the dialogs are
// queued in dialogs_ first, then trigger() runs a menu command, and the results are read from the
// viewer text, the recorded messages and the files on disk. Exports and saved listings go into
// root, beside the listed folder, so they never turn up as entries of a comparison.
class CompareMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        // A long folder name, so that Break Long Folder Name gives a two-line heading.
        folder = root.mkdir(QByteArray(90, 'L'));
        root.mkdir(QByteArray(90, 'L') + "/docs");
        root.write(QByteArray(90, 'L') + "/docs/inner", "12345");
        root.mkdir(QByteArray(90, 'L') + "/locked");
        write("a.txt", QByteArray(10, 'a'));
        write("b.txt", QByteArray(20, 'b'));
        write("gone.txt", "12345");
        // The window gets an empty argument list, so the current folder decides what it lists. It
        // must be set before the window loads.
        QDir::setCurrent(QFile::decodeName(folder));
        auto dialogs = std::make_unique<test::FakeView>();
        // The raw pointer is taken before the move below hands ownership to services_. It stays
        // usable until services_ is destroyed.
        dialogs_ = dialogs.get();
        services_ = std::make_unique<SystemServices>(std::move(dialogs));
        window = std::make_unique<frmMain>(services_->services(), QList<QByteArray>());
        window->Load();
    }
    // Also runs after a failed ASSERT, so the mode of locked is put back in every case and the
    // temporary folder can be removed. The window goes before services_, which it works with, and
    // the current folder is left before root is destroyed.
    void TearDown() override {
        ::chmod((folder + "/locked").constData(), 0755);
        window.reset();
        QDir::setCurrent(previous_);
    }

    void write(const QByteArray& name, const QByteArray& content) const {
        root.write(QByteArray(90, 'L') + '/' + name, content, kThen);
    }
    // The command runs inside this call, so queue its dialog answers first. A missing action fails
    // the test, but the ASSERT returns only from this helper and the caller goes on.
    void trigger(const char* name) {
        QAction* action = window->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Text ending in a line break yields one empty last element, which the index checks below
    // count on.
    QStringList viewerLines() const { return window->viewerText().split("\r\n"); }

    TempDir root;
    QByteArray folder;
    std::unique_ptr<SystemServices> services_;
    std::unique_ptr<frmMain> window;
    test::FakeView* dialogs_ = nullptr;

private:
    QString previous_;
};

TEST_F(CompareMenuTest, TwoLineHeadingListingAgainstTheChangedFolder) {
    // Root with its usual capabilities can read a folder of mode 0, so locked would never be
    // denied. The test is skipped where those capabilities cannot be dropped.
    if (::geteuid() == 0 && !test::DroppedDacCapabilities().ok())
        GTEST_SKIP() << "cannot drop the capabilities that override modes";
    trigger("mnuFormatBreakLongFolderNames");
    ASSERT_TRUE(viewerLines().at(2).isEmpty() && !viewerLines().at(1).isEmpty())
        << "the heading was not broken in two";
    const QByteArray saved = root / "saved.txt";
    ASSERT_TRUE(
        QFile::copy(QFile::decodeName(window->state().workFolder + "dirlumarist123456789.txt"),
                    QFile::decodeName(saved)));

    ASSERT_EQ(::unlink((folder + "/gone.txt").constData()), 0);
    write("new.txt", "n");
    write("a.txt", QByteArray(11, 'a'));
    // b.txt keeps its 20 bytes and changes only its date, while a.txt above grew from 10 to 11
    // bytes with its date unchanged. Each difference alone must mark an entry as changed.
    root.setMtime(QByteArray(90, 'L') + "/b.txt", kThen + 40 * 86400);
    ASSERT_EQ(::chmod((folder + "/locked").constData(), 0), 0);

    dialogs_->openAnswers.push_back(QFile::decodeName(saved));
    {
        // Limited to this block so that only the comparison runs without the capabilities.
        test::DroppedDacCapabilities dropped;
        trigger("mnuFileCompare");
    }
    EXPECT_TRUE(dialogs_->messages.empty());
    const QStringList lines = viewerLines();
    QStringList marked;
    // Keeps what stands before the first double space: "*  a.txt ..." gives "*", while the summary
    // line has no double space and stays whole. Entries start at index 6 here because the heading
    // takes two lines; with an unbroken heading they start at 5.
    for (const QString& line : lines.mid(6)) marked << line.section(QStringLiteral("  "), 0, 0);
    // In name order: a.txt and b.txt changed, gone.txt gone, locked unreadable, new.txt new. The
    // unchanged docs is only counted, as the 1 same.
    EXPECT_EQ(marked, (QStringList{"*", "*", "-", "!", "+", "",
                                   "1 new, 1 gone, 2 changed, 1 unreadable, 1 same", ""}))
        << window->viewerText().toStdString();
    EXPECT_TRUE(lines.at(6).startsWith("*  a.txt "));
    EXPECT_TRUE(lines.at(9).startsWith("!  locked <FOLDER> - Permission denied"));
    // Save As saves the comparison like any listing.
    EXPECT_TRUE(lines.at(1).startsWith("Compared with the saved listing: Folder /"));
    EXPECT_EQ(lines.at(2), "Its times are read as wall-clock times in this run's time zone (UTC)");

    // Cancel in the open dialog leaves everything; a file that is no listing says so.
    const QString before = window->viewerText();
    dialogs_->openAnswers.push_back(std::nullopt);
    trigger("mnuFileCompare");
    root.write("notes.txt", "not a listing\n");
    dialogs_->openAnswers.push_back(QFile::decodeName(root / "notes.txt"));
    trigger("mnuFileCompare");
    EXPECT_EQ(window->viewerText(), before);
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_TRUE(dialogs_->messages[0].text.startsWith("This is not a listing saved by Lumarist"));
}

TEST_F(CompareMenuTest, ExportWritesDataAndLeavesTheListing) {
    const QString listing = window->viewerText();
    dialogs_->saveAnswers.push_back(QFile::decodeName(root / "out.jsonl"));
    trigger("mnuFileExport");
    dialogs_->saveAnswers.push_back(QFile::decodeName(root / "out.csv"));
    trigger("mnuFileExport");
    EXPECT_TRUE(dialogs_->messages.empty());
    EXPECT_EQ(window->viewerText(), listing);
    const QByteArray json = test::readAll(root / "out.jsonl");
    // One line for each of docs, locked, a.txt, b.txt and gone.txt, with no header line, unlike
    // the CSV.
    EXPECT_EQ(json.count('\n'), 5);
    // A folder's size is that of its contents: the 5 bytes of docs/inner.
    EXPECT_TRUE(json.contains("{\"name\":\"docs\",\"kind\":\"folder\",\"size\":5,"));
    const QByteArray csv = test::readAll(root / "out.csv");
    EXPECT_TRUE(csv.startsWith("name,kind,size,modified,attributes\r\n"));
    EXPECT_TRUE(csv.contains("\r\na.txt,file,10,2001-09-09T01:46:40+00:00,\r\n"));
    // Nothing of the export is left in the working folder.
    EXPECT_EQ(QDir(QFile::decodeName(window->state().workFolder)).entryList(QDir::Files),
              QStringList{"dirlumarist123456789.txt"});

    // The record compared through the menu: exactly, a second later is a change.
    root.setMtime(QByteArray(90, 'L') + "/b.txt", kThen + 1);
    dialogs_->openAnswers.push_back(QFile::decodeName(root / "out.jsonl"));
    trigger("mnuFileCompare");
    EXPECT_TRUE(dialogs_->messages.empty());
    const QStringList lines = viewerLines();
    // Guards the fixed indexes below, the highest of which is 7.
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(
        lines.at(1).startsWith("Compared with the saved record of the entries (JSON Lines)"));
    EXPECT_TRUE(lines.at(5).startsWith("*  b.txt ")) << window->viewerText().toStdString();
    EXPECT_TRUE(lines.at(5).endsWith("  date"));
    EXPECT_EQ(lines.at(7), "0 new, 0 gone, 1 changed, 0 unreadable, 4 same");

    // The dialog is the command's own; a file that cannot be written is named, with the outcome.
    const QString missing = QFile::decodeName(root / "no-such-folder/out.csv");
    dialogs_->saveAnswers.push_back(missing);
    trigger("mnuFileExport");
    // One title for each of the three exports, the failed one included.
    EXPECT_EQ(dialogs_->saveTitles, (QStringList{"Export", "Export", "Export"}));
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_EQ(dialogs_->messages[0].title, "Export");
    EXPECT_EQ(dialogs_->messages[0].text, missing + "\r\n\r\nNot saved: No such file or directory");
}

TEST_F(CompareMenuTest, TotalsOnAndOff) {
    trigger("mnuFormatTotals");
    QStringList lines = viewerLines();
    ASSERT_GE(lines.size(), 3);
    // The text ends in a line break, so the last element is empty, the totals are second to last
    // and a blank line comes before them.
    EXPECT_EQ(lines.at(lines.size() - 3), "");
    // 10 + 20 + 5 bytes for the three listed files plus 5 inside docs. The inner file adds to the
    // bytes but not to the file count.
    EXPECT_EQ(lines.at(lines.size() - 2), "2 folders, 3 files, 40 bytes, 0 denied");
    trigger("mnuFormatTotals");
    EXPECT_FALSE(window->viewerText().contains("denied"));
}

}  // namespace
}  // namespace lumarist

namespace lumarist {
namespace {

// The record of the whole tree with contents, made by Export with both ticks and compared
// through the menu: the change of content deep inside, with its size and date put back, is found.
TEST_F(CompareMenuTest, TreeRecordWithContentsThroughTheWindow) {
    const QByteArray deep = QByteArray(90, 'L') + "/docs/one/two";
    root.mkdir(QByteArray(90, 'L') + "/docs/one");
    root.mkdir(deep);
    root.write(deep + "/same.txt", "same", kThen);
    root.write(deep + "/edit.txt", "before", kThen);
    const QString listing = window->viewerText();

    // A tree is recorded as JSON Lines only: a CSV name with a tick is refused, nothing written.
    dialogs_->tickAnswers = {true, false};
    dialogs_->saveAnswers.push_back(QFile::decodeName(root / "tree.csv"));
    trigger("mnuFileExport");
    EXPECT_EQ(dialogs_->ticksOffered, QStringList({"whole tree", "content checks (SHA-256)"}));
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_TRUE(dialogs_->messages[0].text.startsWith("The whole tree is recorded as JSON Lines"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(root / "tree.csv")));
    dialogs_->messages.clear();

    dialogs_->tickAnswers = {true, true};
    dialogs_->saveAnswers.push_back(QFile::decodeName(root / "record.jsonl"));
    trigger("mnuFileExport");
    EXPECT_TRUE(dialogs_->messages.empty());
    EXPECT_EQ(window->viewerText(), listing);
    const QByteArray record = test::readAll(root / "record.jsonl");
    EXPECT_TRUE(record.startsWith("{\"record\":\"tree\","));
    EXPECT_TRUE(
        record.contains("{\"path\":\"docs/one/two/edit.txt\",\"kind\":\"file\",\"size\":6,"));
    // One checksum per file: a.txt, b.txt, gone.txt, docs/inner, same.txt and edit.txt. The four
    // folders have none.
    EXPECT_EQ(record.count("\"sha256\":\""), 6);
    // The ticks stay as they were left for the next export.
    dialogs_->tickAnswers.clear();
    dialogs_->saveAnswers.push_back(std::nullopt);
    trigger("mnuFileExport");

    // Same 6 bytes in length and same date as "before", so only the checksum can reveal the
    // change.
    root.write(deep + "/edit.txt", "BEFORE", kThen);
    dialogs_->openAnswers.push_back(QFile::decodeName(root / "record.jsonl"));
    trigger("mnuFileCompare");
    EXPECT_TRUE(dialogs_->messages.empty());
    const QStringList lines = viewerLines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines.at(1).startsWith("Compared with the saved record of the whole tree"))
        << window->viewerText().toStdString();
    EXPECT_TRUE(lines.at(5).startsWith("*  docs/one/two/edit.txt ")) << lines.at(5).toStdString();
    EXPECT_TRUE(lines.at(5).endsWith("  content"));
    // Ten entries in all: six files and four folders (docs, one, two, locked), less the edited
    // file.
    EXPECT_EQ(lines.at(7), "0 new, 0 gone, 1 changed, 0 unreadable, 9 same");
}

// Cancel while the contents are read: the window shows how far it came and stays live, and
// nothing is written.
TEST_F(CompareMenuTest, CancelWhileTheContentsAreRead) {
    // Sparse files: gigabytes to read, none of them on the disk.
    root.mkdir(QByteArray(90, 'L') + "/big");
    for (int i = 0; i < 48; ++i) {
        const QByteArray path = folder + "/big/part" + QByteArray::number(i);
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    window->show();
    QLabel* label = window->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    const QString caption = label->text();
    QString progress;
    QElapsedTimer clock;
    qint64 last = -1, longestGap = 0;
    QTimer watch;
    watch.setInterval(1);
    // The timer can fire only while the export lets the event loop run, so the spacing of its
    // ticks measures how long the window was unresponsive. The first tick has no predecessor and
    // only sets last.
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0) longestGap = std::max(longestGap, now - last);
        last = now;
        // Once progress holds a text the condition is false, so Cancel is clicked a single time.
        if (progress.isEmpty() && label->text().startsWith("Reading contents: ")) {
            progress = label->text();
            window->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        }
    });
    dialogs_->tickAnswers = {false, true};
    dialogs_->saveAnswers.push_back(QFile::decodeName(root / "big.jsonl"));
    clock.start();
    watch.start();
    trigger("mnuFileExport");
    watch.stop();
    const qint64 took = clock.elapsed();
    // 52 files are the 48 large ones plus a.txt, b.txt, gone.txt and docs/inner. 48 times 2^30
    // bytes is 51,539,607,552, which rounds to 51,540 MB of a million bytes. Files in subfolders
    // count even with the whole tree tick off.
    EXPECT_TRUE(progress.contains(
        QRegularExpression("^Reading contents: [0-9,]+ of 52 files, [0-9,]+ of 51,540 MB$")))
        << progress.toStdString();
    EXPECT_LT(took, 20000) << "Cancel was not taken";
    std::printf("longest gap of the event loop %lld ms, export cancelled after %lld ms\n",
                static_cast<long long>(longestGap), static_cast<long long>(took));
    EXPECT_LT(longestGap, 50);
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(root / "big.jsonl")));
    EXPECT_TRUE(dialogs_->messages.empty());
    // After a cancel the window must be as before: the caption is back and the busy flag is
    // cleared.
    EXPECT_EQ(label->text(), caption);
    EXPECT_FALSE(window->state().listingBusy);
}

}  // namespace
}  // namespace lumarist
