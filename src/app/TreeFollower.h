#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace lumarist {

class FolderTreeModel;

// The folder tree: it tells why its highlight moved, and Enter chooses the highlighted folder.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    enum class Cause : quint8 {
        Mouse,  // a press on a row: the user chose that folder
        Keys,   // the arrow keys, Page Up and Down, Home, End, typing a name: the highlight only
        Other,  // the program, or the model as rows come and go
    };
    explicit FolderTree(QWidget* parent) : QTreeView(parent) {}

Q_SIGNALS:
    void highlightMoved(const QModelIndex& current, lumarist::FolderTree::Cause cause);
    void enterPressed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Cause cause_ = Cause::Other;
};

// How the tree follows the listed folder. The model reads folders in the background, and rows
// come and go as they are read and as folders change; the tree keeps the listed folder
// highlighted and in view through all that, until the user takes over.
class TreeFollower : public QObject {
    Q_OBJECT
public:
    // The tree reads nothing until it is first drawn: a run whose window is hidden again at
    // once (the batch mode), or never seen, reads no folder for it.
    enum class Phase : quint8 { Unread, Starting, Ready };
    // Whose the tree's view and highlight are.
    enum class Follow : quint8 {
        Listed,    // both follow the listed folder, scrolled into view as rows come in
        Scrolled,  // the user scrolled, expanded or collapsed: the highlight follows the listed
                   // folder, the view stays where the user put it
        Browsing,  // the user moves the highlight with the keys: neither follows
    };
    enum class Scroll : quint8 { No, Yes };

    struct Hooks {
        std::function<QByteArray()> listedFolder;       // native
        std::function<bool()> busy;                     // a scan or a folder change runs
        std::function<void(const QByteArray&)> choose;  // the user chose a folder (native)
        std::function<void()> listedGone;  // the listed folder's row went (deleted, renamed)
    };

    TreeFollower(FolderTree* tree, FolderTreeModel* model, Hooks hooks);

    Phase phase() const { return phase_; }
    Follow follow() const { return follow_; }

    // A folder became the listed one. One chosen in the tree is in view already; any other is
    // brought into view.
    void folderListed();
    // The highlight on the listed folder; scrolled to it while the tree follows it.
    void showListed(Scroll scroll);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    QModelIndex listedRow();
    void highlightMoved(const QModelIndex& current, FolderTree::Cause cause);
    void chooseHighlighted();
    void rowsGoing(const QModelIndex& parent, int first, int last);
    void userTookOver();

    FolderTree* tree_;
    FolderTreeModel* model_;
    Hooks hooks_;
    Phase phase_ = Phase::Unread;
    Follow follow_ = Follow::Listed;
    // The program moves the highlight or the view itself: the signals that raises are not the
    // user's.
    bool moving_ = false;
    // The choice under way is the tree's own (not the drive list's or the command line's).
    bool choosing_ = false;
    // One turn later, once the rows have settled or the click is over.
    QTimer followSoon_;
    QTimer chooseSoon_;
    QTimer goneSoon_;
};

}  // namespace lumarist
