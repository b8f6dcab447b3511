#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace lumarist {

class FileSystem;

// The folder tree's rows: every folder from the root down, hidden ones too, held by its native
// name (bytes, never re-encoded) and shown through the display rule. A folder's sub-folders are
// read when the view first asks for them, on a thread of their own, so that a hung mount holds
// that thread and never the window; the rows come in when the read is done. Only folders are
// opened, and nothing in them. A read folder is watched: sub-folders that come or go there are
// read again, as they are when the user opens the folder or chooses it.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role : int {
        PathRole = Qt::UserRole + 1,  // the folder's native path (QByteArray)
    };

    // The reads share `fileSystem` with the threads that make them, which may outlive the model
    // on a hung mount.
    FolderTreeModel(std::shared_ptr<FileSystem> fileSystem, QIcon folderIcon,
                    QObject* parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The root folder's row, the one row at the top.
    QModelIndex rootRow() const;
    // The folder's native path and name ("/" for the root); empty for no row.
    QByteArray path(const QModelIndex& index) const;
    QByteArray name(const QModelIndex& index) const;
    // The folder's row among the rows read so far; no row when a folder on the way has not been
    // read (nothing is read for it).
    QModelIndex row(const QByteArray& path) const;
    // Reads the folder's sub-folders again, once a read under way is done. A folder never read
    // is read when the view asks for it.
    void refresh(const QModelIndex& index);
    // Whether the folder's sub-folders have been read (a read under way aside), and the error
    // number of the last read (0 when it read).
    bool isRead(const QModelIndex& index) const;
    int readError(const QModelIndex& index) const;
    // Whether any folder's read is under way. Reads start and end on the model's thread only,
    // so while it does not run its events, a tree that reads nothing holds no folder open.
    bool readsUnderWay() const;

Q_SIGNALS:
    // A read of the folder's sub-folders is in and its rows are up to date.
    void folderRead(const QModelIndex& index);

public:
    // What a read brings back: the sub-folders in the tree's order.
    struct Entry {
        QByteArray name;
        QString shown;
    };
    struct Read {
        std::vector<Entry> entries;
        int error = 0;
        int watch = -1;  // the folder's new watch, when it was asked for one
    };
    struct Shared;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    QByteArray pathOf(const Node* node) const;
    void startRead(Node* node);
    void readDone(quint64 id, Read read);
    void update(Node* node, std::vector<Entry> entries);
    void forget(Node* node);
    void readNotices();

    std::shared_ptr<Shared> shared_;
    const QIcon folderIcon_;
    std::unique_ptr<Node> top_;  // above the root: the view's own invisible root
    Node* root_ = nullptr;
    quint64 nextId_ = 1;
    QHash<quint64, Node*> byId_;
    QHash<int, QList<Node*>> byWatch_;
};

}  // namespace lumarist
