#include "listing/MainState.h"
#include "listing/Navigation.h"

#include "listing/BuildListing.h"
#include "platform/PlatformError.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeFileSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <atomic>
#include <chrono>
#include <thread>

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::FakeView;
using Op = FakeFileSystem::Op;

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs.addFolder("/data");
        fs.addFolder("/data/x");
        fs.addFolder("/data/y");
        fs.addFile("/data/f1");
        fs.addFile("/data/f2");
        fs.addFolder("/mnt/usb");
        state.fileSystem = &fs;
        state.clock = [] { return qint64(1797292800); };
        state.paceInterval = std::chrono::milliseconds(0);
        state.workFolder = "/work/";
        state.appFolder = "/opt/lumarist/";
        view.onDrive1Change = [this] { Drive1Change(state, view); };
    }

    QString listing() const {
        return QString::fromUtf8(fs.contents().at("/work/dirlumarist123456789.txt"));
    }

    FakeFileSystem fs;
    FakeView view;
    MainState state;
};

TEST_F(NavigationTest, RecoveryMessageFormsByStage) {
    struct Case {
        const char* name;
        ScanPhase phase;
        bool hasFolder;
        QString text;
        QByteArray recorded;
    };
    const Case cases[] = {
        {"folder pass", ScanPhase::FolderPass, true, "Permission denied\r\n\r\ny", "/data/y"},
        {"folder pass, no sub-folder yet", ScanPhase::FolderPass, false,
         "Permission denied\r\n\r\n/data/", ""},
        {"file pass", ScanPhase::FilePass, false, "Permission denied\r\n\r\n/data/f2", "/data/f2"},
        {"writing", ScanPhase::Writing, false, "Permission denied", ""},
        {"outside a scan", ScanPhase::Idle, false, "Permission denied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.deniedList.clear();
        view.messages.clear();
        state.listing.setText("old listing");
        view.viewer = "old listing";
        state.listingBusy = true;
        state.cancelRequested = true;
        state.scanPhase = c.phase;
        state.listFolder = "/data/";
        state.hasCurrentFolder = c.hasFolder;
        state.currentFolder = c.hasFolder ? "y" : "";
        state.currentFilePath = "/data/f2";
        RecoverFromScanFailure(state, view, PlatformError(13, "Permission denied"));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, c.text);
        EXPECT_EQ(view.messages[0].title, "Lumarist");
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(state.deniedList.entries(), c.recorded.isEmpty()
                                                  ? std::vector<QByteArray>{}
                                                  : std::vector<QByteArray>{c.recorded});
        EXPECT_EQ(view.viewer, "");
        EXPECT_TRUE(view.looksIdle());
        EXPECT_FALSE(state.listingBusy);
        EXPECT_FALSE(state.cancelRequested);
        EXPECT_EQ(state.scanPhase, ScanPhase::Idle);
    }
}

TEST_F(NavigationTest, UnreadableItemsLifeCycleWithinOneRun) {
    fs.failOn(Op::FolderFacts, "/data/x", 13, "Permission denied");
    fs.failOn(Op::FolderFacts, "/data/y", 13, "Permission denied");
    Dir1Change(state, view, "/data");
    // First scan: x is taken over by the scan, y ends it; both reported, both recorded.
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].text, "Error 13: Permission denied\r\nFolder: x");
    EXPECT_EQ(view.messages[1].text, "Permission denied\r\n\r\ny");
    EXPECT_EQ(view.viewer, "");
    EXPECT_TRUE(state.deniedList.contains("/data/x"));
    EXPECT_TRUE(state.deniedList.contains("/data/y"));

    // Every later scan: both listed as unreadable, no message, neither read again.
    view.messages.clear();
    Dir1Change(state, view, "/data");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(listing().contains("\r\nx <FOLDER> - Permission denied\r\n"));
    EXPECT_TRUE(listing().contains("\r\ny <FOLDER> - Permission denied\r\n"));
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/x"), 1);
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/y"), 1);
    // Still unreadable for the rest of the run, even once readable again.
    fs.clearFailures();
    Dir1Change(state, view, "/data");
    EXPECT_TRUE(listing().contains("\r\nx <FOLDER> - Permission denied\r\n"));
}

TEST_F(NavigationTest, FilesFailingFirstAndLater) {
    fs.failOn(Op::FileFacts, "/data/f1", 5, "Input/output error");
    fs.failOn(Op::FileFacts, "/data/f2", 5, "Input/output error");
    Dir1Change(state, view, "/data");
    // f1 was the first failure: silent; f2 ends the scan and is reported with its full path.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Input/output error\r\n\r\n/data/f2");
    EXPECT_FALSE(state.deniedList.contains("/data/f1"));
    EXPECT_TRUE(state.deniedList.contains("/data/f2"));
    // Next scan: f1 fails silently again (read again), f2 has no line at all and is not read.
    view.messages.clear();
    Dir1Change(state, view, "/data");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(listing().contains("f1"));
    EXPECT_FALSE(listing().contains("f2"));
    EXPECT_EQ(fs.count(Op::FileFacts, "/data/f1"), 2);
    EXPECT_EQ(fs.count(Op::FileFacts, "/data/f2"), 1);
}

TEST_F(NavigationTest, FolderChangeSteps) {
    fs.addFile("/data/x/inside");
    QString labelAtFirstTurn;
    int factsAtFirstTurn = -1;
    view.onYield = [&] {
        if (factsAtFirstTurn >= 0) return;
        labelAtFirstTurn = view.label1;
        factsAtFirstTurn = fs.count(Op::FileFacts, "/data/x/inside");
    };
    Dir1Change(state, view, "/data/x");
    EXPECT_EQ(state.listedFolder, "/data/x");
    EXPECT_EQ(view.dir1, "/data/x");
    EXPECT_EQ(view.label1, "/data/x/");
    EXPECT_EQ(state.file1->toByteArrays(), std::vector<QByteArray>{"inside"});
    // One turn of the event loop with the folder shown, before anything is read for its listing.
    EXPECT_EQ(labelAtFirstTurn, "/data/x/");
    EXPECT_EQ(factsAtFirstTurn, 0);

    EXPECT_TRUE(view.viewer.contains("inside"));
    // The folder is opened once, for its names and the scan alike.
    EXPECT_EQ(fs.count(Op::GetFolder, "/data/x"), 1);
    EXPECT_EQ(fs.count(Op::FileNames, "/data/x"), 0);

    // The label shows the folder by the display rule.
    fs.addFolder("/data/e\x1B[2Jx\xE2\x80\xA8y");
    Dir1Change(state, view, "/data/e\x1B[2Jx\u2028y");
    EXPECT_EQ(view.label1, "/data/e?[2Jx?y/");

    // A folder that has vanished: its description alone, nothing recorded, viewer emptied.
    Dir1Change(state, view, "/gone");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "No such file or directory");
    EXPECT_TRUE(state.deniedList.entries().empty());
    EXPECT_EQ(view.viewer, "");
    EXPECT_TRUE(view.looksIdle());
}

TEST_F(NavigationTest, NavigateOnly) {
    Dir1Change(state, view, "/data");
    const QByteArray written = fs.contents().at("/work/dirlumarist123456789.txt");
    NavigateOnlyClick(state, view, true);
    EXPECT_TRUE(state.navigateOnly);
    EXPECT_EQ(view.viewer, "");
    Dir1Change(state, view, "/data/x");
    EXPECT_EQ(view.label1, "/data/x/");
    EXPECT_EQ(view.viewer, "");
    EXPECT_EQ(fs.contents().at("/work/dirlumarist123456789.txt"), written);  // untouched
    EXPECT_EQ(state.listingFile, written);  // and still what Save As and Print take
    NavigateOnlyClick(state, view, false);
    EXPECT_FALSE(state.navigateOnly);
    EXPECT_TRUE(listing().contains("Folder /data/x -- "));
}

TEST_F(NavigationTest, DriveNotReadyFallsBackOnceWithoutAMessage) {
    state.appFolder = "/mnt/usb/lumarist/";
    fs.addFolder("/mnt/usb/lumarist");
    view.drive = "/mnt/cdrom";  // no such folder: the volume is not ready
    Drive1Change(state, view);
    EXPECT_EQ(view.drive, "/mnt/usb");
    EXPECT_EQ(view.dir1, "/mnt/usb");
    EXPECT_EQ(state.listedFolder, "/mnt/usb");
    EXPECT_TRUE(listing().contains("Folder /mnt/usb -- "));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(state.drive1FallingBack);

    // The fallback volume not ready either: it ends there, no loop, no message, and the next
    // change of drive falls back again.
    Dir1Change(state, view, "/data");
    fs.failOn(Op::GetFolder, "/mnt/usb", 19, "No such device");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        view.drive = "/mnt/cdrom";
        Drive1Change(state, view);
        EXPECT_EQ(fs.count(Op::GetFolder, "/mnt/cdrom"), 1 + round);
        EXPECT_EQ(fs.count(Op::GetFolder, "/mnt/usb"), 1 + round);
        EXPECT_EQ(view.drive, "/mnt/usb");
        EXPECT_EQ(state.listedFolder, "/data");
        EXPECT_TRUE(view.messages.empty());
        EXPECT_FALSE(state.drive1FallingBack);
    }
}

TEST(NavigationRealTest, VanishedFileAndLockedFoldersThroughTheRealScan) {
    test::TempDir root;
    root.mkdir("a-sub");
    root.write("a-sub/x", "1");
    root.write("doomed.txt", "2");
    root.write("kept.txt", "3");
    PosixFileSystem fs;
    FakeView view;
    MainState state;
    state.fileSystem = &fs;
    state.paceInterval = std::chrono::milliseconds(0);
    test::TempDir work;
    state.workFolder = work.path() + '/';
    // The file goes while the folder pass runs, after File1 was filled.
    view.onYield = [&] {
        if (state.scanPhase == ScanPhase::FolderPass) ::unlink((root / "doomed.txt").constData());
    };
    Dir1Change(state, view, root.path());
    EXPECT_TRUE(view.messages.empty());
    const QByteArray listing = test::readAll(listingFilePath(state));
    EXPECT_FALSE(listing.contains("doomed.txt"));
    EXPECT_TRUE(listing.contains("kept.txt"));
    view.onYield = nullptr;

    // Two locked sub-folders under dropped capabilities.
    root.mkdir("b-locked");
    root.mkdir("c-locked");
    root.write("b-locked/f", "x");
    root.write("c-locked/f", "x");
    ASSERT_EQ(::chmod((root / "b-locked").constData(), 0), 0);
    ASSERT_EQ(::chmod((root / "c-locked").constData(), 0), 0);
    test::DroppedDacCapabilities dropped;
    if (!dropped.ok()) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    Dir1Change(state, view, root.path());
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_TRUE(view.messages[0].text.startsWith("Error 13: Permission denied\r\nFolder: "));
    EXPECT_TRUE(view.messages[1].text.startsWith("Permission denied\r\n\r\n"));
    EXPECT_EQ(view.messages[1].icon, MessageIcon::Error);
    view.messages.clear();
    Dir1Change(state, view, root.path());
    EXPECT_TRUE(view.messages.empty());
    const QByteArray again = test::readAll(listingFilePath(state));
    EXPECT_TRUE(again.contains("\r\nb-locked <FOLDER> - Permission denied\r\n"));
    EXPECT_TRUE(again.contains("\r\nc-locked <FOLDER> - Permission denied\r\n"));
}

// A file system whose folder names come slowly: each read of them waits until the window has had
// a few turns since it began, and tells when it waited in vain.
class SlowNamesFileSystem : public FakeFileSystem {
public:
    std::atomic<int> turns{0};
    std::atomic<int> starved{0};
    using FakeFileSystem::getFolder;
    std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing) override {
        waitForTurns();
        return FakeFileSystem::getFolder(path, keepGoing);
    }
    std::vector<QByteArray> fileNames(const QByteArray& path) override {
        waitForTurns();
        return FakeFileSystem::fileNames(path);
    }

private:
    void waitForTurns() {
        const int start = turns.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (turns.load() < start + 3) {
            if (std::chrono::steady_clock::now() > deadline) {
                ++starved;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(NavigationTest, WindowKeepsItsTurnsWhileTheNamesAreRead) {
    SlowNamesFileSystem slow;
    slow.addFolder("/data");
    slow.addFolder("/data/x");
    slow.addFile("/data/f1");
    state.fileSystem = &slow;
    state.sizeReaders = 2;
    view.onYield = [&] { ++slow.turns; };
    Dir1Change(state, view, "/data");
    EXPECT_EQ(slow.starved.load(), 0);
    EXPECT_EQ(state.file1->toByteArrays(), (std::vector<QByteArray>{"f1"}));
    const QByteArray slowListing = slow.contents().at("/work/dirlumarist123456789.txt");
    EXPECT_TRUE(slowListing.contains("\r\nf1 "));
    EXPECT_TRUE(slowListing.contains("\r\nx <FOLDER> "));
    EXPECT_TRUE(view.looksIdle());
}

// Cancel while a folder change reads the names: the folder stays chosen, shown in the lists
// and Label1, and is listed as a scan cancelled before its first entry lists it, the heading
// block alone. With Navigate Only nothing is listed and ListingFile keeps the earlier listing.
TEST_F(NavigationTest, CancelWhileAFolderChangeReadsTheNames) {
    struct Case {
        const char* name;
        int readers;
        bool navigateOnly;
    };
    for (const Case& c : {Case{"read in place", 0, false}, Case{"read aside", 2, false},
                          Case{"read aside, Navigate Only", 2, true}}) {
        SCOPED_TRACE(c.name);
        test::EndlessNamesFileSystem endless("/big");
        endless.addFolder("/data");
        endless.addFile("/data/f1");
        endless.addFolder("/big");
        endless.addFolder("/big/sub");
        endless.addFile("/big/f2");
        state.fileSystem = &endless;
        state.sizeReaders = c.readers;
        state.navigateOnly = false;
        view.onYield = nullptr;
        Dir1Change(state, view, "/data");
        NavigateOnlyClick(state, view, c.navigateOnly);
        const QByteArray earlier = endless.contents().at("/work/dirlumarist123456789.txt");
        ASSERT_TRUE(earlier.contains("\r\nf1 "));

        int busyTurns = 0;
        bool cancelOffered = false;
        view.onYield = [&] {
            if (!state.listingBusy || state.cancelRequested) return;
            cancelOffered = view.looksBusy();
            if (++busyTurns == 3) CancelClick(state);
        };
        Dir1Change(state, view, "/big");
        EXPECT_TRUE(endless.toldToStop.load());
        EXPECT_TRUE(cancelOffered);
        EXPECT_EQ(endless.endlessReads.load(), 1);  // not read again for the listing
        EXPECT_EQ(state.listedFolder, "/big");
        EXPECT_EQ(view.dir1, "/big");
        EXPECT_EQ(view.label1, "/big/");
        EXPECT_TRUE(state.file1->empty());
        EXPECT_EQ(endless.count(Op::FolderFacts, "/big/sub"), 0);
        EXPECT_EQ(endless.count(Op::FileFacts, "/big/f2"), 0);
        const QByteArray written = endless.contents().at("/work/dirlumarist123456789.txt");
        if (c.navigateOnly) {
            EXPECT_EQ(written, earlier);
            EXPECT_EQ(view.viewer, "");
        } else {
            // The head block alone: heading, a blank line, column heading, separator.
            EXPECT_TRUE(written.contains("Folder /big -- ")) << written.constData();
            EXPECT_EQ(written.count('\n'), 4) << written.constData();
            EXPECT_EQ(view.viewer, QString::fromUtf8(written));
        }
        EXPECT_TRUE(view.messages.empty());
        EXPECT_TRUE(view.looksIdle());
        EXPECT_FALSE(state.listingBusy);
        EXPECT_FALSE(state.cancelRequested);
    }
}

}  // namespace
}  // namespace lumarist
