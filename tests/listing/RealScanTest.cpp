// Scans of real folders through the real file system.
#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "platform/PlatformError.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

namespace lumarist {
namespace {

using test::TempDir;

// The first term is midnight of that day and the second the time within it: 21 h, 27 min and 5 s
// make 75600 + 1620 + 5 = 77225 seconds.
constexpr qint64 kNow = 1797292800 + 77225;  // 12/15/2026 9:27:05 PM UTC
constexpr qint64 kT = 1000000000;            // 09/09/01 01:46:40 AM UTC

// One entry line at the default layout, written out field by field.
QByteArray row(const QByteArray& name, const QByteArray& size, const QByteArray& date,
               const QByteArray& attributes) {
    // The name column is 40 characters wide, not 40 bytes, so the UTF-8 is decoded before
    // counting. "new?line\xEF\xBF\xBD.txt" is 15 bytes but 13 characters and gets 27 spaces. A
    // name or size wider than its column gets no padding and pushes the rest of the line to the
    // right.
    const qsizetype nameChars = QString::fromUtf8(name).size();
    return name + QByteArray(std::max<qsizetype>(0, 40 - nameChars), ' ') + ' ' +
           QByteArray(std::max<qsizetype>(0, 15 - size.size()), ' ') + size + ' ' + date + ' ' +
           attributes + "\r\n";
}

// Every case runs with sub-folder sizes read in turn, read ahead on two threads and on more
// threads than most of its folders have sub-folders.
class RealScanTest : public ::testing::TestWithParam<int> {
protected:
    // The fixed clock makes the time in the heading predictable, so whole listings can be compared
    // byte for byte.
    void SetUp() override {
        state.fileSystem = &fs;
        state.clock = [] { return kNow; };
        state.paceInterval = std::chrono::milliseconds(0);
        state.sizeReaders = GetParam();
        // The listing goes to a folder of its own, so that writing it adds no entry to the folder
        // being scanned. This path ends in a slash, while the listed folder's does not.
        state.workFolder = work.path() + '/';
        state.listedFolder = root.path();
    }

    QByteArray listing() const { return test::readAll(listingFilePath(state)); }

    // The 88 signs of the separator span one full row: 40 for the name, 15 for the size, 20 for
    // the date, 10 for the attributes and the three spaces between them.
    QByteArray head() const {
        return FolderHeading(root.path(), "12/15/2026 9:27:05 PM", false, 40, 1000) + "\r\n" +
               fullColumnHeading(40) + "\r\n" + QByteArray(88, '=') + "\r\n";
    }

    // The state keeps a pointer to this member. It is declared first and so destroyed after the
    // state.
    PosixFileSystem fs;
    TempDir root, work;
    test::FakeView view;
    MainState state;
};

// One entry of each kind, created out of name order, must come back sorted by name, with folders
// among the files.
TEST_P(RealScanTest, ListsARealFolderExactly) {
    root.mkdir("docs");
    root.write("docs/a.bin", QByteArray(1000, 'a'));
    root.mkdir("docs/inner");
    root.write("docs/inner/b", QByteArray(234, 'b'));
    // The two links must add nothing to the size of docs, neither their targets nor their own
    // lengths: 1000 + 234 gives the 1,234 expected below.
    ASSERT_EQ(::symlink("/", (root / "docs/to-root").constData()), 0);    // never followed
    ASSERT_EQ(::symlink("..", (root / "docs/inner/up").constData()), 0);  // a loop, never followed
    // Adding an entry changes a folder's modification time, so the times are set only once both
    // folders are filled.
    root.setMtime("docs/inner", kT);
    root.setMtime("docs", kT + 43200);  // 09/09/01 01:46:40 PM

    root.mkdir(".config");
    root.setMtime(".config", kT);
    root.write("readme.txt", "hello", kT);
    root.write(".hidden", "", kT);
    root.write("ro.txt", "x", kT);
    ASSERT_EQ(::chmod((root / "ro.txt").constData(), 0444), 0);
    // The link is listed as itself: its size of 10 is the length of the path it holds, not the 5
    // bytes of the file it leads to.
    ASSERT_EQ(::symlink("readme.txt", (root / "link").constData()), 0);
    root.setMtime("link", kT);
    ASSERT_EQ(::mkfifo((root / "pipe").constData(), 0644), 0);
    root.setMtime("pipe", kT);
    // Extending an empty file gives it a huge size without writing the data. With its commas the
    // size takes 17 characters, two more than its column, which checks that a wide number is not
    // cut off.
    const int fd = ::open((root / "sparse.img").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1'000'000'000'000LL), 0);
    ::close(fd);
    root.setMtime("sparse.img", kT);
    // A line break in a name would split its row, and \xff is not valid UTF-8. The listing must
    // show "?" for the first and U+FFFD for the second.
    root.write("new\nline\xff.txt", "12", kT);

    BuildListing(state, view);

    const QByteArray am = "09/09/01 01:46:40 AM";
    const QByteArray expected =
        head() + row(".config <FOLDER>", "0", am, "        HF") +
        row(".hidden", "0", am, "         H") +
        row("docs <FOLDER>", "1,234", "09/09/01 01:46:40 PM", "         F") +
        row("link", "10", am, "         L") +
        row("new?line\xEF\xBF\xBD.txt", "2", am, "          ") +
        row("pipe", "0", am, "         S") + row("readme.txt", "5", am, "          ") +
        row("ro.txt", "1", am, "         R") +
        row("sparse.img", "1,000,000,000,000", am, "          ");
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(view.viewer, QString::fromUtf8(expected));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.looksIdle());
}

// A folder larger than the parts its files are read in, by the readers and by the folder's
// size count: every file in its place, with its own facts.
TEST_P(RealScanTest, ListsALargeFolderExactly) {
    const QByteArray am = "09/09/01 01:46:40 AM";
    QByteArray rows;
    root.mkdir("sub");
    for (int i = 0; i < 1100; ++i) {
        // Names from 10000 to 11099 all have five digits, so their sorted order is the order of
        // creation, and "sub" comes after them.
        const QByteArray name = QByteArray::number(10000 + i);
        root.write("sub/" + name, QByteArray(i, 's'));
        root.write(name, QByteArray(i % 1000, 'f'), kT);
        // This picks the files 7, 257, 507, 757 and 1007, spread over the folder, so that facts
        // attached to the wrong file would show.
        const bool locked = i % 250 == 7;
        if (locked) {
            ASSERT_EQ(::chmod((root / name).constData(), 0444), 0);
        }
        rows += row(name, QByteArray::number(i % 1000), am, locked ? "         R" : "          ");
    }
    // Set after the loop, because each file written into the folder changes its time.
    root.setMtime("sub", kT);

    BuildListing(state, view);

    // The files in sub have 0 to 1099 bytes, which add up to 1099 * 1100 / 2 = 604,450.
    EXPECT_EQ(listing(), head() + rows + row("sub <FOLDER>", "604,450", am, "         F"));
    EXPECT_TRUE(view.messages.empty());
}

// One folder is unreadable itself; the other is readable, but a folder inside it is not. The file
// in the inner folder has to be written before its permissions are taken away.
TEST_P(RealScanTest, UnreadableFoldersUnderDroppedCapabilities) {
    root.mkdir("a-locked");
    root.mkdir("b-open");
    root.mkdir("c-deep");
    root.mkdir("c-deep/inner");
    root.write("c-deep/inner/f", "abc");
    root.write("file.txt", "x");
    ASSERT_EQ(::chmod((root / "a-locked").constData(), 0), 0);
    ASSERT_EQ(::chmod((root / "c-deep/inner").constData(), 0), 0);

    // A process with this capability reads folders whatever their mode bits say, so without
    // dropping it nothing would be denied.
    test::DroppedDacCapabilities dropped;
    if (!dropped.ok()) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";

    // The first unreadable folder is taken over by the scan; the second leaves it.
    try {
        BuildListing(state, view);
        ADD_FAILURE() << "the second unreadable folder must leave the scan";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), EACCES);
        EXPECT_EQ(e.description(), "Permission denied");
    }
    ASSERT_EQ(view.messages.size(), 1u);
    // Cutting the root path and its slash off the recorded entry leaves the path relative to the
    // listed folder, which is what the message shows.
    EXPECT_EQ(view.messages[0].text,
              "Error 13: Permission denied\r\nFolder: " +
                  QString(state.deniedList.entries()[0].mid(root.path().size() + 1)));
    EXPECT_EQ(state.scanPhase, ScanPhase::FolderPass);
    EXPECT_EQ(state.deniedList.entries().size(), 1u);

    // Record the second one as the window's recovery does, then scan again: both are listed as
    // unreadable, without messages.
    state.deniedList.add(state.listFolder + state.currentFolder);
    ReturnToIdle(state, view);
    view.messages.clear();
    BuildListing(state, view);
    EXPECT_TRUE(view.messages.empty());
    const QByteArray text = listing();
    // The leading line break ties each match to the start of a row. Two spaces after "<FOLDER>"
    // mean ordinary column padding, where a denied folder has its reason instead.
    EXPECT_TRUE(text.contains("\r\na-locked <FOLDER> - Permission denied\r\n"));
    EXPECT_TRUE(text.contains("\r\nc-deep <FOLDER> - Permission denied\r\n"));
    EXPECT_TRUE(text.contains("\r\nb-open <FOLDER>  "));
    EXPECT_TRUE(text.contains("\r\nfile.txt  "));
}

// Mode 0500 still lets the work folder be read and entered, but no file can be created in it.
// Unlike the second denied folder above, this failure must end in a message and an idle window,
// not in an exception.
TEST_P(RealScanTest, WriteFailureInAReadOnlyWorkFolder) {
    root.write("a", "1");
    ASSERT_EQ(::chmod(work.path().constData(), 0500), 0);
    test::DroppedDacCapabilities dropped;
    if (!dropped.ok()) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    BuildListing(state, view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Error 13: Permission denied");
    EXPECT_TRUE(view.looksIdle());
}

// The request comes at the first yield, with 3000 files to count in "big". The missing row for
// "file" shows that the scan ended there and did not just skip one folder, and the flag must be
// clear again afterwards.
TEST_P(RealScanTest, CancelWhileSizesAreReadEndsTheScanPromptly) {
    root.mkdir("big");
    for (int i = 0; i < 3000; ++i) root.write("big/f" + QByteArray::number(i), "");
    root.mkdir("other");
    root.write("file", "x");
    view.onYield = [&] { state.cancelRequested = true; };
    BuildListing(state, view);
    const QByteArray text = listing();
    EXPECT_FALSE(text.contains("big <FOLDER>"));  // dropped, not listed with a partial size
    EXPECT_FALSE(text.contains("\r\nfile "));
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_TRUE(view.looksIdle());
}

// 0 reads the sizes in turn, and 8 is more than the three sub-folders of the permission test.
INSTANTIATE_TEST_SUITE_P(SizeReaders, RealScanTest, ::testing::Values(0, 2, 8));

}  // namespace
}  // namespace lumarist
