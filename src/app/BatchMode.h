#pragma once

#include "listing/MainView.h"
#include "output/SaveAndCopy.h"

#include <QByteArray>
#include <QList>

namespace lumarist {

struct BatchRequest;
struct MainState;

// Exit statuses of a run.
enum ExitStatus : int {
    kExitOk = 0,              // the listing was saved or printed, or the window was used
    kExitArgumentError = 1,   // "Command Line Argument Error!": a bad value, a failed save...
    kExitNothingToList = 2,   // without a display: no command line, or no such folder
    kExitUsageError = 2,      // an option the program does not know, or "--open" gone wrong
    kExitPrintFailed = 3,     // printing reported a failure
    kExitDifferent = 4,       // "/cmp": the folder differs from the saved listing (delivered)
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
    virtual void saveListingAs(const QByteArray& path, LineEnds ends) = 0;
    // Writes ListingFile to standard output; throws PlatformError.
    virtual void writeListingOut(LineEnds ends) = 0;
    // Prints ListingFile and reports its own failures; false when it failed.
    virtual bool printListing() = 0;
    virtual void setExitStatus(int status) = 0;
};

// The main window's Activate: reads the command line afresh into `batch`, applies its switches
// and, when it
// names an existing folder, lists it with the window hidden, saves or prints the listing and
// closes the window. Does nothing while a scan runs. "/s -" writes the listing to standard
// output. Without a display, "Command Line Argument Error!" is followed by a line that says
// what went wrong.
void ActivateHandler(MainState& state, BatchRequest& batch, MainView& view, BatchHost& host);

}  // namespace lumarist
