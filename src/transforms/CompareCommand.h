#pragma once

#include "listing/MainView.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include <QByteArray>

namespace lumarist {

struct MainState;

enum class CompareOutcome { Same, Different, NotAListing, Cancelled };

// Compares the listing saved at `savedPath` with the listed folder and puts the result, a
// listing of its own, in ListingFile and the viewer. A file that is no listing, or Cancel, leaves
// both as they were. A file that cannot be read, or ListingFile not written, is a PlatformError.
CompareOutcome CompareWithSavedListing(MainState& state, MainView& view,
                                       const QByteArray& savedPath);

// Compares the saved entries with the entries now and puts the result in ListingFile and the
// viewer.
CompareOutcome ShowComparison(MainState& state, MainView& view, const SavedListing& saved,
                              const std::vector<EntryNow>& now);

// Click of mnuFileCompare: the open dialog, then the comparison; failures are shown.
void FileCompareClick(MainState& state, MainView& view);

}  // namespace lumarist
