/*
 * Stands in for dialogs without waiting for anyone: messages become a line on standard error,
 * questions return empty at once.
 */
#include "platform/StderrDialogs.h"

#include "platform/StandardError.h"

namespace lumarist {

// The icon is dropped, so a warning reads like a note.
void StderrDialogs::messageBox(const QString& text, const QString& title, MessageIcon) {
    sayOnStandardError(messageLine(text, title));
}

QString StderrDialogs::inputBox(const QString&, const QString&, const QString&) {
    return {};
}

std::optional<QString> StderrDialogs::saveFileName(const QString&, const QString&, const QString&) {
    return std::nullopt;
}

std::optional<QString> StderrDialogs::openFileName(const QString&) {
    return std::nullopt;
}

}  // namespace lumarist
