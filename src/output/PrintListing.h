#pragma once

#include "listing/MainView.h"
#include "output/OutputView.h"
#include "platform/Printer.h"

namespace lumarist {

class FileSystem;
struct Layout;
struct MainState;

// A page ends once a body line has left the print position more than this far above the
// paper's bottom edge (twips).
inline constexpr int kPageBottomReserve = 1300;
inline constexpr double kPrintFontSize = 10;
QString printFontName();  // "Courier New"; the printer falls back to a fixed-pitch face

// Prints a listing as ListingFile holds it (null while none is written: no such file) on the
// printer: a top margin of three blank lines, the
// head block in bold, the body in regular weight, every line indented by PrintIndent blanks. A new
// page starts when a body line leaves the print position below the page height less the reserve; it
// gets the margin and the head block rebuilt from PrintHeading, ColumnHeading and NameWidth, each
// cut to CutLength. Sets PrintHeading. Throws PlatformError at the point of failure and leaves
// the document unfinished: the caller aborts it.
void printListingText(const QByteArray& listingText, const Layout& layout,
                      PageOrientation orientation, Printer& printer, QByteArray& printHeading);

// The print action of the Print button, File > Print and the batch mode: prints ListingFile in
// the orientation the printer dialog last returned. A failure drops the half-made document and
// is shown in the "Print" box with the system's description. True when the document went to
// the printer.
bool PrintListing(const MainState& state, OutputState& output, Printer& printer, Dialogs& dialogs);

// Click of cmdPrint: prints on the current printer at once.
void PrintClick(const MainState& state, OutputState& output, MainView& view,
                OutputView& outputView);

// Click of mnuFilePrint: the printer dialog; on OK the orientation is kept, lblPrinter names the
// chosen printer and is centred again, and the listing is printed. Cancel, or a dialog that
// fails, ends the command without printing or showing anything.
void FilePrintClick(const MainState& state, OutputState& output, MainView& view,
                    OutputView& outputView);

}  // namespace lumarist
