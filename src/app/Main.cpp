#include "app/Main.h"

#include "app/frmMain.h"
#include "platform/PlatformError.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace lumarist {

int Main(int argc, char** argv) {
    // Without a display the program still lists, saves and prints: it uses the offscreen
    // platform and writes its messages to standard error.
    const bool headless = !haveDisplay();
    if (headless && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumarist"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));
    const QStringList arguments = app.arguments().mid(1);

    std::unique_ptr<Dialogs> dialogs;
    if (headless) dialogs = std::make_unique<StderrDialogs>();
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>(std::move(dialogs), arguments);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "Lumarist: %s\n", errorText(error).toLocal8Bit().constData());
        return 1;
    }
    window->Load();
    window->showMaximized();
    QTimer::singleShot(0, window.get(), [&window] { window->Activate(); });
    app.exec();
    return window->exitStatus();
}

}  // namespace lumarist
