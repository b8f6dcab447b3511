#include "app/frmMain.h"

#include "app/AppIcon.h"
#include "app/MainLayout.h"
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "listing/BuildListing.h"
#include "listing/Navigation.h"
#include "output/ExportCommand.h"
#include "output/PrintListing.h"
#include "output/SaveAndCopy.h"
#include "platform/DesignFont.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/QtDialogs.h"
#include "platform/Twips.h"
#include "transforms/CompareCommand.h"
#include "transforms/FormatMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace lumarist {

namespace {

const QColor kBackground(255, 255, 192);

QColor qtColour(Rgb c) {
    return QColor(c.red, c.green, c.blue);
}

// The text with every CR LF turned into LF, as the text view wants its lines; a lone CR stays.
// Copies runs between CRs whole: a million-line listing must not go character by character.
QByteArray withoutCarriageReturns(const QByteArray& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    const char* from = text.constData();
    const char* const end = from + text.size();
    while (from < end) {
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', end - from));
        const char* runEnd = cr != nullptr ? cr : end;
        std::memcpy(to, from, runEnd - from);
        to += runEnd - from;
        if (cr == nullptr) break;
        if (cr + 1 == end || cr[1] != '\n') *to++ = '\r';
        from = cr + 1;
    }
    out.truncate(to - out.data());
    return out;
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

// The folder list's form of a path: absolute, clean, a trailing separator only at the root.
QString folderListPath(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

}  // namespace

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

frmMain::frmMain(std::unique_ptr<Dialogs> dialogs, QStringList arguments, bool headless)
    : dialogs_(std::move(dialogs)),
      arguments_(std::move(arguments)),
      headless_(headless),
      printerDialog_(printer_, this) {
    if (!dialogs_) dialogs_ = std::make_unique<QtDialogs>(this);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lumarist"));
    setWindowIcon(appIcon());
    workFolder_ = std::make_unique<WorkFolder>();
    buildControls();
    buildMenus();
    // Design position and size, in twips.
    setGeometry(pixels(285), pixels(870), pixels(11505), pixels(9345));
}

frmMain::~frmMain() = default;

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
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, kBackground);
    client_->setPalette(palette);
    client_->setAutoFillBackground(true);
    // The controls' own face: a small sans serif, so that captions fit their design sizes.
    client_->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));
    setCentralWidget(client_);

    drive1_ = new QComboBox(client_);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->addItems(readyVolumes());
    placeControl(drive1_, 720, 480, 2535, 315);
    connect(drive1_, &QComboBox::activated, this, [this] { Drive1Change(state_, *this); });

    shape1_ = new Shape(client_);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    placeControl(shape1_, 240, 480, 255, 255);

    label1_ = new QLabel(client_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    QFont labelFont = designFont(QStringLiteral("MS Sans Serif"), 8.25);
    labelFont.setBold(true);
    label1_->setFont(labelFont);
    QPalette blue = label1_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label1_->setPalette(blue);
    placeControl(label1_, 720, 960, 10575, 255);

    dirModel_ = new QFileSystemModel(this);
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    dirModel_->setReadOnly(true);
    dirModel_->setRootPath(QStringLiteral("/"));
    dir1_ = new QTreeView(client_);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setModel(dirModel_);
    for (int column = 1; column < dirModel_->columnCount(); ++column) dir1_->hideColumn(column);
    dir1_->header()->hide();
    dir1_->setRootIndex(dirModel_->index(QStringLiteral("/")).parent());
    placeControl(dir1_, 720, 1320, 3735, 4365);
    // The model reads folders in the background: bring the current one into view once it is in.
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this] {
        dir1_->scrollTo(dir1_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(dir1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!syncingTree_ && current.isValid())
                    folderChosenInTree(dirModel_->filePath(current));
            });

    viewer_ = new QPlainTextEdit(client_);
    viewer_->setObjectName(QStringLiteral("RichTextBox1"));
    viewer_->setReadOnly(true);
    viewer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Lines wrap only beyond 150000 twips, which no listing line reaches: no wrapping at all.
    viewer_->setLineWrapMode(QPlainTextEdit::NoWrap);
    viewer_->setFont(designFont(QStringLiteral("Courier New"), 9.75));
    placeControl(viewer_, kViewerLeft, kViewerTop, 6255, 5175);

    chkNavigateOnly_ = new QCheckBox(QStringLiteral("Navigate Only"), client_);
    chkNavigateOnly_->setObjectName(QStringLiteral("chkNavigateOnly"));
    placeControl(chkNavigateOnly_, 1200, 6120, 1455, 495);
    connect(chkNavigateOnly_, &QCheckBox::clicked, this,
            [this](bool ticked) { NavigateOnlyClick(state_, *this, ticked); });

    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), client_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setEnabled(false);
    placeControl(cmdCancel_, 2760, 6200, 1215, 375);
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { CancelClick(state_); });

    cmdPrint_ = new QPushButton(QStringLiteral("&Print"), client_);
    cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
    placeControl(cmdPrint_, 960, 6960, 1215, 375);
    connect(cmdPrint_, &QPushButton::clicked, this,
            [this] { PrintClick(state_, output_, *this, *this); });

    cmdCopyToClipboard_ = new QPushButton(QStringLiteral("&Copy to clipboard"), client_);
    cmdCopyToClipboard_->setObjectName(QStringLiteral("cmdCopyToClipboard"));
    placeControl(cmdCopyToClipboard_, 2400, 6960, 1815, 375);
    connect(cmdCopyToClipboard_, &QPushButton::clicked, this,
            [this] { CopyToClipboardClick(*this, *this); });

    lblPrinter_ = new QLabel(client_);
    lblPrinter_->setObjectName(QStringLiteral("lblPrinter"));
    lblPrinter_->setTextFormat(Qt::PlainText);
    lblPrinter_->move(0, pixels(7800));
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
    item(file, "Save As", "mnuFileSave", [this] { FileSaveClick(state_, output_, *this); });
    item(file, "Compare with Saved Listing...", "mnuFileCompare",
         [this] { FileCompareClick(state_, *this); });
    item(file, "Export...", "mnuFileExport", [this] { FileExportClick(state_, output_, *this); });
    item(file, "Print", "mnuFilePrint", [this] { FilePrintClick(state_, output_, *this, *this); });
    item(file, "Exit", "mnuFileExit", [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    item(edit, "Copy", "mnuEditCopy", [this] { EditCopyClick(*this, *this); });
    item(edit, "Copy Path Name", "mnuCopyPathName", [this] { CopyPathNameClick(*this, *this); });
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
    QAction* totals = item(f, "Totals", "mnuFormatTotals", format(FormatTotalsClick));
    formatChecks_[static_cast<int>(FormatOption::NamesOnly)] = namesOnly;
    formatChecks_[static_cast<int>(FormatOption::TruncateNames)] = truncate;
    formatChecks_[static_cast<int>(FormatOption::BreakHeading)] = breakHeading;
    formatChecks_[static_cast<int>(FormatOption::FoldersAtTop)] = foldersAtTop;
    formatChecks_[static_cast<int>(FormatOption::Totals)] = totals;
    for (QAction* check : formatChecks_) check->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    // The help window and the About box are modal; when either closes, the command line is
    // handled again (the platform does not report that activation reliably).
    item(help, "Contents", "mnuHelpContents", [this] {
        showHelpWindow(this, state_.appFolder, *dialogs_);
        Activate();
    });
    item(help, "About", "mnuHelpAbout", [this] {
        showAboutBox(this, *dialogs_);
        Activate();
    });
}

void frmMain::setFormatChecked(FormatOption option, bool checked) {
    formatChecks_[static_cast<int>(option)]->setChecked(checked);
}

void frmMain::Load(bool firstListing) {
    state_.fileSystem = &fileSystem_;
    state_.locale = ListingLocale::system();
    state_.clock = [] { return static_cast<qint64>(std::time(nullptr)); };
    state_.appFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    state_.workFolder = workFolder_->path();
    state_.foldersToTop = [this] { FoldersToTop(state_, *this); };
    // DeniedList is emptied before the first scan, so that scan's own records survive.
    state_.deniedList.clear();

    dir1Path_ = folderListPath(QDir::currentPath());
    syncingTree_ = true;
    const int drive = drive1_->findText(volumeOf(dir1Path_));
    if (drive >= 0) drive1_->setCurrentIndex(drive);
    dir1_->setCurrentIndex(dirModel_->index(dir1Path_));
    syncingTree_ = false;

    state_.sizeReaders = 2;
    if (firstListing) RescanWithRecovery(state_, *this);

    label1_->setText(dir1Path_);
    label1_->adjustSize();
    label1_->resize(pixels(10575), pixels(255));
    setPrinterLabel(QStringLiteral("Printer: ") + QPrinterInfo::defaultPrinterName());
    state_.navigateOnly = state_.foldersAtTop = state_.truncateNames = state_.namesOnly = false;
    state_.cancelRequested = false;
    state_.scanPhase = ScanPhase::Idle;
}

void frmMain::Activate() {
    ActivateHandler(state_, *this, *this);
}

void frmMain::setPrinterLabel(const QString& caption) {
    lblPrinter_->setText(caption);
    lblPrinter_->adjustSize();
    CentrePrinterLabel();
}

void frmMain::saveListingAs(const QString& path) {
    SaveListingAs(state_, path);
}

bool frmMain::printListing() {
    return PrintListing(state_, output_, printer_, *dialogs_);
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

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (viewerStale_) showViewerText();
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

void frmMain::setControlEnabled(Control control, bool enabled) {
    QWidget* widget = nullptr;
    switch (control) {
        case Control::Drive1:
            widget = drive1_;
            break;
        case Control::Dir1:
            widget = dir1_;
            break;
        case Control::chkNavigateOnly:
            widget = chkNavigateOnly_;
            break;
        case Control::cmdCancel:
            widget = cmdCancel_;
            // Cancel is enabled exactly while a scan runs: one scan at a time, so the Format
            // commands rest meanwhile.
            for (QAction* action : formatMenu_->actions()) action->setEnabled(!enabled);
            break;
        case Control::cmdPrint:
            widget = cmdPrint_;
            break;
        case Control::cmdCopyToClipboard:
            widget = cmdCopyToClipboard_;
            break;
    }
    widget->setEnabled(enabled);
}

void frmMain::setShape1Colours(Rgb border, Rgb fill) {
    shape1_->setColours(qtColour(border), qtColour(fill));
}

void frmMain::yieldToEventLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void frmMain::setDir1Path(const QString& path) {
    const QString cleaned = folderListPath(path);
    if (cleaned == dir1Path_) return;  // no change, no Change event
    const int fd = ::open(nativePath(cleaned).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw PlatformError::fromErrno(errno);
    ::close(fd);
    dir1Path_ = cleaned;
    syncingTree_ = true;
    const QModelIndex index = dirModel_->index(cleaned);
    dir1_->setCurrentIndex(index);
    dir1_->scrollTo(index);
    syncingTree_ = false;
    Dir1Change(state_, *this);
}

void frmMain::folderChosenInTree(const QString& path) {
    dir1Path_ = folderListPath(path);
    Dir1Change(state_, *this);
}

void frmMain::setLabel1(const QString& caption) {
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
}

QString frmMain::volumeOf(const QString& path) const {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

QString frmMain::viewerText() const {
    return QString::fromUtf8(viewerContent_);
}

void frmMain::setViewerText(const QString& text) {
    viewerContent_ = text.toUtf8();
    showViewerText();
}

void frmMain::loadViewerFile(const QByteArray& nativePath) {
    viewerContent_ = fileSystem_.readFile(nativePath);
    showViewerText();
}

void frmMain::showViewerText() {
    // A hidden window does not lay out a long listing; it does so when it is shown.
    if (!isVisible()) {
        viewerStale_ = true;
        return;
    }
    viewerStale_ = false;
    viewer_->setPlainText(QString::fromUtf8(withoutCarriageReturns(viewerContent_)));
}

}  // namespace lumarist
