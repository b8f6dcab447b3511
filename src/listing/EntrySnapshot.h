#pragma once

#include "platform/FileSystem.h"
#include "platform/NameList.h"

#include <QByteArray>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lumarist {

// What a scan found an entry to be. Folder, File, Link and Special were read; Denied and Failed
// could not be (the system refused, or failed otherwise); Absent has no place in any output: the
// entry vanished before its turn, or the scan leaves it out on purpose (the skipped names, the
// program's own working folder), or a Cancel came first.
enum class EntryType : std::uint8_t { Folder, File, Link, Special, Denied, Failed, Absent };

// One entry of a scan, packed: 24 bytes, the name kept apart (EntrySnapshot::name). A folder's
// record always has kDirectory among its attributes, read or not, so a Denied or Failed record
// still tells a folder from a file.
struct EntryRecord {
    std::uint64_t size = 0;    // bytes; a folder's tree beyond 2^64 - 1 is kept aside
    std::int64_t seconds = 0;  // modified, seconds since the epoch
    std::uint32_t nanoseconds = 0;
    EntryType type = EntryType::Absent;
    std::uint8_t attributes = 0;  // the Attribute bits
    std::uint16_t error = 0;      // Denied, Failed: the system's error number (0: known before)

    bool isFolder() const { return (attributes & kDirectory) != 0; }
    bool listed() const { return type != EntryType::Absent; }
    bool unreadable() const { return type == EntryType::Denied || type == EntryType::Failed; }
};
static_assert(sizeof(EntryRecord) == 24, "a record of a million is 24 MB");

// "file", "folder", "link", "special", "denied" or "error" (unreadable for another reason).
QByteArray entryTypeName(EntryType type);

// Denied when the system refused (EACCES, EPERM), Failed for any other reason.
EntryType unreadableType(int error);

// The line of a sub-folder that could not be read: its whole name, never cut or filled, and the
// reason; a denial (or a reason not known) in the listing's own words.
QByteArray unreadableFolderLine(const QByteArray& shownName, int error);

// One entry unpacked, for work that needs its names as byte arrays (the comparison).
struct FolderEntry {
    QByteArray native;  // the name as the file system has it (bytes)
    QByteArray shown;   // the name as the listing shows it
    EntryType type = EntryType::File;
    bool isFolder = false;  // a sub-folder, readable or not
    ItemFacts facts;        // zero for an unreadable entry
    int error = 0;          // the reason of an unreadable entry
};

// The name as the listing's name field shows it: folders carry " <FOLDER>".
QByteArray shownNameField(const FolderEntry& entry);

// The product of one scan: a record for every sub-folder (in the folder's order) and then for
// every file (in File1's order), each with its raw name. Every output of the scan (the listing's
// lines, the totals, the exports, the comparison) is derived from it; nothing reads the folder
// again. The file names are shared with File1, not copied.
class EntrySnapshot {
public:
    // Starts a snapshot of `folder` with room for its entries; every record is Absent until set.
    void start(const QByteArray& folder, const std::vector<QByteArray>& subFolders,
               std::shared_ptr<const NameList> files);
    void clear() { *this = EntrySnapshot(); }

    // The folder it is of (native, as listed), and whether the scan got to its end (no Cancel).
    const QByteArray& folder() const { return folder_; }
    // Tells this scan from every other of the run, a later scan of the same folder included; 0
    // before start.
    std::uint64_t scanNumber() const { return scanNumber_; }
    bool complete() const { return complete_; }
    void setComplete(bool complete) { complete_ = complete; }

    std::size_t size() const { return records_.size(); }
    std::size_t folderCount() const { return folders_.size(); }
    QByteArrayView name(std::size_t index) const {
        return index < folders_.size() ? folders_[index] : (*files_)[index - folders_.size()];
    }
    // The name as the listing shows it.
    QByteArray shownName(std::size_t index) const;
    const EntryRecord& record(std::size_t index) const { return records_[index]; }
    ByteCount entrySize(std::size_t index) const;
    ItemFacts facts(std::size_t index) const;

    // Records what was read of entry `index`.
    void setRead(std::size_t index, const ItemFacts& facts);
    void setUnreadable(std::size_t index, int error);
    void setAbsent(std::size_t index) { records_[index].type = EntryType::Absent; }

    // Asks the processor for entry `index`'s record and name ahead of their use, for a walk in
    // the listing's order: `far` some entries ahead, then `near` closer to its turn.
    void prefetchFar(std::size_t index) const;
    void prefetchNear(std::size_t index) const;
    static constexpr std::size_t kFarAhead = 16, kNearAhead = 6;
    // Both for the entry that many places ahead in `order` of place `at`.
    void prefetchAhead(const std::vector<std::size_t>& order, std::size_t at) const {
        if (at + kFarAhead < order.size()) prefetchFar(order[at + kFarAhead]);
        if (at + kNearAhead < order.size()) prefetchNear(order[at + kNearAhead]);
    }

    // Entry `index` unpacked.
    FolderEntry entry(std::size_t index) const;
    // The listed entries' indexes in the listing's order of their name fields (the native name
    // breaks ties between names that show alike).
    std::vector<std::size_t> listingOrder() const;
    // The entries of the listing's lines, in the order the listing sorted them. The lines are
    // sorted whole, so this is the order of the name fields nearly always; listingOrder takes it
    // where it is, checking every neighbour, and sorts anew where it is not.
    void setLineOrder(std::vector<std::uint32_t> order) { lineOrder_ = std::move(order); }
    const std::vector<std::uint32_t>& lineOrder() const { return lineOrder_; }
    // The offset from UTC by which each entry's modification time gave its local time in the
    // listing, where the offset alone gives it (plainUtcOffset): the data made next need not
    // ask the zone again. Kept from keepUtcOffsets on, for a listing that is told to.
    void keepUtcOffsets() { utcOffsets_.assign(records_.size(), kNoOffset); }
    void setUtcOffset(std::size_t index, int offset) {
        if (index < utcOffsets_.size()) utcOffsets_[index] = offset;
    }
    std::optional<int> utcOffset(std::size_t index) const {
        if (index >= utcOffsets_.size() || utcOffsets_[index] == kNoOffset) return std::nullopt;
        return utcOffsets_[index];
    }
    // The listed entries unpacked, in the listing's order.
    std::vector<FolderEntry> unpacked() const;

private:
    QByteArray nameField(std::size_t index) const;
    std::optional<std::vector<std::size_t>> orderFromLines() const;
    std::vector<std::size_t> sortedOrder() const;

    QByteArray folder_;
    std::uint64_t scanNumber_ = 0;
    bool complete_ = false;
    NameList folders_;
    std::shared_ptr<const NameList> files_ = std::make_shared<const NameList>();
    std::vector<EntryRecord> records_;
    std::unordered_map<std::size_t, ByteCount> largeSizes_;  // sizes beyond 64 bits
    std::vector<std::uint32_t> lineOrder_;
    static constexpr std::int32_t kNoOffset = std::numeric_limits<std::int32_t>::min();
    std::vector<std::int32_t> utcOffsets_;
};

}  // namespace lumarist
