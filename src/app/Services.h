#pragma once

#include <QtGlobal>
#include <functional>

namespace lumarist {

class Clipboard;
class Dialogs;
class FileSystem;
class Printer;
class PrinterDialog;
class ProgramStarter;
class Registry;

// What the windows use of the system. Main makes them once and hands them to every window;
// a window never makes one of its own.
struct Services {
    FileSystem& fileSystem;
    Dialogs& dialogs;
    Printer& printer;
    PrinterDialog& printerDialog;
    Clipboard& clipboard;
    Registry& registry;
    ProgramStarter& starter;
    std::function<qint64()> clock;  // now, in seconds since the epoch
};

}  // namespace lumarist
