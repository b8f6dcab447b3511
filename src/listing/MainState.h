#pragma once

#include "listing/LineList.h"
#include "listing/ListingBuffer.h"
#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "listing/ListingTotals.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

namespace lumarist {

class FileSystem;

enum class ScanPhase : quint8 { Idle = 0, FolderPass = 1, FilePass = 2, Writing = 3 };

// Folders and files that failed to be read in this run; a scan does not read them again.
// Every entry is kept, compared exactly (case-sensitive).
class DeniedList {
public:
    void add(const QByteArray& path) {
        if (!lookup_.contains(path)) {
            lookup_.insert(path);
            entries_.push_back(path);
        }
    }
    bool contains(const QByteArray& path) const { return lookup_.contains(path); }
    void clear() {
        lookup_.clear();
        entries_.clear();
    }
    const std::vector<QByteArray>& entries() const { return entries_; }

private:
    QSet<QByteArray> lookup_;
    std::vector<QByteArray> entries_;
};

// The main window's state record.
struct MainState {
    Layout layout = Layout::startup();

    // Services the window was given when it loaded.
    FileSystem* fileSystem = nullptr;
    ListingLocale locale;
    std::function<qint64()> clock;  // now, in seconds since the epoch
    std::chrono::milliseconds paceInterval{5};
    // Worker threads that read sub-folder sizes ahead of the scan; 0 reads them in turn.
    int sizeReaders = 0;

    // Paths. Native paths are bytes; folders end with "/".
    QString appFolder;      // the application's folder (help file), with a trailing "/"
    QByteArray workFolder;  // the instance's private folder that holds ListingFile
    QByteArray listFolder;  // ListFolder

    // The listed folder in the folder list's form (absolute, clean, native bytes), and the
    // listing: what the window shows, and what ListingFile holds as last written (null while
    // none is). The two share their bytes until a rewrite or a cleared view parts them.
    QByteArray listedFolder;
    ListingBuffer listing;
    QByteArray listingFile;
    // Drive1's change is falling back to the application's volume.
    bool drive1FallingBack = false;

    // Scan.
    ScanPhase scanPhase = ScanPhase::Idle;
    bool cancelRequested = false;
    bool listingBusy = false;
    bool blinkState = false;
    bool failureAbsorbed = false;
    bool hasCurrentFolder = false;
    QByteArray currentFolder;    // name of the sub-folder the folder pass is at
    QByteArray currentFilePath;  // ListFolder + the name of the file the file pass is at
    DeniedList deniedList;
    std::vector<QByteArray> file1;  // File1: bare names of the folder's files
    LineList list1;                 // List1: the collected entry lines
    ListingTotals listingTotals;    // what the scan listed, for the Totals line

    // Options.
    bool navigateOnly = false;
    bool namesOnly = false;
    bool truncateNames = false;
    bool breakHeading = false;
    bool foldersAtTop = false;
    bool isoDates = false;  // ISO 8601 dates in the heading and the entries
    bool totals = false;    // a Totals line after the entries

    // Batch mode: the command line and the paths it names, native bytes as they were given.
    QByteArray commandLine;
    QByteArray savePath;
    QByteArray batchFolder;
    QByteArray comparePath;  // "/cmp": the saved listing to compare the folder with
    QByteArray csvPath;      // "/csv" and "/json": where the entries go as data
    QByteArray jsonPath;
    bool lfLineEnds = false;  // "/lf": the listing saved or written out ends its lines in LF
};

inline DateForm dateForm(const MainState& state) {
    return state.isoDates ? DateForm::Iso : DateForm::Regional;
}

inline QByteArray listingFilePath(const MainState& state) {
    return state.workFolder + kListingFileName;
}

}  // namespace lumarist
