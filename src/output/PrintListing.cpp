#include "output/PrintListing.h"

#include "listing/MainState.h"
#include "platform/PlatformError.h"

#include <cerrno>

namespace lumarist {

namespace {

const QString kPrintTitle = QStringLiteral("Print");
constexpr int kTopMarginLines = 3;

// The listing file read one line at a time: each line ends at CR LF, a lone CR or LF is part
// of the line, and a last line without CR LF is read whole.
class ListingLines {
public:
    explicit ListingLines(QByteArray content) : content_(std::move(content)) {}

    bool atEnd() const { return position_ >= content_.size(); }

    QByteArray next() {
        // A listing that ends inside its head block.
        if (atEnd()) throw PlatformError::fromErrno(ENODATA);
        qsizetype end = content_.indexOf("\r\n", position_);
        qsizetype after = end + 2;
        if (end < 0) end = after = content_.size();
        QByteArray line = content_.mid(position_, end - position_);
        position_ = after;
        return line;
    }

private:
    QByteArray content_;
    qsizetype position_ = 0;
};

class ListingPrint {
public:
    ListingPrint(const Layout& layout, Printer& printer)
        : layout_(layout), printer_(printer), indent_(layout.printIndent, ' ') {}

    void topMargin() {
        for (int i = 0; i < kTopMarginLines; ++i) printer_.printLine(QStringLiteral(" "));
    }

    void indented(const QByteArray& text) { printer_.printLine(QString::fromUtf8(indent_ + text)); }

    QByteArray cut(const QByteArray& text) const { return CutLine(text, layout_.cutLength); }

    const QByteArray& indent() const { return indent_; }

private:
    const Layout& layout_;
    Printer& printer_;
    QByteArray indent_;
};

}  // namespace

QString printFontName() {
    return QStringLiteral("Courier New");
}

void printListingText(const QByteArray& listingText, const Layout& layout,
                      PageOrientation orientation, Printer& printer, QByteArray& printHeading) {
    ListingPrint print(layout, printer);
    printer.setOrientation(orientation);
    printer.setFontName(printFontName());
    printer.setFontSize(kPrintFontSize);
    print.topMargin();

    // None written: the file is missing.
    if (listingText.isNull()) throw PlatformError::fromErrno(ENOENT);
    ListingLines listing(listingText);
    printer.setFontBold(true);
    printHeading = listing.next();
    print.indented(printHeading);
    QByteArray line = listing.next();
    print.indented(line);
    if (!line.isEmpty()) {
        // A heading broken in two: its blank line comes next.
        printHeading += "\r\n" + print.indent() + line;
        print.indented(listing.next());
    }
    print.indented(listing.next());  // column heading
    print.indented(listing.next());  // separator
    printer.setFontBold(false);

    while (!listing.atEnd()) {
        print.indented(listing.next());
        // Strictly greater: a line that ends exactly at the reserve keeps the page.
        if (printer.currentY() > printer.height() - kPageBottomReserve) {
            printer.newPage();
            print.topMargin();
            printer.setFontBold(true);
            print.indented(print.cut(printHeading));
            printer.printLine(QStringLiteral(" "));
            print.indented(print.cut(layout.columnHeading));
            print.indented(print.cut(separatorLine(layout.nameWidth)));
            printer.setFontBold(false);
        }
    }
    printer.endDoc();
}

bool PrintListing(const MainState& state, OutputState& output, Printer& printer, Dialogs& dialogs) {
    try {
        printListingText(state.listingFile, state.layout, output.dialogOrientation, printer,
                         output.printHeading);
        return true;
    } catch (const PlatformError& error) {
        printer.abort();
        dialogs.messageBox(error.description(), kPrintTitle, MessageIcon::Exclamation);
        return false;
    }
}

void PrintClick(const MainState& state, OutputState& output, MainView& view,
                OutputView& outputView) {
    PrintListing(state, output, outputView.printer(), view.dialogs());
}

void FilePrintClick(const MainState& state, OutputState& output, MainView& view,
                    OutputView& outputView) {
    try {
        const std::optional<PageOrientation> chosen =
            outputView.printerDialog().showPrinter(output.dialogOrientation);
        if (!chosen) return;
        output.dialogOrientation = *chosen;
        outputView.setPrinterLabel(QStringLiteral("Printer: ") + outputView.printer().deviceName());
    } catch (const PlatformError&) {
        // The dialog's own failures end the command as Cancel does: nothing printed.
        return;
    }
    PrintListing(state, output, outputView.printer(), view.dialogs());
}

}  // namespace lumarist
