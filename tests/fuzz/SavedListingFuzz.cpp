// Reads arbitrary files as saved listings, compares them with a small folder and checks that
// what comes back holds together: every saved entry is accounted for exactly once, every line of
// the result ends in CR LF, the counts add up, and nothing of the file reaches the result that the
// listing would not show.
#include "platform/NativeName.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumarist;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "saved listing: %s\n", what);
    std::abort();
}

std::vector<FolderEntry> folderNow() {
    std::vector<FolderEntry> entries;
    entries.push_back({"docs", "docs", EntryType::Folder, true, {4096, 1'000'000'000, 16}});
    entries.push_back({"locked", "locked", EntryType::Denied, true, {}});
    entries.push_back({"a.txt", "a.txt", EntryType::File, false, {12, 1'000'000'000, 0}});
    entries.push_back({"b\xff", "b\xef\xbf\xbd", EntryType::File, false, {0, 0, 1}});
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<SavedListing> saved = readSavedListing(text);
    if (!saved) return 0;
    require(saved->exact || (!saved->heading.empty() && saved->heading.size() <= 2),
            "heading of 1 or 2 lines");
    require(saved->nameWidth >= 0 && saved->cutLength >= 0, "negative layout value");
    for (const QByteArray& line : saved->heading)
        require(displayName(line) == line, "a heading line not fit to show");
    for (const SavedEntry& entry : saved->entries) {
        require(!entry.line.isEmpty(), "empty entry line");
        require(!entry.line.contains('\n'), "line end inside an entry");
        require(entry.attributes.size() <= 4, "more attribute letters than a code has");
        require(displayName(entry.shown) == entry.shown, "a name not fit to show");
    }

    const std::vector<FolderEntry> now = folderNow();
    const ListingLocale locale;
    std::vector<EntryNow> entries;
    for (const FolderEntry& entry : now) entries.push_back(entryNow(entry));
    const Comparison comparison = compareListing(*saved, entries, locale);
    require(comparison.entries.size() ==
                saved->entries.size() + static_cast<std::size_t>(comparison.newCount),
            "saved entries lost or invented");
    require(comparison.newCount + comparison.goneCount + comparison.changedCount +
                    comparison.deniedCount + comparison.sameCount ==
                static_cast<int>(comparison.entries.size()),
            "counts do not add up");
    std::size_t paired = 0;
    for (const ComparedEntry& entry : comparison.entries)
        if (entry.now != nullptr) ++paired;
    require(paired <= now.size(), "an entry of the folder paired twice");

    const QByteArray result =
        comparisonText(comparison, *saved, "Folder /x -- 1/1/2001 1:00:00 AM\r\n",
                       {40, SameEntries::Shown}, locale);
    require(result.endsWith("\r\n"), "result does not end with CR LF");
    require(result.count('\n') == result.count("\r\n"), "bare LF in the result");
    // Every line passes the display rule: no control, no direction override, no line separator,
    // nothing invalid.
    for (const QByteArray& line : result.split('\n')) {
        const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
        require(displayName(body) == body, "a line of the result not fit to show");
    }
    return 0;
}
