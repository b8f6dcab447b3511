#include "output/ExportCommand.h"

#include "listing/FolderEntries.h"
#include "listing/MainState.h"
#include "output/EntryExport.h"
#include "output/SaveAndCopy.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

namespace lumarist {

namespace {

const QString kExportTitle = QStringLiteral("Export");

}  // namespace

ExportFormat exportFormatFor(const QString& target) {
    for (const char* suffix : {".jsonl", ".ndjson", ".json"})
        if (target.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return ExportFormat::JsonLines;
    return ExportFormat::Csv;
}

QByteArray exportedEntries(MainState& state, MainView& view, ExportFormat format) {
    const std::vector<FolderEntry> entries = readShownFolderEntries(state, view);
    return format == ExportFormat::Csv ? csvRecords(entries) : jsonLines(entries);
}

void ExportEntries(MainState& state, MainView& view, const QString& target, ExportFormat format) {
    // Put in place as Save As puts a listing, so the target gets the same care (an existing file
    // replaced as itself, kept whole when the copy fails).
    SaveTextAs(state, exportedEntries(state, view, format), nativePath(target));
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
