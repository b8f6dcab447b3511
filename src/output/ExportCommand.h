#pragma once

#include "listing/MainView.h"
#include "output/OutputView.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace lumarist {

struct MainState;

enum class ExportFormat { Csv, JsonLines };

// JSON Lines for a name ending in ".jsonl", ".ndjson" or ".json", CSV for any other.
ExportFormat exportFormatFor(const QString& target);

// The entries of the listed folder as data, in pieces that put one after the other are the whole
// (a large folder's are made side by side). Cancel during the read throws SizeReadStopped; every
// other failure is a PlatformError.
std::vector<QByteArray> exportedEntries(MainState& state, MainView& view, ExportFormat format);

// Writes the entries of the listed folder to the target as data, replacing a file there the
// way Save As does; the listing is not touched. The entries are those of ScanEntries. Cancel
// during a read throws SizeReadStopped and writes nothing; every other failure is a
// PlatformError.
void ExportEntries(MainState& state, MainView& view, const QString& target, ExportFormat format);
// Writes entries' data made already (exportedEntries) to the target, as ExportEntries does.
void WriteExportedEntries(MainState& state, const QString& target,
                          const std::vector<QByteArray>& data);

// Click of mnuFileExport: the save dialog, then the export; failures are shown.
void FileExportClick(MainState& state, OutputState& output, MainView& view);

}  // namespace lumarist
