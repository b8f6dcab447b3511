#pragma once

#include "platform/Dialogs.h"

#include <QByteArray>
#include <QString>

namespace lumarist {

class ListingBuffer;

// What the handlers need of the main window. The window shows what the core holds and picks
// its own controls and colours; it keeps no listing state for the core. frmMain implements it
// with real widgets; the handler tests use a small fake.
class MainView {
public:
    virtual ~MainView() = default;

    // A scan or a read of the folder runs: the window greys what must wait (the lists, Navigate
    // Only, Print, Copy, the Format menu) and offers Cancel. Idle again hides the circle.
    virtual void setBusy(bool busy) = 0;
    // One beat of the busy circle; `lit` alternates from beat to beat.
    virtual void blink(bool lit) = 0;
    // Handles every pending event of the window, then returns.
    virtual void yieldToEventLoop() = 0;

    // The folder list's form of a path: absolute and clean, a trailing separator only at a
    // root. Names stay native bytes.
    virtual QByteArray folderListPath(const QByteArray& path) const = 0;
    // The folder list and the volume list follow the listed folder.
    virtual void showFolder(const QByteArray& folder) = 0;
    virtual void showFolderLabel(const QString& caption) = 0;

    // Drive1: the root of the volume it shows; setting it raises its Change.
    virtual QString drive1() const = 0;
    virtual void setDrive1(const QString& volumeRoot) = 0;
    // The root of the mounted volume that holds a path.
    virtual QString volumeOf(const QString& path) const = 0;

    // Shows the listing from the buffer, which stays the caller's and must outlive the next
    // call: the view draws from it and keeps no copy.
    virtual void showListing(const ListingBuffer& listing) = 0;

    virtual Dialogs& dialogs() = 0;
    // A long read tells how far it has come (the files' contents: files and bytes done of all);
    // an empty text: it is over, and the window shows what it showed before.
    virtual void showProgress(const QString& text) { (void)text; }
};

}  // namespace lumarist
