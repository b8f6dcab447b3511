// Faults met inside a running window: items that go or move while a scan runs, hostile names
// through the Format menu, Save As and the clipboard, a batch run beside the window.
#include "Program.h"
#include "ShownWindow.h"
#include "app/frmMain.h"
#include "listing/BuildListing.h"
#include "listing/Navigation.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <optional>

namespace lumarist {
namespace {

using test::entryLines;
using test::linePrefix;
using test::TempDir;
using test::text;

// A scan of a real folder with a fake window, so the test can act at each turn of the event loop.
// Sub-folder sizes are read in turn, so that what goes missing goes before its turn.
class ScanUnderFootTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.fileSystem = &fs;
        state.paceInterval = std::chrono::milliseconds(0);
        state.workFolder = work.path() + '/';
        state.listedFolder = root.path();
    }
    QList<QByteArray> listing() const { return entryLines(test::readAll(listingFilePath(state))); }
    // Runs `act` once, at the first turn of the event loop that the folder pass gives.
    void onceInFolderPass(std::function<void()> act) {
        view.onYield = [this, act, done = false]() mutable {
            if (done || state.scanPhase != ScanPhase::FolderPass) return;
            done = true;
            act();
        };
    }

    PosixFileSystem fs;
    TempDir root, work;
    test::FakeView view;
    MainState state;
};

// Three sub-folders go as soon as the scan has begun; at most one item was read by then, so two
// or three of them vanish before their turn. A folder that is no longer there is simply gone:
// no message, no line, and the listing is whole. The next scan lists the same, without a word.
TEST_F(ScanUnderFootTest, FoldersThatVanishAreGoneAndTheListingIsWhole) {
    root.mkdir("big");
    for (int i = 0; i < 300; ++i) root.write("big/f" + QByteArray::number(i), "x");
    for (const char* gone : {"gone-1", "gone-2", "gone-3"}) root.mkdir(gone);
    root.write("kept.txt", "k");
    onceInFolderPass([&] {
        for (const char* gone : {"gone-1", "gone-2", "gone-3"}) ::rmdir((root / gone).constData());
    });
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the next scan" : "the scan they vanished in");
        Dir1Change(state, view, root.path());
        view.onYield = nullptr;
        EXPECT_TRUE(view.messages.empty());
        EXPECT_TRUE(view.looksIdle());
        const QList<QByteArray> lines = listing();
        ASSERT_GE(lines.size(), 2);
        // The one folder that may have been read before it went keeps its line.
        EXPECT_LE(lines.size(), again ? 2 : 3);
        EXPECT_TRUE(lines.contains(linePrefix("big <FOLDER>", 300)) ||
                    lines[0].startsWith(linePrefix("big <FOLDER>", 300)));
        EXPECT_TRUE(lines.last().startsWith(linePrefix("kept.txt", 1)));
    }
}

// Whether this process holds a descriptor open on `folder` or on anything under it.
bool opensSomethingUnder(const QByteArray& folder) {
    const QByteArray prefix = folder + '/';
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (length <= 0) continue;
        const QByteArray path(target, static_cast<int>(length));
        if (path == folder || path.startsWith(prefix)) return true;
    }
    return false;
}

// The folder is renamed while its size is read, in turn or by the read-ahead threads: the read
// goes on through the open folder, so the size is whole and the line carries the name the scan
// found; the next scan finds the new name.
TEST_F(ScanUnderFootTest, FolderRenamedWhileItsSizeIsRead) {
    for (const int readers : {0, 2, 8}) {
        SCOPED_TRACE(readers);
        state.sizeReaders = readers;
        const TempDir tree;
        state.listedFolder = tree.path();
        tree.mkdir("big");
        for (int i = 0; i < 300; ++i) tree.write("big/f" + QByteArray::number(i), "x");
        tree.mkdir("big/inner");
        tree.mkdir("big/inner/deeper");
        tree.write("big/inner/deeper/file", "1234567");
        tree.write("after.txt", "12");
        // The rename comes once the read has the folder open, or once its line is in: a reader
        // thread that has not started yet would meet the new name only.
        view.onYield = [&, done = false]() mutable {
            if (done || state.scanPhase != ScanPhase::FolderPass) return;
            if (!opensSomethingUnder(tree / "big") && state.list1.size() == 0) return;
            done = true;
            ASSERT_EQ(::rename((tree / "big").constData(), (tree / "big-renamed").constData()), 0);
        };
        BuildListing(state, view);
        EXPECT_TRUE(view.messages.empty());
        QList<QByteArray> lines = listing();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(linePrefix("after.txt", 2)));
        EXPECT_TRUE(lines[1].startsWith(linePrefix("big <FOLDER>", 307))) << lines[1].constData();

        view.onYield = nullptr;
        BuildListing(state, view);
        lines = listing();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith(linePrefix("big-renamed <FOLDER>", 307)));
    }
}

// The real window, offscreen, opened on a folder of the test's own.
class WindowTest : public ::testing::Test {
protected:
    void open(const QByteArray& folder) {
        shown.emplace(folder);
        window = shown->window();
        dialogs_ = &shown->dialogs();
    }
    void trigger(const char* action) { shown->trigger(action); }
    QByteArray listingFile() const { return shown->listingFile(); }
    QList<QByteArray> viewerLines() const {
        QList<QByteArray> lines = window->viewerText().toUtf8().split('\n');
        EXPECT_EQ(lines.takeLast(), "");
        for (QByteArray& line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        return lines;
    }

    TempDir root;
    std::optional<test::ShownWindow> shown;
    frmMain* window = nullptr;
    test::FakeView* dialogs_ = nullptr;
};

TEST_F(WindowTest, HostileNamesThroughTheFormatMenuSaveAndClipboard) {
    test::makeHostileFolder(root, "names");
    open(root / "names");
    const int entries = int(std::size(test::kHostileNames)) + 1;
    QList<QByteArray> lines = entryLines(window->viewerText().toUtf8());
    ASSERT_EQ(lines.size(), entries);
    qint64 size = 10;
    for (const test::HostileName& name : test::kHostileNames) {
        EXPECT_TRUE(
            lines.contains(linePrefix(name.shown, size) + "09/09/01 01:46:40 AM           "))
            << name.shown.constData();
        size += 10;
    }

    // Folders first: the folder tag inside a file name counts as a folder line, by the rule that
    // tells folder lines from the others.
    trigger("mnuFormatNamesOnly");
    trigger("mnuFormatFoldersTopListing");
    lines = entryLines(window->viewerText().toUtf8());
    ASSERT_EQ(lines.size(), entries);
    EXPECT_TRUE(lines[0].startsWith("dir?with newline <FOLDER>"));
    EXPECT_TRUE(lines[1].startsWith("x<FOLDER>y.txt"));

    trigger("mnuFormatRemoveFoldersFromListing");
    lines = entryLines(window->viewerText().toUtf8());
    ASSERT_EQ(lines.size(), entries - 2);
    for (const QByteArray& line : lines) EXPECT_FALSE(line.contains("<FOLDER>"));

    // Each name behind the text before and ahead of the text after, its own trailing blanks cut
    // with the padding.
    dialogs_->inputAnswers = {"Copy ", " >"};
    trigger("mnuFormatAddBeforeName");
    trigger("mnuFormatAddAfterName");
    lines = viewerLines();
    QList<QByteArray> expected;
    for (const test::HostileName& name : test::kHostileNames)
        if (!name.shown.contains("<FOLDER>"))
            expected << "Copy " + (name.shown.endsWith(' ') ? name.shown.chopped(1) : name.shown) +
                            " >";
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // Save As copies ListingFile, which now holds what the viewer shows: the list of commands
    // the two additions made. The clipboard takes the viewer's text exactly.
    window->saveListingTo(root / "saved.txt", LineEnds::CrLf);
    EXPECT_EQ(test::readAll(root / "saved.txt"), test::readAll(listingFile()));
    EXPECT_EQ(test::readAll(root / "saved.txt").trimmed(), window->viewerText().toUtf8().trimmed());
    window->findChild<QPushButton*>("cmdCopyToClipboard")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->viewerText());
    EXPECT_TRUE(dialogs_->messages.empty());
}

// A batch run saves its folder while the window rescans another, both under one runtime folder.
TEST_F(WindowTest, WindowAndBatchRunAtOnceKeepTheirListings) {
    for (const char* folder : {"a", "b"}) {
        root.mkdir(folder);
        for (int i = 0; i < 1500; ++i)
            root.write(QByteArray(folder) + "/" + folder + "-" + QByteArray::number(i), "");
    }
    open(root / "a");
    QProcess batch;
    test::startProgram(batch, {text(root / "b"), "/s", text(root / "b.txt")});
    ASSERT_TRUE(batch.waitForStarted(10000));
    int rescans = 0;
    while (batch.state() != QProcess::NotRunning || rescans < 2) {
        batch.waitForFinished(0);       // notices the end without waiting for it
        trigger("mnuFormatNamesOnly");  // a rescan each time
        ++rescans;
        ASSERT_LT(rescans, 10000);
    }
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().constData();

    for (const auto& [listing, prefix] :
         {std::pair{test::readAll(listingFile()), QByteArray("a-")},
          std::pair{test::readAll(root / "b.txt"), QByteArray("b-")}}) {
        const QList<QByteArray> lines = entryLines(listing);
        EXPECT_EQ(lines.size(), 1500);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const QByteArray& l) { return l.startsWith(prefix); }),
                  1500);
    }
    EXPECT_TRUE(dialogs_->messages.empty());
}

}  // namespace
}  // namespace lumarist
