#include "app/BatchMode.h"

#include "app/CommandLine.h"
#include "listing/BuildListing.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

namespace {

const QString kTitle = QStringLiteral("Lumarist");

// Lists, then saves or prints. Failures that are not handled inside leave by exception.
void listAndDeliver(MainState& state, MainView& view, BatchHost& host, const QString& folder) {
    host.hideWindow();
    view.setDir1Path(folder);
    BuildListing(state, view);
    if (!state.savePath.isEmpty()) {
        host.saveListingAs(state.savePath);
        host.setExitStatus(kExitOk);
    } else {
        host.setExitStatus(host.printListing() ? kExitOk : kExitPrintFailed);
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
        if (!state.commandLine.isEmpty()) {
            const QStringList tokens = commandLineTokens(state.commandLine);
            std::optional<QString> folder =
                tokens.constFirst() == QLatin1String("$cf")
                    ? std::optional<QString>(view.dir1Path())
                    : batchFolderOf(state.commandLine, kNativeFolderRule);
            if (!folder) throw CommandLineError();
            state.batchFolder = *folder;
            applySwitches(tokens, state);

            if (state.fileSystem->folderExists(nativePath(state.batchFolder))) {
                listAndDeliver(state, view, host, state.batchFolder);
            } else if (host.headless()) {
                // Nobody could use a window left open: say why and end the run.
                view.dialogs().messageBox(QStringLiteral("Folder not found: ") + state.batchFolder,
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
