#pragma once

#include "listing/LineList.h"
#include "listing/ListingBuffer.h"
#include "listing/ListingTotals.h"
#include "platform/NameList.h"

#include <QByteArray>
#include <QSet>
#include <vector>

namespace lumarist {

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

// The scan: the folder it lists, where it is, what it has collected, and the listing it made.
struct ScanState {
    QByteArray listFolder;  // ListFolder: native bytes, ending with "/"

    // The listed folder in the folder list's form (absolute, clean, native bytes), and the
    // listing: what the window shows, and what ListingFile holds as last written (null while
    // none is). The two share their bytes until a rewrite or a cleared view parts them.
    QByteArray listedFolder;
    ListingBuffer listing;
    QByteArray listingFile;
    // Drive1's change is falling back to the application's volume.
    bool drive1FallingBack = false;

    ScanPhase scanPhase = ScanPhase::Idle;
    bool cancelRequested = false;
    // Cancel stopped the last scan before it had read every entry: its listing is partial.
    bool listingPartial = false;
    bool listingBusy = false;
    bool blinkState = false;
    bool failureAbsorbed = false;
    bool hasCurrentFolder = false;
    QByteArray currentFolder;    // name of the sub-folder the folder pass is at
    QByteArray currentFilePath;  // ListFolder + the name of the file the file pass is at
    DeniedList deniedList;
    NameList file1;               // File1: bare names of the folder's files
    LineList list1;               // List1: the collected entry lines
    ListingTotals listingTotals;  // what the scan listed, for the Totals line
};

}  // namespace lumarist
