#pragma once

#include "listing/MainView.h"
#include "listing/TreeScan.h"
#include "transforms/CompareCommand.h"

#include <QByteArray>
#include <optional>

namespace lumarist {

struct MainState;

// What the first line of a saved file says of it when it is the record of a whole tree: whether
// the record holds the files' contents. Nothing for any other file.
struct TreeRecordKind {
    bool hashes = false;
};
std::optional<TreeRecordKind> treeRecordAt(const QByteArray& savedPath);

// Compares the record of a whole tree saved at `savedPath` with the listed folder's tree as it
// is now, at every depth, reading the files' contents again when the record holds theirs. The
// result goes to ListingFile and the viewer, as CompareWithSavedListing's does.
CompareOutcome CompareWithTreeRecord(MainState& state, MainView& view, const QByteArray& savedPath,
                                     const HashProgressShown& progress = {});

}  // namespace lumarist
