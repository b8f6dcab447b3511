#include "listing/Navigation.h"

#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);
const QString kBlankLine = QStringLiteral("\r\n\r\n");

}  // namespace

void RecoverFromScanFailure(MainState& state, MainView& view, const PlatformError& error) {
    QString text = error.description();
    switch (state.scanPhase) {
        case ScanPhase::FolderPass:
            if (state.hasCurrentFolder) {
                text += kBlankLine + pathText(displayName(state.currentFolder));
                state.deniedList.add(deniedFolderEntry(state, state.currentFolder));
            } else {
                // The folder itself failed before any sub-folder was reached: name it, record
                // nothing.
                text += kBlankLine + pathText(displayName(state.listFolder));
            }
            break;
        case ScanPhase::FilePass:
            text += kBlankLine + pathText(displayName(state.currentFilePath));
            state.deniedList.add(state.currentFilePath);
            break;
        default:
            break;
    }
    view.dialogs().messageBox(text, kTitle, MessageIcon::Error);
    ReturnToIdle(state, view);
    view.setViewerText(QString());
}

void RescanWithRecovery(MainState& state, MainView& view) {
    try {
        BuildListing(state, view);
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

void Drive1Change(MainState& state, MainView& view) {
    // A fallback that fails as well ends here, without a message and without another round.
    static thread_local bool fallingBack = false;
    try {
        view.setDir1Path(nativePath(view.drive1()));
    } catch (const PlatformError&) {
        if (fallingBack) return;
        fallingBack = true;
        try {
            view.setDrive1(view.volumeOf(state.appFolder));
        } catch (const PlatformError&) {
        }
        fallingBack = false;
    }
}

void Dir1Change(MainState& state, MainView& view) {
    try {
        const QByteArray path = withSeparator(view.dir1Path());
        std::vector<QByteArray> names;
        FileSystem& fileSystem = *state.fileSystem;
        RunAside(state, view, [&] { names = fileSystem.fileNames(path); });
        state.file1 = std::move(names);
        view.setLabel1(pathText(displayName(path)));
        view.yieldToEventLoop();
        if (!state.navigateOnly) BuildListing(state, view);
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

void NavigateOnlyClick(MainState& state, MainView& view, bool ticked) {
    try {
        if (ticked) {
            state.navigateOnly = true;
            view.setViewerText(QString());
        } else {
            state.navigateOnly = false;
            BuildListing(state, view);
        }
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

}  // namespace lumarist
