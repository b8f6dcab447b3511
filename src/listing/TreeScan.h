#pragma once

#include "listing/EntrySnapshot.h"
#include "listing/MainView.h"
#include "platform/WalkedTree.h"

#include <QByteArray>
#include <functional>

namespace lumarist {

struct MainState;

// What the window is told while the files' contents are read.
using HashProgressShown = std::function<void(const WalkedTree::HashProgress&)>;

// The whole tree of the listed folder, and with `hashes` the SHA-256 of each of its regular
// files. The window is busy meanwhile, stays live, and Cancel stops the read (SizeReadStopped).
// Throws PlatformError when the listed folder cannot be opened.
WalkedTree ScanTree(MainState& state, MainView& view, bool hashes,
                    const HashProgressShown& progress = {});

// "Reading contents: 120 of 2,000 files, 310 of 627 MB", for the window while the files' contents
// are read.
QString contentProgressText(const WalkedTree::HashProgress& done);

// What an entry of a tree is, in the words the records use.
EntryType treeEntryType(const TreeNode& node);

// The children of a tree's folder (WalkedTree::kTop: the listed folder) in the listing's order
// of their name fields, the raw name breaking ties between names that show alike.
std::vector<std::uint32_t> treeChildrenInOrder(const WalkedTree& tree, std::uint32_t folder);

// Calls each(index, path) for every entry of the tree that is there, folder by folder: the
// listed folder's entries first, then each sub-folder's, depth first, each folder's entries in
// the listing's order. `path` is the entry's path from the listed folder.
void forEachTreeEntry(const WalkedTree& tree,
                      const std::function<void(std::uint32_t, const QByteArray&)>& each);
// The same for the part of that order a sub-folder gives: its entries, then its sub-folders'.
// The listed folder's own entries, then the parts of its sub-folders in their order, make up
// the whole.
void forEachTreeEntryBelow(const WalkedTree& tree, std::uint32_t folder, const QByteArray& path,
                           const std::function<void(std::uint32_t, const QByteArray&)>& each);

// The reason an error number of a tree gives, as the records and the results say it.
QByteArray treeErrorText(int error);

// Adds the entries of the tree that could not be read for a reason other than a denial to the
// state's read problems, by their paths.
void noteTreeProblems(MainState& state, const WalkedTree& tree);

}  // namespace lumarist
