#include "listing/MainState.h"
#include "output/SaveAndCopy.h"

#include "FakeOutputView.h"
#include "listing/ListingText.h"
#include "platform/NativeName.h"
#include "platform/PosixFileSystem.h"
#include "platform/qt/QtClipboard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <cerrno>
#include <cstring>

namespace lumarist {
namespace {

using test::FakeOutputView;
using test::TempDir;

// A listing as the scan writes it: UTF-8, CR LF after every line.
const QByteArray kListing =
    "  Folder /data -- 12/15/2026 9:27:05 PM\r\n\r\nName  Bytes\r\n=====\r\n"
    "caf\xC3\xA9.txt      12\r\n";

QString text(const QByteArray& path) {
    return QString::fromUtf8(path);
}
QString description(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// Mounts for the fault cases go into a mount namespace of this process alone, so nothing made
// here is seen by the rest of the machine. Empty when that is possible, else the reason.
QString privateMountNamespace() {
    static const QString reason = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no private mount namespace: ") + description(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts cannot be made private: ") + description(errno);
        return QString();
    }();
    return reason;
}

class Mount {
public:
    Mount(const char* source, const QByteArray& target, const char* type, unsigned long flags,
          const char* data)
        : target_(target) {
        ok_ = ::mount(source, target.constData(), type, flags, data) == 0;
        if (!ok_) error_ = description(errno);
    }
    ~Mount() {
        if (ok_) ::umount2(target_.constData(), MNT_DETACH);
    }
    bool ok() const { return ok_; }
    const QString& error() const { return error_; }

private:
    QByteArray target_;
    bool ok_ = false;
    QString error_;
};

class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.fileSystem = &fileSystem;
        state.workFolder = dir.mkdir("work") + "/";
        state.listingFile = kListing;
        state.listing.setText("what the viewer shows after a rewrite of its own");
    }

    // The failure is shown with the system's description; SaveListingAs itself passes it on with
    // the system's number.
    void expectSaveFails(const QByteArray& target, int number) {
        try {
            SaveListingAs(state, target);
            ADD_FAILURE() << "saved to " << target.constData();
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.number(), number);
        }
        view.messages.clear();
        view.saveAnswers = {text(target)};
        FileSaveClick(state, output, view);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text,
                  text(target) + "\r\n\r\nNot saved: " + description(number));
        EXPECT_EQ(view.messages[0].title, QStringLiteral("Save As"));
        EXPECT_EQ(view.saveTitles.last(), QStringLiteral("Save As"));
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Exclamation);
    }

    PosixFileSystem fileSystem;
    TempDir dir;
    FakeOutputView view;
    MainState state;
    OutputState output;
};

TEST_F(SaveAsTest, CopiesTheListingFileOverAnExistingFileAndRemembersTheName) {
    const QByteArray target = dir.write("old.txt", "an older and longer file, replaced whole\n");
    view.saveAnswers = {text(target), text(dir / "no-extension")};
    FileSaveClick(state, output, view);
    EXPECT_EQ(test::readAll(target), kListing);  // ListingFile's, not the viewer's text

    FileSaveClick(state, output, view);
    EXPECT_EQ(test::readAll(dir / "no-extension"), kListing);
    ASSERT_EQ(view.saveAsked.size(), 2u);
    EXPECT_EQ(view.saveAsked[0].filter, QStringLiteral("Text files (*.txt)"));
    EXPECT_EQ(view.saveAsked[0].lastFileName, QString());
    EXPECT_EQ(view.saveAsked[1].lastFileName, text(target));
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(SaveAsTest, CancelSavesAndShowsNothing) {
    view.saveAnswers = {text(dir / "first.txt"), std::nullopt, std::nullopt};
    FileSaveClick(state, output, view);
    FileSaveClick(state, output, view);
    FileSaveClick(state, output, view);
    EXPECT_EQ(view.saveAsked[2].lastFileName, text(dir / "first.txt"));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(test::readAll(dir / "first.txt"), kListing);
}

TEST_F(SaveAsTest, MissingFolderOrListingFileIsReported) {
    expectSaveFails(dir / "no-such-folder/listing.txt", ENOENT);
    EXPECT_FALSE(QFile::exists(text(dir / "no-such-folder")));

    dir.mkdir("a-folder");
    expectSaveFails(dir / "a-folder", EISDIR);

    state.listingFile = QByteArray();  // none written yet
    expectSaveFails(dir / "listing.txt", ENOENT);
    EXPECT_FALSE(QFile::exists(text(dir / "listing.txt")));
}

TEST_F(SaveAsTest, ReadOnlyLocationAndFullDiskAreReported) {
    const QString noMounts = privateMountNamespace();
    if (!noMounts.isEmpty()) GTEST_SKIP() << noMounts.toStdString();

    // A read-only bind mount over a folder that already holds a file of that name.
    const QByteArray kept = dir.mkdir("kept");
    dir.write("kept/listing.txt", "unchanged");
    const QByteArray readOnly = dir.mkdir("read-only");
    Mount bind(kept.constData(), readOnly, nullptr, MS_BIND, nullptr);
    ASSERT_TRUE(bind.ok()) << bind.error().toStdString();
    Mount remount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
    ASSERT_TRUE(remount.ok()) << remount.error().toStdString();
    expectSaveFails(readOnly + "/listing.txt", EROFS);
    EXPECT_EQ(test::readAll(kept + "/listing.txt"), "unchanged");

    // A disk of 16 KiB and a listing of 64 KiB.
    QByteArray big;
    while (big.size() < 64 * 1024) big += kListing;
    state.listingFile = big;
    const QByteArray small = dir.mkdir("small-disk");
    Mount tmpfs("tmpfs", small, "tmpfs", 0, "size=16k");
    ASSERT_TRUE(tmpfs.ok()) << tmpfs.error().toStdString();
    expectSaveFails(small + "/listing.txt", ENOSPC);
    // A save that fails over an earlier listing leaves that listing whole, and no stray file.
    dir.write("small-disk/earlier.txt", "the earlier listing");
    expectSaveFails(small + "/earlier.txt", ENOSPC);
    EXPECT_EQ(test::readAll(small + "/earlier.txt"), "the earlier listing");
    EXPECT_EQ(QDir(QFile::decodeName(small)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"earlier.txt"});
}

// Every kind of line break a reader may honour: a listing of hostile names holds none but the
// CR LF at the end of each line.
qsizetype lineBreaks(const QString& text) {
    qsizetype count = 0;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
            c == QChar(0x2028) || c == QChar(0x2029))
            ++count;
    return count;
}

TEST_F(SaveAsTest, HostileNamesReachTheSavedFileAndTheClipboardOneLineEach) {
    const QByteArray natives[] = {"rlo\xE2\x80\xAEtxt.exe",
                                  "ls\xE2\x80\xA8ps\xE2\x80\xA9nel\xC2\x85",
                                  "esc\x1B[2Jcr\rlf\nvt\x0B",
                                  "\xE6\x95\xB0\xE6\x8D\xAE",
                                  "e\xCC\x81\xE2\x80\x8D\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                  "bad\x80"};
    QByteArray listing = "Folder " + displayName("/data/\x1B]2;x\x07") + " -- now\r\n\r\n";
    listing += fullColumnHeading(40) + "\r\n" + separatorLine(40) + "\r\n";
    for (const QByteArray& native : natives)
        listing +=
            entryLine(displayName(native), EntryKind::File, {}, {}, ListingLocale()) + "\r\n";
    state.listingFile = listing;
    const qsizetype lines = 4 + static_cast<qsizetype>(std::size(natives));

    SaveListingAs(state, dir / "saved.txt");
    const QByteArray saved = test::readAll(dir / "saved.txt");
    EXPECT_EQ(saved, listing);
    EXPECT_EQ(lineBreaks(QString::fromUtf8(saved)), 2 * lines);
    EXPECT_FALSE(saved.contains('\x1B'));

    state.listing.setText(saved);
    QtClipboard clipboard;
    CopyListingToClipboard(state, view, clipboard);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, QString::fromUtf8(saved));
    EXPECT_EQ(lineBreaks(copied), 2 * lines);
    EXPECT_TRUE(view.messages.empty());
}

// The dialog shows a name that is not UTF-8 with U+FFFD in it; the answer means the one file of
// the folder that shows that way, and no look-alike is made. Where two show alike, neither is
// touched.
TEST_F(SaveAsTest, DialogAnswerMeansTheFileItShows) {
    struct Case {
        const char* name;
        QList<QByteArray> present;  // files there before, each holding "earlier"
        QByteArray picked;          // the file whose shown name the dialog answers
        QByteArray written;         // the file that gets the listing
    };
    const Case cases[] = {
        {"one file shows so", {"o_caf\xe9.txt"}, "o_caf\xe9.txt", "o_caf\xe9.txt"},
        {"two files show alike", {"two\xe9", "two\xe8"}, "two\xe9", "two\xef\xbf\xbd"},
        {"valid UTF-8, not there yet", {}, "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        for (const QByteArray& name : c.present) folder.write(name, "earlier");
        view.saveAnswers = {QFile::decodeName(folder / c.picked)};
        FileSaveClick(state, output, view);
        EXPECT_TRUE(view.messages.empty());
        // Read through the native name: the test's own reader would decode it.
        EXPECT_EQ(fileSystem.readFile(folder / c.written), kListing);
        for (const QByteArray& name : c.present) {
            if (name == c.written) continue;
            EXPECT_EQ(fileSystem.readFile(folder / name), "earlier");
        }
        EXPECT_EQ(qsizetype(fileSystem.fileNames(folder.path()).size()),
                  c.present.size() + (c.present.contains(c.written) ? 0 : 1));
    }
}

TEST(CopyCommands, ClearTheClipboardThenPutTheTextOnIt) {
    FakeOutputView view;
    MainState state;
    const QString shown = QStringLiteral("line one\r\nline two, changed in the viewer only\r\n");
    state.listing.setText(shown.toUtf8());
    state.listingFile = "what ListingFile holds";
    view.board.text = QStringLiteral("before");
    CopyToClipboardClick(state, view, view);
    EXPECT_EQ(view.board.calls, (QStringList{"clear", "setText"}));
    EXPECT_EQ(view.board.text, shown);

    view.board.text.reset();
    EditCopyClick(state, view, view);
    EXPECT_EQ(view.board.text, shown);

    // The folder list's path exactly: a root keeps its separator, other folders have none.
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/home/ann/My Files")}) {
        state.listedFolder = path.toUtf8();
        CopyPathNameClick(state, view, view);
        EXPECT_EQ(view.board.text, path);
    }
    EXPECT_TRUE(view.messages.empty());
}

TEST(CopyCommands, CommandLineOfAFolderTheCommandLineCannotName) {
    FakeOutputView view;
    MainState state;
    state.listedFolder = "/srv/a b";
    CopyAsCommandLineClick(state, view, view, "/usr/bin/lumarist");
    EXPECT_EQ(view.board.text, "'/usr/bin/lumarist' '/srv/a b' /nf 40 /hl 1000 /s listing.txt");
    // Joined with blanks, " /x" would end the folder at "/srv/a": nothing is copied.
    view.board.text.reset();
    state.listedFolder = "/srv/a /x";
    CopyAsCommandLineClick(state, view, view, "/usr/bin/lumarist");
    EXPECT_FALSE(view.board.text.has_value());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(view.messages[0].text.startsWith("The command line cannot name this folder"));
}

TEST(CopyCommands, AClipboardThatFailsIsReportedAndTheProgramGoesOn) {
    FakeOutputView view;
    MainState state;
    view.board.failure = PlatformError(-1, QStringLiteral("The clipboard did not take the text."));
    CopyToClipboardClick(state, view, view);
    CopyPathNameClick(state, view, view);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].text, QStringLiteral("The clipboard did not take the text."));
    EXPECT_EQ(view.messages[0].title, QStringLiteral("Lumarist"));
}

// Through the application's real clipboard (offscreen): what was on it before, in any format,
// is gone, and the text comes back exactly, CR LF included.
TEST(CopyCommands, RealClipboardHoldsTheViewerTextAlone) {
    auto* before = new QMimeData;
    before->setHtml(QStringLiteral("<b>old</b>"));
    before->setData(QStringLiteral("application/x-other"), "bytes");
    QGuiApplication::clipboard()->setMimeData(before);

    FakeOutputView view;
    MainState state;
    const QString shown = QStringLiteral("  Folder /data\r\n\r\ncaf\u00e9.txt\r\n");
    state.listing.setText(shown.toUtf8());
    QtClipboard clipboard;
    CopyListingToClipboard(state, view, clipboard);
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(now->text(), shown);
    EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace lumarist
