#include "transforms/TreeCompare.h"

#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/WalkedTree.h"
#include "transforms/FormatMenu.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include <cerrno>

namespace lumarist {

namespace {

// Bounds of a tree's record: a line per entry, each far shorter than this on any tree a person
// keeps (a path of a thousand levels included); the slack leaves room for the entries gone
// since. The longest line is the reader's own bound.
constexpr qint64 kEntryBytes = 8192;
constexpr qint64 kRecordSlack = qint64(64) << 20;
constexpr qint64 kLongestLine = qint64(16) << 20;
constexpr qsizetype kHeadingBytes = 64 * 1024;

// The entries of the tree as the compare takes them, by their paths.
EntriesNow treeEntriesNow(const WalkedTree& tree) {
    EntriesNow now;
    now.reserve(tree.size());
    forEachTreeEntry(tree, [&](std::uint32_t i, const QByteArray& path) {
        const TreeNode& node = tree.node(i);
        EntryNow entry;
        entry.native = path;
        entry.shown = displayName(path);
        entry.type = treeEntryType(node);
        entry.folder = node.isFolder();
        entry.error = node.kind == TreeKind::Unreadable ? node.error : 0;
        if (node.kind != TreeKind::Unreadable) {
            entry.facts.size = node.size;
            entry.facts.modified = node.seconds;
            entry.facts.nanoseconds = node.nanoseconds;
            entry.facts.attributes = node.attributes;
        }
        if (tree.hashed() && node.kind == TreeKind::File) {
            if (node.hashError == 0) {
                const ContentHash& hash = tree.hash(i);
                entry.sha256 =
                    QByteArray(reinterpret_cast<const char*>(hash.data()), qsizetype(hash.size()));
            } else {
                // Its content cannot be read now: it is unreadable, and says why.
                const int error = node.hashError == kNoLongerRegular ? EINVAL : node.hashError;
                entry.type = unreadableType(error);
                entry.error = error;
                entry.facts = ItemFacts();
            }
        }
        now.push_back(std::move(entry));
    });
    return now;
}

}  // namespace

std::optional<TreeRecordKind> treeRecordAt(const QByteArray& savedPath) {
    const std::optional<QByteArray> start = readFileStart(savedPath, kHeadingBytes);
    if (!start) return std::nullopt;
    const qsizetype end = start->indexOf('\n');
    if (end < 0) return std::nullopt;
    const std::optional<SavedListing> heading = readSavedListing(start->left(end + 1));
    if (!heading || !heading->tree) return std::nullopt;
    return TreeRecordKind{heading->hashes};
}

CompareOutcome CompareWithTreeRecord(MainState& state, MainView& view, const QByteArray& savedPath,
                                     const HashProgressShown& progress) {
    const std::optional<TreeRecordKind> kind = treeRecordAt(savedPath);
    if (!kind) return CompareOutcome::NotAListing;
    EntriesNow now;
    try {
        const WalkedTree tree = ScanTree(state, view, kind->hashes, progress);
        noteTreeProblems(state, tree);
        now = treeEntriesNow(tree);
    } catch (const SizeReadStopped&) {
        return CompareOutcome::Cancelled;
    }
    const std::optional<QByteArray> savedText = state.fileSystem->readFileWithin(
        savedPath, kRecordSlack + qint64(now.size()) * kEntryBytes, kLongestLine);
    if (!savedText) return CompareOutcome::NotAListing;
    const std::optional<SavedListing> saved = readSavedListing(*savedText);
    if (!saved || !saved->tree) return CompareOutcome::NotAListing;
    return ShowComparison(state, view, *saved, now);
}

}  // namespace lumarist
