#include "app/TreeFollower.h"

#include "app/FolderTreeModel.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace lumarist {

void FolderTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    Q_EMIT highlightMoved(current, cause_);
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
    cause_ = Cause::Mouse;
    QTreeView::mousePressEvent(event);
    cause_ = Cause::Other;
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        Q_EMIT enterPressed();
        return;
    }
    cause_ = Cause::Keys;
    QTreeView::keyPressEvent(event);
    cause_ = Cause::Other;
}

TreeFollower::TreeFollower(FolderTree* tree, FolderTreeModel* model, Hooks hooks)
    : QObject(tree), tree_(tree), model_(model), hooks_(std::move(hooks)) {
    for (QTimer* soon : {&followSoon_, &chooseSoon_, &goneSoon_}) {
        soon->setSingleShot(true);
        soon->setInterval(0);
    }
    connect(&followSoon_, &QTimer::timeout, this, [this] { showListed(Scroll::Yes); });
    // A listing started inside the mouse handler would let the tree take the release, or a
    // scroll meanwhile, as a choice of the row under the pointer: the choice runs once the
    // click is over.
    connect(&chooseSoon_, &QTimer::timeout, this, &TreeFollower::chooseHighlighted);
    connect(&goneSoon_, &QTimer::timeout, this, [this] { hooks_.listedGone(); });

    tree_->viewport()->installEventFilter(this);
    const auto rowsMoved = [this] {
        if (follow_ == Follow::Listed && !followSoon_.isActive()) followSoon_.start();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, rowsMoved);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    connect(model_, &QAbstractItemModel::layoutChanged, this, rowsMoved);
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TreeFollower::rowsGoing);
    connect(tree_->verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &TreeFollower::userTookOver);
    connect(tree_, &QTreeView::expanded, this, &TreeFollower::userTookOver);
    // A folder the user opens again is read again: what came and went meanwhile shows.
    connect(tree_, &QTreeView::expanded, model_, &FolderTreeModel::refresh);
    connect(tree_, &QTreeView::collapsed, this, &TreeFollower::userTookOver);
    connect(tree_, &FolderTree::highlightMoved, this, &TreeFollower::highlightMoved);
    connect(tree_, &FolderTree::enterPressed, this, &TreeFollower::chooseHighlighted);
}

bool TreeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (phase_ == Phase::Unread && event->type() == QEvent::Paint && watched == tree_->viewport()) {
        phase_ = Phase::Starting;
        QTimer::singleShot(0, this, &TreeFollower::start);
    }
    return QObject::eventFilter(watched, event);
}

void TreeFollower::start() {
    tree_->setModel(model_);
    phase_ = Phase::Ready;
    follow_ = Follow::Listed;
    showListed(Scroll::Yes);
}

void TreeFollower::folderListed() {
    follow_ = choosing_ ? Follow::Scrolled : Follow::Listed;
    showListed(Scroll::Yes);
}

void TreeFollower::showListed(Scroll scroll) {
    if (phase_ != Phase::Ready || follow_ == Follow::Browsing) return;
    const QModelIndex index = listedRow();
    if (!index.isValid()) return;
    moving_ = true;
    if (tree_->currentIndex() != index || !tree_->selectionModel()->isSelected(index)) {
        // The view brings a new current row into view itself, expanding its parents.
        tree_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (scroll == Scroll::Yes && follow_ == Follow::Listed)
        tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    moving_ = false;
}

QModelIndex TreeFollower::listedRow() {
    // Found among the rows the model has read, name by name (bytes). A folder on the way whose
    // rows are not in yet is asked for, to be read aside; the rows' coming in brings the follow
    // back here.
    QModelIndex at = model_->rootRow();
    for (const QByteArray& name : hooks_.listedFolder().split('/')) {
        if (name.isEmpty()) continue;
        QModelIndex found;
        const int rows = model_->rowCount(at);
        for (int row = 0; row < rows && !found.isValid(); ++row) {
            const QModelIndex child = model_->index(row, 0, at);
            if (model_->name(child) == name) found = child;
        }
        if (!found.isValid()) {
            if (model_->canFetchMore(at)) model_->fetchMore(at);
            return {};
        }
        at = found;
    }
    return at;
}

void TreeFollower::highlightMoved(const QModelIndex& current, FolderTree::Cause cause) {
    if (moving_ || !current.isValid()) return;
    switch (cause) {
        case FolderTree::Cause::Mouse:
            chooseSoon_.start();
            break;
        case FolderTree::Cause::Keys:
            follow_ = Follow::Browsing;
            break;
        case FolderTree::Cause::Other:
            // Rows came or went under the highlight (a folder deleted, say): nobody chose.
            break;
    }
}

void TreeFollower::chooseHighlighted() {
    const QModelIndex chosen = tree_->currentIndex();
    if (chosen.isValid() && !hooks_.busy()) {
        // The folder chosen, and the one that holds it, as they are now: a folder that went
        // meanwhile leaves the tree, one that came shows.
        model_->refresh(chosen);
        model_->refresh(chosen.parent());
        choosing_ = true;
        hooks_.choose(model_->path(chosen));
        choosing_ = false;
    }
    // Whatever the tree did meanwhile, its highlight is the listed folder's; a chosen folder
    // that could not be listed leaves the user's highlight where it is.
    if (follow_ != Follow::Browsing) showListed(Scroll::No);
}

void TreeFollower::rowsGoing(const QModelIndex& parent, int first, int last) {
    if (phase_ != Phase::Ready) return;
    const QByteArray listed = hooks_.listedFolder();
    for (int row = first; row <= last; ++row) {
        const QByteArray going = model_->path(model_->index(row, 0, parent));
        if (going.isEmpty() || going == "/") continue;
        if (listed == going || listed.startsWith(going + '/')) {
            goneSoon_.start();
            return;
        }
    }
}

void TreeFollower::userTookOver() {
    if (!moving_ && follow_ == Follow::Listed) follow_ = Follow::Scrolled;
}

}  // namespace lumarist
