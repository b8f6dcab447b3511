#include "help/HelpWindow.h"

#include "help/Maker.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

HelpLayout frmHelpResize(float width, float height) {
    HelpLayout layout{};
    layout.height = height < kHelpMinimumSize ? kHelpMinimumSize : height;
    layout.width = width < kHelpMinimumSize ? kHelpMinimumSize : width;
    layout.resized = layout.width != width || layout.height != height;
    // The button (1455 wide) is centred, 1560 above the bottom edge; the view ends 705 above it.
    layout.buttonTop = layout.height - 1560;
    layout.buttonLeft = layout.width / 2 - 727;
    layout.viewWidth = layout.width - 860;
    layout.viewHeight = layout.buttonTop - 705;
    return layout;
}

QString installedHelpFolder() {
    return QStringLiteral(LUMARIST_HELP_DATA_DIR);
}

QByteArray findHelpFile(FileSystem& fileSystem, const QString& appFolder,
                        const QString& dataFolder) {
    for (const QString& folder : {appFolder, dataFolder}) {
        if (folder.isEmpty()) continue;
        QByteArray path = nativePath(folder);
        if (!path.endsWith('/')) path += '/';
        path += kHelpFileName;
        if (fileSystem.fileExists(path)) return path;
    }
    return {};
}

void frmHelpActivate(HelpView& view, FileSystem& fileSystem, Dialogs& dialogs,
                     const QString& appFolder, const QString& dataFolder) {
    const QString title = QString::fromLatin1(kAppTitle);
    const QByteArray path = findHelpFile(fileSystem, appFolder, dataFolder);
    if (path.isEmpty()) {
        dialogs.messageBox(QStringLiteral("Help file missing!"), title, MessageIcon::None);
        view.closeWindow();
        return;
    }
    try {
        view.loadRichText(fileSystem.readFile(path));
    } catch (const PlatformError& error) {
        // The file is there but will not open (no right to read it, an I/O error): say why.
        dialogs.messageBox(errorText(error), title, MessageIcon::Error);
        view.closeWindow();
        return;
    }
    // Without the address the selection stays at the start, so the first paragraph is centred.
    view.find(QString::fromLatin1(kMakerWebAddress));
    view.setSelAlignment(SelAlignment::Centre);
    view.setSelLength(0);
}

}  // namespace lumarist
