#include "transforms/CompareCommand.h"

#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/RunEnding.h"
#include "transforms/FormatMenu.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"
#include "transforms/TreeCompare.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);
constexpr int kUncut = 32000;  // the result is never cut: every change must show
// Bounds of a saved listing. A line is cut at 32000 characters at most, each of up to four
// bytes, and ends in CR LF. An entry line is far shorter (a name has 255 bytes at most); the
// slack leaves room for the heading and for the entries gone since the listing was saved.
constexpr qint64 kLongestLineBytes = qint64(kUncut) * 4 + 2;
constexpr qint64 kEntryLineBytes = 4096;
constexpr qint64 kListingSlack = qint64(64) << 20;

}  // namespace

ComparisonAhead::ComparisonAhead(FileSystem& fileSystem, const QByteArray& savedPath,
                                 const QByteArray& doing)
    : path_(savedPath) {
    const auto read = [this, &fileSystem, doing] {
        const DoingAside reading(doing);
        try {
            // Within the bound every listing of any folder stays within.
            std::optional<QByteArray> text =
                fileSystem.readRegularFileWithin(path_, kListingSlack, kLongestLineBytes);
            if (!text) return;
            saved_ = readSavedListing(*text);
            read_ = true;
        } catch (...) {
            failure_ = std::current_exception();
        }
    };
    try {
        reading_.emplace(read);
    } catch (const std::system_error&) {
        // No thread to be had: the file is read in its turn.
    }
}

ComparisonAhead::~ComparisonAhead() = default;

void ComparisonAhead::unpackNow(const EntrySnapshot& snapshot, const ListingLocale& locale) {
    comparison_.reset();
    try {
        now_ = entriesNow(snapshot);
        nowOf_ = snapshot.scanNumber();
        reading_.reset();  // joined: this thread would only wait for the listing's write
        if (!failure_ && read_ && saved_)
            comparison_ = compareListing(*saved_, now_, locale, NowOrder::Listing);
    } catch (...) {
        comparison_.reset();
        now_.clear();
        nowOf_ = 0;
    }
}

const Comparison* ComparisonAhead::comparisonOf(const EntrySnapshot& snapshot) const {
    if (!comparison_ || nowOf_ == 0 || nowOf_ != snapshot.scanNumber()) return nullptr;
    return &*comparison_;
}

std::optional<EntriesNow> ComparisonAhead::takeNow(const EntrySnapshot& snapshot) {
    if (nowOf_ == 0 || nowOf_ != snapshot.scanNumber()) return std::nullopt;
    nowOf_ = 0;
    comparison_.reset();  // it points into them
    return std::move(now_);
}

bool ComparisonAhead::takeSaved(std::optional<SavedListing>& saved) {
    reading_.reset();     // joined
    comparison_.reset();  // it points into it
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (!std::exchange(read_, false)) return false;
    saved = std::move(saved_);
    saved_.reset();
    return true;
}

namespace {

CompareOutcome showCompared(MainState& state, MainView& view, const SavedListing& saved,
                            const Comparison& comparison) {
    const QByteArray heading = ListingHeading(state, state.listedFolder, false, kUncut);
    const QByteArray text = comparisonText(comparison, saved, heading,
                                           {state.layout.nameWidth, SameEntries::Left,
                                            state.isoDates ? DateForm::Iso : DateForm::Regional},
                                           state.locale);
    writeListingFile(state, text);
    showRewritten(state, view, text, QStringLiteral("Compare with Saved Listing"));
    return comparison.different() ? CompareOutcome::Different : CompareOutcome::Same;
}

}  // namespace

CompareOutcome ShowComparison(MainState& state, MainView& view, const SavedListing& saved,
                              const EntriesNow& now, NowOrder order) {
    return showCompared(state, view, saved, compareListing(saved, now, state.locale, order));
}

CompareOutcome CompareWithSavedListing(MainState& state, MainView& view,
                                       const QByteArray& savedPath, ComparisonAhead* ahead) {
    // A record of the whole tree says itself how deep to read and whether to read contents. (A
    // comparison begun ahead was begun only for a file its caller found to be none.)
    if (ahead == nullptr && treeRecordAt(savedPath))
        return CompareWithTreeRecord(state, view, savedPath);
    const EntrySnapshot* snapshot = nullptr;
    try {
        snapshot = &ScanEntries(state, view);
    } catch (const SizeReadStopped&) {
        return CompareOutcome::Cancelled;
    }
    if (ahead != nullptr)
        if (const Comparison* made = ahead->comparisonOf(*snapshot))
            return showCompared(state, view, ahead->saved(), *made);
    qint64 listed = 0;
    for (std::size_t i = 0; i < snapshot->size(); ++i) listed += snapshot->record(i).listed();
    // The entries now are unpacked on a thread of their own while this one reads the saved
    // listing: the two need nothing of each other.
    EntriesNow now;
    std::exception_ptr unpackFailed;
    std::optional<std::jthread> unpacking;
    if (std::optional<EntriesNow> unpacked =
            ahead != nullptr ? ahead->takeNow(*snapshot) : std::nullopt) {
        now = std::move(*unpacked);
    } else {
        const auto unpack = [&] {
            try {
                now = entriesNow(*snapshot);
            } catch (...) {
                unpackFailed = std::current_exception();
            }
        };
        try {
            unpacking.emplace(unpack);
        } catch (const std::system_error&) {
            unpack();  // no thread to be had: unpacked here first
        }
    }
    std::optional<SavedListing> saved;
    if (ahead == nullptr || !ahead->takeSaved(saved)) {
        // A file far larger than any listing of this folder, or with a line longer than any
        // listing's, is none, and is not read to its end to find that out.
        const std::optional<QByteArray> savedText = state.fileSystem->readFileWithin(
            savedPath, kListingSlack + listed * kEntryLineBytes, kLongestLineBytes);
        if (!savedText) return CompareOutcome::NotAListing;
        saved = readSavedListing(*savedText);
    }
    if (!saved) return CompareOutcome::NotAListing;
    unpacking.reset();  // joined
    if (unpackFailed) std::rethrow_exception(unpackFailed);
    return ShowComparison(state, view, *saved, now, NowOrder::Listing);
}

void FileCompareClick(MainState& state, MainView& view) {
    if (state.listingBusy) return;
    const std::optional<QString> chosen = view.dialogs().openFileName(
        QStringLiteral("Saved listings (*.txt *.jsonl *.json);;All files (*)"));
    if (!chosen) return;
    try {
        if (CompareWithSavedListing(state, view, nativePath(*chosen)) ==
            CompareOutcome::NotAListing)
            view.dialogs().messageBox(
                QStringLiteral("This is not a listing saved by %1:\r\n").arg(kTitle) + *chosen,
                kTitle, MessageIcon::Exclamation);
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(errorText(error), kTitle, MessageIcon::None);
    }
}

}  // namespace lumarist
