/*
 * Stands in for the main window and its dialogs. Calls from the handlers are recorded in public
 * fields, and each dialog takes its answer from the front of a queue the test filled beforehand. A
 * dialog that finds its queue empty fails the test and returns nothing, so the run goes on instead
 * of waiting for a user. The hooks run inside the call that triggers them, which lets a test act
 * in the middle of a scan.
 */
#include "support/FakeView.h"

#include "platform/PlatformError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace lumarist::test {

FakeView::FakeView() = default;

void FakeView::setBusy(bool value) {
    busy = value;
    if (!busy) circleShown = false;
}

void FakeView::blink(bool) {
    // The argument is ignored: an unlit blink also marks the circle as shown, and setBusy(false)
    // is what hides it.
    circleShown = true;
    ++blinks;
}

void FakeView::showListing(const ListingBuffer& listing) {
    viewer = listing.text();
    ++listingsShown;
}

void FakeView::yieldToEventLoop() {
    ++yields;
    if (onYield) onYield();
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

std::optional<QString> FakeView::saveFileName(const QString&, const QString&,
                                              const QString& title) {
    saveTitles.push_back(title);
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
    }
    // The answer is copied out before the pop, which destroys the queue's front element.
    const bool chosen = saveAnswers.front().has_value();
    const QString name = chosen ? *saveAnswers.front() : QString();
    saveAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return name;
}

std::optional<Dialogs::TickedPath> FakeView::saveFileNameWithTicks(
    const QString& filter, const QString& lastFileName, const QString& title,
    const QStringList& ticks, const std::vector<bool>& ticked) {
    ticksOffered = ticks;
    const std::optional<QString> path = saveFileName(filter, lastFileName, title);
    if (!path) return std::nullopt;
    // Unlike the queues, tickAnswers is not used up, so it also serves later dialogs.
    return TickedPath{*path, tickAnswers.empty() ? ticked : tickAnswers};
}

void FakeView::setDrive1(const QString& volumeRoot) {
    drive = volumeRoot;
    if (onDrive1Change) onDrive1Change();
}

// The leading slash makes field 0 empty, so fields 0 to 2 of "/mnt/usb/a.txt" give "/mnt/usb".
QString FakeView::volumeOf(const QString& path) const {
    // The fake's volumes: "/" and anything mounted under "/mnt/NAME".
    if (path.startsWith(QStringLiteral("/mnt/"))) return path.section(QLatin1Char('/'), 0, 2);
    return QStringLiteral("/");
}

}  // namespace lumarist::test
