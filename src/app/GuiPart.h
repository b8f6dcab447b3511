#pragma once

#include <QByteArray>
#include <QList>

class QCoreApplication;

namespace lumarist {

class Printer;

// The part of the program that stands on Qt's GUI modules: the window, the printer and the X
// server's probe. It is a shared object of its own, which the program loads only for a run that
// shows the window or prints, so that a run that only lists, saves or exports starts on QtCore
// alone. It is built with the program and takes the program's own functions from it.
struct GuiPart {
    // kGuiPartVersion of the build that made it: a part left from another build is refused.
    int version;
    // Whether an X server answers at DISPLAY (the toolkit ends the process when it cannot
    // connect, so the program asks first).
    bool (*x11Reachable)();
    // Shows the window and runs it to its end: the start-up listing, then `arguments` handled as
    // its first activation; `openFolder`, when given, is the folder it opens on. Returns the exit
    // status.
    int (*runWindow)(QList<QByteArray> arguments, const QByteArray& openFolder, char* program);
    // The toolkit's GUI application for a run without a window that prints (paper needs
    // fonts). `argc` must outlive it.
    QCoreApplication* (*startPrintingApplication)(int& argc, char** argv);
    // The system's current printer.
    Printer* (*makePrinter)();
};

inline constexpr int kGuiPartVersion = 1;

// The function the shared object exports, which gives its GuiPart.
#define LUMARIST_GUI_PART_ENTRY lumarist_gui_part
inline constexpr char kGuiPartEntry[] = "lumarist_gui_part";

// Loads the part from `path`, an absolute path fixed when the program was built, never looked
// up. Returns nothing when it cannot be loaded, with the reason in `why`: it is missing, it is
// not the part of this build, or it or its folder can be written by anyone (so that whoever
// could have put code there).
const GuiPart* loadGuiPart(const QByteArray& path, QByteArray& why);

}  // namespace lumarist
