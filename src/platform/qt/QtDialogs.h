/*
 * Declares the Qt side of the Dialogs interface, whose only state is the window that the next
 * dialog will be opened over.
 */
#pragma once

#include "platform/Dialogs.h"

class QWidget;

namespace lumarist {

// The real modal boxes, parented to a window. Names and messages are shown as plain text.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    // Takes effect from the next dialog; one already open keeps the parent it was built with.
    void setParent(QWidget* parent) { parent_ = parent; }
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override;
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& lastFileName,
                                        const QString& title) override;
    std::optional<TickedPath> saveFileNameWithTicks(const QString& filter,
                                                    const QString& lastFileName,
                                                    const QString& title, const QStringList& ticks,
                                                    const std::vector<bool>& ticked) override;
    std::optional<QString> openFileName(const QString& filter) override;

private:
    // Not owned and never deleted here: it must be null, for a dialog without a parent, or still
    // alive whenever a dialog is opened.
    QWidget* parent_;
};

}  // namespace lumarist
