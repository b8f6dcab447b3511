#include "output/SaveAndCopy.h"

#include "listing/MainState.h"
#include "output/CommandLineCopy.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);
const QString kSaveTitle = QStringLiteral("Save As");
constexpr char kSaveWorkFile[] = "save.tmp";

// Clears the clipboard and puts the text on it; a failure is shown and the command ends.
void putOnClipboard(const QString& text, MainView& view, Clipboard& clipboard) {
    try {
        clipboard.clear();
        clipboard.setText(text);
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(error.description(), kTitle, MessageIcon::Exclamation);
    }
}

}  // namespace

QString saveFilter() {
    return QStringLiteral("Text files (*.txt)");
}

QByteArray listingText(const MainState& state, LineEnds ends) {
    QByteArray text = state.fileSystem->readFile(listingFilePath(state));
    // Only whole CR LF pairs: no line of a listing holds a CR of its own, and should one ever,
    // it is not a line end.
    if (ends == LineEnds::Lf) text.replace("\r\n", "\n");
    return text;
}

void SaveListingAs(const MainState& state, const QByteArray& nativeTarget, LineEnds ends) {
    if (ends == LineEnds::CrLf)
        state.fileSystem->copyFile(listingFilePath(state), nativeTarget);
    else
        SaveTextAs(state, listingText(state, ends), nativeTarget);
}

void SaveTextAs(const CoreServices& services, const QByteArray& content,
                const QByteArray& nativeTarget) {
    const QByteArray work = services.workFolder + kSaveWorkFile;
    {
        const auto file = services.fileSystem->createFile(work);
        file->write(content);
        file->close();
    }
    try {
        services.fileSystem->copyFile(work, nativeTarget);
    } catch (const PlatformError&) {
        try {
            services.fileSystem->deleteFile(work);
        } catch (const PlatformError&) {
            // The copy's failure is the one to report; the working folder goes when the window
            // closes.
        }
        throw;
    }
    services.fileSystem->deleteFile(work);
}

QByteArray chosenTarget(FileSystem& fileSystem, const QString& chosen) {
    const QByteArray native = nativePath(chosen);
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString name = chosen.mid(slash + 1);
    if (!name.contains(QChar::ReplacementCharacter) || slash < 0) return native;
    const QByteArray folder = nativePath(chosen.left(slash + 1));
    QByteArray found;
    try {
        for (const QByteArray& candidate : fileSystem.fileNames(folder)) {
            if (pathText(candidate) != name) continue;
            if (!found.isEmpty()) return native;  // two names show alike: neither is meant
            found = candidate;
        }
    } catch (const PlatformError&) {
        return native;  // the save itself says what is wrong with the folder
    }
    return found.isEmpty() ? native : folder + found;
}

void FileSaveClick(const MainState& state, OutputState& output, MainView& view) {
    const std::optional<QString> chosen =
        view.dialogs().saveFileName(saveFilter(), output.saveFileName);
    if (!chosen) return;
    output.saveFileName = *chosen;
    try {
        SaveListingAs(state, chosenTarget(*state.fileSystem, *chosen));
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(error.description(), kSaveTitle, MessageIcon::Exclamation);
    }
}

void CopyListingToClipboard(MainView& view, Clipboard& clipboard) {
    putOnClipboard(view.viewerText(), view, clipboard);
}

void CopyToClipboardClick(MainView& view, OutputView& outputView) {
    CopyListingToClipboard(view, outputView.clipboard());
}

void CopyPathNameClick(MainView& view, OutputView& outputView) {
    putOnClipboard(pathText(view.dir1Path()), view, outputView.clipboard());
}

void CopyAsCommandLineClick(const ListingOptions& listing, MainView& view, OutputView& outputView,
                            const QByteArray& program) {
    const CommandLineOptions options{.nameWidth = listing.layout.nameWidth,
                                     .cutLength = listing.layout.cutLength,
                                     .namesOnly = listing.namesOnly,
                                     .truncateNames = listing.truncateNames,
                                     .foldersAtTop = listing.foldersAtTop,
                                     .isoDates = listing.isoDates};
    const QByteArray folder = view.dir1Path();
    if (!commandLineCanName(folder)) {
        // The command would list another folder: say so rather than copy it.
        view.dialogs().messageBox(
            QStringLiteral("The command line cannot name this folder: a blank followed by \"/\" "
                           "ends the folder there.\r\n") +
                view.dir1Path(),
            kTitle, MessageIcon::Exclamation);
        return;
    }
    const QByteArray command = batchCommandLine(program, folder, options);
    putOnClipboard(QString::fromUtf8(command), view, outputView.clipboard());
}

}  // namespace lumarist
