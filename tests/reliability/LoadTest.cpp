// The window under load: a listing of a million entries through the viewer, every rewrite and
// Save As; a thousand rescans in one window with memory and descriptors held flat.
#include "Program.h"
#include "ShownWindow.h"
#include "app/FolderTreeModel.h"
#include "app/ListingView.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <optional>

#include <cstdio>

namespace lumarist {
namespace {

using test::TempDir;

#ifdef LUMARIST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Members are destroyed in reverse order, so the window in shown goes before the folder it lists.
// window and dialogs_ are plain pointers obtained from shown and are usable only once SetUp has
// filled it.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("one.txt", "1");
        folder.mkdir("sub");
        folder.write("sub/two.txt", "22");
        shown.emplace(folder.path());
        window = shown->window();
        dialogs_ = &shown->dialogs();
    }
    void trigger(const char* action) { shown->trigger(action); }
    QByteArray listingFile() const { return shown->listingFile(); }

    TempDir folder;
    std::optional<test::ShownWindow> shown;
    frmMain* window = nullptr;
    test::FakeView* dialogs_ = nullptr;
};

qsizetype countLines(const QByteArray& text) {
    return text.count("\r\n");
}

// A listing of a million entries, one folder line in ten, as a scan writes it. Built in memory:
// making a million real files takes longer than everything else here together.
QByteArray millionLineListing() {
    QByteArray text = "            Folder /data/huge -- 12/15/2026 9:27:05 PM\r\n\r\n" +
                      fullColumnHeading(40) + "\r\n" + QByteArray(88, '=') + "\r\n";
    text.reserve(92 * 1'000'000 + text.size());
    char line[128];
    for (int i = 0; i < 1'000'000; ++i) {
        const int n =
            i % 10 == 0
                ? std::snprintf(
                      line, sizeof line, "%-40s %15d 09/09/01 01:46:40 AM          F\r\n",
                      qPrintable(QStringLiteral("dir-%1 <FOLDER>").arg(i, 7, 10, QChar('0'))), i)
                : std::snprintf(line, sizeof line,
                                "file-%07d.txt%26s %15d 09/09/01 01:46:40 AM %10s\r\n", i, "", i,
                                "");
        text.append(line, n);
    }
    return text;
}

TEST_F(LoadTest, AMillionEntriesThroughViewerRewritesAndSave) {
    if (kSanitized) GTEST_SKIP() << "a million lines take too long under the address sanitizer";
    QElapsedTimer clock;
    clock.start();
    const auto lap = [&](const char* step) {
        std::printf("%-28s %6lld ms\n", step, static_cast<long long>(clock.restart()));
    };
    const QByteArray listing = millionLineListing();
    ASSERT_EQ(countLines(listing), 1'000'004);
    {
        QFile file(QFile::decodeName(listingFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(listing), listing.size());
    }
    lap("listing built");

    window->state().listing.setText(listing);
    window->state().listingFile = listing;
    window->showListing(window->state().listing);
    EXPECT_EQ(window->viewerText().toUtf8(), listing);
    // The view reaches the last line: the empty one after the last line end.
    auto* viewer = window->findChild<ListingView*>("RichTextBox1");
    ASSERT_NE(viewer, nullptr);
    viewer->selectAll();
    EXPECT_EQ(viewer->cursor(), (TextPosition{1'000'004, 0}));
    lap("viewer loaded");

    trigger("mnuFormatFoldersTopListing");
    QByteArray shown = window->viewerText().toUtf8();
    EXPECT_EQ(shown.count("\r\ndir-"), 100'000);
    EXPECT_EQ(shown.count("\r\nfile-"), 900'000);
    EXPECT_TRUE(shown.contains(QByteArray(88, '=') + "\r\ndir-0000000 <FOLDER>"));
    EXPECT_LT(shown.lastIndexOf("<FOLDER>"), shown.indexOf("\r\nfile-"));
    EXPECT_EQ(test::readAll(listingFile()), shown + "\r\n");
    lap("folders at top");

    trigger("mnuFormatRemoveFoldersFromListing");
    shown = window->viewerText().toUtf8();
    EXPECT_FALSE(shown.contains("<FOLDER>"));
    EXPECT_EQ(shown.count("\r\nfile-"), 900'000);
    lap("folders removed");

    // The texts before and after names go with names only; set it as a scan would have.
    window->state().namesOnly = true;
    dialogs_->inputAnswers = {"Copy ", " >"};
    trigger("mnuFormatAddBeforeName");
    lap("text before names");
    trigger("mnuFormatAddAfterName");
    shown = window->viewerText().toUtf8();
    EXPECT_EQ(countLines(shown), 900'000);
    EXPECT_EQ(shown.count(" >\r\n"), 900'000);
    EXPECT_TRUE(shown.startsWith("Copy file-0000001.txt"));
    EXPECT_TRUE(shown.endsWith(" 999999 09/09/01 01:46:40 AM >\r\n"));
    lap("text after names");

    const QByteArray saved = folder / "saved.txt";
    window->saveListingTo(saved, LineEnds::CrLf);
    EXPECT_EQ(test::readAll(saved), test::readAll(listingFile()));
    lap("saved");
    EXPECT_TRUE(dialogs_->messages.empty());
}

// From a line such as "VmRSS: 5120 kB", mid(6) cuts the label and the first word left is 5120. The
// result is -1 if the file cannot be opened or has no such line.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

TEST_F(LoadTest, AThousandRescansHoldMemoryAndDescriptorsFlat) {
    for (int i = 0; i < 20; ++i) folder.write("f" + QByteArray::number(i), QByteArray(i, 'x'));
    folder.mkdir("sub/deeper");
    folder.write("sub/deeper/three.txt", "333");
    const QByteArray paths[2] = {folder.path(), folder / "sub"};
    const auto rescans = [&](int count) {
        for (int i = 0; i < count; ++i) window->setDir1Path(paths[i % 2]);
    };
    // The folder tree reads on threads of its own, each holding its folder open a moment, and
    // reads again whenever a folder around the test's own changes, as /tmp does all the time;
    // the volume list reads the mount table again whenever other tests mount something.
    // Counted while neither reads, and before either can start again.
    const auto* tree = window->findChild<FolderTreeModel*>();
    ASSERT_NE(tree, nullptr);
    const auto descriptorsOnceTheTreeRests = [&] {
        const auto reading = [&] { return tree->readsUnderWay() || window->volumesReadUnderWay(); };
        QElapsedTimer waited;
        waited.start();
        while (reading() && waited.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(reading()) << "the folder tree or the volume list is still reading after 30 s";
        return test::openDescriptorsByKind();
    };
    rescans(100);  // caches, fonts and the folder tree settle
    const qint64 rssBefore = residentKiB();
    const test::DescriptorsHeld fdsBefore = descriptorsOnceTheTreeRests();
    rescans(900);
    const qint64 rssAfter = residentKiB();
    const test::DescriptorsHeld fdsAfter = descriptorsOnceTheTreeRests();
    std::printf("resident %lld KiB -> %lld KiB, descriptors %d -> %d, event descriptors %d -> %d\n",
                static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                int(fdsBefore.others.size()), int(fdsAfter.others.size()), fdsBefore.eventFds,
                fdsAfter.eventFds);
    EXPECT_TRUE(window->viewerText().contains("\r\ntwo.txt "));  // the last scan listed "sub"
    EXPECT_TRUE(dialogs_->messages.empty());
    EXPECT_EQ(fdsAfter.others, fdsBefore.others);
    // Threads come and go with the load, each with its event descriptor; one left behind by
    // every rescan would be hundreds.
    EXPECT_LE(fdsAfter.eventFds, fdsBefore.eventFds + QThread::idealThreadCount());
    if (kSanitized) {
        std::printf("resident memory not judged: the sanitizer keeps freed memory aside\n");
    } else {
        EXPECT_LT(rssAfter - rssBefore, 4 * 1024);
    }
}

}  // namespace
}  // namespace lumarist
