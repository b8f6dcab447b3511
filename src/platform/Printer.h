#pragma once

#include <QString>
#include <optional>

namespace lumarist {

// The printer's numbers for the two orientations; the printer dialog uses the same.
enum class PageOrientation { Portrait = 1, Landscape = 2 };

// The current printer, shaped like the printer object that printing writes to: settings, lines,
// pages. Measures are twips (1/1440 inch); CurrentY is the top of the next line, measured from
// the top of the printable area. Every failure is a PlatformError. The document starts with the
// first line or page; after a failure abort() discards it, so nothing half made is printed.
class Printer {
public:
    virtual ~Printer() = default;

    virtual void setOrientation(PageOrientation orientation) = 0;
    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setFontBold(bool bold) = 0;

    // Prints the text from the left edge of the printable area, then moves to the start of the
    // next line. A CR LF inside the text starts a new line; nothing is wrapped or cut.
    virtual void printLine(const QString& text) = 0;

    virtual int currentY() const = 0;
    // The height of the paper in the orientation in use.
    virtual int height() const = 0;

    // Ends the page; the next line goes to the top of a new one.
    virtual void newPage() = 0;
    // Ends the document and hands it to the spooler.
    virtual void endDoc() = 0;
    // Drops the document being made, if any. Never fails.
    virtual void abort() noexcept = 0;

    // The printer's name as the system shows it.
    virtual QString deviceName() const = 0;
};

// The system's print dialog for that printer. On OK the printer prints on the device chosen
// there from then on, and the chosen orientation comes back; nothing comes back on Cancel. Only
// the device and the orientation count: copies, page ranges and other options are not used.
class PrinterDialog {
public:
    virtual ~PrinterDialog() = default;
    // `orientation` is what the dialog shows at first. Throws PlatformError when it cannot show.
    virtual std::optional<PageOrientation> showPrinter(PageOrientation orientation) = 0;
};

}  // namespace lumarist
