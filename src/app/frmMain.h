#pragma once

#include "app/BatchMode.h"
#include "app/Services.h"
#include "listing/BatchRequest.h"
#include "listing/ListingBuffer.h"
#include "listing/MainState.h"
#include "listing/MainView.h"
#include "output/OutputView.h"
#include "platform/WorkFolder.h"
#include "transforms/FormatMenu.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;

namespace lumarist {

class FolderTree;
class FolderTreeModel;
class ListingView;
class Shape;
class TreeFollower;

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
    // A run without a display has no window (BatchRun).
    frmMain(const Services& services, QList<QByteArray> arguments);
    ~frmMain() override;

    MainState& state() { return state_; }
    // The folder Load lists first, instead of the current folder.
    void setStartFolder(const QByteArray& folder) { startFolder_ = folder; }

    // Window events, in the order start-up runs them: Load (before the window shows), then
    // Activate once the window is shown, and again after the help window or About box closes.
    // The start-up listing: made before Load returns; made in the window once it is up, as any
    // scan is (the circle, Cancel), with Activate held until it is done; or left out, as a run
    // without a display that lists a folder of its own would only throw it away.
    enum class FirstListing : quint8 { Now, InWindow, None };
    void Load(FirstListing first = FirstListing::Now);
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
    void showProgress(const QString& text) override;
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
    // Whether the volumes are being read aside (their read holds the mount table open).
    bool volumesReadUnderWay() const { return volumesReading_; }

    // BatchHost
    QList<QByteArray> arguments() const override { return arguments_; }
    bool headless() const override { return false; }
    QString currentFolderCause() const override { return currentFolderCause_; }
    void hideWindow() override { hide(); }
    void requestClose() override { close(); }
    void saveListingTo(const QByteArray& path, LineEnds ends) override;
    void writeListingOut(LineEnds ends) override;
    bool printOnDefaultPrinter() override;
    void setExitStatus(int status) override { exitStatus_ = status; }

    // FormatView
    void setFormatChecked(FormatOption option, bool checked) override;

    // OutputView
    void setPrinterLabel(const QString& caption) override;
    Printer& printer() override { return services_.printer; }
    PrinterDialog& printerDialog() override { return services_.printerDialog; }
    Clipboard& clipboard() override { return services_.clipboard; }

    // FormResize: the viewer follows the window; the printer label is centred under the buttons.
    void FormResize();
    void CentrePrinterLabel();

Q_SIGNALS:
    // The window has closed: the program ends with it, hidden or not.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeControl(QWidget* widget, double left, double top, double width, double height);
    void fitCaptions();
    double twips(int pixels) const;
    int pixels(double twips) const;
    void buildTree();
    void folderChosenInTree(const QByteArray& path);
    void listedFolderGone();
    void listedFolderLost(const QByteArray& folder, int error);
    void showListedInTree();
    // Drive1 shows the volume of the listed folder, and the volumes mounted now.
    void showListedInDrive1();
    void refreshDrive1();
    void showVolumes(const QStringList& volumes);
    void watchMounts();

    Services services_;
    QList<QByteArray> arguments_;
    std::unique_ptr<WorkFolder> workFolder_;
    MainState state_;
    BatchRequest batch_;  // what the command line asks for, read afresh at each Activate
    OutputState output_;
    int exitStatus_ = 0;
    int yielding_ = 0;  // turns of the event loop given from inside a handler, nested

    QByteArray startFolder_;  // native
    // Why the process has no current folder (it was removed before the start), or empty.
    QString currentFolderCause_;
    void startupListing();
    bool startupListingDue_ = false;  // Load queued the start-up listing, which is not over yet
    bool activateDue_ = false;        // Activate came meanwhile, and runs after it
    int mountsFd_ = -1;
    bool volumesReading_ = false;  // the ready volumes are being read aside
    bool volumesChanged_ = false;  // and the mounts changed meanwhile
    // Where the keyboard was when the window went busy, and where disabling the controls moved
    // it: when the user has not moved it meanwhile, it goes back once the window is idle.
    QPointer<QWidget> focusBeforeBusy_;
    QPointer<QWidget> focusWhileBusy_;

    QWidget* client_ = nullptr;
    QComboBox* drive1_ = nullptr;
    Shape* shape1_ = nullptr;
    QLabel* label1_ = nullptr;
    // Label1's caption while a long read shows its progress there instead.
    std::optional<QString> captionBeforeProgress_;
    FolderTree* dir1_ = nullptr;
    TreeFollower* follower_ = nullptr;
    FolderTreeModel* dirModel_ = nullptr;
    ListingView* viewer_ = nullptr;
    QCheckBox* chkNavigateOnly_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdCopyToClipboard_ = nullptr;
    QLabel* lblPrinter_ = nullptr;
    QLabel* lblPartial_ = nullptr;  // shown while the viewer holds a listing Cancel cut short
    QMenu* formatMenu_ = nullptr;
    std::array<QAction*, kFormatOptionCount> formatChecks_{};
    QAction* copyCommandLine_ = nullptr;
};

}  // namespace lumarist
