#pragma once

#include "platform/Clipboard.h"
#include "platform/Printer.h"

#include <QString>

namespace lumarist {

// What the print, save and copy handlers need of the main window beyond MainView: the printer
// label, the current printer and its dialog, and the clipboard.
class OutputView {
public:
    virtual ~OutputView() = default;

    // lblPrinter's caption; the window centres the label on the strip left of the viewer.
    virtual void setPrinterLabel(const QString& caption) = 0;

    virtual Printer& printer() = 0;
    virtual PrinterDialog& printerDialog() = 0;
    virtual Clipboard& clipboard() = 0;
};

// What the output commands keep between runs, held by the main window beside its state record.
struct OutputState {
    // The orientation the printer dialog last returned: portrait until File > Print is used.
    PageOrientation dialogOrientation = PageOrientation::Portrait;
    // The name last chosen in the save dialog in this run; the dialog opens with it.
    QString saveFileName;
    // The same for the export dialog, and its ticks: the whole tree, and its contents too.
    QString exportFileName;
    bool exportWholeTree = false;
    bool exportContents = false;
    // The heading of the listing the last print run read (both lines of a broken heading, the
    // second indented); the head block of every later page is rebuilt from it.
    QByteArray printHeading;
};

}  // namespace lumarist
