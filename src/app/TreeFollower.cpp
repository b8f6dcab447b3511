#include "app/TreeFollower.h"

#include "platform/NativeName.h"

#include <QFileSystemModel>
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

TreeFollower::TreeFollower(FolderTree* tree, QFileSystemModel* model, Hooks hooks)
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
    model_->setRootPath(QStringLiteral("/"));
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->setRootIndex(model_->index(QStringLiteral("/")).parent());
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
    // Found among the rows the model has read, name by name. Asked for a path it has not read,
    // the model would look at each folder on the way on the window's thread, and a hung mount
    // would hold the window. A folder whose rows are not in yet is asked for, to be read aside;
    // the rows' coming in brings the follow back here.
    QModelIndex at = model_->index(QStringLiteral("/"));
    const QStringList names =
        pathText(hooks_.listedFolder()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        QModelIndex found;
        const int rows = model_->rowCount(at);
        for (int row = 0; row < rows && !found.isValid(); ++row) {
            const QModelIndex child = model_->index(row, 0, at);
            if (model_->fileName(child) == name) found = child;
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
        choosing_ = true;
        hooks_.choose(nativePath(model_->filePath(chosen)));
        choosing_ = false;
    }
    // Whatever the tree did meanwhile, its highlight is the listed folder's; a chosen folder
    // that could not be listed leaves the user's highlight where it is.
    if (follow_ != Follow::Browsing) showListed(Scroll::No);
}

void TreeFollower::rowsGoing(const QModelIndex& parent, int first, int last) {
    if (phase_ != Phase::Ready) return;
    const QString listed = pathText(hooks_.listedFolder());
    for (int row = first; row <= last; ++row) {
        const QString going = model_->filePath(model_->index(row, 0, parent));
        if (going.isEmpty() || going == QLatin1String("/")) continue;
        if (listed == going || listed.startsWith(going + QLatin1Char('/'))) {
            goneSoon_.start();
            return;
        }
    }
}

void TreeFollower::userTookOver() {
    if (!moving_ && follow_ == Follow::Listed) follow_ = Follow::Scrolled;
}

}  // namespace lumarist
