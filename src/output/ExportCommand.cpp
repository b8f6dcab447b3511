/*
 * Carries out the Export command, writing the listing's entries as CSV or JSON Lines, or the whole
 * tree as JSON Lines. FileExportClick asks for the target and two ticks, keeps the answers in
 * OutputState for the next dialog, and takes the format from the file name's ending. Without a
 * tick, the entries are scanned, made into records in parts and handed to the file system as one
 * file; with either tick, ExportTree does the work.
 */
#include "output/ExportCommand.h"

#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "output/EntryExport.h"
#include "output/SaveAndCopy.h"
#include "output/TreeExport.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/Processors.h"

#include <algorithm>

namespace lumarist {

namespace {

const QString kExportTitle = QStringLiteral("Export");
const QString kWholeTreeTick = QStringLiteral("whole tree");
const QString kContentsTick = QStringLiteral("content checks (SHA-256)");

}  // namespace

ExportFormat exportFormatFor(const QString& target) {
    // Case does not matter: "A.JSONL" gives JSON Lines, while "a.txt" or a name without an ending
    // gives CSV.
    for (const char* suffix : {".jsonl", ".ndjson", ".json"})
        if (target.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return ExportFormat::JsonLines;
    return ExportFormat::Csv;
}

std::vector<QByteArray> exportedEntries(MainState& state, MainView& view, ExportFormat format) {
    const EntrySnapshot& entries = ScanEntries(state, view);
    // Half the processors at most: the listing, when it is being written meanwhile, and the
    // saves made ready beside it have the others.
    const auto parts = std::size_t(std::clamp(usableProcessors() / 2, 1, 4));
    // The parts follow the listing's order, so they must be written in the order they are
    // returned.
    return format == ExportFormat::Csv ? csvRecordParts(entries, parts)
                                       : jsonLineParts(entries, parts);
}

void ExportEntries(MainState& state, MainView& view, const QString& target, ExportFormat format) {
    // All records are made before the target is touched, so a scan that throws leaves an existing
    // file as it was.
    WriteExportedEntries(state, target, exportedEntries(state, view, format));
}

void WriteExportedEntries(MainState& state, const QString& target,
                          const std::vector<QByteArray>& data) {
    // Put in place as Save As puts a listing, so the target gets the same care (an existing file
    // replaced as itself, kept whole when the copy fails).
    state.fileSystem->writeWholeFile(nativePath(target), data);
}

void FileExportClick(MainState& state, OutputState& output, MainView& view) {
    if (state.listingBusy) return;
    const std::optional<Dialogs::TickedPath> chosen = view.dialogs().saveFileNameWithTicks(
        QStringLiteral("CSV files (*.csv);;JSON Lines (*.jsonl)"), output.exportFileName,
        kExportTitle, {kWholeTreeTick, kContentsTick},
        {output.exportWholeTree, output.exportContents});
    if (!chosen) return;
    output.exportFileName = chosen->path;
    // The ticks are matched by position, in the order given to the dialog; one missing from the
    // answer counts as not ticked.
    output.exportWholeTree = chosen->ticked.size() > 0 && chosen->ticked[0];
    output.exportContents = chosen->ticked.size() > 1 && chosen->ticked[1];
    // Content checks ticked alone still export the tree.
    const bool tree = output.exportWholeTree || output.exportContents;
    const ExportFormat format = exportFormatFor(chosen->path);
    // Refused before any scan starts: a tree export to "a.csv" ends here with a message.
    if (tree && format != ExportFormat::JsonLines) {
        view.dialogs().messageBox(
            QStringLiteral("The whole tree is recorded as JSON Lines: give the file a name "
                           "ending in .jsonl.\r\n") +
                chosen->path,
            kExportTitle, MessageIcon::Exclamation);
        return;
    }
    try {
        if (tree)
            ExportTree(state, view, nativePath(chosen->path), output.exportContents);
        else
            ExportEntries(state, view, chosen->path, format);
    } catch (const SizeReadStopped&) {
        // Cancelled: nothing was written.
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(notSavedText(chosen->path, error), kExportTitle,
                                  MessageIcon::Exclamation);
    }
}

}  // namespace lumarist
