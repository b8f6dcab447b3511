// The real main window, offscreen.
#include "app/MainLayout.h"
#include "app/frmMain.h"
#include "platform/Twips.h"
#include "support/FakeView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace lumarist {
namespace {

using test::TempDir;

class frmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        folder.write("b.txt", "bb");
        folder.mkdir("a-folder");
        folder.write("a-folder/inside", "12345");
        QDir::setCurrent(QFile::decodeName(folder.path()));
        auto dialogs = std::make_unique<test::FakeView>();
        dialogs_ = dialogs.get();
        window = std::make_unique<frmMain>(std::move(dialogs), QStringList());
        window->Load();
    }
    void TearDown() override {
        window.reset();
        QDir::setCurrent(previous_);
    }

    template <typename T>
    T* control(const char* name) {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QAction* action(const char* name) {
        QAction* a = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QByteArray listingFile() const {
        return window->state().workFolder + "dirlumarist123456789.txt";
    }

    TempDir folder;
    std::unique_ptr<frmMain> window;
    test::FakeView* dialogs_ = nullptr;

private:
    QString previous_;
};

TEST_F(frmMainTest, ControlsStandAtTheirDesignPlaces) {
    struct Place {
        const char* name;
        double left, top, width, height;
    };
    const Place places[] = {
        {"Drive1", 720, 480, 2535, 315},
        {"Shape1", 240, 480, 255, 255},
        {"Label1", 720, 960, 10575, 255},
        {"Dir1", 720, 1320, 3735, 4365},
        {"chkNavigateOnly", 1200, 6120, 1455, 495},
        {"cmdCancel", 2760, 6200, 1215, 375},
        {"cmdPrint", 960, 6960, 1215, 375},
        {"cmdCopyToClipboard", 2400, 6960, 1815, 375},
    };
    const double dpi = window->logicalDpiX();
    for (const Place& p : places) {
        QWidget* w = control<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(twipsToPixels(p.left, dpi), twipsToPixels(p.top, dpi),
                                       twipsToPixels(p.width, dpi), twipsToPixels(p.height, dpi)))
            << p.name;
    }
    EXPECT_EQ(control<QWidget>("RichTextBox1")->pos(),
              QPoint(twipsToPixels(5040, dpi), twipsToPixels(1320, dpi)));
    EXPECT_EQ(control<QLabel>("lblPrinter")->y(), twipsToPixels(7800, dpi));

    EXPECT_EQ(window->windowTitle(), "Lumarist");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(control<QPushButton>("cmdPrint")->text(), "&Print");
    EXPECT_EQ(control<QPushButton>("cmdCopyToClipboard")->text(), "&Copy to clipboard");
    EXPECT_EQ(control<QPushButton>("cmdCancel")->text(), "Cancel");
    EXPECT_EQ(control<QCheckBox>("chkNavigateOnly")->text(), "Navigate Only");
    EXPECT_FALSE(control<QPushButton>("cmdCancel")->isEnabled());
    const QPalette label = control<QLabel>("Label1")->palette();
    EXPECT_EQ(label.color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(control<QLabel>("Label1")->font().bold());
    EXPECT_EQ(control<QWidget>("client")->palette().color(QPalette::Window), QColor(255, 255, 192));
    const QFont viewerFont = control<QPlainTextEdit>("RichTextBox1")->font();
    EXPECT_DOUBLE_EQ(viewerFont.pointSizeF(), 9.75);
    EXPECT_TRUE(QFontInfo(viewerFont).fixedPitch());
    EXPECT_EQ(control<QPlainTextEdit>("RichTextBox1")->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(frmMainTest, MenusInOrderWithTheirAccessKeys) {
    QStringList menus;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "F&ormat", "&Help"}));
    QStringList items;
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* a : menu->menu()->actions()) items << a->objectName() + '=' + a->text();
    EXPECT_EQ(
        items,
        (QStringList{"mnuFileSave=Save As",
                     "mnuFileCompare=Compare with Saved Listing...",
                     "mnuFileExport=Export...",
                     "mnuFilePrint=Print",
                     "mnuFileExit=Exit",
                     "mnuEditCopy=Copy",
                     "mnuCopyPathName=Copy Path Name",
                     "mnuEditCopyCommandLine=Copy as Command Line",
                     "mnuFormatNamesOnly=Names Only",
                     "mnuFormatAddBeforeName=Add Before Names",
                     "mnuFormatAddAfterName=Add After Names",
                     "mnuFormatBreakLongFolderNames=Break Long Folder Name (Heading) into 2 Lines",
                     "mnuFormatFoldersTopListing=Folders at Top of Listing",
                     "mnuFormatHackLine=Hack/Cut Line",
                     "mnuFormatRemoveFoldersFromListing=Remove Folders from Listing",
                     "mnuFormatTruncateNamesOver40=Truncate Names over 40",
                     "mnuFormatSpacing=Spacing",
                     "mnuFormatTotals=Totals",
                     "mnuHelpContents=Contents",
                     "mnuHelpAbout=About"}));
}

TEST_F(frmMainTest, LoadListsTheCurrentFolderBeforeTheWindowShows) {
    EXPECT_FALSE(window->isVisible());
    const QString text = window->viewerText();
    EXPECT_TRUE(text.contains("Folder " + QFile::decodeName(folder.path()) + " -- "));
    EXPECT_TRUE(text.contains("\r\na-folder <FOLDER>" + QString(23, ' ') + QString(15, ' ') + "5 "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nb.txt" + QString(35, ' ') + QString(15, ' ') + "2 "));
    EXPECT_EQ(text.toUtf8(), test::readAll(listingFile()));
    EXPECT_EQ(control<QLabel>("Label1")->text(), QFile::decodeName(folder.path()));
    EXPECT_TRUE(control<QLabel>("lblPrinter")->text().startsWith("Printer: "));
    EXPECT_FALSE(window->state().listingBusy);
    EXPECT_TRUE(dialogs_->messages.empty());
    // Laid out only once shown.
    window->show();
    EXPECT_EQ(control<QPlainTextEdit>("RichTextBox1")->toPlainText(),
              QString(text).replace("\r\n", "\n"));
}

TEST_F(frmMainTest, ViewerTextKeepsCrLfAndLoneCr) {
    const QString text = "one\r\ntwo\r\r\nthree\r\n";
    window->setViewerText(text);
    EXPECT_EQ(window->viewerText(), text);
    window->show();
    window->setViewerText("");
    EXPECT_EQ(window->viewerText(), "");
    EXPECT_EQ(control<QPlainTextEdit>("RichTextBox1")->toPlainText(), "");
}

TEST_F(frmMainTest, BusyDuringAScanIdleAfterCloseRefusedThenAllowed) {
    window->state().paceInterval = std::chrono::milliseconds(0);
    window->show();
    bool checked = false;
    // Polls on every turn of the event loop until the scan is seen running.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        if (!window->state().listingBusy || checked) return;
        checked = true;
        EXPECT_TRUE(window->state().listingBusy);
        EXPECT_TRUE(control<QPushButton>("cmdCancel")->isEnabled());
        for (const char* name :
             {"Drive1", "Dir1", "chkNavigateOnly", "cmdPrint", "cmdCopyToClipboard"})
            EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
        EXPECT_FALSE(action("mnuFormatNamesOnly")->isEnabled());
        EXPECT_TRUE(action("mnuHelpAbout")->isEnabled());
        EXPECT_FALSE(window->close());  // refused silently
        EXPECT_TRUE(window->isVisible());
    });
    poll.start();
    window->setDir1Path(QFile::decodeName(folder / "a-folder"));
    poll.stop();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(window->state().listingBusy);
    EXPECT_FALSE(control<QPushButton>("cmdCancel")->isEnabled());
    for (const char* name : {"Drive1", "Dir1", "chkNavigateOnly", "cmdPrint", "cmdCopyToClipboard"})
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(action("mnuFormatNamesOnly")->isEnabled());
    EXPECT_EQ(control<QLabel>("Label1")->text(), QFile::decodeName(folder / "a-folder") + "/");
    EXPECT_TRUE(window->viewerText().contains("\r\ninside "));

    const QByteArray listing = listingFile();
    const QByteArray work = window->state().workFolder;
    EXPECT_TRUE(QFile::exists(QFile::decodeName(listing)));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFile::exists(QFile::decodeName(listing)));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(work)));
}

TEST_F(frmMainTest, FormatMenuDrivesTheRealWindow) {
    action("mnuFormatNamesOnly")->trigger();
    EXPECT_TRUE(action("mnuFormatNamesOnly")->isChecked());
    QStringList lines = window->viewerText().split("\r\n");
    EXPECT_EQ(lines.at(2), "Name" + QString(37, ' '));
    EXPECT_EQ(lines.at(4), "a-folder <FOLDER>" + QString(23, ' '));

    dialogs_->inputAnswers.push_back("60");
    action("mnuFormatSpacing")->trigger();
    ASSERT_EQ(dialogs_->inputsAsked.size(), 1u);
    EXPECT_EQ(dialogs_->inputsAsked[0].title, "Spacing");
    EXPECT_EQ(dialogs_->inputsAsked[0].defaultText, "40");
    lines = window->viewerText().split("\r\n");
    EXPECT_EQ(lines.at(2).size(), 108);  // the full heading, above names-only lines
    EXPECT_EQ(lines.at(4), "a-folder <FOLDER>" + QString(43, ' '));

    dialogs_->inputAnswers.push_back("Copy ");
    action("mnuFormatAddBeforeName")->trigger();
    EXPECT_TRUE(window->viewerText().startsWith("Copy a-folder <FOLDER>"));
    // The viewer changed, ListingFile did not.
    EXPECT_TRUE(test::readAll(listingFile()).contains("\r\na-folder <FOLDER>"));

    action("mnuFormatFoldersTopListing")->trigger();
    EXPECT_TRUE(action("mnuFormatFoldersTopListing")->isChecked());
    action("mnuFormatNamesOnly")->trigger();  // off again: a rescan, folders still first
    EXPECT_FALSE(action("mnuFormatNamesOnly")->isChecked());
    lines = window->viewerText().split("\r\n");
    EXPECT_TRUE(lines.at(4).startsWith("a-folder <FOLDER>"));
    EXPECT_EQ(lines.at(2).size(), 108);
    EXPECT_TRUE(dialogs_->messages.empty());
}

TEST(frmMainActivate, SwitchesOfAMissingFolderApplyAgainAfterTheAboutBox) {
    auto dialogs = std::make_unique<test::FakeView>();
    frmMain window(std::move(dialogs), {"/no/such/folder", "/nf", "60", "/no"});
    window.Load();
    window.Activate();
    EXPECT_EQ(window.state().layout.nameWidth, 60);
    EXPECT_TRUE(window.state().namesOnly);
    EXPECT_FALSE(window.state().listingBusy);
    EXPECT_TRUE(window.state().blinkState);

    window.state().layout.nameWidth = 40;
    window.state().namesOnly = false;
    // Close the About box as soon as it is up.
    QTimer::singleShot(0, &window, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    window.findChild<QAction*>("mnuHelpAbout")->trigger();
    EXPECT_EQ(window.state().layout.nameWidth, 60);
    EXPECT_TRUE(window.state().namesOnly);
}

TEST(MainLayout, ViewerSizeRulesAndTheirJumps) {
    struct Case {
        double width, height, viewerWidth, viewerHeight;
    };
    const Case cases[] = {
        {11505, 9345, 6255, 5345},  // design size
        {11625, 8685, 6255, 5175}, {11626, 8686, 6076, 4686},
        {5000, 3000, 6255, 5175},  {19200, 15360, 13650, 11360},
    };
    for (const Case& c : cases) {
        const ViewerSize size = viewerSizeFor(c.width, c.height);
        EXPECT_EQ(size.width, c.viewerWidth) << c.width;
        EXPECT_EQ(size.height, c.viewerHeight) << c.height;
    }
    EXPECT_EQ(printerLabelLeft(5040, 1000), 2020);
    EXPECT_EQ(printerLabelLeft(5040, 5039), 0.5);
    EXPECT_EQ(printerLabelLeft(5040, 5040), 0);  // a wide label sits at the left edge
    EXPECT_EQ(printerLabelLeft(5040, 9000), 0);
}

TEST_F(frmMainTest, ResizeFollowsTheOuterSize) {
    window->show();
    const double dpi = window->logicalDpiX();
    window->resize(twipsToPixels(11505, dpi), twipsToPixels(9345, dpi));
    const QRect frame = window->frameGeometry();
    const ViewerSize expected =
        viewerSizeFor(pixelsToTwips(frame.width(), dpi), pixelsToTwips(frame.height(), dpi));
    QWidget* viewer = control<QWidget>("RichTextBox1");
    EXPECT_EQ(viewer->width(), twipsToPixels(expected.width, dpi));
    EXPECT_EQ(viewer->height(), twipsToPixels(expected.height, dpi));
    EXPECT_EQ(viewer->pos(), QPoint(twipsToPixels(5040, dpi), twipsToPixels(1320, dpi)));
}

}  // namespace
}  // namespace lumarist
