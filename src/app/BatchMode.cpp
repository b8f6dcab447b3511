#include "app/BatchMode.h"

#include "app/CommandLine.h"
#include "listing/BuildListing.h"
#include "listing/Navigation.h"
#include "output/ExportCommand.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "transforms/CompareCommand.h"

namespace lumarist {

namespace {

const QString kTitle = QStringLiteral("Lumarist");

// Lists, then saves or prints. Failures that are not handled inside leave by exception.
void listAndDeliver(MainState& state, MainView& view, BatchHost& host, const QByteArray& folder) {
    host.hideWindow();
    // The folder list's change would list the folder only for the listing below to replace it
    // at once. The folder is listed once instead; when that scan passes a failure out, it is
    // recovered as the change would have recovered it, and the folder is listed again, so the
    // outcome is the same as with two scans at half the cost.
    const bool navigateOnly = state.navigateOnly;
    state.navigateOnly = true;
    view.setDir1Path(folder);
    state.navigateOnly = navigateOnly;
    if (navigateOnly) {
        BuildListing(state, view);
    } else {
        try {
            BuildListing(state, view);
        } catch (const PlatformError& error) {
            RecoverFromScanFailure(state, view, error);
            BuildListing(state, view);
        }
    }
    // The entries as data, and the comparison, are made from the folder as listed just now.
    if (!state.csvPath.isEmpty()) ExportEntries(state, view, state.csvPath, ExportFormat::Csv);
    if (!state.jsonPath.isEmpty())
        ExportEntries(state, view, state.jsonPath, ExportFormat::JsonLines);
    bool different = false;
    if (!state.comparePath.isEmpty()) {
        const CompareOutcome outcome =
            CompareWithSavedListing(state, view, nativePath(state.comparePath));
        if (outcome != CompareOutcome::Same && outcome != CompareOutcome::Different)
            throw CommandLineError();  // not a listing this program saved
        different = outcome == CompareOutcome::Different;
    }
    const bool exportOnly = (!state.csvPath.isEmpty() || !state.jsonPath.isEmpty()) &&
                            state.comparePath.isEmpty() && state.savePath.isEmpty();
    const int delivered = different ? kExitDifferent : kExitOk;
    if (exportOnly) {
        host.setExitStatus(kExitOk);  // asked for data only: nothing to print
    } else if (!state.savePath.isEmpty()) {
        host.saveListingAs(state.savePath);
        host.setExitStatus(delivered);
    } else {
        host.setExitStatus(host.printListing() ? delivered : kExitPrintFailed);
    }
    host.requestClose();
}

}  // namespace

void ActivateHandler(MainState& state, MainView& view, BatchHost& host) {
    // One scan at a time: an activation during a scan (after the help window or the About box
    // closed) must not touch the running scan's state.
    if (state.listingBusy) return;

    bool argumentError = false;
    try {
        state.commandLine = joinedCommandLine(host.arguments());
        state.savePath.clear();
        state.comparePath.clear();
        state.csvPath.clear();
        state.jsonPath.clear();
        if (!state.commandLine.isEmpty()) {
            const QList<QByteArray> tokens = commandLineTokens(state.commandLine);
            const std::optional<QByteArray> folder =
                folderToList(state.commandLine, view.dir1Path());
            if (!folder) throw CommandLineError();
            state.batchFolder = *folder;
            applySwitches(tokens, state);

            if (state.fileSystem->folderExists(state.batchFolder)) {
                listAndDeliver(state, view, host, state.batchFolder);
            } else if (host.headless()) {
                // Nobody could use a window left open: say why and end the run.
                view.dialogs().messageBox(
                    QStringLiteral("Folder not found: ") + pathText(displayName(state.batchFolder)),
                    kTitle, MessageIcon::None);
                host.setExitStatus(kExitNothingToList);
                host.requestClose();
            }
        } else if (host.headless()) {
            view.dialogs().messageBox(
                QStringLiteral("Nothing to list: give a folder, for example "
                               "lumarist /home/me /s list.txt (see lumarist --help)"),
                kTitle, MessageIcon::None);
            host.setExitStatus(kExitNothingToList);
            host.requestClose();
        }
    } catch (const CommandLineError&) {
        argumentError = true;
    } catch (const PlatformError&) {
        argumentError = true;
    } catch (const SizeReadStopped&) {
        argumentError = true;  // an export stopped short delivers nothing
    }
    if (!argumentError) {
        state.blinkState = true;
        state.listingBusy = false;
        return;
    }
    // The window returns to idle first, so that the close request is not refused and the
    // program always ends.
    ReturnToIdle(state, view);
    view.dialogs().messageBox(QStringLiteral("Command Line Argument Error!"), kTitle,
                              MessageIcon::None);
    host.setExitStatus(kExitArgumentError);
    host.requestClose();
}

}  // namespace lumarist
