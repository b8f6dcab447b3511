// The entry of the window part (app/GuiPart.h): what a run needs of Qt's GUI modules.
#include "app/GuiPart.h"

#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "platform/AppTitle.h"
#include "platform/PlatformError.h"
#include "platform/StandardError.h"
#include "platform/qt/QtPrinter.h"

#include <QApplication>
#include <QTimer>

#ifdef LUMARIST_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <memory>

namespace lumarist {

namespace {

// Connecting is the only sure test: a DISPLAY left behind by an old remote session or set for a
// cron job names a server that is gone.
bool x11Reachable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) return false;
#ifdef LUMARIST_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
#else
    return true;
#endif
}

int runWindow(QList<QByteArray> arguments, const QByteArray& openFolder, char* program) {
    voiceToolkitMessages(ToolkitMessages::All);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {program, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));

    // The services outlive the window that uses them.
    SystemServices services;
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>(services.services(), std::move(arguments));
    } catch (const PlatformError& error) {
        sayOnStandardError(errorText(error));
        return 1;
    }
    services.setWindow(window.get());
    if (!openFolder.isEmpty()) window->setStartFolder(openFolder);
    QObject::connect(window.get(), &frmMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->Load(frmMain::FirstListing::InWindow);
    window->showMaximized();
    QTimer::singleShot(0, window.get(), [&window] { window->Activate(); });
    app.exec();
    return window->exitStatus();
}

QCoreApplication* startPrintingApplication(int& argc, char** argv) {
    return new QApplication(argc, argv);
}

Printer* makePrinter() {
    return new QtPrinter();
}

}  // namespace

}  // namespace lumarist

extern "C" __attribute__((visibility("default"))) const lumarist::GuiPart*
LUMARIST_GUI_PART_ENTRY() {
    static const lumarist::GuiPart part{lumarist::kGuiPartVersion, lumarist::x11Reachable,
                                        lumarist::runWindow, lumarist::startPrintingApplication,
                                        lumarist::makePrinter};
    return &part;
}
