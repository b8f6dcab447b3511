#include "app/frmMain.h"

#include "app/AppIcon.h"
#include "app/FolderPath.h"
#include "app/FolderTreeModel.h"
#include "app/ListingView.h"
#include "app/MainLayout.h"
#include "app/TreeFollower.h"
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "listing/BuildListing.h"
#include "listing/FolderSizeReader.h"
#include "listing/ListingText.h"
#include "listing/Navigation.h"
#include "output/ExportCommand.h"
#include "output/PrintListing.h"
#include "output/SaveAndCopy.h"
#include "platform/AppTitle.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/PosixFileSystem.h"
#include "platform/StandardOutput.h"
#include "platform/Twips.h"
#include "platform/qt/DesignFont.h"
#include "transforms/CompareCommand.h"
#include "transforms/FormatMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace lumarist {

namespace {

const QColor kBackground(255, 255, 192);
const QString kCopyCommandLineTip =
    QStringLiteral("Copies the command that makes this listing from the command line");
// Text drawn on the fixed background keeps fixed colours of its own: a dark desktop theme's light
// text would all but vanish on the pale yellow.
const QColor kTextOnBackground(0, 0, 0);
const QColor kDisabledTextOnBackground(96, 96, 96);

// A label or a check box that sits on the window's own background.
void fixTextColour(QWidget* widget, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledTextOnBackground);
    widget->setPalette(palette);
}

// The desktop's own keys for a standard command, or the usual ones where the desktop has none
// (a plain X11 session knows no key for Save As).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const char* usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty()) keys << QKeySequence(QString::fromLatin1(usual));
    return keys;
}

// Ready mounted volumes, "/" first.
QStringList readyVolumes() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        if (a == QLatin1String("/") || b == QLatin1String("/"))
            return a == QLatin1String("/") && b != a;
        return a < b;
    });
    if (!roots.contains(QStringLiteral("/"))) roots.prepend(QStringLiteral("/"));
    return roots;
}

// Where volumes are mounted, from the kernel's table: no file system is asked anything. The
// table writes a blank, a tab, a newline and a backslash in a mount point as octal escapes.
QStringList mountPoints() {
    QStringList points;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly)) return points;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        const QByteArray& escaped = fields[1];
        QByteArray point;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                bool ok = false;
                const int code = escaped.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    point += static_cast<char>(code);
                    i += 3;
                    continue;
                }
            }
            point += escaped[i];
        }
        points << pathText(point);
    }
    return points;
}

}  // namespace

// The window's client area, painted in the window's colour. Only this area takes the colour; the
// controls on it keep the desktop's palette, so lists, buttons and the viewer stay readable in
// any theme.
class Client : public QWidget {
public:
    explicit Client(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackground); }
};

// Shape1: a solid circle whose border and fill the scan sets; in the window's colour it is
// invisible.
class Shape : public QWidget {
public:
    explicit Shape(QWidget* parent) : QWidget(parent) {}
    void setColours(const QColor& border, const QColor& fill) {
        border_ = border;
        fill_ = fill;
        update();
    }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(fill_);
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    QColor border_ = kBackground;
    QColor fill_ = kBackground;
};

frmMain::frmMain(const Services& services, QList<QByteArray> arguments)
    : services_(services), arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setWindowIcon(appIcon());
    // ListingFile is the one name the program writes in its working folder.
    workFolder_ =
        std::make_unique<WorkFolder>(std::initializer_list<const char*>{kListingFileName});
    buildControls();
    buildMenus();
    // Design position and size, in twips.
    setGeometry(pixels(285), pixels(870), pixels(11505), pixels(9345));
}

frmMain::~frmMain() {
    if (mountsFd_ >= 0) ::close(mountsFd_);
}

int frmMain::pixels(double value) const {
    return twipsToPixels(value, logicalDpiX());
}
double frmMain::twips(int value) const {
    return pixelsToTwips(value, logicalDpiX());
}

void frmMain::placeControl(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(pixels(left), pixels(top), pixels(width), pixels(height));
}

void frmMain::buildControls() {
    client_ = new Client(this);
    client_->setObjectName(QStringLiteral("client"));
    // The controls' own face: a small sans serif, so that captions fit their design sizes.
    client_->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));
    setCentralWidget(client_);

    drive1_ = new QComboBox(client_);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    // The root at once; the others as soon as they are known.
    drive1_->addItem(QStringLiteral("/"));
    refreshDrive1();
    placeControl(drive1_, 720, 480, 2535, 315);
    connect(drive1_, &QComboBox::activated, this, [this] {
        currentFolderCause_.clear();  // a folder the user picked is the current one now
        Drive1Change(state_, *this);
        showListedInTree();
    });
    watchMounts();

    shape1_ = new Shape(client_);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    placeControl(shape1_, 240, 480, 255, 255);

    label1_ = new QLabel(client_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    QFont labelFont = designFont(QStringLiteral("MS Sans Serif"), 8.25);
    labelFont.setBold(true);
    label1_->setFont(labelFont);
    fixTextColour(label1_, QColor(0, 0, 255));
    placeControl(label1_, 720, 960, 10575, 255);

    buildTree();

    // Lines wrap only beyond 150000 twips, which no listing line reaches: the view never wraps.
    viewer_ = new ListingView(state_.listing, client_);
    viewer_->setObjectName(QStringLiteral("RichTextBox1"));
    viewer_->setFont(designFont(QStringLiteral("Courier New"), 9.75));
    placeControl(viewer_, kViewerLeft, kViewerTop, 6255, 5175);

    chkNavigateOnly_ = new QCheckBox(QStringLiteral("Navigate Only"), client_);
    chkNavigateOnly_->setObjectName(QStringLiteral("chkNavigateOnly"));
    fixTextColour(chkNavigateOnly_, kTextOnBackground);
    placeControl(chkNavigateOnly_, 1200, 6120, 1455, 495);
    connect(chkNavigateOnly_, &QCheckBox::clicked, this,
            [this](bool ticked) { NavigateOnlyClick(state_, *this, ticked); });

    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), client_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setEnabled(false);
    placeControl(cmdCancel_, 2760, 6200, 1215, 375);
    connect(cmdCancel_, &QPushButton::clicked, this, [this] {
        CancelClick(state_);
        // Taken at once: the scan may be past the point where it can stop (sorting, writing),
        // and a button that stays pressable would ask for a second click.
        cmdCancel_->setEnabled(false);
    });

    cmdPrint_ = new QPushButton(QStringLiteral("&Print"), client_);
    cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
    placeControl(cmdPrint_, 960, 6960, 1215, 375);
    connect(cmdPrint_, &QPushButton::clicked, this,
            [this] { PrintClick(state_, output_, *this, *this); });

    cmdCopyToClipboard_ = new QPushButton(QStringLiteral("&Copy to clipboard"), client_);
    cmdCopyToClipboard_->setObjectName(QStringLiteral("cmdCopyToClipboard"));
    placeControl(cmdCopyToClipboard_, 2400, 6960, 1815, 375);
    connect(cmdCopyToClipboard_, &QPushButton::clicked, this,
            [this] { CopyToClipboardClick(state_, *this, *this); });

    // Beside the volume list, above the viewer: the listing shown is not the whole folder.
    // The mark is the window's; the listing's text stays as the scan wrote it.
    lblPartial_ = new QLabel(QStringLiteral("Partial listing: Cancel stopped the scan"), client_);
    lblPartial_->setObjectName(QStringLiteral("lblPartial"));
    lblPartial_->setTextFormat(Qt::PlainText);
    lblPartial_->setFont(labelFont);
    fixTextColour(lblPartial_, QColor(160, 0, 0));
    placeControl(lblPartial_, kViewerLeft, 480, 6255, 315);
    lblPartial_->hide();

    lblPrinter_ = new QLabel(client_);
    lblPrinter_->setObjectName(QStringLiteral("lblPrinter"));
    lblPrinter_->setTextFormat(Qt::PlainText);
    fixTextColour(lblPrinter_, kTextOnBackground);
    lblPrinter_->move(0, pixels(7800));
    // A long printer name runs under the viewer, never over the listing.
    lblPrinter_->lower();

    fitCaptions();
    // Tab walks the controls as they stand: the lists top to bottom, the box and the buttons
    // under them, then the listing.
    QWidget* const order[] = {
        drive1_, dir1_, chkNavigateOnly_, cmdCancel_, cmdPrint_, cmdCopyToClipboard_, viewer_};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmMain::fitCaptions() {
    // The design sizes are the least a control gets: under a larger font or another style a
    // control widens to its caption, and pushes its neighbour on the right along.
    const auto fit = [](QWidget* control) {
        const QSize hint = control->sizeHint();
        control->resize(std::max(control->width(), hint.width()),
                        std::max(control->height(), hint.height()));
    };
    const std::pair<QWidget*, QWidget*> rows[] = {{chkNavigateOnly_, cmdCancel_},
                                                  {cmdPrint_, cmdCopyToClipboard_}};
    for (const auto& [left, right] : rows) {
        fit(left);
        fit(right);
        const int least = left->geometry().right() + 1 + pixels(105);
        if (right->x() < least) right->move(least, right->y());
    }
}

void frmMain::buildMenus() {
    // Adds a menu command that runs `handler` when chosen.
    const auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The desktop's standard keys; the Format menu has none.
    item(file, "Save As", "mnuFileSave", [this] {
        FileSaveClick(state_, output_, *this);
    })->setShortcuts(standardKeys(QKeySequence::SaveAs, "Ctrl+Shift+S"));
    item(file, "Compare with Saved Listing...", "mnuFileCompare",
         [this] { FileCompareClick(state_, *this); });
    item(file, "Export...", "mnuFileExport", [this] { FileExportClick(state_, output_, *this); });
    item(file, "Print", "mnuFilePrint", [this] {
        FilePrintClick(state_, output_, *this, *this);
    })->setShortcuts(standardKeys(QKeySequence::Print, "Ctrl+P"));
    item(file, "Exit", "mnuFileExit", [this] {
        close();
    })->setShortcuts(standardKeys(QKeySequence::Quit, "Ctrl+Q"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    item(edit, "Copy", "mnuEditCopy", [this] { EditCopyClick(state_, *this, *this); });
    item(edit, "Copy Path Name", "mnuCopyPathName",
         [this] { CopyPathNameClick(state_, *this, *this); });
    copyCommandLine_ = item(edit, "Copy as Command Line", "mnuEditCopyCommandLine", [this] {
        CopyAsCommandLineClick(state_, *this, *this,
                               QFile::encodeName(QCoreApplication::applicationFilePath()));
    });
    copyCommandLine_->setStatusTip(kCopyCommandLineTip);

    formatMenu_ = menuBar()->addMenu(QStringLiteral("F&ormat"));
    formatMenu_->setObjectName(QStringLiteral("mnuFormat"));
    for (const FormatItem& format : kFormatItems) {
        QAction* action = formatMenu_->addAction(QString::fromLatin1(format.caption));
        action->setObjectName(QString::fromLatin1(format.objectName));
        if (format.isCheckMark()) {
            action->setCheckable(true);
            action->setChecked(state_.*format.flag);
            formatChecks_[static_cast<std::size_t>(format.option)] = action;
            connect(action, &QAction::triggered, this, [this, option = format.option] {
                FormatCheckMarkClick(state_, *this, *this, option);
            });
        } else {
            connect(action, &QAction::triggered, this,
                    [this, click = format.click] { click(state_, *this, *this); });
        }
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    // The help window and the About box are modal; when either closes, the command line is
    // handled again (the platform does not report that activation reliably).
    item(help, "Contents", "mnuHelpContents", [this] {
        showHelpWindow(this, state_.appFolder, services_);
        Activate();
    })->setShortcuts(standardKeys(QKeySequence::HelpContents, "F1"));
    item(help, "About", "mnuHelpAbout", [this] {
        showAboutBox(this, services_);
        Activate();
    });
}

void frmMain::setFormatChecked(FormatOption option, bool checked) {
    formatChecks_[static_cast<std::size_t>(option)]->setChecked(checked);
}

void frmMain::Load(FirstListing first) {
    state_.fileSystem = &services_.fileSystem;
    state_.locale = ListingLocale::system();
    state_.clock = services_.clock;
    state_.appFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    state_.workFolder = workFolder_->path();
    // DeniedList is emptied before the first scan, so that scan's own records survive.
    state_.deniedList.clear();

    // A current folder that is gone leaves the window on the root, where the tree starts.
    QByteArray start = startFolder_;
    if (start.isEmpty()) {
        const std::optional<QByteArray> current = currentFolder();
        if (!current) currentFolderCause_ = QString::fromLocal8Bit(std::strerror(errno));
        start = current.value_or("/");
    }
    state_.listedFolder = cleanFolderPath(start);
    showListedInDrive1();

    state_.sizeReaders = scanReaders();
    if (first == FirstListing::Now) RescanWithRecovery(state_, *this);
    if (first == FirstListing::InWindow) {
        // A deliberate difference: the window shows at once and makes its first listing in sight,
        // so that a large folder gives the circle and Cancel rather than a long wait with nothing
        // on screen. What is listed, and when the command line is handled, stay as they were.
        startupListingDue_ = true;
        QTimer::singleShot(0, this, &frmMain::startupListing);
    }

    label1_->setText(pathText(displayName(state_.listedFolder)));
    label1_->adjustSize();
    label1_->resize(pixels(10575), pixels(255));
    setPrinterLabel(QStringLiteral("Printer: ") + QPrinterInfo::defaultPrinterName());
    state_.navigateOnly = state_.foldersAtTop = state_.truncateNames = state_.namesOnly = false;
    state_.cancelRequested = false;
    state_.scanPhase = ScanPhase::Idle;
}

void frmMain::startupListing() {
    // The window on the screen first. The listing's turns of the event loop never wait for an
    // event, and so never send the display what is waiting for it: the request to map the window
    // would go out only when something else sent it. Waiting here sends it; a second at most.
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(20);
    while (isVisible() && windowHandle() != nullptr && !windowHandle()->isExposed() &&
           waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (workFolder_ != nullptr) RescanWithRecovery(state_, *this);  // not when closed meanwhile
    startupListingDue_ = false;
    if (activateDue_) {
        activateDue_ = false;
        Activate();
    }
}

void frmMain::Activate() {
    // The command line is handled after the start-up listing, as when the window showed only once
    // that listing was made.
    if (startupListingDue_) {
        activateDue_ = true;
        return;
    }
    ActivateHandler(state_, batch_, *this, *this);
}

void frmMain::setPrinterLabel(const QString& caption) {
    lblPrinter_->setText(caption);
    lblPrinter_->adjustSize();
    CentrePrinterLabel();
}

void frmMain::saveListingTo(const QByteArray& path, LineEnds ends) {
    SaveListingAs(state_, path, ends);
}

void frmMain::writeListingOut(LineEnds ends) {
    writeStandardOutput(listingText(state_, ends));
}

bool frmMain::printOnDefaultPrinter() {
    return PrintListing(state_, output_, services_.printer, services_.dialogs);
}

void frmMain::CentrePrinterLabel() {
    lblPrinter_->move(pixels(printerLabelLeft(kViewerLeft, twips(lblPrinter_->width()))),
                      pixels(7800));
}

void frmMain::FormResize() {
    const QRect frame = frameGeometry();
    const ViewerSize size = viewerSizeFor(twips(frame.width()), twips(frame.height()));
    viewer_->resize(pixels(size.width), pixels(size.height));
    CentrePrinterLabel();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // No close while a scan runs, nor while a handler gives the event loop a turn (a folder
    // change shows its folder before it lists it): refused without a word, as during a scan.
    if (state_.listingBusy || yielding_ > 0) {
        event->ignore();
        return;
    }
    event->accept();
    // ListingFile goes with the instance's private folder.
    workFolder_.reset();
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

void frmMain::setBusy(bool busy) {
    // The window may be marked busy again while busy (a folder change, then its scan).
    const bool goingBusy = busy && drive1_->isEnabled();
    if (goingBusy) focusBeforeBusy_ = QApplication::focusWidget();
    for (QWidget* control : std::initializer_list<QWidget*>{drive1_, dir1_, chkNavigateOnly_,
                                                            cmdPrint_, cmdCopyToClipboard_})
        control->setEnabled(!busy);
    cmdCancel_->setEnabled(busy && !state_.cancelRequested);
    // One scan at a time: the Format commands rest meanwhile.
    for (QAction* action : formatMenu_->actions()) action->setEnabled(!busy);
    if (busy) {
        if (goingBusy) focusWhileBusy_ = QApplication::focusWidget();
        return;
    }
    shape1_->setColours(kBackground, kBackground);
    // Disabling the control that had the keyboard passed it on; it comes back unless the user
    // put it somewhere meanwhile. The keys go on where the user left them: in the tree, Up and
    // Down move on from the folder just listed.
    if (focusBeforeBusy_ != nullptr && focusBeforeBusy_->isEnabled() &&
        QApplication::focusWidget() == focusWhileBusy_ && focusBeforeBusy_->window() == this)
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    focusBeforeBusy_ = focusWhileBusy_ = nullptr;
}

void frmMain::blink(bool lit) {
    shape1_->setColours(QColor(0, 0, 0), lit ? QColor(255, 0, 0) : QColor(255, 192, 192));
}

void frmMain::yieldToEventLoop() {
    ++yielding_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --yielding_;
}

QByteArray frmMain::folderListPath(const QByteArray& path) const {
    return cleanFolderPath(path);
}

void frmMain::setDir1Path(const QByteArray& path) {
    ChangeFolder(state_, *this, path);
    showListedInTree();
}

void frmMain::showFolder(const QByteArray&) {
    if (follower_ != nullptr) follower_->folderListed();
    showListedInDrive1();
}

void frmMain::buildTree() {
    // The tree reads on threads of its own, which a hung mount may keep past the window's end:
    // they share a file system of their own.
    dirModel_ = new FolderTreeModel(std::make_shared<PosixFileSystem>(),
                                    QApplication::style()->standardIcon(QStyle::SP_DirIcon), this);
    dir1_ = new FolderTree(client_);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setSelectionMode(QAbstractItemView::SingleSelection);
    dir1_->header()->hide();
    placeControl(dir1_, 720, 1320, 3735, 4365);
    follower_ =
        new TreeFollower(dir1_, dirModel_,
                         {.listedFolder = [this] { return state_.listedFolder; },
                          .busy = [this] { return state_.listingBusy; },
                          .choose = [this](const QByteArray& path) { folderChosenInTree(path); },
                          .listedGone = [this] { listedFolderGone(); }});
}

void frmMain::showListedInTree() {
    if (follower_ != nullptr) follower_->showListed(TreeFollower::Scroll::No);
}

void frmMain::folderChosenInTree(const QByteArray& path) {
    const QByteArray folder = cleanFolderPath(path);
    currentFolderCause_.clear();  // a folder the user picked is the current one now
    if (folder != state_.listedFolder) Dir1Change(state_, *this, folder);
}

void frmMain::listedFolderGone() {
    // A scan meets the loss itself; and a folder whose row went but that is still there (the
    // model dropped it for a reason of its own) is no loss. Whether it is there is asked of its
    // file system, which may hang: the look is made aside and its answer comes back as an
    // event, told only if that folder is still the one listed.
    if (state_.listingBusy) return;
    const auto look = [](const QByteArray& folder) {
        struct stat facts;
        if (::stat(folder.constData(), &facts) != 0) return errno == 0 ? ENOENT : errno;
        return S_ISDIR(facts.st_mode) ? 0 : ENOTDIR;
    };
    try {
        std::thread([window = QPointer<frmMain>(this), folder = state_.listedFolder, look] {
            const int error = look(folder);
            if (error == 0) return;
            QMetaObject::invokeMethod(
                qApp,
                [window, folder, error] {
                    if (window != nullptr) window->listedFolderLost(folder, error);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the look is made here.
        if (const int error = look(state_.listedFolder); error != 0)
            listedFolderLost(state_.listedFolder, error);
    }
}

void frmMain::listedFolderLost(const QByteArray& folder, int error) {
    if (state_.listingBusy || state_.listedFolder != folder) return;
    ListedFolderGone(state_, *this, PlatformError::fromErrno(error));
}

void frmMain::showListedInDrive1() {
    const QString volume = volumeOf(pathText(state_.listedFolder));
    const int index = drive1_->findText(volume);
    if (index >= 0)
        drive1_->setCurrentIndex(index);  // not a choice: raises no Change
    else
        refreshDrive1();  // shown once the list has it
}

void frmMain::refreshDrive1() {
    // A volume's readiness is asked of its file system, and a hung network mount would hold the
    // window for as long as it hangs: the volumes are read aside, and the answer comes back as
    // an event. A window gone by then is not told; a read still hung then ends with the program.
    if (volumesReading_) {
        volumesChanged_ = true;  // read again once this read is in
        return;
    }
    volumesReading_ = true;
    std::thread([window = QPointer<frmMain>(this)] {
        const QStringList volumes = readyVolumes();
        QMetaObject::invokeMethod(
            qApp,
            [window, volumes] {
                if (window != nullptr) window->showVolumes(volumes);
            },
            Qt::QueuedConnection);
    }).detach();
}

void frmMain::showVolumes(const QStringList& volumes) {
    volumesReading_ = false;
    if (volumesChanged_) {
        volumesChanged_ = false;
        refreshDrive1();
    }
    QStringList shown;
    for (int i = 0; i < drive1_->count(); ++i) shown << drive1_->itemText(i);
    const QString current = volumeOf(pathText(state_.listedFolder));
    if (volumes == shown) {
        if (const int index = drive1_->findText(current); index >= 0)
            drive1_->setCurrentIndex(index);
        return;
    }
    const QSignalBlocker quiet(drive1_);
    drive1_->clear();
    drive1_->addItems(volumes);
    drive1_->setCurrentIndex(std::max(0, static_cast<int>(volumes.indexOf(current))));
}

void frmMain::watchMounts() {
    // The kernel marks the mount table with an exceptional condition whenever a volume comes or
    // goes; the list follows it without polling.
    mountsFd_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (mountsFd_ < 0) return;
    auto* notifier = new QSocketNotifier(mountsFd_, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end acknowledges the change.
        char buffer[4096];
        ::lseek(mountsFd_, 0, SEEK_SET);
        while (::read(mountsFd_, buffer, sizeof buffer) > 0) {
        }
        refreshDrive1();
    });
}

void frmMain::showFolderLabel(const QString& caption) {
    captionBeforeProgress_.reset();
    label1_->setText(caption);
}

void frmMain::showProgress(const QString& text) {
    if (text.isEmpty()) {
        if (captionBeforeProgress_) label1_->setText(*captionBeforeProgress_);
        captionBeforeProgress_.reset();
        return;
    }
    if (!captionBeforeProgress_) captionBeforeProgress_ = label1_->text();
    label1_->setText(text);
}

QString frmMain::drive1() const {
    return drive1_->currentText();
}

void frmMain::setDrive1(const QString& volumeRoot) {
    int index = drive1_->findText(volumeRoot);
    if (index < 0) {
        drive1_->addItem(volumeRoot);
        index = drive1_->count() - 1;
    }
    drive1_->setCurrentIndex(index);
    Drive1Change(state_, *this);
    showListedInTree();
}

QString frmMain::volumeOf(const QString& path) const {
    // Found in the mount table, which the kernel gives without asking any file system: a hung
    // mount cannot hold the window here.
    QString volume = QStringLiteral("/");
    for (const QString& root : mountPoints()) {
        const bool holds =
            path == root || root == QLatin1String("/") || path.startsWith(root + QLatin1Char('/'));
        if (holds && root.size() > volume.size()) volume = root;
    }
    return volume;
}

QString frmMain::viewerText() const {
    return viewer_->buffer().text();
}

// The view draws only the lines in sight, from the core's buffer: a listing of a million lines
// shows at once, shown or hidden.
void frmMain::showListing(const ListingBuffer& listing) {
    viewer_->setBuffer(listing);
    // After a one-off rewrite no command line makes what is shown.
    const QString refusal = copyAsCommandLineRefusal(state_);
    copyCommandLine_->setEnabled(refusal.isEmpty());
    copyCommandLine_->setStatusTip(refusal.isEmpty() ? kCopyCommandLineTip : refusal);
    lblPartial_->setVisible(state_.listingPartial && !listing.bytes().isEmpty());
}

}  // namespace lumarist
