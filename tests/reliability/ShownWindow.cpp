/*
 * Runs the real main window over a fake dialog view, with the process's current folder switched
 * meanwhile.
 */
#include "ShownWindow.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>

namespace lumarist::test {

ShownWindow::ShownWindow(const QByteArray& folder) : previous_(QDir::currentPath()) {
    QDir::setCurrent(QFile::decodeName(folder));
    auto dialogs = std::make_unique<FakeView>();
    // Kept before the move empties `dialogs`.
    dialogs_ = dialogs.get();
    services_ = std::make_unique<SystemServices>(std::move(dialogs));
    window_ = std::make_unique<frmMain>(services_->services(), QList<QByteArray>());
    window_->Load();
    window_->show();
}

ShownWindow::~ShownWindow() {
    // Destroyed here, while its folder is still current; member destruction would come after the
    // switch back.
    window_.reset();
    QDir::setCurrent(previous_);
}

void ShownWindow::trigger(const char* action) const {
    QAction* a = window_->findChild<QAction*>(QString::fromLatin1(action));
    // On failure this returns from trigger() only; the calling test runs on.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

QByteArray ShownWindow::listingFile() const {
    return window_->state().workFolder + kListingFileName;
}

}  // namespace lumarist::test
