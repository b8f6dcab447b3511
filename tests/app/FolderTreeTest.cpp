// The folder tree's rows, read from real folders: raw names, the tree's order, folders that come
// and go, and an unreadable folder as an ordinary user sees it.
#include "app/FolderTreeModel.h"
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "platform/PosixFileSystem.h"
#include "support/FakeView.h"
#include "support/RefusedCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace lumarist {
namespace {

using test::TempDir;

// The row of `path`, each folder on the way read first, as a user opening them one by one. Rows
// are found afresh after each wait: other programs' folders come and go in /tmp meanwhile, and
// move the rows below them.
QModelIndex reach(FolderTreeModel& model, const QByteArray& path) {
    QByteArray walked = "/";
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty()) continue;
        const QPersistentModelIndex at = model.row(walked);
        if (model.canFetchMore(at)) model.fetchMore(at);
        if (!QTest::qWaitFor([&] { return model.isRead(at); }, 10'000)) return {};
        walked += (walked.endsWith('/') ? "" : "/") + name;
    }
    const QPersistentModelIndex at = model.row(walked);
    if (!at.isValid()) return {};
    if (model.canFetchMore(at)) model.fetchMore(at);
    return QTest::qWaitFor([&] { return model.isRead(at); }, 10'000) ? model.row(walked)
                                                                     : QModelIndex();
}

QList<QByteArray> namesUnder(const FolderTreeModel& model, const QModelIndex& parent) {
    QList<QByteArray> names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.name(model.index(row, 0, parent));
    return names;
}

TEST(FolderTreeModel, WaysIntoFoldersByTheirBytesInTheReadersOrder) {
    // A desktop's locale, where numbers in names go by their value.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    TempDir root;
    for (const char* name : {"b", "a", "A", "a10", "a9", ".hidden", "bad\xFF\xFE", "line\nbreak",
                             "bidi\xE2\x80\xAE"
                             "evil"})
        root.mkdir(name);
    root.write("file.txt", "x");
    // A link that leads to a folder is a way into it; one to a file or to nothing is not.
    ASSERT_EQ(::symlink("b", (root / "link-to-b").constData()), 0);
    ASSERT_EQ(::symlink("file.txt", (root / "link-to-file").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root / "link-to-nothing").constData()), 0);
    ASSERT_EQ(::mkfifo((root / "pipe").constData(), 0644), 0);

    FolderTreeModel model(std::make_shared<PosixFileSystem>(), QIcon());
    // Persistent: the rows of the folders above move as other programs make folders there.
    const QPersistentModelIndex listed = reach(model, root.path());
    ASSERT_TRUE(listed.isValid());
    EXPECT_EQ(model.path(listed), root.path());
    EXPECT_EQ(namesUnder(model, listed),
              (QList<QByteArray>{".hidden", "A", "a", "a9", "a10", "b", "bad\xFF\xFE",
                                 "bidi\xE2\x80\xAE"
                                 "evil",
                                 "line\nbreak", "link-to-b"}));
    const struct {
        QByteArray name;
        QString shown;
    } shown[] = {
        {"bad\xFF\xFE", QStringLiteral("bad\uFFFD\uFFFD")},
        {"line\nbreak", QStringLiteral("line?break")},
        {"bidi\xE2\x80\xAE"
         "evil",
         QStringLiteral("bidi?evil")},
    };
    for (const auto& s : shown) {
        const QModelIndex index = model.row(root / s.name);
        ASSERT_TRUE(index.isValid()) << s.name.toStdString();
        EXPECT_EQ(index.data().toString(), s.shown);
        EXPECT_EQ(index.data(FolderTreeModel::PathRole).toByteArray(), root / s.name);
        EXPECT_EQ(index.parent(), listed);
        // Not read yet, so it may be opened; once read, an empty folder cannot.
        EXPECT_TRUE(model.hasChildren(index));
    }
    const QModelIndex empty = reach(model, root / "bad\xFF\xFE");
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(model.readError(empty), 0);
    EXPECT_FALSE(model.hasChildren(empty));
}

// With no thread to be had for a read (the process's limit reached), the folder reads as not
// readable with the system's reason; nothing ends the program.
TEST(FolderTreeModel, AReadWithoutAThreadIsAReadError) {
    const std::optional<QByteArray> outcome =
        test::whileRefused({__NR_clone, __NR_clone3}, EAGAIN, [] {
            FolderTreeModel model(std::make_shared<PosixFileSystem>(), QIcon());
            const QPersistentModelIndex root = model.rootRow();
            if (!model.canFetchMore(root)) return QByteArray("the root cannot be read");
            model.fetchMore(root);
            if (!QTest::qWaitFor([&] { return model.isRead(root); }, 10'000))
                return QByteArray("the read never ended");
            if (model.readError(root) != EAGAIN)
                return "read error " + QByteArray::number(model.readError(root));
            return model.rowCount(root) == 0 ? QByteArray("ok") : QByteArray("rows came in");
        });
    if (!outcome) GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(*outcome, "ok");
}

// Folders made, removed and renamed under a read folder show in its rows without anyone asking;
// a row that went takes its reads and its indexes with it.
TEST(FolderTreeModel, FoldersThatComeAndGoAreFollowed) {
    TempDir root;
    root.mkdir("keep");
    root.mkdir("doomed");
    root.mkdir("doomed/inner");
    root.write("a-file", "x");
    FolderTreeModel model(std::make_shared<PosixFileSystem>(), QIcon());
    const QPersistentModelIndex listed = reach(model, root.path());
    ASSERT_TRUE(listed.isValid());
    ASSERT_EQ(namesUnder(model, listed), (QList<QByteArray>{"doomed", "keep"}));
    const QPersistentModelIndex doomed = reach(model, root / "doomed");
    ASSERT_TRUE(doomed.isValid());
    const QPersistentModelIndex inner = model.row(root / "doomed/inner");
    ASSERT_TRUE(inner.isValid());
    model.fetchMore(inner);  // a read under way when its folder goes

    ASSERT_EQ(::rmdir((root / "doomed/inner").constData()), 0);
    ASSERT_EQ(::rmdir((root / "doomed").constData()), 0);
    root.mkdir("new\xC3");
    ASSERT_EQ(::rename((root / "keep").constData(), (root / "kept").constData()), 0);
    root.write("another-file", "x");  // a file changes nothing
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return namesUnder(model, listed) == QList<QByteArray>{"kept", "new\xC3"};
        },
        10'000))
        << namesUnder(model, listed).join(' ').toStdString();
    EXPECT_FALSE(doomed.isValid());
    EXPECT_FALSE(inner.isValid());
    QTest::qWait(100);  // the inner read's answer, for a row no longer there
    EXPECT_EQ(model.row(root / "doomed"), QModelIndex());

    // A refresh asked for reads again, and what is there stays where it is.
    const QPersistentModelIndex kept = model.row(root / "kept");
    model.refresh(listed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.isRead(listed); }, 10'000));
    EXPECT_EQ(QModelIndex(kept), model.row(root / "kept"));
}

// As an ordinary user, a folder the user may not read shows in the tree, cannot be opened, and
// choosing it says why; the folder beside it lists. Run as root, the case runs again as nobody.
TEST(FolderTreeAsUser, AnUnreadableFolderShowsAndTellsWhyWhenChosen) {
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "setpriv is not installed: no run as an ordinary user";
        TempDir work;
        ASSERT_EQ(::chmod(work.path().constData(), 01777), 0);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QFile::decodeName(work.path()));
        environment.insert("XDG_RUNTIME_DIR", QFile::decodeName(work.path()));
        environment.insert("HOME", QFile::decodeName(work.path()));
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(QFile::decodeName(work.path()));
        run.start("setpriv",
                  {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                   QCoreApplication::applicationFilePath(), "--gtest_filter=FolderTreeAsUser.*"});
        ASSERT_TRUE(run.waitForFinished(60'000));
        const QByteArray out = run.readAllStandardOutput() + run.readAllStandardError();
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    TempDir root;
    const QByteArray locked = root.mkdir("locked\xFF");
    root.mkdir("locked\xFF/inside");
    root.mkdir("open");
    root.write("open/file.txt", "12345");
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const auto unlock = qScopeGuard([&] { ::chmod(locked.constData(), 0755); });
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QFile::decodeName(root.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

    auto dialogs = std::make_unique<test::FakeView>();
    test::FakeView* shown = dialogs.get();
    SystemServices services(std::move(dialogs));
    frmMain window(services.services(), QList<QByteArray>());
    window.Load();
    window.show();
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("Dir1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model() != nullptr; }, 10'000));
    auto* model = qobject_cast<FolderTreeModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->row(root.path()).isValid(); }, 10'000));
    tree->expand(model->row(root.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->row(locked).isValid(); }, 10'000));

    // Persistent: other programs' folders come and go in the folders above meanwhile.
    const QPersistentModelIndex row = model->row(locked);
    EXPECT_EQ(row.data().toString(), QStringLiteral("locked\uFFFD"));
    tree->expand(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isRead(row); }, 10'000));
    EXPECT_EQ(model->readError(row), EACCES);
    EXPECT_EQ(model->rowCount(row), 0);
    EXPECT_FALSE(model->hasChildren(row));

    tree->scrollTo(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->messages.empty(); }, 10'000));
    EXPECT_EQ(shown->messages[0].text,
              QStringLiteral("Error 13: Permission denied\r\nFolder: locked\uFFFD"));
    EXPECT_FALSE(window.state().listingBusy);

    const QPersistentModelIndex open = model->row(root / "open");
    ASSERT_TRUE(open.isValid());
    tree->scrollTo(open);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(open).center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.dir1Path() == root / "open" && !window.state().listingBusy; }, 10'000))
        << window.dir1Path().toStdString();
    EXPECT_TRUE(window.viewerText().contains("file.txt"));
}

}  // namespace
}  // namespace lumarist
