#pragma once

#include "listing/MainView.h"
#include "platform/FileSystem.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include <QByteArray>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace lumarist {

struct MainState;

enum class CompareOutcome { Same, Different, NotAListing, Cancelled };

// A comparison with a saved listing begun before its turn, in a run that lists the folder first:
// the saved file is read and taken apart on a thread of its own while the folder is scanned (the
// two need nothing of each other), and the entries now can be unpacked while the listing is
// written. What failed is told in the comparison's turn, as if it had been met there; a file that
// is no regular one, or larger than this reads ahead, is read in that turn.
class ComparisonAhead {
public:
    // Starts reading the listing saved at `savedPath`; `doing` says so if memory runs out there.
    ComparisonAhead(FileSystem& fileSystem, const QByteArray& savedPath, const QByteArray& doing);
    ~ComparisonAhead();  // waits for the read
    ComparisonAhead(const ComparisonAhead&) = delete;
    ComparisonAhead& operator=(const ComparisonAhead&) = delete;

    // Unpacks the entries of the scan, once they and their order are final, and compares them
    // with the saved listing if that has been read as one. Never throws: what fails here is met
    // again in the comparison's turn.
    void unpackNow(const EntrySnapshot& snapshot, const ListingLocale& locale);
    // The comparison made of this very scan, with the listing it was made with; nothing when it
    // is of another or none was made.
    const Comparison* comparisonOf(const EntrySnapshot& snapshot) const;
    const SavedListing& saved() const { return *saved_; }
    // The entries unpacked of this very scan, taken; nothing when they are of another or none.
    std::optional<EntriesNow> takeNow(const EntrySnapshot& snapshot);
    // Waits for the read and gives it: the listing, or nothing when the file is none. What failed
    // in it is thrown here; false when the file is left for its turn.
    bool takeSaved(std::optional<SavedListing>& saved);

private:
    QByteArray path_;
    EntriesNow now_;
    std::uint64_t nowOf_ = 0;  // the scan they are of
    bool read_ = false;
    std::optional<SavedListing> saved_;
    std::optional<Comparison> comparison_;  // of saved_ and now_, which stay where they are
    std::exception_ptr failure_;
    std::optional<std::jthread> reading_;
};

// Compares the listing saved at `savedPath` with the listed folder and puts the result, a
// listing of its own, in ListingFile and the viewer. A file that is no listing, or Cancel, leaves
// both as they were. A file that cannot be read, or ListingFile not written, is a PlatformError.
// `ahead`, when given, is this comparison begun before its turn, for a file found to be no
// record of a whole tree.
CompareOutcome CompareWithSavedListing(MainState& state, MainView& view,
                                       const QByteArray& savedPath,
                                       ComparisonAhead* ahead = nullptr);

// Compares the saved entries with the entries now and puts the result in ListingFile and the
// viewer.
CompareOutcome ShowComparison(MainState& state, MainView& view, const SavedListing& saved,
                              const EntriesNow& now, NowOrder order = NowOrder::Unknown);

// Click of mnuFileCompare: the open dialog, then the comparison; failures are shown.
void FileCompareClick(MainState& state, MainView& view);

}  // namespace lumarist
