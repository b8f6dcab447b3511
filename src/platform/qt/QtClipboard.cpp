/*
 * Clears the system clipboard or puts text on it through Qt, and turns a missing clipboard or a
 * text that did not arrive into a PlatformError.
 */
#include "platform/qt/QtClipboard.h"

#include "platform/PlatformError.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumarist {

namespace {

// Failures of the clipboard carry no system number.
constexpr int kNoNumber = -1;

// The cast gives null under a plain QCoreApplication or with no application object, so Qt is asked
// for a clipboard only when a GUI application exists.
QClipboard& systemClipboard() {
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (clipboard == nullptr)
        throw PlatformError(kNoNumber, QStringLiteral("There is no clipboard to copy to."));
    return *clipboard;
}

}  // namespace

void QtClipboard::clear() {
    systemClipboard().clear(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    QClipboard& clipboard = systemClipboard();
    clipboard.setText(text, QClipboard::Clipboard);
    if (clipboard.text(QClipboard::Clipboard) != text)
        throw PlatformError(kNoNumber, QStringLiteral("The clipboard did not take the text."));
}

}  // namespace lumarist
