#pragma once

#include "support/Printers.h"

#include "listing/MainView.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <map>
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
    void setControlEnabled(Control control, bool enabled) override { enabled_[control] = enabled; }
    void setShape1Colours(Rgb border, Rgb fill) override;
    void yieldToEventLoop() override;
    QByteArray dir1Path() const override { return dir1; }
    void setDir1Path(const QByteArray& path) override;
    QString drive1() const override { return drive; }
    void setDrive1(const QString& volumeRoot) override;
    QString volumeOf(const QString& path) const override;
    void setLabel1(const QString& caption) override { label1 = caption; }
    QString viewerText() const override { return viewer; }
    void setViewerText(const QString& text) override { viewer = text; }
    void loadViewerFile(const QByteArray& nativePath) override;
    Dialogs& dialogs() override { return *this; }

    // Dialogs
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override;
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    std::optional<QString> saveFileName(const QString& filter,
                                        const QString& lastFileName) override;
    std::optional<QString> openFileName(const QString& filter) override;

    bool isEnabled(Control control) const;
    // The six controls as a busy scan leaves them (only Cancel enabled) or as idle leaves them.
    bool looksBusy() const;
    bool looksIdle() const;

    QByteArray dir1;
    QString drive = QStringLiteral("/");
    // Volumes that cannot be opened, and what their change and the folder's change run.
    QStringList notReady;
    std::function<void()> onDir1Change;
    std::function<void()> onDrive1Change;
    int dir1Sets = 0;
    QString label1;
    QString viewer;
    Rgb shapeBorder{255, 255, 192};
    Rgb shapeFill{255, 255, 192};
    int yields = 0;
    int blinks = 0;
    std::function<void()> onYield;
    std::function<QByteArray(const QByteArray&)> readFile;  // how loadViewerFile reads
    std::vector<ShownMessage> messages;
    std::deque<QString> inputAnswers;
    struct InputAsked {
        QString prompt, title, defaultText;
    };
    std::vector<InputAsked> inputsAsked;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> openAnswers;

private:
    std::map<Control, bool> enabled_;
};

}  // namespace lumarist::test
