#pragma once

#include "listing/FolderSizeReader.h"
#include "listing/MainView.h"
#include "listing/ScanState.h"

#include <functional>
#include <memory>

namespace lumarist {

struct MainState;

// A folder whose names were read to be listed: the folder, and the reader of its files' facts
// that began while the names were read (null where none did). The reader goes first.
struct OpenedFolder {
    std::unique_ptr<Folder> folder;
    std::unique_ptr<FileFactsReader> filesAhead;

    explicit operator bool() const { return folder != nullptr; }
};

// Lists the listed folder: sub-folders then files, each an entry line, sorted, written to
// ListingFile and shown. `opened` is the folder when the caller has just opened and shown it
// (File1 holds its files); without it the folder is opened here. Takes over the scan's first
// failure itself; a failure in the entry steps, and every failure after the first, leaves by
// exception (PlatformError) with ScanPhase, CurrentFolder and CurrentFilePath as they were.
void BuildListing(MainState& state, MainView& view, OpenedFolder opened = {});

// The window's busy state: ListingBusy up, and the window shows it.
void MarkBusy(MainState& state, MainView& view);

// The listing's heading for a folder, dated now in the listing's date form.
QByteArray ListingHeading(const MainState& state, const QByteArray& folder, bool breakHeading,
                          int cutLength);

// The window's idle state: the flags down, and the window shows it.
void ReturnToIdle(MainState& state, MainView& view);

// Busy for as long as it lives, and idle again however the scope is left.
class BusyWhileInScope {
public:
    BusyWhileInScope(MainState& state, MainView& view) : state_(state), view_(view) {
        MarkBusy(state, view);
    }
    ~BusyWhileInScope() { ReturnToIdle(state_, view_); }
    BusyWhileInScope(const BusyWhileInScope&) = delete;
    BusyWhileInScope& operator=(const BusyWhileInScope&) = delete;

private:
    MainState& state_;
    MainView& view_;
};

// Gives the event loop a turn when PaceInterval has passed since the last one, for long steps
// taken while no scan is under way (the circle stays as it is).
std::function<void()> WindowTurns(const MainState& state, MainView& view);

// The entries of the listed folder: as the last scan found them, when entriesFromLastScan is set
// and it listed that folder to its end; otherwise read here, as a scan reads them but without a
// listing or a word about an unreadable entry: the window is busy meanwhile and Cancel stops
// the read (SizeReadStopped). Throws PlatformError when the folder cannot be opened.
const EntrySnapshot& ScanEntries(MainState& state, MainView& view);
// Whether ScanEntries takes the last scan's entries as they are, reading nothing.
bool EntriesFromLastScanAtHand(const MainState& state);

// Reads a folder's names aside while the window keeps its turns and blinks its circle, for a
// window that is busy. The read stops soon after Cancel is pressed, and does not begin when
// Cancel was pressed already: there is no folder then. With `toList` the files' facts are read
// ahead from the first names on, for the listing that follows. Throws PlatformError.
OpenedFolder ReadFolderNames(MainState& state, MainView& view, const QByteArray& path, bool toList);

// ListFolder + name, the form in which DeniedList holds folders.
inline QByteArray deniedFolderEntry(const ScanState& scan, const QByteArray& name) {
    return scan.listFolder + name;
}

// Appends the folder separator when the path lacks it.
QByteArray withSeparator(QByteArray path);

}  // namespace lumarist
