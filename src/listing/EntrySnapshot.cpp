/*
 * Keeps what a scan learned about a folder's entries in packed records and gives them back as
 * facts, unpacked entries or a sorted list of indexes. One index means the same entry in the
 * names, the records and the UTC offsets: sub-folders come first, files after them. start() sizes
 * the records, so it must run before setRead() and setUnreadable() fill them by index.
 * listingOrder() then yields indexes, by way of the listing's own line order where that proves
 * sorted and by a fresh sort otherwise. The free functions word the outcome of a read for output.
 */
#include "listing/EntrySnapshot.h"

#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>

namespace lumarist {

// An error of 0 stands for a refusal without a system number, so it counts as Denied.
// unreadableFolderLine() relies on this: 0 takes the denial wording and never reaches fromErrno().
EntryType unreadableType(int error) {
    return error == EACCES || error == EPERM || error == 0 ? EntryType::Denied : EntryType::Failed;
}

QByteArray unreadableFolderLine(const QByteArray& shownName, int error) {
    if (unreadableType(error) == EntryType::Denied) return deniedFolderLine(shownName);
    return shownName + kFolderMark + " - " + PlatformError::fromErrno(error).description().toUtf8();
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
        case EntryType::Failed:
            return "error";
        case EntryType::Absent:
            // Absent leaves the switch and shares the "file" answer below. With no default label,
            // a compiler can warn when a new type is left out.
            break;
    }
    return "file";
}

QByteArray shownNameField(const FolderEntry& entry) {
    return entry.isFolder ? entry.shown + kFolderMark : entry.shown;
}

void EntrySnapshot::start(const QByteArray& folder, const std::vector<QByteArray>& subFolders,
                          std::shared_ptr<const NameList> files) {
    static std::atomic<std::uint64_t> started{0};
    clear();
    folder_ = folder;
    // Counting before the value is taken makes the first scan number 1, which leaves 0 to mean not
    // started. The counter is atomic, so snapshots started on different threads still get
    // different numbers.
    scanNumber_ = ++started;
    for (const QByteArray& name : subFolders) folders_.push_back(name);
    folders_.shrink_to_fit();
    // A null list leaves the empty one that clear() put in place, so files_->size() below still
    // has an object to ask.
    if (files) files_ = std::move(files);
    records_.resize(folders_.size() + files_->size());
    // Marked before anything is read, so that isFolder() agrees with the index from the start:
    // with 3 sub-folders, records 0 to 2 are folders and file 0 is record 3.
    for (std::size_t i = 0; i < folders_.size(); ++i) records_[i].attributes = kDirectory;
}

QByteArray EntrySnapshot::shownName(std::size_t index) const {
    const QByteArrayView native = name(index);
    return displayName(QByteArray::fromRawData(native.data(), native.size()));
}

ByteCount EntrySnapshot::entrySize(std::size_t index) const {
    if (!largeSizes_.empty()) {
        const auto large = largeSizes_.find(index);
        if (large != largeSizes_.end()) return large->second;
    }
    return records_[index].size;
}

ItemFacts EntrySnapshot::facts(std::size_t index) const {
    const EntryRecord& record = records_[index];
    ItemFacts facts;
    facts.size = entrySize(index);
    facts.modified = record.seconds;
    facts.nanoseconds = record.nanoseconds;
    facts.attributes = record.attributes;
    return facts;
}

void EntrySnapshot::setRead(std::size_t index, const ItemFacts& facts) {
    EntryRecord& record = records_[index];
    // An offset kept for this entry belongs to its former modification time, so it is dropped
    // before the new time goes in.
    setUtcOffset(index, kNoOffset);
    const bool folder = index < folders_.size();
    // A size of 2^64 goes whole into largeSizes_ while the record holds 2^64 - 1. That value in a
    // record does not prove a larger size, since a size of exactly 2^64 - 1 is stored there as
    // itself; entrySize() therefore asks the map first.
    if (facts.size > ByteCount(std::numeric_limits<std::uint64_t>::max())) {
        largeSizes_[index] = facts.size;
        record.size = std::numeric_limits<std::uint64_t>::max();
    } else {
        record.size = static_cast<std::uint64_t>(facts.size);
    }
    record.seconds = facts.modified;
    record.nanoseconds = facts.nanoseconds;
    record.attributes = static_cast<std::uint8_t>(facts.attributes | (folder ? kDirectory : 0));
    record.error = 0;
    // The place in the snapshot decides before the attributes do, and an item with both kAlias and
    // kSystem is a Link because that test comes first.
    if (folder)
        record.type = EntryType::Folder;
    else if (facts.attributes & kAlias)
        record.type = EntryType::Link;
    else if (facts.attributes & kSystem)
        record.type = EntryType::Special;
    else
        record.type = EntryType::File;
}

void EntrySnapshot::setUnreadable(std::size_t index, int error) {
    EntryRecord& record = records_[index];
    setUtcOffset(index, kNoOffset);
    // Clears size, time and attributes from any earlier read. The reset also wipes kDirectory,
    // which is why it is put back below for a sub-folder.
    record = EntryRecord();
    record.type = unreadableType(error);
    record.error = static_cast<std::uint16_t>(error);
    if (index < folders_.size()) record.attributes = kDirectory;
}

void EntrySnapshot::prefetchFar(std::size_t index) const {
    // orderFromLines() passes indexes on from the line order before it has checked them, so one
    // out of range has to be harmless here.
    if (index >= records_.size()) return;
    __builtin_prefetch(&records_[index]);
    if (index < utcOffsets_.size()) __builtin_prefetch(&utcOffsets_[index]);
    if (index >= folders_.size()) files_->prefetchEnd(index - folders_.size());
}

void EntrySnapshot::prefetchNear(std::size_t index) const {
    if (index >= folders_.size()) files_->prefetchBytes(index - folders_.size());
}

FolderEntry EntrySnapshot::entry(std::size_t index) const {
    const EntryRecord& record = records_[index];
    FolderEntry entry;
    entry.native = name(index).toByteArray();
    entry.shown = displayName(entry.native);
    entry.type = record.type;
    entry.isFolder = record.isFolder();
    // An unreadable entry keeps zero facts; its reason travels in error instead.
    if (!record.unreadable()) entry.facts = facts(index);
    entry.error = record.error;
    return entry;
}

QByteArray EntrySnapshot::nameField(std::size_t index) const {
    return records_[index].isFolder() ? shownName(index) + kFolderMark : shownName(index);
}

std::vector<std::size_t> EntrySnapshot::listingOrder() const {
    if (!lineOrder_.empty())
        if (std::optional<std::vector<std::size_t>> order = orderFromLines())
            return std::move(*order);
    return sortedOrder();
}

// Checks the line order in one pass instead of sorting. Returns nothing, which sends
// listingOrder() to sortedOrder(), when an index is out of range, repeated or Absent, or when two
// neighbours are not strictly in order.
std::optional<std::vector<std::size_t>> EntrySnapshot::orderFromLines() const {
    // In order when each entry's name field comes after its neighbour's: the order of distinct
    // names is total, so a sequence in order throughout is the one a sort would give.
    const auto before = [this](std::size_t a, QByteArrayView fieldA, std::size_t b,
                               QByteArrayView fieldB) {
        if (listLess(fieldA, fieldB)) return true;
        if (listLess(fieldB, fieldA)) return false;
        return name(a) < name(b);
    };
    // A file's name shown as it is is its field, read in place.
    const auto fieldOf = [this](std::size_t index, QByteArray& made) -> QByteArrayView {
        const QByteArrayView native = name(index);
        if (!records_[index].isFolder() && shownAsIs(native)) return native;
        made = nameField(index);
        return made;
    };
    const std::size_t count = records_.size();
    std::vector<bool> lined(count, false);
    std::vector<std::size_t> order;
    order.reserve(count);
    // A field may be a view into one of these buffers, so two are needed: entry 0 uses the first,
    // entry 1 the second, and entry 2 overwrites the first when only entry 1's field is still to
    // be compared.
    QByteArray made[2];
    QByteArrayView previous;
    for (std::size_t k = 0; k < lineOrder_.size(); ++k) {
        if (k + kFarAhead < lineOrder_.size()) prefetchFar(lineOrder_[k + kFarAhead]);
        if (k + kNearAhead < lineOrder_.size()) prefetchNear(lineOrder_[k + kNearAhead]);
        const std::uint32_t index = lineOrder_[k];
        // The range test must come first, as the two after it use the index to look up.
        if (index >= count || lined[index] || !records_[index].listed()) return std::nullopt;
        lined[index] = true;
        // The field before stays in the other buffer.
        const QByteArrayView field = fieldOf(index, made[order.size() % 2]);
        if (!order.empty() && !before(order.back(), previous, index, field)) return std::nullopt;
        order.push_back(index);
        previous = field;
    }
    // The listed entries without a line (unreadable files) are few: put in their places.
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < count; ++i)
        if (!lined[i] && records_[i].listed()) rest.push_back(i);
    if (rest.empty()) return order;
    const auto less = [&](std::size_t a, std::size_t b) {
        const QByteArray fieldA = nameField(a), fieldB = nameField(b);
        return before(a, fieldA, b, fieldB);
    };
    std::sort(rest.begin(), rest.end(), less);
    std::vector<std::size_t> merged;
    merged.reserve(order.size() + rest.size());
    // std::merge needs both sequences sorted by the order it is given: the first was checked with
    // before() above, the second has just been sorted by it.
    std::merge(order.begin(), order.end(), rest.begin(), rest.end(), std::back_inserter(merged),
               less);
    return merged;
}

std::vector<std::size_t> EntrySnapshot::sortedOrder() const {
    // As the lines are sorted: the keys decide most comparisons without reading the names.
    struct Item {
        std::uint64_t key;
        std::size_t index;
    };
    std::vector<Item> items;
    items.reserve(records_.size());
    // Indexed by entry, not by place in items, so the sort can move items while their names stay
    // put.
    std::vector<QByteArray> keys(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!records_[i].listed()) continue;
        keys[i] = records_[i].isFolder() ? shownName(i) + kFolderMark : shownName(i);
        items.push_back({listKey(keys[i]), i});
    }
    std::sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
        // Differing keys settle the comparison, so listKey() must never contradict listLess();
        // otherwise this order would differ from the one orderFromLines() accepts.
        if (x.key != y.key) return x.key < y.key;
        const std::size_t a = x.index, b = y.index;
        if (listLess(keys[a], keys[b])) return true;
        if (listLess(keys[b], keys[a])) return false;
        return name(a) < name(b);
    });
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (const Item& item : items) order.push_back(item.index);
    return order;
}

std::vector<FolderEntry> EntrySnapshot::unpacked() const {
    std::vector<FolderEntry> entries;
    for (const std::size_t i : listingOrder()) entries.push_back(entry(i));
    return entries;
}

}  // namespace lumarist
