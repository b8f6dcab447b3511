// The real main window, offscreen.
#include "app/FolderTreeModel.h"
#include "app/ListingView.h"
#include "app/MainLayout.h"
#include "app/SystemServices.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "help/HelpFakes.h"
#include "listing/ListingLocale.h"
#include "platform/PosixFileSystem.h"
#include "platform/Twips.h"
#include "platform/qt/ReadableColour.h"
#include "support/FakeFileSystem.h"
#include "support/FakeView.h"
#include "support/Palettes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumarist {
namespace {

using test::TempDir;

// Drives the real main window without a user: it is built over real services with a fake view for
// dialogs, loaded on a temporary folder, then worked through its named controls and menu actions.
// Results are read back from the viewer text, the window's state, the listing file on disk and
// painted pixels. Folder changes and scans run inside the call that starts them and give turns to
// the event loop, so tests that must act in the middle start a timer first. Tests needing another
// start folder, command line, font, palette or file system build their own window instead of using
// the fixture.
class frmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current folder belongs to the whole process, so it is kept here and put back in
        // TearDown; otherwise later tests would start in a folder that is gone.
        previous_ = QDir::currentPath();
        // The sizes are chosen to be recognised in the listing: b.txt holds 2 bytes, and a-folder
        // shows 5, the length of the one file inside it.
        folder.write("b.txt", "bb");
        folder.mkdir("a-folder");
        folder.write("a-folder/inside", "12345");
        // Must come before Load, which lists the current folder when no other start folder is set.
        QDir::setCurrent(QFile::decodeName(folder.path()));
        auto dialogs = std::make_unique<test::FakeView>();
        // The plain pointer is taken before the move hands the fake to services_, so tests can
        // still queue answers and read messages. It is valid only as long as services_ lives.
        dialogs_ = dialogs.get();
        services_ = std::make_unique<SystemServices>(std::move(dialogs));
        // The empty list stands for a start without command line arguments. The window works
        // through services_, which therefore has to exist first and go last.
        window = std::make_unique<frmMain>(services_->services(), QList<QByteArray>());
        // Load makes the first listing before it returns, so each test of the fixture begins with
        // an idle window and a filled viewer.
        window->Load();
    }
    void TearDown() override {
        // The window goes first, while its services and the folder it lists still exist.
        window.reset();
        QDir::setCurrent(previous_);
    }

    // Finds a control by its object name and type; a wrong name or a wrong type both give null.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value, so the
    // failure is recorded and the null still reaches the caller.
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
    // The work folder's path is joined to the name without a separator, so it has to end in one.
    // The file holds the same bytes as the viewer's text and disappears with the work folder when
    // the window closes.
    QByteArray listingFile() const {
        return window->state().workFolder + "dirlumarist123456789.txt";
    }

    // Members are destroyed in reverse order: the window before the services, and the folder after
    // both. Keep this order when adding members.
    TempDir folder;
    std::unique_ptr<SystemServices> services_;
    std::unique_ptr<frmMain> window;
    test::FakeView* dialogs_ = nullptr;

private:
    QString previous_;
};

// Positions are given in twips, 1440 to the inch, and converted with the window's own resolution,
// so the test holds on any screen. At 96 dpi a pixel is 15 twips: Drive1 at 720, 480 stands at
// pixel 48, 32 and is 169 pixels wide.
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
    // Only the viewer's position is fixed; its size follows the window and is checked in the
    // resize test.
    EXPECT_EQ(control<QWidget>("RichTextBox1")->pos(),
              QPoint(twipsToPixels(5040, dpi), twipsToPixels(1320, dpi)));
    // Only the height of the printer label is compared, because its left edge depends on how wide
    // its text is.
    EXPECT_EQ(control<QLabel>("lblPrinter")->y(), twipsToPixels(7800, dpi));

    EXPECT_EQ(window->windowTitle(), "Lumarist");
    // The icon is the drawing rendered at build time: its busy circle is red.
    const QImage icon = window->windowIcon().pixmap(64).toImage();
    // An assertion, since the pixel positions read next have a meaning only in an image of exactly
    // this size.
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(50, 50), QColor(255, 0, 0));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(control<QPushButton>("cmdPrint")->text(), "&Print");
    EXPECT_EQ(control<QPushButton>("cmdCopyToClipboard")->text(), "&Copy to clipboard");
    EXPECT_EQ(control<QPushButton>("cmdCancel")->text(), "Cancel");
    EXPECT_EQ(control<QCheckBox>("chkNavigateOnly")->text(), "Navigate Only");
    EXPECT_FALSE(control<QPushButton>("cmdCancel")->isEnabled());
    const QPalette label = control<QLabel>("Label1")->palette();
    EXPECT_EQ(label.color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(control<QLabel>("Label1")->font().bold());
    // Grabbing the widget reads the colour as painted rather than as set in a palette. Pixel 2, 2
    // lies in the margin, left of and above the controls placed above.
    EXPECT_EQ(control<QWidget>("client")->grab().toImage().pixelColor(2, 2), QColor(255, 255, 192));
    const QFont viewerFont = control<ListingView>("RichTextBox1")->font();
    EXPECT_DOUBLE_EQ(viewerFont.pointSizeF(), 9.75);
    // QFontInfo describes the font the system really chose, while QFont would only repeat what was
    // asked for. The columns of a listing line up only in a fixed pitch font.
    EXPECT_TRUE(QFontInfo(viewerFont).fixedPitch());
}

TEST_F(frmMainTest, MenusInOrderWithTheirAccessKeys) {
    QStringList menus;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "F&ormat", "&Help"}));
    QStringList items;
    // Name and caption are joined so that one comparison covers the order, the object names other
    // tests search by, and the texts. A separator has neither name nor text and would show up as a
    // lone "=".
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
                     "mnuFormatIsoDates=ISO Dates",
                     "mnuFormatTotals=Totals",
                     "mnuHelpContents=Contents",
                     "mnuHelpAbout=About"}));
}

TEST_F(frmMainTest, LoadListsTheCurrentFolderBeforeTheWindowShows) {
    EXPECT_FALSE(window->isVisible());
    const QString text = window->viewerText();
    EXPECT_TRUE(text.contains("Folder " + QFile::decodeName(folder.path()) + " -- "));
    // The name column is 40 wide: "a-folder <FOLDER>" has 17 characters and 23 spaces fill it up.
    // The size is then set to the right in 16 more, here 15 spaces and the 5.
    EXPECT_TRUE(text.contains("\r\na-folder <FOLDER>" + QString(23, ' ') + QString(15, ' ') + "5 "))
        << text.toStdString();
    // The same columns for a file: 5 characters of name, 35 spaces, then 15 spaces and the 2.
    EXPECT_TRUE(text.contains("\r\nb.txt" + QString(35, ' ') + QString(15, ' ') + "2 "));
    // The viewer and the listing file must agree byte for byte, line ends included, since other
    // commands work from the file.
    EXPECT_EQ(text.toUtf8(), test::readAll(listingFile()));
    EXPECT_EQ(control<QLabel>("Label1")->text(), QFile::decodeName(folder.path()));
    EXPECT_TRUE(control<QLabel>("lblPrinter")->text().startsWith("Printer: "));
    EXPECT_FALSE(window->state().listingBusy);
    EXPECT_TRUE(dialogs_->messages.empty());
    // The view shows the same text, line for line.
    window->show();
    // Selecting everything goes through the view's own line handling, so this would show a line
    // end lost or changed between the listing and the screen.
    ListingView* viewer = control<ListingView>("RichTextBox1");
    viewer->selectAll();
    EXPECT_EQ(viewer->selectedText(), text);
}

TEST_F(frmMainTest, ViewerTextKeepsCrLfAndLoneCr) {
    // The second line ends in a lone CR followed by CR LF. A text widget that normalises line ends
    // would turn that into an extra line or drop the CR; here it has to come back unchanged.
    const QString text = "one\r\ntwo\r\r\nthree\r\n";
    MainState& state = window->state();
    state.listing.setText(text.toUtf8());
    window->showListing(state.listing);
    EXPECT_EQ(window->viewerText(), text);
    window->show();
    state.listing.setText({});
    window->showListing(state.listing);
    EXPECT_EQ(window->viewerText(), "");
    ListingView* viewer = control<ListingView>("RichTextBox1");
    // With no text, selecting all must leave no selection at all, not one of length zero that
    // still counts as a selection.
    viewer->selectAll();
    EXPECT_EQ(viewer->selectedText(), "");
    EXPECT_FALSE(viewer->hasSelection());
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
        for (QAction* item : window->findChild<QMenu*>("mnuFormat")->actions())
            EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
        EXPECT_TRUE(action("mnuHelpAbout")->isEnabled());
        EXPECT_FALSE(window->close());  // refused silently
        EXPECT_TRUE(window->isVisible());
    });
    poll.start();
    window->setDir1Path(folder / "a-folder");
    poll.stop();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(window->state().listingBusy);
    EXPECT_FALSE(control<QPushButton>("cmdCancel")->isEnabled());
    for (const char* name : {"Drive1", "Dir1", "chkNavigateOnly", "cmdPrint", "cmdCopyToClipboard"})
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    for (QAction* item : window->findChild<QMenu*>("mnuFormat")->actions())
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_EQ(control<QLabel>("Label1")->text(), QFile::decodeName(folder / "a-folder") + "/");
    EXPECT_TRUE(window->viewerText().contains("\r\ninside "));

    // The working folder is reached through its descriptor; after close that number may name
    // another thread's folder, so both are looked at where they really are.
    const QString listing = QFileInfo(QFile::decodeName(listingFile())).canonicalFilePath();
    const QString work =
        QFileInfo(QFile::decodeName(window->state().workFolder)).canonicalFilePath();
    ASSERT_FALSE(listing.isEmpty());
    ASSERT_FALSE(work.startsWith(QStringLiteral("/proc/")));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFile::exists(listing));
    EXPECT_FALSE(QFile::exists(work));
}

// A listing Cancel cut short is marked as partial while the viewer shows it; the mark is the
// window's, not a line of the listing.
TEST_F(frmMainTest, ACancelledListingIsMarkedPartialWhileItIsShown) {
    folder.mkdir("many");
    // Sixty files, so that a listing cut short can be told from a whole one by counting the lines
    // that begin with "file".
    for (int i = 0; i < 60; ++i) folder.write("many/file" + QByteArray::number(i), "x");
    window->state().paceInterval = std::chrono::milliseconds(0);
    window->show();
    QLabel* mark = control<QLabel>("lblPartial");
    // isVisibleTo asks whether the label itself is hidden, whatever the state of the window around
    // it.
    EXPECT_FALSE(mark->isVisibleTo(window.get()));

    QTimer cancelSoon;
    cancelSoon.setInterval(0);
    QObject::connect(&cancelSoon, &QTimer::timeout, window.get(), [&] {
        // The click waits for the file pass, because a cancel before it would stop a different
        // step. The timer is stopped first so that Cancel is clicked only once.
        if (window->state().scanPhase == ScanPhase::FilePass) {
            cancelSoon.stop();
            control<QPushButton>("cmdCancel")->click();
        }
    });
    cancelSoon.start();
    window->setDir1Path(folder / "many");
    cancelSoon.stop();
    ASSERT_FALSE(window->state().listingBusy);
    const QString partial = window->viewerText();
    EXPECT_LT(partial.count("\r\nfile"), 60);
    EXPECT_TRUE(mark->isVisibleTo(window.get()));
    // The first letter is left out so that "Partial" and "partial" would both be found.
    EXPECT_FALSE(test::readAll(listingFile()).contains("artial"));

    // A rewrite of the partial listing is still partial; an emptied viewer shows nothing to mark,
    // and a whole listing no mark.
    action("mnuFormatRemoveFoldersFromListing")->trigger();
    EXPECT_TRUE(mark->isVisibleTo(window.get()));
    // Switching Navigate Only on empties the viewer; switching it off again below scans the folder
    // afresh. The cancel timer has stopped by then, so that scan runs to its end and finds all 60
    // files.
    control<QCheckBox>("chkNavigateOnly")->click();
    EXPECT_EQ(window->viewerText(), "");
    EXPECT_FALSE(mark->isVisibleTo(window.get()));
    control<QCheckBox>("chkNavigateOnly")->click();
    EXPECT_EQ(window->viewerText().count("\r\nfile"), 60);
    EXPECT_FALSE(mark->isVisibleTo(window.get()));
}

// The turn a folder change gives the event loop, before any scan, is no moment to close: the
// close is refused as during a scan, and accepted once the change is over.
TEST_F(frmMainTest, ACloseDuringAFolderChangeIsRefused) {
    window->show();
    control<QCheckBox>("chkNavigateOnly")->click();  // the change then only shows the folder
    int refused = 0;
    // Queued before the folder change, so it fires in the turn the change gives the event loop.
    // With Navigate Only on there is no scan, so the refusal can come only from the change itself.
    QTimer::singleShot(0, window.get(), [&] {
        if (!window->close()) ++refused;
    });
    window->setDir1Path(folder / "a-folder");
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->dir1Path(), folder / "a-folder");
    EXPECT_TRUE(window->close());
}

// The listed folder deleted under the window: it says so (the description alone) and empties
// the viewer, and lists nothing else by itself: no neighbour, no parent.
TEST_F(frmMainTest, AListedFolderThatVanishesIsToldAndNothingElseIsListed) {
    folder.mkdir("aa-before");
    folder.mkdir("doomed");
    folder.mkdir("zz-after");
    const QByteArray doomed = folder / "doomed";
    window->setDir1Path(doomed);
    window->show();
    auto* tree = control<QTreeView>("Dir1");
    // The tree reads folders once drawn; it then highlights the listed one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tree->model() != nullptr && tree->currentIndex().isValid() &&
                   tree->currentIndex().data(FolderTreeModel::PathRole).toByteArray() == doomed;
        },
        10'000));
    ASSERT_TRUE(dialogs_->messages.empty());
    ASSERT_EQ(::rmdir(doomed.constData()), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_->messages.empty(); }, 10'000));
    // A listing started by the tree would have come within a turn or two of the rows going.
    QTest::qWait(300);
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    EXPECT_EQ(dialogs_->messages[0].text, "No such file or directory");
    EXPECT_EQ(dialogs_->messages[0].title, "Lumarist");
    EXPECT_EQ(window->viewerText(), "");
    EXPECT_EQ(window->dir1Path(), doomed);
    EXPECT_FALSE(window->state().listingBusy);
    EXPECT_TRUE(window->state().deniedList.entries().empty());

    // The user picks a folder: that one is listed.
    window->setDir1Path(folder / "zz-after");
    EXPECT_TRUE(window->viewerText().contains("Folder " + QFile::decodeName(folder / "zz-after")));
}

// A folder chosen in the tree is listed by its own bytes, whatever its name holds; what is shown
// of the name goes through the display rule.
TEST_F(frmMainTest, AFolderOfAnyNameChosenInTheTreeIsListedByItsBytes) {
    const struct {
        QByteArray name;
        QString shown;
    } cases[] = {
        {"bad\xFF\xFE", QStringLiteral("bad\uFFFD\uFFFD")},
        {"line\nbreak", QStringLiteral("line?break")},
        {"bidi\xE2\x80\xAE"
         "evil",
         QStringLiteral("bidi?evil")},
    };
    for (const auto& c : cases) {
        folder.mkdir(c.name);
        folder.write(c.name + "/inside-" + c.name.toHex(), "123");
    }
    window->show();
    auto* tree = control<QTreeView>("Dir1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model() != nullptr; }, 10'000));
    auto* model = qobject_cast<FolderTreeModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->row(folder.path()).isValid(); }, 10'000));
    tree->expand(model->row(folder.path()));

    for (const auto& c : cases) {
        const QByteArray path = folder / c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->row(path).isValid(); }, 10'000));
        // Persistent: other programs' folders come and go in the folders above meanwhile.
        const QPersistentModelIndex row = model->row(path);
        EXPECT_EQ(row.data().toString(), c.shown);
        tree->scrollTo(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->dir1Path() == path && !window->state().listingBusy; }, 10'000))
            << c.shown.toStdString();
        EXPECT_EQ(window->state().listFolder, path + '/');
        const QString shownPath = QFile::decodeName(folder.path()) + '/' + c.shown;
        EXPECT_TRUE(window->viewerText().contains("Folder " + shownPath + " -- "))
            << window->viewerText().left(200).toStdString();
        EXPECT_TRUE(window->viewerText().contains("\r\ninside-" + c.name.toHex() + ' '));
        EXPECT_EQ(control<QLabel>("Label1")->text(), shownPath + '/');
        EXPECT_EQ(model->path(tree->currentIndex()), path);
    }
    EXPECT_TRUE(dialogs_->messages.empty());
}

// Started from a launcher, the window shows at once and makes its first listing in sight, as any
// scan (the circle, Cancel); the command line is handled once that listing is made, as before.
TEST(frmMainStart, TheStartUpListingIsMadeInTheShownWindow) {
    TempDir folder;
    folder.mkdir("sub");
    folder.write("sub/inner.txt", "12345");
    for (int i = 0; i < 30; ++i) folder.write("file" + QByteArray::number(i), "x");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QFile::decodeName(folder.path()));
    SystemServices services(std::make_unique<test::FakeView>());
    const QByteArray saved = folder / "saved.txt";
    // The command line asks for sub to be listed and saved in saved.txt. That file's appearance
    // later is the sign that the command line has been handled.
    frmMain window(services.services(), {folder / "sub", "/s", saved});
    window.state().paceInterval = std::chrono::milliseconds(0);

    // In this mode Load leaves the viewer empty and the state idle; the listing follows from the
    // event loop once the window is shown.
    window.Load(frmMain::FirstListing::InWindow);
    EXPECT_FALSE(window.state().listingBusy);
    EXPECT_EQ(window.viewerText(), "");
    window.show();
    window.Activate();  // as start-up asks for it, before the listing is made
    // Activate came before the first listing, so it must have put the command line off rather than
    // run it.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(saved)));

    bool seenBusy = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // All four conditions have to hold in the same turn: busy, on the start folder rather than
        // the command line's sub, window visible, and Cancel on offer.
        if (window.state().listingBusy && window.dir1Path() == folder.path() &&
            window.isVisible() && window.findChild<QPushButton*>("cmdCancel")->isEnabled())
            seenBusy = true;
    });
    poll.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QFile::decodeName(saved)); }, 10'000));
    poll.stop();
    EXPECT_TRUE(seenBusy) << "the start-up listing was not made in the shown window";
    // The command line's folder is saved, after the start-up folder was listed.
    EXPECT_TRUE(test::readAll(saved).contains("inner.txt"));
    EXPECT_EQ(window.exitStatus(), 0);
    QDir::setCurrent(previous);
}

// The design sizes are the least a control gets: under a larger font every caption fits.
TEST(frmMainFonts, CaptionsFitUnderALargerFont) {
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    {
        SystemServices services(std::make_unique<test::FakeView>());
        frmMain window(services.services(), QList<QByteArray>());
        window.show();
        for (const char* name :
             {"chkNavigateOnly", "cmdCancel", "cmdPrint", "cmdCopyToClipboard"}) {
            auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            // sizeHint is what the control needs for its caption in the current font, so a
            // narrower control would cut the text.
            EXPECT_GE(control->width(), control->sizeHint().width()) << name;
        }
        // Controls that grow must not run into their neighbour. QRect::right is the last pixel
        // inside, so being less than the neighbour's x means they share no pixel.
        EXPECT_LT(window.findChild<QWidget*>("chkNavigateOnly")->geometry().right(),
                  window.findChild<QWidget*>("cmdCancel")->x());
        EXPECT_LT(window.findChild<QWidget*>("cmdPrint")->geometry().right(),
                  window.findChild<QWidget*>("cmdCopyToClipboard")->x());

        test::RecordingDialogs dialogs;
        test::FakeRegistry registry;
        test::FakeStarter starter;
        PosixFileSystem files;
        frmAbout about(nullptr, dialogs, registry, starter, files);
        about.show();
        for (QPushButton* button : {about.cmdOK(), about.cmdSysInfo()}) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_TRUE(about.rect().contains(button->geometry())) << button->text().toStdString();
        }
    }
    QApplication::setFont(original);
}

TEST_F(frmMainTest, FormatMenuDrivesTheRealWindow) {
    action("mnuFormatNamesOnly")->trigger();
    EXPECT_TRUE(action("mnuFormatNamesOnly")->isChecked());
    QStringList lines = window->viewerText().split("\r\n");
    EXPECT_EQ(lines.at(2), "Name" + QString(37, ' '));
    EXPECT_EQ(lines.at(4), "a-folder <FOLDER>" + QString(23, ' '));

    // The answer is queued before the action, because the prompt is answered while trigger is
    // still running.
    dialogs_->inputAnswers.push_back("60");
    action("mnuFormatSpacing")->trigger();
    ASSERT_EQ(dialogs_->inputsAsked.size(), 1u);
    EXPECT_EQ(dialogs_->inputsAsked[0].title, "Spacing");
    EXPECT_EQ(dialogs_->inputsAsked[0].defaultText, "40");
    lines = window->viewerText().split("\r\n");
    EXPECT_EQ(lines.at(2).size(), 108);  // the full heading, above names-only lines
    // 17 characters of name and 43 spaces make the new width of 60.
    EXPECT_EQ(lines.at(4), "a-folder <FOLDER>" + QString(43, ' '));

    dialogs_->inputAnswers.push_back("Copy ");
    action("mnuFormatAddBeforeName")->trigger();
    // The added text opens the first entry, and that entry is now the very start of the text: the
    // headings are gone until the next rescan.
    EXPECT_TRUE(window->viewerText().startsWith("Copy a-folder <FOLDER>"));
    // ListingFile follows the viewer, so Save As and Print give the added text too.
    EXPECT_TRUE(test::readAll(listingFile()).startsWith("Copy a-folder <FOLDER>"));

    action("mnuFormatFoldersTopListing")->trigger();
    EXPECT_TRUE(action("mnuFormatFoldersTopListing")->isChecked());
    action("mnuFormatNamesOnly")->trigger();  // off again: a rescan, folders still first
    EXPECT_FALSE(action("mnuFormatNamesOnly")->isChecked());
    lines = window->viewerText().split("\r\n");
    EXPECT_TRUE(lines.at(4).startsWith("a-folder <FOLDER>"));
    EXPECT_EQ(lines.at(2).size(), 108);

    // ISO dates in the heading and the entries, the line widths kept; and back again.
    const QRegularExpression iso(" -- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    action("mnuFormatIsoDates")->trigger();
    EXPECT_TRUE(action("mnuFormatIsoDates")->isChecked());
    lines = window->viewerText().split("\r\n");
    EXPECT_TRUE(iso.match(lines.at(0)).hasMatch()) << lines.at(0).toStdString();
    EXPECT_TRUE(
        QRegularExpression("^a-folder <FOLDER> +5 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  +F$")
            .match(lines.at(4))
            .hasMatch())
        << lines.at(4).toStdString();
    // Still 108, as with the regional dates: the date form may change the text but not the
    // columns.
    EXPECT_EQ(lines.at(4).size(), 108);
    action("mnuFormatIsoDates")->trigger();
    EXPECT_FALSE(action("mnuFormatIsoDates")->isChecked());
    EXPECT_FALSE(iso.match(window->viewerText().section("\r\n", 0, 0)).hasMatch());
    EXPECT_TRUE(dialogs_->messages.empty());
}

TEST(frmMainActivate, SwitchesOfAMissingFolderApplyAgainAfterTheAboutBox) {
    SystemServices services(std::make_unique<test::FakeView>());
    // The folder does not exist, but its switches still count: "/nf 60" sets the name width and
    // "/no" names only.
    frmMain window(services.services(), {"/no/such/folder", "/nf", "60", "/no"});
    window.Load();
    window.Activate();
    EXPECT_EQ(window.state().layout.nameWidth, 60);
    EXPECT_TRUE(window.state().namesOnly);
    EXPECT_FALSE(window.state().listingBusy);
    EXPECT_TRUE(window.state().blinkState);

    // Both are set back by hand, so the checks at the end can pass only if the switches have been
    // applied a second time.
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

// The strongest contrast any pixel of a control's caption makes with the background it sits on:
// the text's own contrast, measured from what is painted. A check box's caption starts after its
// box.
double paintedContrast(QWidget* widget) {
    // The area is in the parent's coordinates because the parent is what gets grabbed: the
    // background behind the caption belongs to it, not to the control.
    QRect caption = widget->geometry();
    if (qobject_cast<QCheckBox*>(widget) != nullptr) {
        const QStyle* style = widget->style();
        // Leaves out the indicator and the gap after it. The box has strong lines of its own, and
        // their contrast would hide a faint caption.
        caption.setLeft(caption.left() + style->pixelMetric(QStyle::PM_IndicatorWidth) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 1);
    }
    return test::strongestContrast(widget->parentWidget()->grab(caption).toImage());
}

// Under any desktop palette, text on the window's fixed background keeps a fixed dark colour,
// and the controls that follow the desktop draw their text in the desktop's own pairs.
TEST(frmMainPalette, EveryControlStaysReadable) {
    for (const test::NamedPalette& p : test::testPalettes()) {
        // Declared first in the loop, so it is destroyed last: the window built under this palette
        // is gone before the palette is changed back.
        test::PaletteScope scope(p.palette);
        SystemServices services(std::make_unique<test::FakeView>());
        frmMain window(services.services(), QList<QByteArray>());
        window.setPrinterLabel("Printer: a printer");
        window.showFolderLabel("/a/folder/");
        // A listing Cancel cut short, with its mark.
        window.state().listingPartial = true;
        window.state().listing.setText("a partial listing");
        window.showListing(window.state().listing);
        window.show();
        for (const char* name : {"Label1", "chkNavigateOnly", "lblPrinter", "lblPartial"}) {
            QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_GE(paintedContrast(w), 4.5) << p.name << ": " << name;
        }
        // Disabled during a scan, still legible.
        window.setBusy(true);
        EXPECT_GE(paintedContrast(window.findChild<QWidget*>("chkNavigateOnly")), 3.0) << p.name;
        window.setBusy(false);
        // These follow the desktop, so the colour pairs of their palettes are compared instead of
        // painted pixels.
        for (const char* name : {"Dir1", "RichTextBox1", "Drive1", "cmdPrint"}) {
            const QPalette palette =
                window.findChild<QWidget*>(QString::fromLatin1(name))->palette();
            EXPECT_GE(contrastRatio(palette.color(QPalette::Base), palette.color(QPalette::Text)),
                      4.5)
                << p.name << ": " << name;
            EXPECT_GE(
                contrastRatio(palette.color(QPalette::Button), palette.color(QPalette::ButtonText)),
                4.5)
                << p.name << ": " << name;
        }
    }
}

TEST_F(frmMainTest, ALongPrinterNameRunsUnderTheViewer) {
    window->setPrinterLabel("Printer: " + QString(400, 'W'));
    window->show();
    // The label starts 7800 twips down, 520 pixels at 96 dpi, so the window must be tall enough
    // for the viewer to reach it.
    window->resize(1800, 1400);  // a viewer that reaches down past the label
    QWidget* viewer = control<QWidget>("RichTextBox1");
    QWidget* label = control<QWidget>("lblPrinter");
    QRect overlap = viewer->geometry().intersected(label->geometry());
    // If the two did not overlap, the stacking order checked below would prove nothing.
    ASSERT_FALSE(overlap.isEmpty());
    // childAt answers with the topmost and innermost widget at the point, which may be a part of
    // the viewer, hence the ancestor test.
    QWidget* top = control<QWidget>("client")->childAt(overlap.center());
    EXPECT_TRUE(top == viewer || viewer->isAncestorOf(top)) << top->objectName().toStdString();
}

// The desktop's keys where it has them, the usual ones where it has none; none on Format.
TEST_F(frmMainTest, StandardKeysOnFileAndHelpOnly) {
    const struct {
        const char* action;
        QKeySequence::StandardKey key;
        const char* usual;
    } keys[] = {{"mnuFileSave", QKeySequence::SaveAs, "Ctrl+Shift+S"},
                {"mnuFilePrint", QKeySequence::Print, "Ctrl+P"},
                {"mnuFileExit", QKeySequence::Quit, "Ctrl+Q"},
                {"mnuHelpContents", QKeySequence::HelpContents, "F1"}};
    for (const auto& k : keys) {
        // The desktop's bindings can be an empty list for a standard key; only then is the usual
        // key expected.
        QList<QKeySequence> expected = QKeySequence::keyBindings(k.key);
        if (expected.isEmpty()) expected << QKeySequence(QString::fromLatin1(k.usual));
        EXPECT_EQ(action(k.action)->shortcuts(), expected) << k.action;
    }
    for (QAction* item : window->findChild<QMenu*>("mnuFormat")->actions())
        EXPECT_TRUE(item->shortcuts().isEmpty()) << item->objectName().toStdString();
    EXPECT_TRUE(action("mnuEditCopy")->shortcuts().isEmpty());
}

// Read-only text shows no insertion point: with the focus in the viewer, the empty lines below
// the first stay blank where a caret would blink, however long one waits.
TEST_F(frmMainTest, NoCaretInTheViewer) {
    window->show();
    window->state().listing.setText("x\r\n\r\n\r\n");
    window->showListing(window->state().listing);
    auto* viewer = control<ListingView>("RichTextBox1");
    window->activateWindow();
    // A caret is drawn only in a focused widget of an active window, so without both waits and
    // checks the test would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    viewer->setFocus();
    ASSERT_TRUE(viewer->hasFocus());
    const QColor base = viewer->palette().color(QPalette::Base);
    // Starts below the first line, whose "x" is painted in the text colour.
    const int below = QFontMetrics(viewer->font()).lineSpacing() + 2;
    for (int turn = 0; turn < 3; ++turn) {
        const QImage image = viewer->viewport()->grab().toImage();
        for (int y = below; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), base) << x << "," << y << " turn " << turn;
        // The flash time covers one showing and one hiding of the caret, so half of it, plus a
        // little, moves to the other phase: 1000 ms gives a wait of 510. Three looks thus cover
        // both phases.
        QTest::qWait(QApplication::cursorFlashTime() / 2 + 10);
    }
}

TEST(MainLayout, ViewerSizeRulesAndTheirJumps) {
    struct Case {
        double width, height, viewerWidth, viewerHeight;
    };
    // Up to 11625 twips the width stays 6255; beyond that it is the window's width less 5550, so
    // one twip more drops it to 6076. The height stays 5175 up to 8685 and is then the window's
    // height less 4000: 8686 gives 4686. Both drops are expected.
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
    // A label narrower than the 5040 given is centred in it: (5040 - 1000) / 2 = 2020. From 5040
    // on the result stays at zero instead of turning negative.
    EXPECT_EQ(printerLabelLeft(5040, 1000), 2020);
    EXPECT_EQ(printerLabelLeft(5040, 5039), 0.5);
    EXPECT_EQ(printerLabelLeft(5040, 5040), 0);  // a wide label sits at the left edge
    EXPECT_EQ(printerLabelLeft(5040, 9000), 0);
}

TEST_F(frmMainTest, ResizeFollowsTheOuterSize) {
    window->show();
    const double dpi = window->logicalDpiX();
    window->resize(twipsToPixels(11505, dpi), twipsToPixels(9345, dpi));
    // The rules work on the outer size, so the frame is read back after the resize; how much it
    // adds depends on the platform.
    const QRect frame = window->frameGeometry();
    const ViewerSize expected =
        viewerSizeFor(pixelsToTwips(frame.width(), dpi), pixelsToTwips(frame.height(), dpi));
    QWidget* viewer = control<QWidget>("RichTextBox1");
    EXPECT_EQ(viewer->width(), twipsToPixels(expected.width, dpi));
    EXPECT_EQ(viewer->height(), twipsToPixels(expected.height, dpi));
    EXPECT_EQ(viewer->pos(), QPoint(twipsToPixels(5040, dpi), twipsToPixels(1320, dpi)));
}

// Runs the modal box that `open` brings up; while it is up, `step` is called every few
// milliseconds with it until it answers true, and the box is then closed.
void whileModal(const std::function<void()>& open, const std::function<bool(QWidget&)>& step) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null until the box is up, so early ticks simply pass. The step can also answer false to
        // be called again, for instance while content is still loading.
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && step(*box)) {
            poll.stop();
            box->close();
        }
    });
    // Both timers must run before open is called, because open blocks in the box's own event loop
    // and only they can act from there.
    poll.start();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
        ADD_FAILURE() << "the box did not come up or did not close";
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    // Twenty seconds without an answer record a failure and close the box, so a broken dialog does
    // not hang the run.
    limit.start(20'000);
    open();
}

// The window, its help window and its About box do their work through the services handed to
// the window: a folder and a help file that exist only in the given file system, the given
// clock's time, the given registry's program, started by the given starter.
TEST(frmMainServices, TheWindowsWorkThroughTheServicesTheyAreGiven) {
    constexpr qint64 kNow = 981173106;  // 2001-02-03 04:05:06 UTC
    test::FakeFileSystem files;
    files.addFolder("/only/in/the/fake", {0, kNow, 0});
    files.addFile("/only/in/the/fake/given.txt", {3, kNow, 0}, "abc");
    const QByteArray appFolder = QCoreApplication::applicationDirPath().toUtf8() + '/';
    files.addFolder(appFolder);
    // Help is looked for in the application's own folder, so the fake file system needs a file at
    // that very path.
    files.addFile(appFolder + kHelpFileName, {}, "{\\rtf1\\ansi Help from the fake\\par}");
    test::FakeRegistry registry;
    // 13 characters and a closing zero byte, as registry strings are stored. The starter is
    // expected to get the path without the zero.
    registry.set(QLatin1String(kSysInfoPathKey), "PATH", kRegistryString,
                 QByteArray("/opt/sys info\0", 14));
    test::FakeStarter starter;
    test::FakeView dialogs;
    SystemServices system;
    const Services real = system.services();
    // Printer and clipboard stay real; the rest are fakes declared above the window, so they
    // outlive it.
    const Services given{files,          dialogs,  real.printer, real.printerDialog,
                         real.clipboard, registry, starter,      [] { return kNow; }};

    frmMain window(given, QList<QByteArray>());
    window.setStartFolder("/only/in/the/fake");
    window.Load();
    const QStringList lines = window.viewerText().split("\r\n");
    ASSERT_GE(lines.size(), 5) << window.viewerText().toStdString();
    EXPECT_TRUE(lines.at(0).contains(
        QString::fromUtf8(headingDateTimeText(kNow, window.state().locale, DateForm::Regional))))
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^given\\.txt +3 ")).size(), 1)
        << window.viewerText().toStdString();

    QString helpShown;
    whileModal([&] { window.findChild<QAction*>("mnuHelpContents")->trigger(); },
               [&](QWidget& box) {
                   auto* view = box.findChild<QTextEdit*>(QStringLiteral("RichTextBox1"));
                   // The box can be up before its text is there, so the step asks to be called
                   // again until the document holds something.
                   if (view == nullptr || view->document()->isEmpty()) return false;
                   helpShown = view->document()->toPlainText();
                   return true;
               });
    EXPECT_EQ(helpShown.trimmed(), "Help from the fake");

    whileModal([&] { window.findChild<QAction*>("mnuHelpAbout")->trigger(); },
               [&](QWidget& box) {
                   auto* sysInfo = box.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
                   if (sysInfo == nullptr) return false;
                   // Clicked while the box is still open; the started program is checked after it
                   // has closed.
                   sysInfo->click();
                   return true;
               });
    EXPECT_EQ(starter.started, QStringList{"/opt/sys info"});
    EXPECT_TRUE(dialogs.messages.empty());
}

// A Cancel click is taken at once, whatever step the window is busy with: the button goes grey
// with the click and stays so until the window is idle, also through the scan that lists what a
// folder change had read when Cancel stopped it. The next scan offers Cancel again.
TEST(frmMainCancel, AClickIsTakenAtOnceAndTheFolderChangeStops) {
    // Reading the names in "/big" does not end by itself, so the folder change can finish only if
    // Cancel reaches the reading. A cancel that got lost would show as a test that never returns.
    test::EndlessNamesFileSystem files("/big");
    files.addFolder("/start");
    files.addFile("/start/a.txt");
    files.addFolder("/big");
    files.addFile("/big/b.txt");
    test::FakeView dialogs;
    SystemServices system;
    const Services real = system.services();
    const Services given{files,          dialogs,       real.printer, real.printerDialog,
                         real.clipboard, real.registry, real.starter, real.clock};
    frmMain window(given, QList<QByteArray>());
    window.setStartFolder("/start");
    window.Load();
    window.state().paceInterval = std::chrono::milliseconds(0);
    window.show();
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    auto* dir1 = window.findChild<QWidget*>(QStringLiteral("Dir1"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(dir1, nullptr);

    int busyTurns = 0, offeredBeforeClick = 0, offeredAfterClick = 0, listsEnabled = 0;
    bool clicked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        // Idle turns are not counted, so the totals below speak only of the time the window was
        // busy.
        if (!window.state().listingBusy) return;
        ++busyTurns;
        if (dir1->isEnabled()) ++listsEnabled;
        if (clicked) {
            if (cancel->isEnabled()) ++offeredAfterClick;
            return;
        }
        if (cancel->isEnabled()) ++offeredBeforeClick;
        // The click comes on the third busy turn, after that turn was counted as offered. The
        // expected 3 therefore means that Cancel was enabled on each turn up to the click.
        if (busyTurns == 3) {
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked = true;
            EXPECT_FALSE(cancel->isEnabled());
            EXPECT_TRUE(window.state().cancelRequested);
        }
    });
    poll.start();
    window.setDir1Path("/big");
    // Shows that the reading itself was told to stop, not merely that the window gave up waiting
    // for it.
    EXPECT_TRUE(files.toldToStop.load());
    EXPECT_TRUE(clicked);
    EXPECT_EQ(offeredBeforeClick, 3);
    EXPECT_EQ(offeredAfterClick, 0);
    EXPECT_EQ(listsEnabled, 0);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Label1"))->text(), "/big/");
    const QString shown = window.viewerText();
    EXPECT_TRUE(shown.contains("Folder /big -- ")) << shown.toStdString();
    // Entries start after four line ends, so exactly four means headings and no finished entry
    // line.
    EXPECT_EQ(shown.count("\r\n"), 4) << shown.toStdString();
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(dir1->isEnabled());

    // The counters start again for the second change. With clicked already true, turns that offer
    // Cancel are counted in offeredAfterClick, which must equal busyTurns: the earlier click may
    // not keep the button grey in a new scan.
    busyTurns = offeredBeforeClick = 0;
    clicked = true;  // look, do not click
    offeredAfterClick = 0;
    window.setDir1Path("/start");
    poll.stop();
    EXPECT_GT(busyTurns, 0);
    EXPECT_EQ(offeredAfterClick, busyTurns);
    EXPECT_TRUE(window.viewerText().contains("\r\na.txt ")) << window.viewerText().toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace lumarist
