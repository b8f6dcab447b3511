#pragma once

#include "listing/BatchRequest.h"
#include "listing/ListingOptions.h"
#include "listing/MainView.h"
#include "output/SaveAndCopy.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace lumarist {

struct MainState;

// Exit statuses of a run.
enum ExitStatus : int {
    kExitOk = 0,              // the listing was saved or printed, or the window was used
    kExitArgumentError = 1,   // "Command Line Argument Error!": a bad value, a failed save...
    kExitNothingToList = 2,   // without a display: no command line, or no such folder
    kExitUsageError = 2,      // an option the program does not know, or "--open" gone wrong
    kExitPrintFailed = 3,     // printing reported a failure
    kExitDifferent = 4,       // "/cmp": the folder differs from the saved listing (delivered)
    kExitReadError = 5,       // an entry failed to be read for a reason other than a denial
                              // (delivered, with that entry's line)
    kExitOutputClosed = 141,  // standard output's reader went away: ended quietly (128 + SIGPIPE)
};

// What the command-line handling needs of the main window besides MainView.
class BatchHost {
public:
    virtual ~BatchHost() = default;
    // The process's arguments after the program's name, exactly as given.
    virtual QList<QByteArray> arguments() const = 0;
    // True when no display answers, so a window left open could not be seen or closed.
    virtual bool headless() const = 0;
    virtual void hideWindow() = 0;
    virtual void requestClose() = 0;
    // Copies ListingFile to the native path; throws PlatformError.
    virtual void saveListingTo(const QByteArray& path, LineEnds ends) = 0;
    // Writes ListingFile to standard output; throws PlatformError.
    virtual void writeListingOut(LineEnds ends) = 0;
    // Prints ListingFile and reports its own failures; false when it failed.
    virtual bool printOnDefaultPrinter() = 0;
    virtual void setExitStatus(int status) = 0;
    // Why the process has no current folder any more (it was removed); empty while it has one.
    virtual QString currentFolderCause() const { return {}; }
};

// What one reading of the command line gives: the request, the options with its switches
// applied, and the reason it was refused, if it was.
struct CommandLineRead {
    BatchRequest batch;
    ListingOptions options;
    std::optional<QString> refused;  // the cause of "Command Line Argument Error!" (may be empty)
};

// Reads the command line (the arguments joined) once: the folder it names ("$cf" being
// `currentFolder`) and its switches, applied to the options in force.
CommandLineRead readCommandLine(const QByteArray& commandLine, const QByteArray& currentFolder,
                                const ListingOptions& inForce);

// Does what a command line read asks for: takes its options, and when it names an existing
// folder lists it with the window hidden, saves or prints the listing and closes the window.
// Does nothing while a scan runs. "/s -" writes the listing to standard output. Without a
// display, "Command Line Argument Error!" is followed by a line that says what went wrong.
void HandleCommandLine(MainState& state, const CommandLineRead& read, MainView& view,
                       BatchHost& host);

// The main window's Activate: reads the command line afresh into `batch` and handles it.
void ActivateHandler(MainState& state, BatchRequest& batch, MainView& view, BatchHost& host);

}  // namespace lumarist
