#pragma once

#include "platform/Printer.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <memory>

class QTemporaryDir;
class QWidget;

namespace lumarist {

// The printer object on a QPrinter. The document is drawn into a private spool file and handed
// to the print system only at endDoc(), so a run that fails part-way leaves nothing queued.
// Line height comes from the font's metrics on the printer, page height from its paper.
//
// The device is made when it is first needed: finding the system's printers asks the print
// system over the network and measures fonts, which a run that never prints should not pay for.
class QtPrinter : public Printer {
public:
    // The system's default printer, or the named one.
    explicit QtPrinter(const QString& printerName = {});
    ~QtPrinter() override;
    QtPrinter(const QtPrinter&) = delete;
    QtPrinter& operator=(const QtPrinter&) = delete;

    void setOrientation(PageOrientation orientation) override;
    void setFontName(const QString& name) override;
    void setFontSize(double points) override;
    void setFontBold(bool bold) override;
    void printLine(const QString& text) override;
    int currentY() const override;
    int height() const override;
    void newPage() override;
    void endDoc() override;
    void abort() noexcept override;
    QString deviceName() const override;

    // The device itself, for the print dialog to choose on.
    QPrinter& device() { return made(); }

private:
    QPrinter& made() const;
    void startDocument();
    void fontChanged();
    void drawByCells(const QString& text);
    void finishSpooling() noexcept;
    void handOver();

    QString printerName_;                        // empty: the system's default
    mutable std::unique_ptr<QPrinter> printer_;  // made by made()
    QPainter painter_;
    QFont font_;
    std::unique_ptr<QTemporaryDir> spoolFolder_;
    double ascent_ = 0;       // of the font on the printer, in device pixels
    double lineSpacing_ = 0;  // likewise
    double cellWidth_ = 0;    // one cell of the fixed-pitch face, likewise
    double y_ = 0;            // device pixels below the top of the printable area
};

// The system's print dialog on a QtPrinter: printer choice and page orientation.
class QtPrinterDialog : public PrinterDialog {
public:
    QtPrinterDialog(QtPrinter& printer, QWidget* parent) : printer_(printer), parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    std::optional<PageOrientation> showPrinter(PageOrientation orientation) override;

private:
    QtPrinter& printer_;
    QWidget* parent_;
};

}  // namespace lumarist
