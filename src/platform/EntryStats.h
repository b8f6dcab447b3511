#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <chrono>
#include <functional>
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

// Single calls while they are quick, the ring while they wait on the device. With a warm cache
// a call takes a microsecond or two and the ring only adds a hand-over to a kernel worker per
// entry; a disk or a network mount that has to be read makes each call wait, and then many in
// flight at once pay. So the calls are made one by one and timed in samples of kSample; two
// samples in a row that take longer than kSlowCall a call on average (a sample is cut short
// as soon as it has) send the next kRingStretch entries to the ring, after which the calls are
// timed again. The ring is set up the first time it is wanted; where it cannot be, every entry
// stays a single call. Which path an entry takes changes how long it waits, never its answer.
//
// `single` makes the single calls, `makeRing` sets up the ring (null where it is refused),
// `now` is a monotonic clock.
class PacedEntryStats final : public EntryStats {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    using RingMaker = std::function<std::unique_ptr<EntryStats>()>;

    static constexpr std::size_t kSample = 128;
    static constexpr std::chrono::nanoseconds kSlowCall = std::chrono::microseconds(5);
    static constexpr std::size_t kRingStretch = 4096;

    PacedEntryStats(std::unique_ptr<EntryStats> single, RingMaker makeRing, Clock now);
    void statAll(int dirFd, std::span<const QByteArrayView> names,
                 std::span<EntryStat> out) override;
    bool batched() const override;

private:
    // Single calls between two looks at the clock.
    static constexpr std::size_t kTimedTogether = 8;

    bool wantRing();

    std::unique_ptr<EntryStats> single_;
    std::unique_ptr<EntryStats> ring_;
    RingMaker makeRing_;
    Clock now_;
    bool ringRefused_ = false;
    std::size_t ringLeft_ = 0;  // entries still to go to the ring before the calls are timed
    std::size_t sampled_ = 0;   // calls of the sample in hand
    std::chrono::nanoseconds sampleTime_{0};
    int slowSamples_ = 0;  // slow samples in a row
};

// Whether the process may run on enough processors for the ring to pay: the scan's two
// readers and at least two more for the kernel's workers.
constexpr int kProcessorsForTheRing = 4;
bool ringCanPayHere();

// The calling thread's own reader: paced between single calls and the ring where the kernel
// allows one and the processors let it pay, single calls elsewhere (and while the thread holds a
// SingleCallsHere). It lives as long as the thread.
EntryStats& threadEntryStats();

// While it lives, threadEntryStats() makes single calls on this thread, whatever they take: for
// a thread that is one of so many readers that the calls are spread over the processors
// already, where the ring's hand-over to the kernel's workers only adds switches.
class SingleCallsHere {
public:
    SingleCallsHere();
    ~SingleCallsHere();
    SingleCallsHere(const SingleCallsHere&) = delete;
    SingleCallsHere& operator=(const SingleCallsHere&) = delete;

private:
    bool before_;
};

// One metadata call for one entry, as the batches make it.
void statEntry(int dirFd, QByteArrayView name, EntryStat& out);

}  // namespace lumarist
