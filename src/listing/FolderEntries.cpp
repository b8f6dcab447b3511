/*
 * Turns one folder into a vector of entries in the listing's order and supplies the text forms of
 * their type and name. The core reader opens the folder, gathers sub-folders and then files, and
 * sorts the two together. The window-facing reader wraps it: it marks the window busy, passes a
 * callback that runs window turns and watches the cancel flag, and restores idle on the way out.
 */
#include "listing/FolderEntries.h"

#include "listing/BuildListing.h"
#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "listing/MainState.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <algorithm>

namespace lumarist {

namespace {

// The order of the tests decides when several bits are set: alias plus system gives Link,
// directory plus alias gives Folder.
EntryType typeOf(int attributes) {
    if (attributes & kDirectory) return EntryType::Folder;
    if (attributes & kAlias) return EntryType::Link;
    if (attributes & kSystem) return EntryType::Special;
    return EntryType::File;
}

}  // namespace

std::vector<FolderEntry> readFolderEntries(FileSystem& fileSystem, const QByteArray& folderPath,
                                           const KeepGoing& keepGoing) {
    const auto folder = fileSystem.getFolder(folderPath, keepGoing);
    std::vector<FolderEntry> entries;
    entries.reserve(folder->subFolders().size() + folder->files().size());
    for (const QByteArray& name : folder->subFolders()) {
        if (name == "System Volume Information") continue;  // never listed, never read
        FolderEntry entry{name, displayName(name), EntryType::Folder, true, {}};
        try {
            entry.facts = folder->folderFacts(name, keepGoing);
        } catch (const PlatformError&) {
            // The entry is still pushed, with isFolder true, so it keeps its folder mark in the
            // sort key.
            entry.type = EntryType::Denied;
        }
        entries.push_back(std::move(entry));
    }
    for (const QByteArrayView view : folder->files()) {
        // The view owns no bytes, so the name is copied for an entry that outlives `folder`.
        const QByteArray name = view.toByteArray();
        FolderEntry entry{name, displayName(name), EntryType::File, false, {}};
        try {
            entry.facts = folder->fileFacts(name);
            entry.type = typeOf(entry.facts.attributes);
        } catch (const PlatformError&) {
            entry.type = EntryType::Denied;
        }
        entries.push_back(std::move(entry));
    }
    // Sorted as the listing sorts its lines, so both read in the same order; the native name
    // breaks ties between names that show alike.
    std::vector<QByteArray> keys;
    keys.reserve(entries.size());
    for (const FolderEntry& entry : entries) keys.push_back(shownNameField(entry));
    // Indexes are sorted instead of entries, so keys[i] stays paired with entries[i]. Shown files
    // b, A, a give order {1, 2, 0}: A and a fold alike, and the smaller byte goes first.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (listLess(keys[a], keys[b])) return true;
        if (listLess(keys[b], keys[a])) return false;
        return entries[a].native < entries[b].native;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once in `order`, so no entry is moved from twice.
    for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
    return sorted;
}

std::vector<FolderEntry> readShownFolderEntries(MainState& state, MainView& view) {
    MarkBusy(state, view);
    // Declared before the callbacks, so it is destroyed after them, on return and on a throw
    // alike.
    struct BackToIdle {
        MainState& state;
        MainView& view;
        ~BackToIdle() { ReturnToIdle(state, view); }
    } backToIdle{state, view};

    const std::function<void()> windowTurn = WindowTurns(state, view);
    const KeepGoing keepGoing = [&] {
        windowTurn();
        return !state.cancelRequested;
    };
    std::vector<FolderEntry> entries =
        readFolderEntries(*state.fileSystem, state.listedFolder, keepGoing);
    // A cancel noted during the read may not have stopped it, as fileFacts gets no callback; the
    // finished entries are then dropped.
    if (state.cancelRequested) throw SizeReadStopped();
    return entries;
}

QByteArray entryTypeName(EntryType type) {
    switch (type) {
        case EntryType::Folder:
            return "folder";
        case EntryType::File:
            return "file";
        case EntryType::Link:
            return "link";
        case EntryType::Special:
            return "special";
        case EntryType::Denied:
            return "denied";
    }
    // Reached only by a value outside the enumerators.
    return "file";
}

QByteArray shownNameField(const FolderEntry& entry) {
    return entry.isFolder ? entry.shown + kFolderMark : entry.shown;
}

}  // namespace lumarist
