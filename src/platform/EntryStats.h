#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <memory>
#include <span>

namespace lumarist {

// What the listing reads of a directory entry: nothing more is asked of the file system.
struct EntryStat {
    int error = 0;  // 0, or the system's own error number for this entry
    unsigned int mode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // seconds since the epoch
    quint32 modifiedNanoseconds = 0;
    quint64 links = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

// Reads the metadata of many entries of one open directory: one metadata call per entry,
// relative to the directory, links never followed and automounts never triggered. Each entry
// has its own outcome, the very one a single `fstatat` of that name gives (ENOENT for an entry
// gone since the directory was read, EACCES, ENAMETOOLONG…), so a caller sees no difference in
// what is read, only in how many calls are in flight at once.
//
// An object serves one thread at a time.
class EntryStats {
public:
    virtual ~EntryStats() = default;
    // Fills out[i] for names[i] (bare names, no "/"). The directory stays open until the call
    // returns; nothing is left in flight after it.
    virtual void statAll(int dirFd, std::span<const QByteArrayView> names,
                         std::span<EntryStat> out) = 0;
    // True while the calls go to the system many at a time; false when each entry is one call.
    virtual bool batched() const = 0;
};

// One system call per entry, on the calling thread.
std::unique_ptr<EntryStats> makeCallEntryStats();

// Batches of calls through an io_uring of its own, or null where the kernel refuses one: no
// io_uring (ENOSYS), a sandbox or `kernel.io_uring_disabled` (EPERM), a kernel without the
// metadata operation. Should the kernel refuse it later, the object goes on one call per entry.
std::unique_ptr<EntryStats> makeRingEntryStats();

// The calling thread's own reader: the ring where the kernel allows one, single calls where it
// does not. It lives as long as the thread.
EntryStats& threadEntryStats();

// One metadata call for one entry, as the batches make it.
void statEntry(int dirFd, QByteArrayView name, EntryStat& out);

}  // namespace lumarist
