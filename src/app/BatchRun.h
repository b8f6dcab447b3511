#pragma once

#include "app/BatchMode.h"
#include "listing/BatchRequest.h"
#include "listing/MainState.h"
#include "output/OutputView.h"
#include "platform/WorkFolder.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumarist {

class Dialogs;
class FileSystem;
class Printer;

// A run that shows no window: the command line's listing made, saved, written out or printed
// through the same handlers the window uses, with no widget and no folder tree behind them. Its
// messages go to the dialogs it is given (standard error).
class BatchRun : public MainView, public BatchHost {
public:
    // `printer` is made the first time the run prints, and only then.
    BatchRun(FileSystem& fileSystem, Dialogs& dialogs, std::function<Printer&()> printer,
             QList<QByteArray> arguments);
    ~BatchRun() override;

    // The state the window's Load gives, the folder list on the current folder, without the
    // start-up listing nobody would see.
    void Load();
    // Handles the command line, read once: `read` is what Main made of it.
    void Activate(const CommandLineRead& read);
    // The working folder and the listing in it go; the run is over.
    void close();
    // (A signal ends the run from where it is: RunEnding.)
    int exitStatus() const { return exitStatus_; }

    // MainView
    void setBusy(bool) override {}
    void blink(bool) override {}
    void yieldToEventLoop() override;
    QByteArray folderListPath(const QByteArray& path) const override;
    void showFolder(const QByteArray&) override {}
    void showFolderLabel(const QString&) override {}
    QString drive1() const override;
    void setDrive1(const QString& volumeRoot) override;
    QString volumeOf(const QString& path) const override;
    void showListing(const ListingBuffer&) override {}
    Dialogs& dialogs() override { return dialogs_; }

    // BatchHost
    QList<QByteArray> arguments() const override { return arguments_; }
    bool headless() const override { return true; }
    void hideWindow() override {}
    void requestClose() override {}
    void saveListingTo(const QByteArray& path, LineEnds ends) override;
    void writeListingOut(LineEnds ends) override;
    bool printOnDefaultPrinter() override;
    void setExitStatus(int status) override { exitStatus_ = status; }
    QString currentFolderCause() const override { return currentFolderCause_; }

private:
    FileSystem& fileSystem_;
    Dialogs& dialogs_;
    std::function<Printer&()> printer_;
    QList<QByteArray> arguments_;
    std::unique_ptr<WorkFolderOnDemand> workFolder_;
    MainState state_;
    OutputState output_;
    // The volume list's choice: that of the folder the run started in until a change sets it.
    // Found only when asked, as a run that changes no volume never needs it.
    mutable std::optional<QString> drive1_;
    QString startFolder_;
    QString currentFolderCause_;
    int exitStatus_ = 0;
};

}  // namespace lumarist
