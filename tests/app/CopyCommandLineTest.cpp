// Edit > Copy as Command Line in the real window, its command run by a shell against the real
// program: the listing it saves is the listing the window shows, for every Format setting.
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "output/CommandLineCopy.h"
#include "reliability/Program.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace lumarist {
namespace {

using test::TempDir;

// The listing with the clock of its heading (the lines above the column heading) taken out:
// the window's listing and the command's are made at different moments.
QByteArray clockAside(QByteArray listing) {
    static const QRegularExpression clock(
        " *(\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d\\d:\\d\\d( [AP]M)?|"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)");
    const qsizetype columns = listing.indexOf("\r\nName");
    const qsizetype headEnd = columns < 0 ? listing.size() : columns;
    QString head = QString::fromUtf8(listing.left(headEnd));
    head.replace(clock, QStringLiteral(" CLOCK"));
    return head.toUtf8() + listing.mid(headEnd);
}

class CopyCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        // A path longer than the listing's width, so that breaking the heading shows.
        listed_ = folder_.mkdir(QByteArray(90, 'd'));
        folder_.mkdir(QByteArray(90, 'd') + "/sub folder");
        folder_.write(QByteArray(90, 'd') + "/sub folder/inside", "12345");
        folder_.write(QByteArray(90, 'd') + "/a name well over forty characters long.txt", "bb");
        folder_.write(QByteArray(90, 'd') + "/z.txt", "z");
        QDir::setCurrent(QFile::decodeName(folder_.path()));
    }
    void TearDown() override {
        window_.reset();
        services_.reset();
        QDir::setCurrent(previous_);
    }

    // A fresh window listing the folder, its Format menu used as `settings` does.
    void openWindow(const std::function<void()>& settings) {
        window_.reset();
        auto dialogs = std::make_unique<test::FakeView>();
        dialogs_ = dialogs.get();
        services_ = std::make_unique<SystemServices>(std::move(dialogs));
        window_ = std::make_unique<frmMain>(services_->services(), QList<QByteArray>());
        window_->setStartFolder(listed_);
        window_->Load();
        settings();
    }
    QAction* action(const char* name) {
        QAction* found = window_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void answerAndTrigger(const char* name, const QString& answer) {
        dialogs_->inputAnswers.push_back(answer);
        action(name)->trigger();
    }
    // The command Copy as Command Line puts on the clipboard, run by a shell with its listing
    // saved to `target`; the program it names is the real one.
    test::Outcome runCopiedCommand(const QByteArray& target) {
        QApplication::clipboard()->clear();
        action("mnuEditCopyCommandLine")->trigger();
        QByteArray command = QApplication::clipboard()->text().toUtf8();
        const QByteArray self =
            shellQuoted(QFile::encodeName(QCoreApplication::applicationFilePath()));
        EXPECT_TRUE(command.startsWith(self + ' ')) << command.constData();
        EXPECT_TRUE(command.endsWith(" /s listing.txt")) << command.constData();
        command = "\"$0\"" + command.mid(self.size());
        command.chop(QByteArray("listing.txt").size());
        command += shellQuoted(target);
        return test::runProgram({}, {"sh", "-c", QString::fromUtf8(command)});
    }

    TempDir folder_;
    QByteArray listed_;
    std::unique_ptr<SystemServices> services_;
    std::unique_ptr<frmMain> window_;
    test::FakeView* dialogs_ = nullptr;

private:
    QString previous_;
};

TEST_F(CopyCommandLineTest, TheCopiedCommandMakesTheListingShownForEveryFormatSetting) {
    struct Case {
        const char* name;
        std::function<void()> settings;
    };
    const auto click = [this](const char* item) {
        return [this, item] { action(item)->trigger(); };
    };
    const Case cases[] = {
        {"as started", [] {}},
        {"Names Only", click("mnuFormatNamesOnly")},
        {"Break Long Folder Name", click("mnuFormatBreakLongFolderNames")},
        {"Folders at Top", click("mnuFormatFoldersTopListing")},
        {"Hack/Cut Line", [this] { answerAndTrigger("mnuFormatHackLine", "33"); }},
        {"Truncate Names over 40", click("mnuFormatTruncateNamesOver40")},
        {"Spacing", [this] { answerAndTrigger("mnuFormatSpacing", "61.5"); }},
        {"ISO Dates", click("mnuFormatIsoDates")},
        {"Totals", click("mnuFormatTotals")},
        // The full heading above names-only lines, and the names-only heading at another width.
        {"Names Only, then Spacing",
         [&] {
             action("mnuFormatNamesOnly")->trigger();
             answerAndTrigger("mnuFormatSpacing", "70");
         }},
        {"Spacing, then Names Only",
         [&] {
             answerAndTrigger("mnuFormatSpacing", "70");
             action("mnuFormatNamesOnly")->trigger();
         }},
        {"every check mark",
         [&] {
             for (const char* item : {"mnuFormatNamesOnly", "mnuFormatBreakLongFolderNames",
                                      "mnuFormatFoldersTopListing", "mnuFormatTruncateNamesOver40",
                                      "mnuFormatIsoDates", "mnuFormatTotals"})
                 action(item)->trigger();
         }},
    };
    QByteArray plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow(c.settings);
        // What Save As would save of the window's listing.
        const QByteArray shown = clockAside(window_->state().listingFile);
        if (plain.isEmpty())
            plain = shown;
        else
            EXPECT_NE(shown, plain) << "the setting changed nothing";

        const QByteArray target = folder_ / "copied.txt";
        const test::Outcome run = runCopiedCommand(target);
        ASSERT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(clockAside(test::readAll(target)).toStdString(), shown.toStdString());
    }
}

TEST_F(CopyCommandLineTest, AfterAOneOffRewriteTheItemIsDisabledAndSaysWhy) {
    openWindow([] {});
    QAction* copy = action("mnuEditCopyCommandLine");
    EXPECT_TRUE(copy->isEnabled());
    const QString usual = copy->statusTip();

    action("mnuFormatNamesOnly")->trigger();
    const std::pair<const char*, const char*> rewrites[] = {
        {"Add Before Names", "mnuFormatAddBeforeName"},
        {"Add After Names", "mnuFormatAddAfterName"},
    };
    for (const auto& [rewrite, item] : rewrites) {
        SCOPED_TRACE(rewrite);
        answerAndTrigger(item, "echo ");
        EXPECT_FALSE(copy->isEnabled());
        EXPECT_TRUE(copy->statusTip().contains(rewrite)) << copy->statusTip().toStdString();
        // Folders at Top rearranges the rewritten text: still no command makes it.
        action("mnuFormatFoldersTopListing")->trigger();
        EXPECT_FALSE(copy->isEnabled());
        action("mnuFormatFoldersTopListing")->trigger();  // off: a rescan, the command is back
        EXPECT_TRUE(copy->isEnabled());
        EXPECT_EQ(copy->statusTip(), usual);
    }
    action("mnuFormatRemoveFoldersFromListing")->trigger();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->statusTip().contains("Remove Folders from Listing"));
}

}  // namespace
}  // namespace lumarist
