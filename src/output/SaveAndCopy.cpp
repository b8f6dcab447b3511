#include "output/SaveAndCopy.h"

#include "listing/MainState.h"
#include "output/CommandLineCopy.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <cerrno>

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);
const QString kSaveTitle = QStringLiteral("Save As");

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

QString notSavedText(const QString& target, const PlatformError& error) {
    return target + QStringLiteral("\r\n\r\nNot saved: ") + error.description();
}

QString saveFilter() {
    return QStringLiteral("Text files (*.txt)");
}

const QByteArray& writtenListing(const MainState& state) {
    // None written yet: the program's own file is missing, and says so.
    if (state.listingFile.isNull()) throw PlatformError::fromErrno(ENOENT);
    return state.listingFile;
}

QByteArray listingText(const MainState& state, LineEnds ends) {
    QByteArray text = writtenListing(state);
    // Only whole CR LF pairs: no line of a listing holds a CR of its own, and should one ever,
    // it is not a line end.
    if (ends == LineEnds::Lf) text.replace("\r\n", "\n");
    return text;
}

void SaveListingAs(const MainState& state, const QByteArray& nativeTarget, LineEnds ends) {
    SaveTextAs(state, listingText(state, ends), nativeTarget);
}

void SaveTextAs(const CoreServices& services, const QByteArray& content,
                const QByteArray& nativeTarget) {
    services.fileSystem->writeWholeFile(nativeTarget, content);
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
        view.dialogs().saveFileName(saveFilter(), output.saveFileName, kSaveTitle);
    if (!chosen) return;
    output.saveFileName = *chosen;
    try {
        SaveListingAs(state, chosenTarget(*state.fileSystem, *chosen));
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(notSavedText(*chosen, error), kSaveTitle,
                                  MessageIcon::Exclamation);
    }
}

void CopyListingToClipboard(const MainState& state, MainView& view, Clipboard& clipboard) {
    putOnClipboard(state.listing.text(), view, clipboard);
}

void CopyToClipboardClick(const MainState& state, MainView& view, OutputView& outputView) {
    CopyListingToClipboard(state, view, outputView.clipboard());
}

void CopyPathNameClick(const MainState& state, MainView& view, OutputView& outputView) {
    putOnClipboard(pathText(state.listedFolder), view, outputView.clipboard());
}

QString copyAsCommandLineRefusal(const ScanState& scan) {
    if (scan.rewrittenBy.isEmpty()) return {};
    return QStringLiteral("No command line makes the listing shown: it was changed by ") +
           scan.rewrittenBy + QStringLiteral(". List the folder again to copy its command.");
}

void CopyAsCommandLineClick(const MainState& state, MainView& view, OutputView& outputView,
                            const QByteArray& program) {
    // The item is disabled then; this is for a caller that does not look.
    if (const QString refusal = copyAsCommandLineRefusal(state); !refusal.isEmpty()) {
        view.dialogs().messageBox(refusal, kTitle, MessageIcon::Exclamation);
        return;
    }
    const QByteArray& folder = state.listedFolder;
    if (!commandLineCanName(folder)) {
        // The command would list another folder: say so rather than copy it.
        view.dialogs().messageBox(
            QStringLiteral("The command line cannot name this folder: a blank followed by \"/\" "
                           "ends the folder there.\r\n") +
                folder,
            kTitle, MessageIcon::Exclamation);
        return;
    }
    const QByteArray command = batchCommandLine(program, folder, state);
    putOnClipboard(QString::fromUtf8(command), view, outputView.clipboard());
}

}  // namespace lumarist
