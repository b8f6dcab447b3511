#pragma once

#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "support/FakeView.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace lumarist::test {

// The real main window, offscreen and shown, loaded with `folder` as the current folder and its
// boxes answered by a FakeView. The previous current folder comes back when it goes.
class ShownWindow {
public:
    explicit ShownWindow(const QByteArray& folder);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    frmMain* window() const { return window_.get(); }
    FakeView& dialogs() const { return *dialogs_; }
    // Chooses a menu command, as a click on it does.
    void trigger(const char* action) const;
    QByteArray listingFile() const;

private:
    QString previous_;
    FakeView* dialogs_ = nullptr;
    std::unique_ptr<SystemServices> services_;
    std::unique_ptr<frmMain> window_;
};

}  // namespace lumarist::test
