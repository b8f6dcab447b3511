#pragma once

#include "support/Printers.h"

#include "listing/ListingBuffer.h"
#include "listing/MainView.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace lumarist::test {

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
};

// A main window without widgets: it records what the handlers did to it and answers the dialogs
// from a script.
class FakeView : public MainView, public Dialogs {
public:
    FakeView();

    // MainView
    void setBusy(bool busy) override;
    void blink(bool lit) override;
    void yieldToEventLoop() override;
    QByteArray folderListPath(const QByteArray& path) const override { return path; }
    void showFolder(const QByteArray& folder) override { dir1 = folder; }
    QString drive1() const override { return drive; }
    void setDrive1(const QString& volumeRoot) override;
    QString volumeOf(const QString& path) const override;
    void showFolderLabel(const QString& caption) override { label1 = caption; }
    void showListing(const ListingBuffer& listing) override;
    Dialogs& dialogs() override { return *this; }

    // Dialogs
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override;
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& lastFileName,
                                        const QString& title) override;
    std::optional<QString> openFileName(const QString& filter) override;
    std::optional<TickedPath> saveFileNameWithTicks(const QString& filter,
                                                    const QString& lastFileName,
                                                    const QString& title, const QStringList& ticks,
                                                    const std::vector<bool>& ticked) override;
    // The tick boxes the last ticked dialog offered, and how the user leaves them (empty: as
    // they were offered).
    QStringList ticksOffered;
    std::vector<bool> tickAnswers;
    // The titles of the save dialogs asked for, in order.
    QStringList saveTitles;

    // Busy as a scan leaves the window, or idle with the circle hidden.
    bool looksBusy() const { return busy; }
    bool looksIdle() const { return !busy && !circleShown; }

    // The folder the folder list shows.
    QByteArray dir1;
    QString drive = QStringLiteral("/");
    std::function<void()> onDrive1Change;
    QString label1;
    // The text of the listing last shown, and how often one was.
    QString viewer;
    int listingsShown = 0;
    bool busy = false;
    bool circleShown = false;
    int yields = 0;
    int blinks = 0;
    std::function<void()> onYield;
    std::vector<ShownMessage> messages;
    std::deque<QString> inputAnswers;
    struct InputAsked {
        QString prompt, title, defaultText;
    };
    std::vector<InputAsked> inputsAsked;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> openAnswers;
};

}  // namespace lumarist::test
