#pragma once

#include "platform/Dialogs.h"

#include <QByteArray>
#include <QString>

namespace lumarist {

// The six controls a scan switches between busy and idle.
enum class Control { Drive1, Dir1, chkNavigateOnly, cmdCancel, cmdPrint, cmdCopyToClipboard };

struct Rgb {
    int red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWindowColour{255, 255, 192};

// What the handlers need of the main window. frmMain implements it with real widgets; the
// handler tests use a small fake.
class MainView {
public:
    virtual ~MainView() = default;

    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual void setShape1Colours(Rgb border, Rgb fill) = 0;
    // Handles every pending event of the window, then returns.
    virtual void yieldToEventLoop() = 0;

    // Dir1's path as the folder list gives it, native bytes: a trailing separator only at a root.
    // A name that is not valid text is kept as it is; only what is shown goes through
    // displayName.
    virtual QByteArray dir1Path() const = 0;
    // Points the folder list at a folder, which raises its Change (the folder-change handler).
    // Throws PlatformError when the folder cannot be opened, as for a volume that is not ready.
    virtual void setDir1Path(const QByteArray& path) = 0;
    virtual void setLabel1(const QString& caption) = 0;

    // Drive1: the root of the volume it shows; setting it raises its Change.
    virtual QString drive1() const = 0;
    virtual void setDrive1(const QString& volumeRoot) = 0;
    // The root of the mounted volume that holds a path.
    virtual QString volumeOf(const QString& path) const = 0;

    // The viewer's whole text, lines separated by CR LF.
    virtual QString viewerText() const = 0;
    virtual void setViewerText(const QString& text) = 0;
    // Replaces the viewer's content with a file's text (UTF-8). Throws PlatformError.
    virtual void loadViewerFile(const QByteArray& nativePath) = 0;

    virtual Dialogs& dialogs() = 0;
};

}  // namespace lumarist
