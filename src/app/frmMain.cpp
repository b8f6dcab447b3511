#include "app/frmMain.h"

#include "app/AppIcon.h"
#include "app/ListingView.h"
#include "app/MainLayout.h"
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "listing/BuildListing.h"
#include "listing/ListingText.h"
#include "listing/Navigation.h"
#include "output/ExportCommand.h"
#include "output/PrintListing.h"
#include "output/SaveAndCopy.h"
#include "platform/AppTitle.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/StandardOutput.h"
#include "platform/Twips.h"
#include "platform/qt/DesignFont.h"
#include "transforms/CompareCommand.h"
#include "transforms/FormatMenu.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumarist {

namespace {

const QColor kBackground(255, 255, 192);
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

// The folder tree asks for no more than one folder icon. The toolkit's own provider finds a
// file's type by reading the file, which on a pipe or a kernel file never returns; the tree
// shows folders only, so it never needs to know.
class FolderIconProvider : public QAbstractFileIconProvider {
public:
    explicit FolderIconProvider(const QIcon& folder) : folder_(folder) {}
    QIcon icon(IconType) const override { return folder_; }
    QIcon icon(const QFileInfo&) const override { return folder_; }
    QString type(const QFileInfo&) const override { return QStringLiteral("Folder"); }

private:
    const QIcon folder_;
};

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

// The process's current folder as the system names it.
QByteArray currentFolder() {
    QByteArray path(4096, Qt::Uninitialized);
    while (::getcwd(path.data(), static_cast<size_t>(path.size())) == nullptr) {
        if (errno != ERANGE) return "/";  // gone or unreachable: the root is always there
        path.resize(path.size() * 2);
    }
    path.truncate(static_cast<qsizetype>(std::strlen(path.constData())));
    return path;
}

// The folder list's form of a native path: absolute, clean ("." and ".." taken out by name, as
// the path reads), a trailing separator only at the root. Names stay bytes.
QByteArray cleanFolderPath(const QByteArray& path) {
    const QByteArray absolute = path.startsWith('/') ? path : currentFolder() + '/' + path;
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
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

frmMain::frmMain(const Services& services, QList<QByteArray> arguments, bool headless)
    : services_(services), arguments_(std::move(arguments)), headless_(headless) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    // Without a display nobody sees the window: it goes without its icon, its volume list and
    // its printer's name, which would cost a run more than a small folder's listing.
    if (!headless_) setWindowIcon(appIcon());
    // ListingFile is the one name the program writes in its working folder.
    workFolder_ =
        std::make_unique<WorkFolder>(std::initializer_list<const char*>{kListingFileName});
    buildControls();
    buildMenus();
    // Design position and size, in twips.
    setGeometry(pixels(285), pixels(870), pixels(11505), pixels(9345));
}

frmMain::~frmMain() {
    // The model's reader thread uses the icon provider: the model goes first.
    delete dirModel_;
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
    if (!headless_) drive1_->addItems(readyVolumes());
    placeControl(drive1_, 720, 480, 2535, 315);
    connect(drive1_, &QComboBox::activated, this, [this] {
        Drive1Change(state_, *this);
        showListedInTree(ScrollTree::No);
    });
    if (!headless_) watchMounts();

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

    // The tree reads nothing until it is drawn: a hidden run needs no tree at all.
    iconProvider_ = std::make_unique<FolderIconProvider>(
        headless_ ? QIcon() : QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    dirModel_ = new QFileSystemModel(this);
    dirModel_->setIconProvider(iconProvider_.get());
    dirModel_->setOptions(QFileSystemModel::DontUseCustomDirectoryIcons |
                          QFileSystemModel::DontResolveSymlinks);
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    dirModel_->setReadOnly(true);
    dir1_ = new QTreeView(client_);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setSelectionMode(QAbstractItemView::SingleSelection);
    dir1_->header()->hide();
    placeControl(dir1_, 720, 1320, 3735, 4365);
    dir1_->viewport()->installEventFilter(this);
    // The model reads folders in the background, and rows come and go as they are read and as
    // folders change. The tree follows the listed folder through all that until the user
    // scrolls, expands or collapses; from then on it stays where the user put it, and scrolls
    // by itself again only when another folder is listed.
    const auto follow = [this] {
        if (!scrollToListed_ || followQueued_) return;
        followQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            followQueued_ = false;
            showListedInTree(ScrollTree::Yes);
        });
    };
    connect(dirModel_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(dirModel_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(dirModel_, &QAbstractItemModel::layoutChanged, this, follow);
    const auto userTookOver = [this] {
        if (!scrollingTree_) scrollToListed_ = false;
    };
    connect(dir1_->verticalScrollBar(), &QScrollBar::actionTriggered, this, userTookOver);
    connect(dir1_, &QTreeView::expanded, this, userTookOver);
    connect(dir1_, &QTreeView::collapsed, this, userTookOver);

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

    lblPrinter_ = new QLabel(client_);
    lblPrinter_->setObjectName(QStringLiteral("lblPrinter"));
    lblPrinter_->setTextFormat(Qt::PlainText);
    fixTextColour(lblPrinter_, kTextOnBackground);
    lblPrinter_->move(0, pixels(7800));
    // A long printer name runs under the viewer, never over the listing.
    lblPrinter_->lower();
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
    item(edit, "Copy as Command Line", "mnuEditCopyCommandLine", [this] {
        CopyAsCommandLineClick(state_, *this, *this,
                               QFile::encodeName(QCoreApplication::applicationFilePath()));
    });

    formatMenu_ = menuBar()->addMenu(QStringLiteral("F&ormat"));
    formatMenu_->setObjectName(QStringLiteral("mnuFormat"));
    QMenu* f = formatMenu_;
    const auto format = [this](void (*handler)(MainState&, MainView&, FormatView&)) {
        return [this, handler] { handler(state_, *this, *this); };
    };
    QAction* namesOnly = item(f, "Names Only", "mnuFormatNamesOnly", format(FormatNamesOnlyClick));
    item(f, "Add Before Names", "mnuFormatAddBeforeName", format(FormatAddBeforeNameClick));
    item(f, "Add After Names", "mnuFormatAddAfterName", format(FormatAddAfterNameClick));
    QAction* breakHeading =
        item(f, "Break Long Folder Name (Heading) into 2 Lines", "mnuFormatBreakLongFolderNames",
             format(FormatBreakLongFolderNamesClick));
    QAction* foldersAtTop = item(f, "Folders at Top of Listing", "mnuFormatFoldersTopListing",
                                 format(FormatFoldersTopListingClick));
    item(f, "Hack/Cut Line", "mnuFormatHackLine", format(FormatHackLineClick));
    item(f, "Remove Folders from Listing", "mnuFormatRemoveFoldersFromListing",
         format(FormatRemoveFoldersFromListingClick));
    QAction* truncate = item(f, "Truncate Names over 40", "mnuFormatTruncateNamesOver40",
                             format(FormatTruncateNamesOver40Click));
    item(f, "Spacing", "mnuFormatSpacing", format(FormatSpacingClick));
    QAction* isoDates = item(f, "ISO Dates", "mnuFormatIsoDates", format(FormatIsoDatesClick));
    QAction* totals = item(f, "Totals", "mnuFormatTotals", format(FormatTotalsClick));
    formatChecks_[static_cast<int>(FormatOption::NamesOnly)] = namesOnly;
    formatChecks_[static_cast<int>(FormatOption::TruncateNames)] = truncate;
    formatChecks_[static_cast<int>(FormatOption::BreakHeading)] = breakHeading;
    formatChecks_[static_cast<int>(FormatOption::FoldersAtTop)] = foldersAtTop;
    formatChecks_[static_cast<int>(FormatOption::IsoDates)] = isoDates;
    formatChecks_[static_cast<int>(FormatOption::Totals)] = totals;
    for (QAction* check : formatChecks_) check->setCheckable(true);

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
    formatChecks_[static_cast<int>(option)]->setChecked(checked);
}

void frmMain::Load(bool firstListing) {
    state_.fileSystem = &services_.fileSystem;
    state_.locale = ListingLocale::system();
    state_.clock = services_.clock;
    state_.appFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    state_.workFolder = workFolder_->path();
    // DeniedList is emptied before the first scan, so that scan's own records survive.
    state_.deniedList.clear();

    state_.listedFolder = cleanFolderPath(startFolder_.isEmpty() ? currentFolder() : startFolder_);
    showListedInDrive1();

    state_.sizeReaders = 2;
    if (firstListing) RescanWithRecovery(state_, *this);

    label1_->setText(pathText(displayName(state_.listedFolder)));
    label1_->adjustSize();
    label1_->resize(pixels(10575), pixels(255));
    if (!headless_)
        setPrinterLabel(QStringLiteral("Printer: ") + QPrinterInfo::defaultPrinterName());
    state_.navigateOnly = state_.foldersAtTop = state_.truncateNames = state_.namesOnly = false;
    state_.cancelRequested = false;
    state_.scanPhase = ScanPhase::Idle;
}

void frmMain::Activate() {
    ActivateHandler(state_, batch_, *this, *this);
}

void frmMain::setPrinterLabel(const QString& caption) {
    lblPrinter_->setText(caption);
    lblPrinter_->adjustSize();
    CentrePrinterLabel();
}

void frmMain::saveListingAs(const QByteArray& path, LineEnds ends) {
    SaveListingAs(state_, path, ends);
}

void frmMain::writeListingOut(LineEnds ends) {
    writeStandardOutput(listingText(state_, ends));
}

bool frmMain::printListing() {
    return PrintListing(state_, output_, services_.printer, services_.dialogs);
}

void frmMain::CentrePrinterLabel() {
    lblPrinter_->move(pixels(printerLabelLeft(kViewerLeft, twips(lblPrinter_->width()))),
                      pixels(7800));
}

void frmMain::Resize() {
    const QRect frame = frameGeometry();
    const ViewerSize size = viewerSizeFor(twips(frame.width()), twips(frame.height()));
    viewer_->resize(pixels(size.width), pixels(size.height));
    CentrePrinterLabel();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Resize();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The tree starts reading when it is first drawn, so a run whose window is hidden again at
    // once (the batch mode) or never seen (no display) reads no folder for it.
    if (!treeStarted_ && !headless_ && event->type() == QEvent::Paint &&
        watched == dir1_->viewport()) {
        treeStarted_ = true;
        QTimer::singleShot(0, this, &frmMain::startTree);
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::startTree() {
    dirModel_->setRootPath(QStringLiteral("/"));
    dir1_->setModel(dirModel_);
    for (int column = 1; column < dirModel_->columnCount(); ++column) dir1_->hideColumn(column);
    dir1_->setRootIndex(dirModel_->index(QStringLiteral("/")).parent());
    connect(dir1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmMain::treeCurrentChanged);
    treeReady_ = true;
    scrollToListed_ = true;
    showListedInTree(ScrollTree::Yes);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // No close while a scan runs; it is refused without a word.
    if (state_.listingBusy) {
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
    for (QWidget* control : std::initializer_list<QWidget*>{drive1_, dir1_, chkNavigateOnly_,
                                                            cmdPrint_, cmdCopyToClipboard_})
        control->setEnabled(!busy);
    cmdCancel_->setEnabled(busy && !state_.cancelRequested);
    // One scan at a time: the Format commands rest meanwhile.
    for (QAction* action : formatMenu_->actions()) action->setEnabled(!busy);
    if (!busy) shape1_->setColours(kBackground, kBackground);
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
    showListedInTree(ScrollTree::No);
}

void frmMain::showFolder(const QByteArray&) {
    // A folder chosen in the tree is in view already; any other is brought into view.
    scrollToListed_ = !choosingInTree_;
    showListedInTree(ScrollTree::Yes);
    showListedInDrive1();
}

void frmMain::treeCurrentChanged(const QModelIndex& current) {
    if (syncingTree_ || !current.isValid()) return;
    // The change runs once the click is over: a listing started inside the mouse handler would
    // let the tree take the release, or a scroll meanwhile, as a choice of the row under the
    // pointer.
    if (treeChangeQueued_) return;
    treeChangeQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        treeChangeQueued_ = false;
        const QModelIndex chosen = dir1_->currentIndex();
        if (!chosen.isValid() || state_.listingBusy) {
            showListedInTree(ScrollTree::No);
            return;
        }
        const QByteArray path = cleanFolderPath(nativePath(dirModel_->filePath(chosen)));
        if (path != state_.listedFolder) folderChosenInTree(path);
    });
}

void frmMain::folderChosenInTree(const QByteArray& path) {
    choosingInTree_ = true;
    Dir1Change(state_, *this, path);
    choosingInTree_ = false;
    // Whatever the tree did meanwhile, its highlight is the listed folder's.
    showListedInTree(ScrollTree::No);
}

void frmMain::showListedInTree(ScrollTree scroll) {
    if (!treeReady_) return;
    const QModelIndex index = dirModel_->index(pathText(state_.listedFolder));
    if (!index.isValid()) return;
    if (dir1_->currentIndex() != index || !dir1_->selectionModel()->isSelected(index)) {
        // The view brings a new current row into view itself, expanding its parents.
        syncingTree_ = scrollingTree_ = true;
        dir1_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncingTree_ = scrollingTree_ = false;
    }
    if (scroll == ScrollTree::Yes && scrollToListed_) {
        scrollingTree_ = true;
        dir1_->scrollTo(index, QAbstractItemView::PositionAtCenter);
        scrollingTree_ = false;
    }
}

void frmMain::showListedInDrive1() {
    if (headless_) return;
    const QString volume = volumeOf(pathText(state_.listedFolder));
    int index = drive1_->findText(volume);
    if (index < 0) {
        refreshDrive1();
        index = drive1_->findText(volume);
    }
    if (index >= 0) drive1_->setCurrentIndex(index);  // not a choice: raises no Change
}

void frmMain::refreshDrive1() {
    const QStringList volumes = readyVolumes();
    QStringList shown;
    for (int i = 0; i < drive1_->count(); ++i) shown << drive1_->itemText(i);
    if (volumes == shown) return;
    const QString current = volumeOf(pathText(state_.listedFolder));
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
    label1_->setText(caption);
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
    showListedInTree(ScrollTree::No);
}

QString frmMain::volumeOf(const QString& path) const {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

QString frmMain::viewerText() const {
    return viewer_->buffer().text();
}

// The view draws only the lines in sight, from the core's buffer: a listing of a million lines
// shows at once, shown or hidden.
void frmMain::showListing(const ListingBuffer& listing) {
    viewer_->setBuffer(listing);
}

}  // namespace lumarist
