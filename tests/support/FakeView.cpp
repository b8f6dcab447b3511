#include "support/FakeView.h"

#include "platform/PlatformError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace lumarist::test {

FakeView::FakeView() {
    readFile = [](const QByteArray& path) { return readAll(path); };
    for (Control c : {Control::Drive1, Control::Dir1, Control::chkNavigateOnly, Control::cmdPrint,
                      Control::cmdCopyToClipboard})
        enabled_[c] = true;
    enabled_[Control::cmdCancel] = false;
}

void FakeView::setShape1Colours(Rgb border, Rgb fill) {
    shapeBorder = border;
    shapeFill = fill;
    if (fill != kWindowColour) ++blinks;
}

void FakeView::yieldToEventLoop() {
    ++yields;
    if (onYield) onYield();
}

void FakeView::loadViewerFile(const QByteArray& nativePath) {
    viewer = QString::fromUtf8(readFile(nativePath));
}

void FakeView::messageBox(const QString& text, const QString& title, MessageIcon icon) {
    messages.push_back({text, title, icon});
}

QString FakeView::inputBox(const QString& prompt, const QString& title,
                           const QString& defaultText) {
    inputsAsked.push_back({prompt, title, defaultText});
    if (inputAnswers.empty()) {
        ADD_FAILURE() << "unexpected input box: " << title.toStdString();
        return {};
    }
    QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

std::optional<QString> FakeView::openFileName(const QString&) {
    if (openAnswers.empty()) {
        ADD_FAILURE() << "unexpected open dialog";
        return std::nullopt;
    }
    const std::optional<QString> answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<QString> FakeView::saveFileName(const QString&, const QString&) {
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
    }
    const bool chosen = saveAnswers.front().has_value();
    const QString name = chosen ? *saveAnswers.front() : QString();
    saveAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return name;
}

void FakeView::setDir1Path(const QByteArray& path) {
    ++dir1Sets;
    if (notReady.contains(QString::fromUtf8(path)))
        throw PlatformError(19, QStringLiteral("No such device"));
    dir1 = path;
    if (onDir1Change) onDir1Change();
}

void FakeView::setDrive1(const QString& volumeRoot) {
    drive = volumeRoot;
    if (onDrive1Change) onDrive1Change();
}

QString FakeView::volumeOf(const QString& path) const {
    // The fake's volumes: "/" and anything mounted under "/mnt/NAME".
    if (path.startsWith(QStringLiteral("/mnt/"))) return path.section(QLatin1Char('/'), 0, 2);
    return QStringLiteral("/");
}

bool FakeView::isEnabled(Control control) const {
    return enabled_.at(control);
}

bool FakeView::looksBusy() const {
    return isEnabled(Control::cmdCancel) && !isEnabled(Control::Drive1) &&
           !isEnabled(Control::Dir1) && !isEnabled(Control::chkNavigateOnly) &&
           !isEnabled(Control::cmdPrint) && !isEnabled(Control::cmdCopyToClipboard);
}

bool FakeView::looksIdle() const {
    return !isEnabled(Control::cmdCancel) && isEnabled(Control::Drive1) &&
           isEnabled(Control::Dir1) && isEnabled(Control::chkNavigateOnly) &&
           isEnabled(Control::cmdPrint) && isEnabled(Control::cmdCopyToClipboard) &&
           shapeFill == kWindowColour && shapeBorder == kWindowColour;
}

}  // namespace lumarist::test
