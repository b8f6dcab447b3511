#pragma once

#include "listing/MainView.h"
#include "listing/TreeScan.h"
#include "platform/WalkedTree.h"

#include <QByteArray>

namespace lumarist {

struct MainState;

// The record of a whole tree as JSON Lines. The first line says what it is:
//   {"record":"tree","folder":...,"made":...,"content":"sha256" or "none"}
// ("folder_base64" beside "folder" when the listed folder's path is not UTF-8). Then one object
// per entry, folder by folder (forEachTreeEntry): "path" (from the listed folder, names joined
// by "/"; invalid bytes as U+FFFD), "path_base64" (the raw bytes, only when they are not UTF-8),
// "kind", "size", "modified", "modified_ns" and "attributes" as in the record of one folder; an
// unreadable entry has "reason". With the contents read, a regular file has "sha256" (64 hex
// digits), or "sha256": null and "content_error" with the reason it could not be read. Two
// records of a tree that did not change differ in "made" alone.
QByteArray treeRecord(const WalkedTree& tree, const QByteArray& folder, qint64 madeAt);
// The same in pieces, which put one after the other are the record.
std::vector<QByteArray> treeRecordPieces(const WalkedTree& tree, const QByteArray& folder,
                                         qint64 madeAt);

// The record of the listed folder's tree (ScanTree), put at the target as Save As puts a
// listing. Cancel throws SizeReadStopped and writes nothing; any other failure is a
// PlatformError. The entries that failed for a reason other than a denial are added to the
// state's read problems.
void ExportTree(MainState& state, MainView& view, const QByteArray& nativeTarget, bool hashes,
                const HashProgressShown& progress = {});
// The same record as data, for standard output.
QByteArray exportedTree(MainState& state, MainView& view, bool hashes);

}  // namespace lumarist
