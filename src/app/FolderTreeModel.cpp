/*
 * Keeps a tree of folder rows for a Qt view and fills each folder in when a reader thread brings
 * its listing back. A read goes from startRead() on the model's thread to a detached thread,
 * returns as a queued call to readDone(), and is merged into the rows by update(). Nodes belong to
 * the model's thread: a reader gets copies of the path and the id, and shares only what Shared
 * holds. Change notices and refresh() lead into the same path, so rows are put in and taken out in
 * one place.
 */
#include "app/FolderTreeModel.h"

#include "platform/FileSystem.h"
#include "platform/FolderWatch.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <QCollator>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace lumarist {

// What the model shares with its reader threads. A thread hands its read back only while the
// model is there to take it.
struct FolderTreeModel::Shared {
    // Each reader holds a reference to Shared, so this stays alive until the last thread ends,
    // even when the model is long gone.
    std::shared_ptr<FileSystem> fileSystem;
    FolderWatch watch;
    std::mutex mutex;
    FolderTreeModel* model = nullptr;  // guarded by mutex
};

// One folder's row. The parent's `children` owns it, and the view's indexes carry its bare
// address, so it must stay at one address as long as its row exists. That is why the vector holds
// pointers and not nodes.
struct FolderTreeModel::Node {
    QByteArray name;
    QString shown;
    Node* parent = nullptr;
    // Equals the node's place in its parent's `children`. Indexes are built from it, so each
    // insertion or removal must renumber the rows after it.
    int row = 0;
    // Handed out once and never again. A reader carries this and not the address, as the node may
    // be deleted while its folder is read.
    quint64 id = 0;
    std::vector<std::unique_ptr<Node>> children;
    bool read = false;     // its sub-folders have been read once
    bool reading = false;  // a read is under way
    bool again = false;    // and another is wanted after it
    int error = 0;
    // -1 when the folder has no watch; the next read then asks for one.
    int watch = -1;
};

namespace {

// The tree's order: by the shown name as a reader sorts, numbers by their value and case aside;
// names that show alike by their bytes.
void sortEntries(std::vector<FolderTreeModel::Entry>& entries) {
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(),
              [&](const FolderTreeModel::Entry& a, const FolderTreeModel::Entry& b) {
                  const int order = collator.compare(a.shown, b.shown);
                  // The bytes break ties, so "Docs" comes before "docs" whatever order the file
                  // system gave them in. update() counts on the same names coming out in the same
                  // order each time.
                  return order != 0 ? order < 0 : a.name < b.name;
              });
}

QString shownName(const QByteArray& name) {
    return QString::fromUtf8(displayName(name));
}

}  // namespace

FolderTreeModel::FolderTreeModel(std::shared_ptr<FileSystem> fileSystem, QIcon folderIcon,
                                 QObject* parent)
    : QAbstractItemModel(parent),
      shared_(std::make_shared<Shared>()),
      folderIcon_(std::move(folderIcon)),
      top_(std::make_unique<Node>()) {
    shared_->fileSystem = std::move(fileSystem);
    shared_->model = this;
    auto root = std::make_unique<Node>();
    root->name = "/";
    root->shown = QStringLiteral("/");
    root->parent = top_.get();
    // Ids start at 1. The node above the root keeps 0 and is not in `byId_`, so it is never read
    // or looked up.
    root->id = nextId_++;
    root_ = root.get();
    byId_.insert(root_->id, root_);
    top_->children.push_back(std::move(root));
    // Its one child is put in by hand, so the view must not be told there is more to fetch.
    top_->read = true;
    if (shared_->watch.descriptor() >= 0) {
        auto* notices =
            new QSocketNotifier(shared_->watch.descriptor(), QSocketNotifier::Read, this);
        connect(notices, &QSocketNotifier::activated, this, &FolderTreeModel::readNotices);
    }
}

// Waits for a reader that is just posting its result, then leaves null for those still to come.
// The threads are not joined, so a hung mount cannot hold up the end of the model.
FolderTreeModel::~FolderTreeModel() {
    const std::lock_guard lock(shared_->mutex);
    shared_->model = nullptr;
}

// An invalid index gives the node above the root, never null. Methods that mean "no row" by an
// invalid index must test for it first.
FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : top_.get();
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const {
    if (node == nullptr || node == top_.get()) return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
    return createIndex(row, 0, node->children[row].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    // The root folder's parent is the invisible top node, which indexOf() turns into an invalid
    // index, as Qt expects of a top row.
    return indexOf(nodeOf(child)->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const Node* node = nodeOf(parent);
    // A folder not read yet may hold folders: it can be opened, and opening it reads it.
    return !node->read || !node->children.empty();
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node* node = nodeOf(index);
    switch (role) {
        case Qt::DisplayRole:
            return node->shown;
        case Qt::DecorationRole:
            return folderIcon_;
        case PathRole:
            return pathOf(node);
        default:
            return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // False during a read, so the view does not ask again meanwhile. It stays false after a failed
    // read too, since readDone() marks that folder as read.
    return !node->read && !node->reading;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = nodeOf(parent);
    if (node != top_.get() && !node->read) startRead(node);
}

QModelIndex FolderTreeModel::rootRow() const {
    return indexOf(root_);
}

QByteArray FolderTreeModel::pathOf(const Node* node) const {
    if (node == nullptr || node == top_.get()) return {};
    if (node == root_) return "/";
    QByteArray path;
    // Builds from the leaf up: for "/home/ann" it puts "/ann" first, then "/home" before it. The
    // root is left out of the loop, as its own name "/" would add extra slashes.
    for (; node != root_; node = node->parent) path.prepend('/' + node->name);
    return path;
}

QByteArray FolderTreeModel::path(const QModelIndex& index) const {
    return index.isValid() ? pathOf(nodeOf(index)) : QByteArray();
}

QByteArray FolderTreeModel::name(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->name : QByteArray();
}

QModelIndex FolderTreeModel::row(const QByteArray& path) const {
    if (!path.startsWith('/')) return {};
    const Node* node = root_;
    for (const QByteArray& name : path.split('/')) {
        // Doubled and trailing slashes give empty parts, so "/usr//lib/" finds the same row as
        // "/usr/lib", and "/" stays on the root. "." and ".." are compared as plain names.
        if (name.isEmpty()) continue;
        const auto found =
            std::find_if(node->children.begin(), node->children.end(),
                         [&](const std::unique_ptr<Node>& child) { return child->name == name; });
        if (found == node->children.end()) return {};
        node = found->get();
    }
    return indexOf(node);
}

bool FolderTreeModel::isRead(const QModelIndex& index) const {
    return index.isValid() && nodeOf(index)->read;
}

int FolderTreeModel::readError(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->error : 0;
}

bool FolderTreeModel::readsUnderWay() const {
    return std::any_of(byId_.cbegin(), byId_.cend(),
                       [](const Node* node) { return node->reading; });
}

void FolderTreeModel::refresh(const QModelIndex& index) {
    Node* node = nodeOf(index);
    if (index.isValid() && node->read) startRead(node);
}

void FolderTreeModel::startRead(Node* node) {
    // One read at a time for each folder. Three requests during a read set the same flag and cost
    // one more read, not three.
    if (node->reading) {
        node->again = true;
        return;
    }
    node->reading = true;
    node->again = false;
    // The watch before the read: a change between the two is never missed.
    const auto reader = [shared = shared_, id = node->id, path = pathOf(node),
                         watchIt = node->watch < 0] {
        Read read;
        if (watchIt) read.watch = shared->watch.watch(path);
        try {
            for (QByteArray& name : shared->fileSystem->subFolderNames(path)) {
                // Made before the name is moved from on the next line.
                QString shown = shownName(name);
                read.entries.push_back({std::move(name), std::move(shown)});
            }
            // Sorted here so that a large folder's sorting does not hold up the window.
            sortEntries(read.entries);
        } catch (const PlatformError& error) {
            // A listing that broke off half-way is thrown away whole. The folder then comes back
            // with no entries, and update() takes out the rows it had.
            read.entries.clear();
            read.error = error.number();
        } catch (const std::bad_alloc&) {
            read.entries.clear();
            read.error = ENOMEM;
        }
        // Held until the call is posted, so the model cannot be destroyed between the test and the
        // post.
        const std::lock_guard lock(shared->mutex);
        if (FolderTreeModel* model = shared->model) {
            // Delivered on the model's thread, and dropped if the model goes first.
            QMetaObject::invokeMethod(
                model,
                [model, id, read = std::move(read)]() mutable {
                    model->readDone(id, std::move(read));
                },
                Qt::QueuedConnection);
        }
    };
    try {
        std::thread(reader).detach();
    } catch (const std::system_error& error) {
        // No thread to be had (the process's limit, or memory): the folder reads as not
        // readable this time, and is read again when the user opens or chooses it.
        Read failed;
        failed.error = error.code().value() != 0 ? error.code().value() : EAGAIN;
        // Queued even though this is the model's thread already: readNotices() may be walking
        // `byId_` when it calls here, and a direct readDone() could remove nodes from it.
        QMetaObject::invokeMethod(
            this, [this, id = node->id, failed]() mutable { readDone(id, std::move(failed)); },
            Qt::QueuedConnection);
    }
}

void FolderTreeModel::readDone(quint64 id, Read read) {
    Node* node = byId_.value(id);
    if (node == nullptr) {
        // The folder's row went while it was read.
        if (read.watch >= 0 && !byWatch_.contains(read.watch)) shared_->watch.unwatch(read.watch);
        return;
    }
    if (read.watch >= 0) {
        node->watch = read.watch;
        byWatch_[read.watch].append(node);
    }
    // Cleared before the signals and the restart below, as startRead() would otherwise only note
    // the request and start nothing.
    node->reading = false;
    node->read = true;
    node->error = read.error;
    update(node, std::move(read.entries));
    const QModelIndex index = indexOf(node);
    Q_EMIT dataChanged(index, index);  // whether it can be opened may have changed
    Q_EMIT folderRead(index);
    if (node->again) startRead(node);
}

// Merges the sorted entries into the rows and leaves the nodes that stay in place, with their
// sub-folders, watches and the view's open branches. Rows a, b, c, d against entries a, c, e, f: d
// goes from row 3, b from row 1, then e and f come in as rows 2 to 3.
void FolderTreeModel::update(Node* node, std::vector<Entry> entries) {
    const QModelIndex parent = indexOf(node);
    auto& children = node->children;
    const auto renumber = [&children](std::size_t from) {
        for (std::size_t i = from; i < children.size(); ++i) children[i]->row = static_cast<int>(i);
    };
    QSet<QByteArray> fresh;
    fresh.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries) fresh.insert(entry.name);

    // The rows that went, a run at a time from the end.
    for (std::size_t end = children.size(); end > 0;) {
        if (fresh.contains(children[end - 1]->name)) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && !fresh.contains(children[first - 1]->name)) --first;
        beginRemoveRows(parent, static_cast<int>(first), static_cast<int>(end - 1));
        // Must come before the erase, which destroys the nodes and everything below them.
        for (std::size_t i = first; i < end; ++i) forget(children[i].get());
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(first),
                       children.begin() + static_cast<std::ptrdiff_t>(end));
        // Before endRemoveRows(), because the view may ask for indexes as soon as that is called.
        renumber(first);
        endRemoveRows();
        end = first;
    }

    // The rows that stay are in the new order already, each one where it was: the new ones go
    // in between, a run at a time.
    QSet<QByteArray> kept;
    kept.reserve(static_cast<qsizetype>(children.size()));
    for (const auto& child : children) kept.insert(child->name);
    std::size_t at = 0;
    for (std::size_t k = 0; k < entries.size();) {
        if (kept.contains(entries[k].name)) {
            // Rows a, b against entries b, a: b is known but a stands in its place, so both rows
            // are removed and then inserted as b, a.
            if (at >= children.size() || children[at]->name != entries[k].name) {
                // Not the order the rows stand in (the order of names changed meanwhile, with
                // the locale): the rows from here on are put in afresh.
                kept.remove(entries[k].name);
                if (at < children.size()) {
                    beginRemoveRows(parent, static_cast<int>(at),
                                    static_cast<int>(children.size() - 1));
                    for (std::size_t i = at; i < children.size(); ++i) {
                        kept.remove(children[i]->name);
                        forget(children[i].get());
                    }
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at),
                                   children.end());
                    endRemoveRows();
                }
                // The same entry comes round again, now as a new one. Had its name stayed in
                // `kept`, the loop would never move on.
                continue;
            }
            ++at;
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < entries.size() && !kept.contains(entries[end].name)) ++end;
        const std::size_t count = end - k;
        // The last row is inclusive. The run holds at least the entry at `k`, so the range is
        // never empty.
        beginInsertRows(parent, static_cast<int>(at), static_cast<int>(at + count - 1));
        std::vector<std::unique_ptr<Node>> added;
        added.reserve(count);
        for (std::size_t i = k; i < end; ++i) {
            auto child = std::make_unique<Node>();
            // The entry is emptied here; `k` then jumps past the run, so it is not read again.
            child->name = std::move(entries[i].name);
            child->shown = std::move(entries[i].shown);
            child->parent = node;
            child->id = nextId_++;
            byId_.insert(child->id, child.get());
            kept.insert(child->name);
            added.push_back(std::move(child));
        }
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        renumber(at);
        endInsertRows();
        at += count;
        k = end;
    }
}

// Takes the node and its whole subtree out of the lookup tables, but does not delete them; the
// caller's erase does. A read still under way for one of them then finds no node in readDone() and
// is dropped.
void FolderTreeModel::forget(Node* node) {
    for (const auto& child : node->children) forget(child.get());
    byId_.remove(node->id);
    if (node->watch >= 0) {
        auto found = byWatch_.find(node->watch);
        if (found != byWatch_.end()) {
            found->removeAll(node);
            // Several nodes can share a watch, so it ends with the last of them.
            if (found->isEmpty()) {
                byWatch_.erase(found);
                shared_->watch.unwatch(node->watch);
            }
        }
    }
}

void FolderTreeModel::readNotices() {
    const FolderWatch::Notices notices = shared_->watch.read();
    for (const int watch : notices.ended) {
        // The folder keeps its rows; without a watch number its next read asks for a new watch.
        for (Node* node : byWatch_.take(watch)) node->watch = -1;
    }
    // Which folders changed is not known then, so each one already read is read again, and the
    // list of changes adds nothing.
    if (notices.lost) {
        for (Node* node : byId_) {
            if (node->read) startRead(node);
        }
        return;
    }
    for (const int watch : notices.changed) {
        // A number that no node holds any more gives an empty list, so a late notice does nothing.
        for (Node* node : byWatch_.value(watch)) startRead(node);
    }
}

}  // namespace lumarist
