// The main window and the help window on a real X server with a window manager (see
// OnXServer.sh): what only a real display shows.
#include "app/FolderTreeModel.h"
#include "app/SystemServices.h"
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "app/frmMain.h"
#include "help/HelpWindow.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixProgramStarter.h"
#include "platform/StandInRegistry.h"
#include "platform/Twips.h"
#include "platform/qt/ReadableColour.h"
#include "support/FakeView.h"
#include "support/Palettes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace lumarist {
namespace {

using test::TempDir;

#define REQUIRE_X_SERVER()                                                              \
    do {                                                                                \
        if (const char* why = std::getenv("LUMARIST_NO_X_SERVER")) GTEST_SKIP() << why; \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                    \
            GTEST_SKIP() << "not on an X server (run through OnXServer.sh)";            \
    } while (false)

bool eventually(const std::function<bool()>& condition, int ms = 10'000) {
    return QTest::qWaitFor(condition, ms);
}

// Waits until `probe` has given the same value for `quietMs` (the rows read, the layout done),
// or the deadline has passed; true when it settled.
template <typename Probe>
bool settles(Probe probe, int quietMs = 300, int deadlineMs = 10'000) {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    auto last = probe();
    while (total.elapsed() < deadlineMs) {
        QTest::qWait(10);
        auto now = probe();
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

// The real main window on the X server, shown maximised over `folder` as the current folder.
class XWindow {
public:
    explicit XWindow(const QByteArray& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(QFile::decodeName(folder));
        window = std::make_unique<frmMain>(services.services(), QList<QByteArray>());
        window->Load();
        window->showMaximized();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        tree = window->findChild<QTreeView*>(QStringLiteral("Dir1"));
    }
    ~XWindow() {
        window.reset();
        QDir::setCurrent(previous_);
    }
    FolderTreeModel* model() const { return qobject_cast<FolderTreeModel*>(tree->model()); }
    QString treePath(const QModelIndex& index) const {
        return index.isValid() ? QFile::decodeName(model()->path(index)) : QString();
    }
    QModelIndex row(const QString& path) const { return model()->row(QFile::encodeName(path)); }
    // The tree has a model once it has been drawn.
    QString highlighted() const {
        if (model() == nullptr) return QStringLiteral("(no tree yet)");
        const QModelIndexList selected = tree->selectionModel()->selectedRows();
        if (selected.size() == 1) return treePath(selected.first());
        QStringList all;
        for (const QModelIndex& index : selected) all << treePath(index);
        return "(" + all.join(", ") + ")";
    }
    // Opens `path` in the tree, as a click on its arrow does, and waits for its rows.
    bool expandAndWait(const QString& path, int rows) const {
        tree->expand(row(path));
        return eventually([&] { return rowsIn(path, rows); });
    }
    bool rowsIn(const QString& path, int rows) const {
        if (model() == nullptr) return false;
        const QModelIndex index = row(path);
        return index.isValid() && model()->rowCount(index) >= rows;
    }

    SystemServices services{std::make_unique<test::FakeView>()};
    std::unique_ptr<frmMain> window;
    QTreeView* tree = nullptr;

private:
    QString previous_;
};

// A folder of `count` sub-folders, each holding a folder and a file, so each has rows to read.
void makeFolders(const TempDir& root, int count) {
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "f" + QByteArray::number(100 + i);
        root.mkdir(name);
        root.mkdir(name + "/inner");
        root.write(name + "/file", "12345");
    }
}

TEST(WindowOnX, TheHighlightIsTheListedFolderAfterAClickThatScrolls) {
    REQUIRE_X_SERVER();
    TempDir root;
    makeFolders(root, 80);
    XWindow x(root.path());
    const QString rootPath = QFile::decodeName(root.path());
    ASSERT_TRUE(eventually([&] { return x.highlighted() == rootPath; }));
    ASSERT_TRUE(x.expandAndWait(rootPath, 80));

    // Bring the folder's row to the top, page down a few times, then click the row in the
    // middle of the view, as a user does. The pages stop while that row is still one of the
    // folder's own: how many rows a page holds depends on the screen, and /tmp holds other
    // runs' folders around this one. The window may still be bringing its highlight into view
    // while the rows come in on a slow run, so the folder's row goes to the top until it stays.
    const QPoint middle = x.tree->viewport()->rect().center();
    const auto middleIsOurs = [&] {
        return x.treePath(x.tree->indexAt(middle)).startsWith(rootPath + "/f");
    };
    eventually([&] {
        x.tree->scrollTo(x.row(rootPath), QAbstractItemView::PositionAtTop);
        settles([&] { return x.tree->verticalScrollBar()->value(); });
        return middleIsOurs();
    });
    for (int i = 0; i < 3; ++i) {
        const int before = x.tree->verticalScrollBar()->value();
        x.tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        settles([&] { return x.treePath(x.tree->indexAt(middle)); }, 100);
        if (!middleIsOurs()) {
            x.tree->verticalScrollBar()->setValue(before);
            break;
        }
    }
    settles([&] { return x.treePath(x.tree->indexAt(middle)); });
    const QModelIndex clicked = x.tree->indexAt(middle);
    const QString clickedPath = x.treePath(clicked);
    // The scene needs the folder's own rows under the pointer; where this screen's tree cannot
    // show them there, the fault cannot be made, and the run says so.
    if (!clickedPath.startsWith(rootPath + "/f"))
        GTEST_SKIP() << "the row in the middle of the tree is " << clickedPath.toStdString()
                     << ", not one of " << rootPath.toStdString() << "'s folders";
    const int scrolled = x.tree->verticalScrollBar()->value();
    // On a slow (sanitized, loaded) run the view may still be laying out rows read meanwhile and
    // take a click as nothing; the click is given again then, at most three times in all. What
    // is tested is where the highlight ends up once a click has started a listing.
    for (int attempt = 0; attempt < 3 && x.window->dir1Path() != clickedPath; ++attempt) {
        QTest::mouseClick(x.tree->viewport(), Qt::LeftButton, {},
                          x.tree->visualRect(clicked).center());
        eventually([&] { return x.window->dir1Path() == clickedPath; }, 3000);
    }

    ASSERT_TRUE(eventually([&] { return x.window->dir1Path() == clickedPath; }));
    ASSERT_TRUE(eventually([&] { return !x.window->state().listingBusy; }));
    // The clicked folder's rows come in meanwhile, and the tree may move its highlight.
    settles([&] { return std::make_pair(x.highlighted(), x.tree->verticalScrollBar()->value()); },
            500);
    EXPECT_EQ(x.highlighted(), clickedPath);
    EXPECT_EQ(x.treePath(x.tree->currentIndex()), clickedPath);
    EXPECT_EQ(x.window->findChild<QLabel*>("Label1")->text(), clickedPath + "/");
    EXPECT_TRUE(x.window->viewerText().contains("Folder " + clickedPath));
    EXPECT_EQ(x.tree->verticalScrollBar()->value(), scrolled);  // no re-centring under the pointer
}

TEST(WindowOnX, AFolderMadeWhileTheUserScrolledAwayDoesNotScrollBack) {
    REQUIRE_X_SERVER();
    TempDir root;
    makeFolders(root, 60);
    XWindow x(root.path());
    const QString rootPath = QFile::decodeName(root.path());
    ASSERT_TRUE(eventually([&] { return x.highlighted() == rootPath; }));
    ASSERT_TRUE(x.expandAndWait(rootPath, 60));
    settles([&] { return x.tree->verticalScrollBar()->maximum(); });
    const QModelIndex listed = x.row(rootPath);

    QScrollBar* bar = x.tree->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    settles([&] { return std::make_pair(bar->value(), bar->maximum()); });
    const int scrolled = bar->value();
    ASSERT_FALSE(x.tree->viewport()->rect().intersects(x.tree->visualRect(listed)));

    // Rows that come or go in the open folders while this runs: this test's own, and those of
    // other tests making and removing their folders in /tmp meanwhile.
    int rowsMoved = 0;
    const auto count = [&](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid() || x.tree->isExpanded(parent)) rowsMoved += last - first + 1;
    };
    QObject::connect(x.model(), &QAbstractItemModel::rowsInserted, x.tree, count);
    QObject::connect(x.model(), &QAbstractItemModel::rowsRemoved, x.tree, count);

    // A new folder in the listed folder, which the tree watches.
    root.mkdir("f999-new");
    ASSERT_TRUE(eventually([&] { return x.rowsIn(rootPath, 61); }));
    settles([&] { return std::make_pair(bar->value(), rowsMoved); }, 500);
    // Each row more or less above the view moves it by that row at most; it never jumps back.
    const int row = bar->singleStep() > 1 ? x.tree->visualRect(listed).height() : 1;
    EXPECT_GE(rowsMoved, 1);
    EXPECT_LE(std::abs(bar->value() - scrolled), row * rowsMoved);
    EXPECT_FALSE(x.tree->viewport()->rect().intersects(x.tree->visualRect(listed)));
    EXPECT_EQ(x.highlighted(), rootPath);
}

// Kernel folders whose files block or never end when read: the window comes up and its tree
// shows the folder, the event loop turning all the while.
TEST(WindowOnX, KernelFoldersOpenWithoutBlocking) {
    REQUIRE_X_SERVER();
    for (const char* folder : {"/proc/tty", "/proc/sys", "/proc/1"}) {
        if (::access(folder, R_OK | X_OK) != 0) {
            ADD_FAILURE() << folder << " cannot be read here";
            continue;
        }
        XWindow x(folder);
        EXPECT_TRUE(eventually([&] { return x.highlighted() == QLatin1String(folder); }, 15'000))
            << folder;
        EXPECT_FALSE(x.window->state().listingBusy) << folder;
    }
}

// Presses keys through the X server, as a keyboard does (xdotool's XTEST events): they go to the
// window that has the input focus. Empty when pressed, else why not.
QString pressKeys(const QStringList& keys) {
    QProcess xdotool;
    xdotool.start("xdotool", QStringList{"key", "--delay", "50"} + keys);
    if (!xdotool.waitForFinished(10'000)) return "xdotool did not run: " + xdotool.errorString();
    return xdotool.exitCode() == 0 ? QString()
                                   : QString::fromLocal8Bit(xdotool.readAllStandardError());
}

// The tree from the keyboard: the arrows move the highlight and list nothing, Enter lists the
// highlighted folder, the keys stay in the tree after a listing, Tab goes on to Navigate Only.
TEST(WindowOnX, TheTreeIsBrowsedWithTheKeys) {
    REQUIRE_X_SERVER();
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed: no real key events";
    TempDir root;
    makeFolders(root, 4);
    XWindow x(root.path());
    const QString rootPath = QFile::decodeName(root.path());
    ASSERT_TRUE(eventually([&] { return x.highlighted() == rootPath; }));
    x.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(x.window.get()));
    x.tree->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == x.tree; }));
    const QString listing = x.window->viewerText();

    // Right opens the listed folder, Down goes to its first and second folders.
    ASSERT_EQ(pressKeys({"Right"}), "");
    ASSERT_TRUE(eventually([&] { return x.rowsIn(rootPath, 4); }));
    ASSERT_EQ(pressKeys({"Down", "Down"}), "");
    ASSERT_TRUE(eventually([&] { return x.highlighted() == rootPath + "/f101"; }))
        << x.highlighted().toStdString();
    QTest::qWait(200);  // a listing the highlight started would be under way by now
    EXPECT_EQ(x.window->dir1Path(), root.path());
    EXPECT_EQ(x.window->viewerText(), listing);

    ASSERT_EQ(pressKeys({"Return"}), "");
    ASSERT_TRUE(eventually(
        [&] { return x.window->dir1Path() == root / "f101" && !x.window->state().listingBusy; }));
    EXPECT_TRUE(x.window->viewerText().contains("Folder " + rootPath + "/f101"));
    EXPECT_EQ(x.highlighted(), rootPath + "/f101");
    EXPECT_EQ(QApplication::focusWidget(), x.tree);

    // The keys still move the tree's highlight, from the folder just listed.
    ASSERT_EQ(pressKeys({"Down"}), "");
    ASSERT_TRUE(eventually([&] { return x.highlighted() != rootPath + "/f101"; }));
    EXPECT_EQ(x.window->dir1Path(), root / "f101");

    ASSERT_EQ(pressKeys({"Tab"}), "");
    EXPECT_TRUE(eventually([&] {
        return QApplication::focusWidget() == x.window->findChild<QWidget*>("chkNavigateOnly");
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
}

// On an X11 desktop the standard keys are these, and the menus show them.
TEST(WindowOnX, TheFileAndHelpMenusShowTheirKeys) {
    REQUIRE_X_SERVER();
    SystemServices services(std::make_unique<test::FakeView>());
    frmMain window(services.services(), QList<QByteArray>());
    const struct {
        const char* action;
        const char* keys;
    } keys[] = {{"mnuFileSave", "Ctrl+Shift+S"},
                {"mnuFilePrint", "Ctrl+P"},
                {"mnuFileExit", "Ctrl+Q"},
                {"mnuHelpContents", "F1"}};
    for (const auto& k : keys) {
        const QAction* action = window.findChild<QAction*>(QLatin1String(k.action));
        ASSERT_NE(action, nullptr) << k.action;
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QLatin1String(k.keys))
            << k.action;
    }
}

// Mounts a tmpfs on `target` for the object's life; empty `why` when it is mounted.
struct TmpfsMount {
    explicit TmpfsMount(const QByteArray& target) : target_(target) {
        QProcess mount;
        mount.start("mount",
                    {"-t", "tmpfs", "-o", "size=1m", "lumarist-test", QFile::decodeName(target)});
        if (!mount.waitForFinished(10'000) || mount.exitCode() != 0)
            why = "cannot mount a tmpfs here: " +
                  QString::fromLocal8Bit(mount.readAllStandardError());
        else
            mounted_ = true;
    }
    void unmount() {
        if (mounted_) mounted_ = QProcess::execute("umount", {QFile::decodeName(target_)}) != 0;
    }
    ~TmpfsMount() { unmount(); }
    QString why;

private:
    QByteArray target_;
    bool mounted_ = false;
};

TEST(WindowOnX, TheDriveListFollowsMountsAndTheListedFolder) {
    REQUIRE_X_SERVER();
    TempDir root;
    const QByteArray volume = root.mkdir("volume");
    XWindow x(root.path());
    auto* drive1 = x.window->findChild<QComboBox*>(QStringLiteral("Drive1"));
    const QString volumePath = QFile::decodeName(volume);
    const auto listed = [drive1](const QString& root) { return drive1->findText(root) >= 0; };
    const QString before = drive1->currentText();
    EXPECT_FALSE(listed(volumePath));

    TmpfsMount mount(volume);
    if (!mount.why.isEmpty()) GTEST_SKIP() << mount.why.toStdString();
    EXPECT_TRUE(eventually([&] { return listed(volumePath); }, 5000)) << "mount not followed";
    EXPECT_EQ(drive1->currentText(), before);  // a new volume is not a choice

    x.window->setDir1Path(QFile::encodeName(volumePath));
    EXPECT_EQ(drive1->currentText(), volumePath);
    x.window->setDir1Path(root.path());
    EXPECT_EQ(drive1->currentText(), before);

    mount.unmount();
    EXPECT_TRUE(eventually([&] { return !listed(volumePath); }, 5000)) << "unmount not followed";
}

// Whether the kernel's mount table holds a mount point (read without asking any file system).
bool isMountPoint(const QByteArray& path) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(" " + path + " ");
}

// A FUSE file system of our own that answers every look after 4 s, mounted while the window
// runs: the volume list reads the volumes again, the folder tree and the volume list follow a
// folder listed on it, the loss of that folder is told, and through all that the window keeps
// its turns.
TEST(WindowOnX, AHungMountDoesNotHoldTheWindow) {
    REQUIRE_X_SERVER();
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse cannot be opened here: no FUSE file system can be mounted";
    // The distribution's own Python, which python3-fuse is installed for (another one may come
    // first on the PATH).
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (QProcess::execute(python, {"-c", "import fuse"}) != 0)
        GTEST_SKIP() << "python3-fuse is not installed";
    TempDir root;
    const QByteArray hung = root.mkdir("hung");
    XWindow x(root.path());
    auto* drive1 = x.window->findChild<QComboBox*>(QStringLiteral("Drive1"));
    ASSERT_TRUE(eventually([&] { return x.highlighted() == QFile::decodeName(root.path()); }));

    // The longest time between two of the window's turns, from here on.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer turns;
    turns.setInterval(10);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    turns.start();

    QProcess fs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SLOWFS_DELAY", "4");
    fs.setProcessEnvironment(environment);
    fs.setProcessChannelMode(QProcess::ForwardedChannels);
    fs.start(python, {QStringLiteral(LUMARIST_SLOW_FS), QFile::decodeName(hung), "-f"});
    ASSERT_TRUE(fs.waitForStarted());
    const auto unmount = qScopeGuard([&] {
        QProcess::execute("umount", {"-l", QFile::decodeName(hung)});
        fs.kill();
        fs.waitForFinished();
    });
    if (!eventually([&] { return isMountPoint(hung); }, 10'000))
        GTEST_SKIP() << "the FUSE file system did not mount here";
    // The volume list asks every volume whether it is ready, this one too: its answer comes
    // after 4 s, and the list shows it then.
    EXPECT_TRUE(eventually([&] { return drive1->findText(QFile::decodeName(hung)) >= 0; }, 30'000));
    EXPECT_LT(longest, 1000) << "the window was held while the volumes were read";

    // Listed on the hung volume: the window keeps its turns while the folder is opened and read.
    longest = 0;
    last = clock.elapsed();
    x.window->setDir1Path(hung + "/inner");
    EXPECT_EQ(x.window->dir1Path(), hung + "/inner");
    EXPECT_EQ(drive1->currentText(), QFile::decodeName(hung));
    EXPECT_TRUE(
        eventually([&] { return x.highlighted() == QFile::decodeName(hung + "/inner"); }, 30'000));
    EXPECT_LT(longest, 1000) << "the window was held while the folder was opened or followed";

    // The listed folder removed: the look at whether it is still there waits on the hung volume
    // too, and the window keeps its turns until the answer comes and is told.
    auto* dialogs = static_cast<test::FakeView*>(&x.services.services().dialogs);
    dialogs->messages.clear();
    std::thread removal(
        [&] { EXPECT_EQ(::rmdir((hung + "/inner").constData()), 0) << std::strerror(errno); });
    longest = 0;
    last = clock.elapsed();
    EXPECT_TRUE(eventually([&] { return !dialogs->messages.empty(); }, 60'000));
    removal.join();
    QTest::qWait(100);  // the turns' timer measures the last gap, up to the message
    EXPECT_LT(longest, 1000) << "the window was held while the listed folder's loss was checked";
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "No such file or directory");
}

// The help window's design size is its outer size, frame included, from the first opening on;
// the smallest size is too, the first time as every later time.
TEST(WindowOnX, TheHelpWindowsSizesAreOuterSizes) {
    REQUIRE_X_SERVER();
    TempDir app;
    app.write("Lumarist.rtf", "{\\rtf1 Help\\par}");
    test::FakeView dialogs;
    PosixFileSystem files;
    frmHelp window(nullptr, QString::fromUtf8(app.path()), QString(), files, dialogs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (!eventually([&] { return window.frameGeometry().size() != window.size(); }, 5000))
        GTEST_SKIP() << "the window manager put no frame on the window";
    const double pixelX = 1440.0 / window.logicalDpiX(), pixelY = 1440.0 / window.logicalDpiY();
    EXPECT_TRUE(eventually([&] {
        return std::abs(window.outerTwips().height() - kHelpDesignHeight) <= pixelY;
    })) << window.outerTwips().height();
    EXPECT_NEAR(window.outerTwips().width(), kHelpDesignWidth, pixelX);

    const QSize frame = window.frameGeometry().size() - window.size();
    QList<double> snapped;
    // A resize is the window manager's to carry out, and one that is still busy with a configure
    // of its own from the window's mapping can undo the request: the request stands until its
    // width is seen (the width alone is asked of it; the height it snaps to is what is judged).
    const auto resizedTo = [&](const QSize& outer, double widthTwips, double tolerance) {
        const auto reached = [&] {
            return std::abs(window.outerTwips().width() - widthTwips) <= tolerance;
        };
        EXPECT_TRUE(eventually(
            [&] {
                if (!reached()) window.resize(outer - frame);
                return settles([&] { return window.outerTwips(); }) && reached();
            },
            30'000))
            << "the window manager did not carry out the resize: width "
            << window.outerTwips().width();
    };
    for (int shrink = 0; shrink < 2; ++shrink) {
        resizedTo(QSize(twipsToPixels(3000, window.logicalDpiX()),
                        twipsToPixels(3000, window.logicalDpiY())),
                  kHelpMinimumSize + pixelX / 2, 1.5 * pixelX);
        snapped << window.outerTwips().height();
        resizedTo(QSize(twipsToPixels(kHelpDesignWidth, window.logicalDpiX()),
                        twipsToPixels(kHelpDesignHeight, window.logicalDpiY())),
                  kHelpDesignWidth, pixelX);
    }
    ASSERT_EQ(snapped.size(), 2);
    EXPECT_EQ(snapped[0], snapped[1]);
    EXPECT_NEAR(snapped[0], kHelpMinimumSize, 2 * pixelY);
}

// The strongest contrast that any pixel the X server shows in `area` (global coordinates) makes
// with the area's first pixel, the background the text sits on: the text's own contrast, as the
// user sees it.
double contrastOnScreen(const QRect& area) {
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    return test::strongestContrast(image);
}

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// With LUMARIST_SCREENSHOTS naming a folder, the window as the X server shows it, frame and all.
void keepScreenshot(const QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("LUMARIST_SCREENSHOTS");
    if (folder.isEmpty()) return;
    const QRect frame = window.frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + "/" + name + ".png");
}

// Under a light, a dark and a high-contrast palette, the texts of the main window, the help
// window and the About box read well on screen: the pixels the X server shows, each text against
// what is around it.
TEST(WindowOnX, EveryWindowReadsWellUnderEachPalette) {
    REQUIRE_X_SERVER();
    TempDir folder;
    makeFolders(folder, 3);
    TempDir app;
    QFile::copy(QStringLiteral(LUMARIST_HELP_FILE), QFile::decodeName(app / "Lumarist.rtf"));
    for (const test::NamedPalette& named : test::testPalettes()) {
        SCOPED_TRACE(named.name);
        test::PaletteScope scope(named.palette);
        const QString name = QString::fromLatin1(named.name);
        {
            XWindow x(folder.path());
            x.window->setPrinterLabel("Printer: a printer");
            ASSERT_TRUE(
                eventually([&] { return x.highlighted() == QFile::decodeName(folder.path()); }));
            QTest::qWait(300);  // the last rows drawn
            for (const char* control : {"Label1", "lblPrinter", "chkNavigateOnly", "cmdPrint"}) {
                const QWidget* widget = x.window->findChild<QWidget*>(control);
                EXPECT_GE(contrastOnScreen(onScreen(widget)), kReadableContrast) << control;
            }
            keepScreenshot(*x.window, name + "-main");
        }
        {
            test::FakeView dialogs;
            PosixFileSystem files;
            frmHelp help(nullptr, QString::fromUtf8(app.path()), QString(), files, dialogs);
            help.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
            QTextEdit* view = help.RichTextBox1();
            ASSERT_TRUE(eventually([&] { return !view->document()->isEmpty(); }));
            view->setTextCursor(QTextCursor(view->document()));  // no caret drawn in the lines
            QTest::qWait(300);
            // The lines in colours of the file's own (the headings, the address), each a band
            // as wide as the page and as high as its line, on the first page.
            int checked = 0;
            for (QTextBlock block = view->document()->begin(); block.isValid() && checked < 3;
                 block = block.next()) {
                if (block.begin().atEnd() || !block.begin().fragment().charFormat().hasProperty(
                                                 QTextFormat::ForegroundBrush))
                    continue;
                const QRect line = view->cursorRect(QTextCursor(block));
                if (line.bottom() > view->viewport()->height()) break;
                const QRect band(view->viewport()->mapToGlobal(QPoint(0, line.top())),
                                 QSize(view->viewport()->width(), line.height()));
                EXPECT_GE(contrastOnScreen(band), kReadableContrast)
                    << block.text().left(40).toStdString();
                ++checked;
            }
            EXPECT_GE(checked, 2);
            keepScreenshot(help, name + "-help");
        }
        {
            test::FakeView dialogs;
            PosixFileSystem files;
            StandInRegistry registry;
            PosixProgramStarter starter;
            frmAbout about(nullptr, dialogs, registry, starter, files);
            about.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
            QTest::qWait(300);
            for (QLabel* label : {about.lblTitle(), about.lblVersion(), about.lblDescription(),
                                  about.lblDisclaimer()})
                EXPECT_GE(contrastOnScreen(onScreen(label)), kReadableContrast)
                    << label->objectName().toStdString();
            keepScreenshot(about, name + "-about");
        }
    }
}

// The real program on the X server, traced: starting in a folder whose parent holds a file with
// no name extension and a FIFO, it opens no file outside the listed folder; it may read the
// parent folders for its tree, as folders only.
TEST(WindowOnX, TheWindowOpensNoFileOutsideTheListedFolder) {
    REQUIRE_X_SERVER();
    if (QProcess::execute("strace", {"-V"}) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir parent, runtime;
    parent.write("bait", "#!/bin/sh\necho content a type sniffer would read\n");
    ASSERT_EQ(::mkfifo((parent / "pipe").constData(), 0644), 0);
    parent.mkdir("other");
    parent.write("other/bait2", "more");
    const QByteArray listed = parent.mkdir("listed");
    parent.write("listed/inside", "12345");
    ::chmod(runtime.path().constData(), 0700);
    const QByteArray trace = runtime / "trace";

    QProcess program;
    program.setWorkingDirectory(QFile::decodeName(listed));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QFile::decodeName(runtime.path()));
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start("strace", {"-f", "-e", "trace=open,openat,openat2", "-o",
                             QFile::decodeName(trace), QStringLiteral(LUMARIST_BINARY)});
    ASSERT_TRUE(program.waitForStarted());
    // The window is up once its listing is written; the tree reads on for a moment after.
    const QDir work(QFile::decodeName(runtime.path()));
    EXPECT_TRUE(eventually(
        [&] {
            for (const QString& folder : work.entryList({"lumarist-*"}, QDir::Dirs))
                if (QFile::exists(work.filePath(folder + "/dirlumarist123456789.txt"))) return true;
            return false;
        },
        30'000));
    // The tree reads its folders for a moment after: until the trace stops growing.
    settles([&] { return QFileInfo(QFile::decodeName(trace)).size(); }, 1000, 20'000);
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(10'000)) program.kill();
    program.waitForFinished();

    const QList<QByteArray> lines = test::readAll(trace).split('\n');
    const QByteArray inParent = '"' + parent.path() + '/';
    const QByteArray inListed = '"' + listed;
    for (const QByteArray& line : lines) {
        if (!line.contains(inParent) || line.contains(inListed) || line.contains("= -1")) continue;
        if (line.contains("O_DIRECTORY")) continue;  // a folder of the tree
        ADD_FAILURE() << "opened outside the listed folder: " << line.toStdString();
    }
    EXPECT_GT(lines.size(), 10);  // the trace is there
    EXPECT_FALSE(test::readAll(trace).contains("bait")) << "a file beside the folder was read";
    EXPECT_FALSE(test::readAll(trace).contains("/pipe\"")) << "the FIFO was opened";
}

}  // namespace
}  // namespace lumarist
