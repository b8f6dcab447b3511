#pragma once

#include "app/BatchMode.h"
#include "listing/MainState.h"
#include "listing/MainView.h"
#include "output/OutputView.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtClipboard.h"
#include "platform/QtPrinter.h"
#include "platform/WorkFolder.h"
#include "transforms/FormatView.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace lumarist {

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
    // `dialogs` answers every modal box; without one the window shows the real boxes.
    // `headless`: no display, so a window left open could not be seen.
    frmMain(std::unique_ptr<Dialogs> dialogs, QStringList arguments, bool headless = false);
    ~frmMain() override;

    MainState& state() { return state_; }

    // Window events, in the order start-up runs them: Load (before the window shows), then
    // Activate once the window is shown, and again after the help window or About box closes.
    // `firstListing` false leaves out the start-up listing, which a run without a display that
    // lists a folder of its own would only throw away.
    void Load(bool firstListing = true);
    void Activate();
    // The exit status of the run: non-zero when the command line asked for a listing that was
    // neither saved nor printed.
    int exitStatus() const { return exitStatus_; }

    // MainView
    void setControlEnabled(Control control, bool enabled) override;
    void setShape1Colours(Rgb border, Rgb fill) override;
    void yieldToEventLoop() override;
    QString dir1Path() const override { return dir1Path_; }
    void setDir1Path(const QString& path) override;
    void setLabel1(const QString& caption) override;
    QString drive1() const override;
    void setDrive1(const QString& volumeRoot) override;
    QString volumeOf(const QString& path) const override;
    QString viewerText() const override;
    void setViewerText(const QString& text) override;
    void loadViewerFile(const QByteArray& nativePath) override;
    Dialogs& dialogs() override { return *dialogs_; }

    // BatchHost
    QStringList arguments() const override { return arguments_; }
    bool headless() const override { return headless_; }
    void hideWindow() override { hide(); }
    void requestClose() override { close(); }
    void saveListingAs(const QString& path) override;
    bool printListing() override;
    void setExitStatus(int status) override { exitStatus_ = status; }

    // FormatView
    void setFormatChecked(FormatOption option, bool checked) override;

    // OutputView
    void setPrinterLabel(const QString& caption) override;
    void CentrePrinterLabel() override;
    Printer& printer() override { return printer_; }
    PrinterDialog& printerDialog() override { return printerDialog_; }
    Clipboard& clipboard() override { return clipboard_; }

    // Resize: the viewer follows the window; the printer label is centred under the buttons.
    void Resize();

Q_SIGNALS:
    // The window has closed: the program ends with it, hidden or not.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeControl(QWidget* widget, double left, double top, double width, double height);
    double twips(int pixels) const;
    int pixels(double twips) const;
    void showViewerText();
    void folderChosenInTree(const QString& path);

    std::unique_ptr<Dialogs> dialogs_;
    QStringList arguments_;
    bool headless_;
    PosixFileSystem fileSystem_;
    std::unique_ptr<WorkFolder> workFolder_;
    MainState state_;
    OutputState output_;
    QtPrinter printer_;
    QtPrinterDialog printerDialog_;
    QtClipboard clipboard_;
    int exitStatus_ = 0;

    QString dir1Path_;
    QByteArray viewerContent_;  // the viewer's text as UTF-8 with CR LF, laid out when shown
    bool viewerStale_ = false;
    bool syncingTree_ = false;

    QWidget* client_ = nullptr;
    QComboBox* drive1_ = nullptr;
    Shape* shape1_ = nullptr;
    QLabel* label1_ = nullptr;
    QTreeView* dir1_ = nullptr;
    QFileSystemModel* dirModel_ = nullptr;
    QPlainTextEdit* viewer_ = nullptr;
    QCheckBox* chkNavigateOnly_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdCopyToClipboard_ = nullptr;
    QLabel* lblPrinter_ = nullptr;
    QMenu* formatMenu_ = nullptr;
    QAction* formatChecks_[5] = {};
};

}  // namespace lumarist
