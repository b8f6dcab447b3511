#pragma once

#include <QString>
#include <optional>

namespace lumarist {

enum class MessageIcon { None, Error, Exclamation, Information };

// The modal boxes the program asks the user through. Tests script the answers; the real
// adapter shows Qt's boxes, or writes each message to standard error when there is no display.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Returns when the user pressed OK.
    virtual void messageBox(const QString& text, const QString& title, MessageIcon icon) = 0;
    // The text as typed on OK; an empty text on Cancel.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // The chosen path, or nothing when the dialog was cancelled. `title` names the command.
    virtual std::optional<QString> saveFileName(const QString& filter, const QString& lastFileName,
                                                const QString& title) = 0;
    // An existing file to read; nothing when the dialog was cancelled.
    virtual std::optional<QString> openFileName(const QString& filter) = 0;
};

}  // namespace lumarist
