#include "listing/TreeScan.h"

#include "listing/BuildListing.h"
#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "listing/MainState.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/Processors.h"
#include "platform/SideBySide.h"

#include <sys/stat.h>
#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace lumarist {

QString contentProgressText(const WalkedTree::HashProgress& done) {
    const QLocale locale;
    const auto megabytes = [&locale](std::uint64_t bytes) {
        return locale.toString(qulonglong((bytes + 500'000) / 1'000'000));
    };
    return QStringLiteral("Reading contents: %1 of %2 files, %3 of %4 MB")
        .arg(locale.toString(qulonglong(done.filesDone)),
             locale.toString(qulonglong(done.filesTotal)), megabytes(done.bytesDone),
             megabytes(done.bytesTotal));
}

EntryType treeEntryType(const TreeNode& node) {
    switch (node.kind) {
        case TreeKind::Folder:
            return EntryType::Folder;
        case TreeKind::File:
            return EntryType::File;
        case TreeKind::Link:
            return EntryType::Link;
        case TreeKind::Special:
            return EntryType::Special;
        case TreeKind::Unreadable:
            return unreadableType(node.error);
        case TreeKind::Absent:
            break;
    }
    return EntryType::Absent;
}

namespace {

// The program's own working folder as the system knows it. Its path leads through the process's
// own descriptor of it, so the folder is found without a look at the listed folder's file system.
std::optional<FolderIdentity> workFolderIdentity(const MainState& state) {
    const QByteArray own = ownWorkFolder(state);
    struct stat st;
    if (own.isEmpty() || ::stat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

// The fewest entries each sorter takes: fewer are sorted faster than threads start.
constexpr std::size_t kSortedAlone = 32768;

// Sorts a folder's entries; a large folder's in parts side by side, merged pairwise, side by side
// again, which gives the order one sort gives.
template <typename T, typename Less>
void sortSideBySide(std::vector<T>& items, const Less& less) {
    // The processors are asked only of a folder large enough to share: most are not.
    const int parts = int(std::min<std::size_t>(items.size() / kSortedAlone, 64));
    const int sorters = parts < 2 ? parts : std::min(usableProcessors(), parts);
    if (sorters < 2) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds;
    for (int part = 0; part <= sorters; ++part)
        bounds.push_back(items.size() * std::size_t(part) / std::size_t(sorters));
    const auto at = [&items](std::size_t index) { return items.begin() + qsizetype(index); };
    sideBySide(std::size_t(sorters),
               [&](std::size_t part) { std::sort(at(bounds[part]), at(bounds[part + 1]), less); });
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        sideBySide(pairs, [&](std::size_t pair) {
            std::inplace_merge(at(bounds[2 * pair]), at(bounds[2 * pair + 1]),
                               at(bounds[2 * pair + 2]), less);
        });
        std::vector<std::size_t> merged;
        for (std::size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
        if (merged.back() != bounds.back()) merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
}

}  // namespace

WalkedTree ScanTree(MainState& state, MainView& view, bool hashes,
                    const HashProgressShown& progress) {
    const BusyWhileInScope busy(state, view);
    QElapsedTimer clock;
    clock.start();
    // Called every few milliseconds on this thread while the readers work.
    const auto turn = [&] {
        if (clock.nsecsElapsed() >= std::chrono::nanoseconds(state.paceInterval).count()) {
            view.blink(state.blinkState);
            state.blinkState = !state.blinkState;
            view.yieldToEventLoop();
            clock.restart();
        }
        return !state.cancelRequested;
    };
    WalkedTree tree = WalkedTree::walk(state.listedFolder, turn, workFolderIdentity(state));
    if (state.cancelRequested) throw SizeReadStopped();
    if (hashes) {
        struct ProgressCleared {
            MainView& view;
            ~ProgressCleared() { view.showProgress(QString()); }
        } cleared{view};
        tree.hashFiles(state.listedFolder, [&](const WalkedTree::HashProgress& done) {
            view.showProgress(contentProgressText(done));
            if (progress) progress(done);
            return turn();
        });
    }
    if (state.cancelRequested) throw SizeReadStopped();
    return tree;
}

std::vector<std::uint32_t> treeChildrenInOrder(const WalkedTree& tree, std::uint32_t folder) {
    const std::uint32_t first =
        folder == WalkedTree::kTop ? tree.topFirst() : tree.node(folder).firstChild;
    const std::uint32_t count =
        folder == WalkedTree::kTop ? tree.topCount() : tree.node(folder).childCount;
    // A name the listing shows as it is is its own key, read where the tree keeps it; only the
    // others (and the folders, with their mark) get a key of their own. A folder of a million
    // files is then sorted without a million copies of its names.
    std::vector<QByteArray> ownKeys;
    std::vector<std::pair<QByteArrayView, std::uint32_t>> keyed;
    keyed.reserve(count);
    for (std::uint32_t i = first; i < first + count; ++i) {
        const TreeNode& node = tree.node(i);
        if (node.kind == TreeKind::Absent) continue;
        const QByteArrayView name = tree.name(i);
        QByteArray shown = displayName(name.toByteArray());
        if (!node.isFolder() && shown == name) {
            keyed.emplace_back(name, i);
            continue;
        }
        if (node.isFolder()) shown += kFolderMark;
        ownKeys.push_back(std::move(shown));
        keyed.emplace_back(QByteArrayView(), i);
    }
    // The own keys are in place once they no longer move.
    std::size_t own = 0;
    for (auto& [key, i] : keyed)
        if (key.isNull()) key = ownKeys[own++];
    sortSideBySide(keyed, [&](const auto& a, const auto& b) {
        if (listLess(a.first, b.first)) return true;
        if (listLess(b.first, a.first)) return false;
        return tree.name(a.second) < tree.name(b.second);
    });
    std::vector<std::uint32_t> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) order.push_back(entry.second);
    return order;
}

QByteArray treeErrorText(int error) {
    if (error == kNoLongerRegular) return "no longer a regular file";
    return PlatformError::fromErrno(error).description().toUtf8();
}

void noteTreeProblems(MainState& state, const WalkedTree& tree) {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const TreeNode& node = tree.node(i);
        const int error = node.kind == TreeKind::Unreadable ? node.error
                          : node.kind == TreeKind::File     ? node.hashError
                                                            : 0;
        if (error == 0 || unreadableType(error) == EntryType::Denied) continue;
        if (state.readProblems.size() >= ScanState::kMaxReadProblems) return;
        state.readProblems.push_back({withSeparator(state.listedFolder) + tree.path(i), error,
                                      QString::fromUtf8(treeErrorText(error))});
    }
}

void forEachTreeEntry(const WalkedTree& tree,
                      const std::function<void(std::uint32_t, const QByteArray&)>& each) {
    forEachTreeEntryBelow(tree, WalkedTree::kTop, QByteArray(), each);
}

void forEachTreeEntryBelow(const WalkedTree& tree, std::uint32_t top, const QByteArray& path,
                           const std::function<void(std::uint32_t, const QByteArray&)>& each) {
    // The folders still to give their entries, the next one last, with their paths.
    std::vector<std::pair<std::uint32_t, QByteArray>> pending{{top, path}};
    while (!pending.empty()) {
        auto [folder, prefix] = std::move(pending.back());
        pending.pop_back();
        const std::vector<std::uint32_t> order = treeChildrenInOrder(tree, folder);
        std::vector<std::pair<std::uint32_t, QByteArray>> folders;
        for (const std::uint32_t i : order) {
            QByteArray path = prefix.isEmpty() ? tree.name(i).toByteArray()
                                               : prefix + '/' + tree.name(i).toByteArray();
            each(i, path);
            const TreeNode& node = tree.node(i);
            if (node.kind == TreeKind::Folder && node.childCount > 0)
                folders.emplace_back(i, std::move(path));
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

}  // namespace lumarist
