#pragma once

#include "listing/EntrySnapshot.h"
#include "listing/LineList.h"
#include "listing/ListingBuffer.h"
#include "listing/ListingTotals.h"
#include "platform/NameList.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace lumarist {

enum class ScanPhase : quint8 { Idle = 0, FolderPass = 1, FilePass = 2, Writing = 3 };

// Folders and files that failed to be read in this run, each with the system's error number; a
// scan does not read them again. Every entry is kept, compared exactly (case-sensitive).
class DeniedList {
public:
    void add(const QByteArray& path, int reason = kDeniedReason) {
        if (!lookup_.contains(path)) {
            lookup_.insert(path, reason);
            entries_.push_back(path);
        }
    }
    bool contains(const QByteArray& path) const { return lookup_.contains(path); }
    // The error number the entry failed with.
    int reason(const QByteArray& path) const { return lookup_.value(path, kDeniedReason); }
    void clear() {
        lookup_.clear();
        entries_.clear();
    }
    const std::vector<QByteArray>& entries() const { return entries_; }

    static constexpr int kDeniedReason = 13;  // EACCES

private:
    QHash<QByteArray, int> lookup_;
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
    // The one-off command (Add Before Names, a compare...) that rewrote the shown listing since
    // the scan made it; empty while it is the scan's own, which the options alone make again.
    QString rewrittenBy;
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
    // File1: bare names of the folder's files, shared with the snapshot that lists them.
    std::shared_ptr<const NameList> file1 = std::make_shared<const NameList>();
    EntrySnapshot snapshot;       // what the last scan found
    LineList list1;               // List1: the collected entry lines
    ListingTotals listingTotals;  // what the scan listed, for the Totals line
    // The scan holds its listing in memory only: a result that replaces it at once is on its way.
    bool listingFileFollows = false;
    // The entries for data and comparison are the scan's just made (one run that lists and
    // exports); otherwise each such command reads the folder as it is then.
    bool entriesFromLastScan = false;
    // Those entries will be asked for in the listing's order: the listing keeps its lines' order
    // for them.
    bool entryOrderWanted = false;
    // Work for this thread while the listing is made into text and written aside, once the
    // entries and their order are final: the data the same run writes next. It must not throw.
    std::function<void()> whileWriting;

    // An item that could not be read, by its full path (the innermost that failed: a file deep
    // inside a sub-folder whose size was read), with the system's number and reason.
    struct ReadProblem {
        QByteArray path;
        int number = 0;
        QString description;
    };
    // The problems the scans of this run met, the earliest first (at most kMaxReadProblems).
    std::vector<ReadProblem> readProblems;
    static constexpr std::size_t kMaxReadProblems = 200;
};

}  // namespace lumarist
