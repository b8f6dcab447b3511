#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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
    // The save dialog with a tick box for each of `ticks` under it, ticked as `ticked` says: the
    // chosen path and the ticks as the user left them, or nothing when it was cancelled. Where no
    // box can be shown, the plain dialog, the ticks as they were.
    struct TickedPath {
        QString path;
        std::vector<bool> ticked;
    };
    virtual std::optional<TickedPath> saveFileNameWithTicks(const QString& filter,
                                                            const QString& lastFileName,
                                                            const QString& title,
                                                            const QStringList& ticks,
                                                            const std::vector<bool>& ticked) {
        (void)ticks;
        const std::optional<QString> path = saveFileName(filter, lastFileName, title);
        if (!path) return std::nullopt;
        return TickedPath{*path, ticked};
    }
    // An existing file to read; nothing when the dialog was cancelled.
    virtual std::optional<QString> openFileName(const QString& filter) = 0;
};

}  // namespace lumarist
