#pragma once

#include "app/BatchMode.h"
#include "app/BatchRequest.h"
#include "app/Services.h"
#include "listing/ListingBuffer.h"
#include "listing/MainState.h"
#include "listing/MainView.h"
#include "output/OutputView.h"
#include "platform/WorkFolder.h"
#include "transforms/FormatView.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAbstractFileIconProvider;
class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace lumarist {

class ListingView;
class Shape;

// The main window: the listing viewer beside the drive and folder lists, the buttons and the
// menus. Each event goes to its handler; the handlers reach the window only through MainView.
class frmMain : public QMainWindow,
                public MainView,
                public BatchHost,
                public FormatView,
                public OutputView {
    Q_OBJECT

public:
    // The window uses the services it is given, and they outlive it.
    // `headless`: no display, so a window left open could not be seen.
    frmMain(const Services& services, QList<QByteArray> arguments, bool headless = false);
    ~frmMain() override;

    MainState& state() { return state_; }
    // The folder Load lists first, instead of the current folder.
    void setStartFolder(const QByteArray& folder) { startFolder_ = folder; }

    // Window events, in the order start-up runs them: Load (before the window shows), then
    // Activate once the window is shown, and again after the help window or About box closes.
    // `firstListing` false leaves out the start-up listing, which a run without a display that
    // lists a folder of its own would only throw away.
    void Load(bool firstListing = true);
    void Activate();
    // The exit status of the run: non-zero when the command line asked for a listing that was
    // neither saved nor printed. (A signal ends the run from where it is: RunEnding.)
    int exitStatus() const { return exitStatus_; }

    // MainView
    void setBusy(bool busy) override;
    void blink(bool lit) override;
    void yieldToEventLoop() override;
    QByteArray folderListPath(const QByteArray& path) const override;
    void showFolder(const QByteArray& folder) override;
    void showFolderLabel(const QString& caption) override;
    QString drive1() const override;
    void setDrive1(const QString& volumeRoot) override;
    QString volumeOf(const QString& path) const override;
    void showListing(const ListingBuffer& listing) override;
    Dialogs& dialogs() override { return services_.dialogs; }

    // The listed folder, native bytes, and the text the viewer shows, lines separated as in the
    // listing.
    const QByteArray& dir1Path() const { return state_.listedFolder; }
    QString viewerText() const;
    // Points the folder list at a folder, as a choice of volume does: lists it when it is
    // another than the listed one. Throws PlatformError when the folder cannot be opened.
    void setDir1Path(const QByteArray& path);

    // BatchHost
    QList<QByteArray> arguments() const override { return arguments_; }
    bool headless() const override { return headless_; }
    void hideWindow() override { hide(); }
    void requestClose() override { close(); }
    void saveListingAs(const QByteArray& path, LineEnds ends) override;
    void writeListingOut(LineEnds ends) override;
    bool printListing() override;
    void setExitStatus(int status) override { exitStatus_ = status; }

    // FormatView
    void setFormatChecked(FormatOption option, bool checked) override;

    // OutputView
    void setPrinterLabel(const QString& caption) override;
    Printer& printer() override { return services_.printer; }
    PrinterDialog& printerDialog() override { return services_.printerDialog; }
    Clipboard& clipboard() override { return services_.clipboard; }

    // Resize: the viewer follows the window; the printer label is centred under the buttons.
    void Resize();
    void CentrePrinterLabel();

Q_SIGNALS:
    // The window has closed: the program ends with it, hidden or not.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeControl(QWidget* widget, double left, double top, double width, double height);
    double twips(int pixels) const;
    int pixels(double twips) const;
    enum class ScrollTree { No, Yes };
    // The tree's highlight on the listed folder; scrolled to it while it is newly listed.
    void showListedInTree(ScrollTree scroll);
    void treeCurrentChanged(const QModelIndex& current);
    void folderChosenInTree(const QByteArray& path);
    // Drive1 shows the volume of the listed folder, and the volumes mounted now.
    void showListedInDrive1();
    void refreshDrive1();
    void watchMounts();
    void startTree();

    Services services_;
    QList<QByteArray> arguments_;
    bool headless_;
    std::unique_ptr<WorkFolder> workFolder_;
    MainState state_;
    BatchRequest batch_;  // what the command line asks for, read afresh at each Activate
    OutputState output_;
    int exitStatus_ = 0;
    int yielding_ = 0;  // turns of the event loop given from inside a handler, nested

    QByteArray startFolder_;       // native
    bool choosingInTree_ = false;  // the listed folder is the one the user chose in the tree
    bool syncingTree_ = false;
    bool treeStarted_ = false;  // the tree reads folders only once it is drawn
    bool treeReady_ = false;
    bool scrollToListed_ = false;  // the tree follows the listed folder until the user scrolls
    bool scrollingTree_ = false;
    bool followQueued_ = false;
    bool treeChangeQueued_ = false;
    int mountsFd_ = -1;
    std::unique_ptr<QAbstractFileIconProvider> iconProvider_;

    QWidget* client_ = nullptr;
    QComboBox* drive1_ = nullptr;
    Shape* shape1_ = nullptr;
    QLabel* label1_ = nullptr;
    QTreeView* dir1_ = nullptr;
    QFileSystemModel* dirModel_ = nullptr;
    ListingView* viewer_ = nullptr;
    QCheckBox* chkNavigateOnly_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdCopyToClipboard_ = nullptr;
    QLabel* lblPrinter_ = nullptr;
    QMenu* formatMenu_ = nullptr;
    QAction* formatChecks_[6] = {};
};

}  // namespace lumarist
