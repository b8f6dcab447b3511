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

// The Change of the folder list, on a folder just opened: shown, then listed unless Navigate
// Only is set; a failure of the scan is recovered.
void listOpened(MainState& state, MainView& view, const QByteArray& folder, OpenedFolder opened) {
    try {
        ShowOpenedFolder(state, view, folder, opened.folder.get());
        if (state.navigateOnly)
            ReturnToIdle(state, view);
        else
            BuildListing(state, view, std::move(opened));
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

}  // namespace

void RecoverFromScanFailure(MainState& state, MainView& view, const PlatformError& error) {
    QString text = error.description();
    switch (state.scanPhase) {
        case ScanPhase::FolderPass:
            if (state.hasCurrentFolder) {
                text += kBlankLine + pathText(displayName(state.currentFolder));
                state.deniedList.add(deniedFolderEntry(state, state.currentFolder), error.number());
            } else {
                // The folder itself failed before any sub-folder was reached: name it, record
                // nothing.
                text += kBlankLine + pathText(displayName(state.listFolder));
            }
            break;
        case ScanPhase::FilePass:
            text += kBlankLine + pathText(displayName(state.currentFilePath));
            state.deniedList.add(state.currentFilePath, error.number());
            break;
        default:
            break;
    }
    view.dialogs().messageBox(text, kTitle, MessageIcon::Error);
    ReturnToIdle(state, view);
    ClearShownListing(state, view);
}

void ClearShownListing(MainState& state, MainView& view) {
    state.listing.setText({});
    state.rewrittenBy.clear();
    view.showListing(state.listing);
}

void RescanWithRecovery(MainState& state, MainView& view) {
    try {
        BuildListing(state, view);
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

void Drive1Change(MainState& state, MainView& view) {
    try {
        ChangeFolder(state, view, nativePath(view.drive1()));
    } catch (const PlatformError&) {
        // A fallback that fails as well ends here, without a message and without another round.
        if (state.drive1FallingBack) return;
        state.drive1FallingBack = true;
        try {
            view.setDrive1(view.volumeOf(state.appFolder));
        } catch (const PlatformError&) {
        }
        state.drive1FallingBack = false;
    }
}

OpenedFolder OpenFolder(MainState& state, MainView& view, const QByteArray& folder, bool toList) {
    // Busy from here until the folder is listed: the names of a large folder take a while, and
    // Cancel may stop their read; the lists cannot start another change meanwhile.
    MarkBusy(state, view);
    try {
        return ReadFolderNames(state, view, folder, toList);
    } catch (const PlatformError&) {
        ReturnToIdle(state, view);
        throw;
    }
}

void ShowOpenedFolder(MainState& state, MainView& view, const QByteArray& folder, Folder* opened) {
    state.listedFolder = folder;
    view.showFolder(folder);
    // File1 takes the names over, for the scan to list (a million names are not copied on the
    // window's thread); a read stopped by Cancel leaves it empty.
    state.snapshot.clear();  // of the folder listed before
    state.file1 = std::make_shared<const NameList>(opened ? opened->takeFiles() : NameList());
    view.showFolderLabel(pathText(displayName(withSeparator(folder))));
    view.yieldToEventLoop();
}

void ChangeFolder(MainState& state, MainView& view, const QByteArray& path) {
    const QByteArray folder = view.folderListPath(path);
    if (folder == state.listedFolder) return;  // no change, no Change event
    OpenedFolder opened = OpenFolder(state, view, folder, !state.navigateOnly);
    listOpened(state, view, folder, std::move(opened));
}

void Dir1Change(MainState& state, MainView& view, const QByteArray& folder) {
    OpenedFolder opened;
    try {
        opened = OpenFolder(state, view, folder, !state.navigateOnly);
    } catch (const PlatformError& error) {
        state.listedFolder = folder;
        view.showFolder(folder);
        RecoverFromScanFailure(state, view, error);
        return;
    }
    listOpened(state, view, folder, std::move(opened));
}

void ListedFolderGone(MainState& state, MainView& view, const PlatformError& error) {
    view.dialogs().messageBox(error.description(), kTitle, MessageIcon::Error);
    ClearShownListing(state, view);
}

void NavigateOnlyClick(MainState& state, MainView& view, bool ticked) {
    try {
        if (ticked) {
            state.navigateOnly = true;
            ClearShownListing(state, view);
        } else {
            state.navigateOnly = false;
            BuildListing(state, view);
        }
    } catch (const PlatformError& error) {
        RecoverFromScanFailure(state, view, error);
    }
}

}  // namespace lumarist
