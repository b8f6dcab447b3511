#include "output/ExportCommand.h"

#include "listing/FolderEntries.h"
#include "output/EntryExport.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

namespace {

const QString kExportTitle = QStringLiteral("Export");
constexpr char kExportWorkFile[] = "export.tmp";

}  // namespace

ExportFormat exportFormatFor(const QString& target) {
    for (const char* suffix : {".jsonl", ".ndjson", ".json"})
        if (target.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return ExportFormat::JsonLines;
    return ExportFormat::Csv;
}

void ExportEntries(MainState& state, MainView& view, const QString& target, ExportFormat format) {
    const std::vector<FolderEntry> entries = readShownFolderEntries(state, view);
    // Written whole in the private working folder first, then put in place as Save As puts a
    // listing, so the target gets the same care (an existing file replaced as itself, kept whole
    // when the copy fails).
    const QByteArray work = state.workFolder + kExportWorkFile;
    {
        const auto file = state.fileSystem->createFile(work);
        file->write(format == ExportFormat::Csv ? csvRecords(entries) : jsonLines(entries));
        file->close();
    }
    try {
        state.fileSystem->copyFile(work, nativePath(target));
    } catch (const PlatformError&) {
        try {
            state.fileSystem->deleteFile(work);
        } catch (const PlatformError&) {
            // The copy's failure is the one to report; the working folder goes when the window
            // closes.
        }
        throw;
    }
    state.fileSystem->deleteFile(work);
}

void FileExportClick(MainState& state, OutputState& output, MainView& view) {
    if (state.listingBusy) return;
    const std::optional<QString> chosen = view.dialogs().saveFileName(
        QStringLiteral("CSV files (*.csv);;JSON Lines (*.jsonl)"), output.exportFileName);
    if (!chosen) return;
    output.exportFileName = *chosen;
    try {
        ExportEntries(state, view, *chosen, exportFormatFor(*chosen));
    } catch (const SizeReadStopped&) {
        // Cancelled: nothing was written.
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(error.description(), kExportTitle, MessageIcon::Exclamation);
    }
}

}  // namespace lumarist
