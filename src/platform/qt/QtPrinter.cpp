#include "platform/qt/QtPrinter.h"

#include "platform/AppTitle.h"
#include "platform/CellWidth.h"
#include "platform/PlatformError.h"

#include <QFontMetricsF>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <cmath>

#ifdef LUMARIST_HAVE_CUPS
#include "platform/LoadedLibrary.h"

#include <cups/cups.h>
#endif

namespace lumarist {

namespace {

// Failures that Qt reports without a system number.
constexpr int kNoNumber = -1;
constexpr double kTwipsPerPoint = 20.0;
constexpr double kTwipsPerInch = 1440.0;

QPageLayout::Orientation qtOrientation(PageOrientation orientation) {
    return orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait;
}

#ifdef LUMARIST_HAVE_CUPS
// The print system's calls. Its library and the twenty it draws in (encryption, Kerberos,
// service discovery) are loaded by the first document handed over, not by every start of the
// program: most runs never print.
struct CupsCalls {
    decltype(&cupsAddOption) addOption;
    decltype(&cupsFreeOptions) freeOptions;
    decltype(&cupsPrintFile2) printFile2;
    decltype(&cupsLastError) lastError;
    decltype(&cupsLastErrorString) lastErrorString;
    bool loaded;
};

constexpr const char* kCupsLibrary = "libcups.so.2";

const CupsCalls& cupsCalls() {
    static const CupsCalls calls = [] {
        CupsCalls found{};
        LoadedLibrary library(kCupsLibrary);
        library.take(found.addOption, "cupsAddOption");
        library.take(found.freeOptions, "cupsFreeOptions");
        library.take(found.printFile2, "cupsPrintFile2");
        library.take(found.lastError, "cupsLastError");
        library.take(found.lastErrorString, "cupsLastErrorString");
        found.loaded = library.missing().isEmpty();
        return found;
    }();
    if (!calls.loaded)
        throw PlatformError(kNoNumber, QStringLiteral("The print system (%1) could not be loaded.")
                                           .arg(QLatin1String(kCupsLibrary)));
    return calls;
}
#endif

}  // namespace

QtPrinter::QtPrinter(const QString& printerName) : printerName_(printerName) {
    // A fixed-pitch face stands in when the named one is missing.
    font_.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font_.setFixedPitch(true);
}

// The font's metrics on the device are taken when a document starts.
QPrinter& QtPrinter::made() const {
    if (printer_ == nullptr) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!printerName_.isEmpty()) printer_->setPrinterName(printerName_);
        printer_->setDocName(QString::fromLatin1(kAppTitle));
        printer_->setFullPage(false);
    }
    return *printer_;
}

QtPrinter::~QtPrinter() {
    abort();
}

void QtPrinter::setOrientation(PageOrientation orientation) {
    made().setPageOrientation(qtOrientation(orientation));
}

void QtPrinter::setFontName(const QString& name) {
    font_.setFamilies({name});
    fontChanged();
}

void QtPrinter::setFontSize(double points) {
    font_.setPointSizeF(points);
    fontChanged();
}

void QtPrinter::setFontBold(bool bold) {
    font_.setBold(bold);
    fontChanged();
}

// The metrics are taken on the device; until it is made nothing is printed with them.
void QtPrinter::fontChanged() {
    if (printer_ == nullptr) return;
    const QFontMetricsF metrics(font_, printer_.get());
    ascent_ = metrics.ascent();
    lineSpacing_ = metrics.lineSpacing();
    cellWidth_ = metrics.horizontalAdvance(QLatin1Char(' '));
    if (painter_.isActive()) painter_.setFont(font_);
}

void QtPrinter::printLine(const QString& text) {
    if (!painter_.isActive()) startDocument();
    for (QString segment : text.split(QStringLiteral("\r\n"))) {
        // A CR or LF on its own (a heading cut between the two) has no glyph to show.
        segment.remove(QLatin1Char('\r'));
        segment.remove(QLatin1Char('\n'));
        if (!segment.isEmpty()) drawByCells(segment);
        y_ += lineSpacing_;
    }
}

// A line of ASCII is drawn whole: the fixed-pitch face gives every character one cell. Other
// lines may hold characters that come from a fallback face, so they are set by cells
// (cellRuns), and the columns after a name line up whatever its characters are.
void QtPrinter::drawByCells(const QString& text) {
    const double baseline = y_ + ascent_;
    if (isAsciiLine(text)) {
        painter_.drawText(QPointF(0, baseline), text);
        return;
    }
    for (const CellRun& run : cellRuns(text))
        painter_.drawText(QPointF(static_cast<double>(run.cell) * cellWidth_, baseline),
                          text.mid(run.column, run.length));
}

int QtPrinter::currentY() const {
    if (printer_ == nullptr) return 0;  // no document yet: nothing is printed
    return static_cast<int>(std::lround(y_ * kTwipsPerInch / printer_->resolution()));
}

int QtPrinter::height() const {
    return static_cast<int>(
        std::lround(made().pageLayout().fullRectPoints().height() * kTwipsPerPoint));
}

void QtPrinter::newPage() {
    if (!painter_.isActive()) startDocument();
    if (!printer_->newPage())
        throw PlatformError(
            kNoNumber,
            QStringLiteral("The printer %1 could not start a new page.").arg(deviceName()));
    y_ = 0;
}

void QtPrinter::startDocument() {
    QPrinter& printer = made();
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty() ||
        QPrinterInfo::printerInfo(printer.printerName()).isNull())
        throw PlatformError(kNoNumber, QStringLiteral("No printer is installed."));
#ifdef LUMARIST_HAVE_CUPS
    // A file name without ".pdf" keeps the printer's own engine, page sizes and margins, and
    // keeps Qt from queueing the job itself.
    spoolFolder_ = std::make_unique<QTemporaryDir>();
    if (!spoolFolder_->isValid()) {
        const QString why = spoolFolder_->errorString();
        spoolFolder_.reset();
        throw PlatformError(kNoNumber, why);
    }
    printer.setOutputFileName(spoolFolder_->filePath(QStringLiteral("document")));
#endif
    if (!painter_.begin(&printer)) {
        finishSpooling();
        throw PlatformError(
            kNoNumber,
            QStringLiteral("The printer %1 could not start the document.").arg(deviceName()));
    }
    fontChanged();  // the metrics of the printer the dialog may have changed
    y_ = 0;
}

void QtPrinter::endDoc() {
    if (!painter_.isActive()) return;  // nothing was printed: no document
    const bool ended = painter_.end();
    if (!ended) {
        finishSpooling();
        throw PlatformError(
            kNoNumber,
            QStringLiteral("The printer %1 could not end the document.").arg(deviceName()));
    }
    try {
        handOver();
    } catch (...) {
        finishSpooling();
        throw;
    }
    finishSpooling();
}

// Queues the finished spool file on the printer, with its paper and orientation and nothing
// else; the print system's refusal comes back with its own status and text.
void QtPrinter::handOver() {
#ifdef LUMARIST_HAVE_CUPS
    const CupsCalls& cups = cupsCalls();
    const QPageLayout layout = printer_->pageLayout();
    const QByteArray media = layout.pageSize().key().toUtf8();
    cups_option_t* options = nullptr;
    int count = cups.addOption("media", media.constData(), 0, &options);
    if (layout.orientation() == QPageLayout::Landscape)
        count = cups.addOption("landscape", "", count, &options);
    // The print system knows a queue by its name without the instance.
    const QByteArray queue = printer_->printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray file = printer_->outputFileName().toLocal8Bit();
    const QByteArray title = printer_->docName().toUtf8();
    const int job = cups.printFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(),
                                    title.constData(), count, options);
    cups.freeOptions(count, options);
    if (job == 0)
        throw PlatformError(static_cast<int>(cups.lastError()),
                            QString::fromUtf8(cups.lastErrorString()));
#endif
}

void QtPrinter::abort() noexcept {
    try {
        if (painter_.isActive()) {
#ifndef LUMARIST_HAVE_CUPS
            printer_->abort();
#endif
            painter_.end();
        }
        finishSpooling();
    } catch (...) {
        // Dropping a document has nothing left to report.
    }
}

void QtPrinter::finishSpooling() noexcept {
    if (spoolFolder_ == nullptr) return;
    printer_->setOutputFileName(QString());
    spoolFolder_.reset();
}

QString QtPrinter::deviceName() const {
    return made().printerName();
}

std::optional<PageOrientation> QtPrinterDialog::showPrinter(PageOrientation orientation) {
    QPrinter& device = printer_.device();
    device.setPageOrientation(qtOrientation(orientation));
    QPrintDialog dialog(&device, parent_);
    // The printer and its page setup only: copies, ranges and printing to a file are not ours.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return device.pageLayout().orientation() == QPageLayout::Landscape ? PageOrientation::Landscape
                                                                       : PageOrientation::Portrait;
}

}  // namespace lumarist
