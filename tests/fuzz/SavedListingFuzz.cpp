// Reads arbitrary files as saved listings, compares them with a small folder (a small tree, for
// the record of a whole tree) and checks that what comes back holds together: every saved entry
// is accounted for exactly once, every line of the result ends in CR LF, the counts add up, and
// nothing of the file reaches the result that the listing would not show.
#include "platform/NativeName.h"
#include "transforms/ListingCompare.h"
#include "transforms/SavedListing.h"

#include <cerrno>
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

// A tree as its compare takes it: entries by their paths, files with their contents' hashes.
EntriesNow treeNow() {
    EntriesNow entries;
    const auto add = [&entries](QByteArray path, EntryType type, ItemFacts facts,
                                QByteArray sha256 = {}) {
        EntryNow entry;
        entry.shown = displayName(path);
        entry.native = std::move(path);
        entry.type = type;
        entry.folder = type == EntryType::Folder || type == EntryType::Denied;
        entry.facts = facts;
        entry.error = type == EntryType::Denied ? EACCES : 0;
        entry.sha256 = std::move(sha256);
        entries.push_back(std::move(entry));
    };
    add("a", EntryType::Folder, {13, 1'000'000'000, 16});
    add("a.txt", EntryType::File, {1, 1'000'000'000, 0}, QByteArray(32, 'h'));
    add("a/b", EntryType::Folder, {12, 1'000'000'000, 16});
    add("a/locked", EntryType::Denied, {});
    add("a/b/c\xff", EntryType::File, {12, 1'000'000'000, 0, 5}, QByteArray(32, '\0'));
    add("a/b/link", EntryType::Link, {5, 1'000'000'000, 0});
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
    require(!saved->tree || saved->exact, "a tree's record read as text");
    require(!saved->hashes || saved->tree, "contents in a record of one folder");
    if (saved->tree) {
        // Its first line alone tells it for what it is, as the compare asks before the walk.
        const std::optional<SavedListing> heading =
            readSavedListing(text.left(text.indexOf('\n') + 1));
        require(heading && heading->tree && heading->hashes == saved->hashes,
                "the heading alone tells another record");
    }
    for (const SavedEntry& entry : saved->entries) {
        require(!entry.line.isEmpty(), "empty entry line");
        require(entry.sha256.isEmpty() || (saved->hashes && entry.sha256.size() == 32),
                "a content hash that is no SHA-256");
        require(saved->tree || !entry.native.contains('/'), "a path in a record of one folder");
        require(!entry.line.contains('\n'), "line end inside an entry");
        require(entry.attributes.size() <= 4, "more attribute letters than a code has");
        require(displayName(entry.shown) == entry.shown, "a name not fit to show");
    }

    const ListingLocale locale;
    EntriesNow entries;
    if (saved->tree) {
        entries = treeNow();
    } else {
        for (const FolderEntry& entry : folderNow()) entries.push_back(entryNow(entry));
    }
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
    require(paired <= entries.size(), "an entry of the folder paired twice");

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
