#pragma once

#include "listing/CoreServices.h"
#include "listing/MainView.h"
#include "output/OutputView.h"

namespace lumarist {

struct MainState;
struct ScanState;
class PlatformError;

// What a failed Save As or Export says: the file, that it was not saved, and why.
QString notSavedText(const QString& target, const PlatformError& error);

// The save dialog's one file type.
QString saveFilter();  // "Text files (*.txt)"

// How the lines of a listing end once it leaves the program: CR LF, as ListingFile has them, or
// LF alone, which line-oriented tools expect.
enum class LineEnds { CrLf, Lf };

// ListingFile's content as last written; a PlatformError (no such file) while none is.
const QByteArray& writtenListing(const MainState& state);

// ListingFile's content with the line ends asked for; a PlatformError while none is written.
QByteArray listingText(const MainState& state, LineEnds ends);

// Puts ListingFile's content byte for byte at the target, a native path used as given (no extension
// is added); with LF ends, each CR LF becomes LF on the way. A file already there is rewritten as
// itself; a read-only one is refused, and one that the new listing would not fit is left whole.
// Every failure goes to the caller as a PlatformError.
void SaveListingAs(const MainState& state, const QByteArray& nativeTarget,
                   LineEnds ends = LineEnds::CrLf);

// Puts `content` at the target with the care SaveListingAs takes (FileSystem::writeWholeFile).
// A failure is a PlatformError.
void SaveTextAs(const CoreServices& services, const QByteArray& content,
                const QByteArray& nativeTarget);

// The native path of the save dialog's answer. The dialog shows a name that is not valid UTF-8
// with U+FFFD in it; such a name stands for the one file of the folder that shows the same way.
QByteArray chosenTarget(FileSystem& fileSystem, const QString& chosen);

// Click of mnuFileSave: the save dialog, opening with the name chosen last in this run, then
// SaveListingAs. An existing file is replaced without asking. Cancel does nothing; any other
// failure is shown with the system's description.
void FileSaveClick(const MainState& state, OutputState& output, MainView& view);

// The shown listing's text, as the viewer shows it (CR LF line ends), alone on the clipboard as
// plain text.
void CopyListingToClipboard(const MainState& state, MainView& view, Clipboard& clipboard);

// Clicks of cmdCopyToClipboard and mnuEditCopy: CopyListingToClipboard. A clipboard that fails
// is reported; the program goes on.
void CopyToClipboardClick(const MainState& state, MainView& view, OutputView& outputView);
inline void EditCopyClick(const MainState& state, MainView& view, OutputView& outputView) {
    CopyToClipboardClick(state, view, outputView);
}

// Click of mnuCopyPathName: the listed folder's path, exactly as the folder list gives it, alone
// on the clipboard.
void CopyPathNameClick(const MainState& state, MainView& view, OutputView& outputView);

// Click of mnuEditCopyCommandLine: the batch command that lists Dir1's folder into the same text,
// quoted for a POSIX shell, with "/s listing.txt" for the user to edit. `program` is the
// program's own path.
// Why Copy as Command Line cannot give the shown listing's command: a one-off command rewrote
// it, and no switch repeats that. Empty when it can.
QString copyAsCommandLineRefusal(const ScanState& scan);

void CopyAsCommandLineClick(const MainState& state, MainView& view, OutputView& outputView,
                            const QByteArray& program);

}  // namespace lumarist
