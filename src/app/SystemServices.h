#pragma once

#include "app/Services.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixProgramStarter.h"
#include "platform/StandInRegistry.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtPrinter.h"

#include <memory>

class QWidget;

namespace lumarist {

class QtDialogs;

// The system's own services for one run of the program.
class SystemServices {
public:
    // `dialogs` answers every modal box; without one the real boxes are shown.
    explicit SystemServices(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // The window the real boxes and the print dialog open over.
    void setWindow(QWidget* window);
    Services services();

private:
    PosixFileSystem fileSystem_;
    std::unique_ptr<Dialogs> dialogs_;
    QtDialogs* boxes_ = nullptr;  // the real boxes, when no other dialogs were given
    QtPrinter printer_;
    QtPrinterDialog printerDialog_;
    QtClipboard clipboard_;
    StandInRegistry registry_;
    PosixProgramStarter starter_;
};

}  // namespace lumarist
