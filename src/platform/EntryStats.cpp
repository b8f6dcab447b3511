#include "platform/EntryStats.h"

#include "platform/Processors.h"

#include "platform/StatxEntry.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

namespace lumarist {

namespace {

#ifdef STATX_TYPE
// Set once statx was refused: a sandbox may answer it with EPERM, which no lookup gives.
std::atomic<bool> statxRefused{false};
#endif

class CallEntryStats final : public EntryStats {
public:
    void statAll(int dirFd, std::span<const QByteArrayView> names,
                 std::span<EntryStat> out) override {
        for (std::size_t i = 0; i < names.size(); ++i) statEntry(dirFd, names[i], out[i]);
    }
    bool batched() const override { return false; }
};

// Where the kernel has none, the C library answers it through fstatat; where it is refused,
// fstatat is called from then on.
int statEnded(int dirFd, const char* name, EntryStat* out) {
    *out = {};
#ifdef STATX_TYPE
    if (!statxRefused.load(std::memory_order_relaxed)) {
        struct statx sx;
        if (::statx(dirFd, name, kEntryStatFlags, kEntryStatxFields, &sx) == 0) {
            fromStatx(sx, *out);
            return 0;
        }
        if (errno != EPERM && errno != ENOSYS) return out->error = errno;
        statxRefused.store(true, std::memory_order_relaxed);
    }
#endif
    struct stat st;
    if (::fstatat(dirFd, name, &st, kEntryStatFlags) != 0) return out->error = errno;
    out->mode = st.st_mode;
    out->size = st.st_size;
    out->modified = st.st_mtim.tv_sec;
    out->modifiedNanoseconds = static_cast<quint32>(st.st_mtim.tv_nsec);
    out->links = st.st_nlink;
    out->device = st.st_dev;
    out->inode = st.st_ino;
    return 0;
}

}  // namespace

void statEntry(int dirFd, QByteArrayView name, EntryStat& out) {
    // The system wants the name ended by a NUL, which a packed list does not keep.
    char ended[NAME_MAX + 1];
    if (name.size() > NAME_MAX) {
        out = {};
        out.error = ENAMETOOLONG;
        return;
    }
    std::memcpy(ended, name.data(), name.size());
    ended[name.size()] = '\0';
    statEnded(dirFd, ended, &out);
}

std::unique_ptr<EntryStats> makeCallEntryStats() {
    return std::make_unique<CallEntryStats>();
}

PacedEntryStats::PacedEntryStats(std::unique_ptr<EntryStats> single, RingMaker makeRing, Clock now)
    : single_(std::move(single)), makeRing_(std::move(makeRing)), now_(std::move(now)) {}

void PacedEntryStats::statAll(int dirFd, std::span<const QByteArrayView> names,
                              std::span<EntryStat> out) {
    std::size_t next = 0;
    while (next < names.size()) {
        if (ringLeft_ > 0) {
            const std::size_t count = std::min(ringLeft_, names.size() - next);
            ring_->statAll(dirFd, names.subspan(next, count), out.subspan(next, count));
            next += count;
            ringLeft_ -= count;
            continue;
        }
        if (ringRefused_) {
            single_->statAll(dirFd, names.subspan(next), out.subspan(next));
            return;
        }
        const std::size_t count =
            std::min({kTimedTogether, kSample - sampled_, names.size() - next});
        const std::chrono::nanoseconds start = now_();
        single_->statAll(dirFd, names.subspan(next, count), out.subspan(next, count));
        sampleTime_ += now_() - start;
        sampled_ += count;
        next += count;
        const bool slow = sampleTime_ > kSlowCall * static_cast<int>(kSample);
        if (!slow && sampled_ < kSample) continue;
        slowSamples_ = slow ? slowSamples_ + 1 : 0;
        sampled_ = 0;
        sampleTime_ = {};
        if (slowSamples_ == 2 && wantRing()) {
            slowSamples_ = 0;
            ringLeft_ = kRingStretch;
        }
    }
}

bool PacedEntryStats::batched() const {
    return ringLeft_ > 0 && ring_->batched();
}

// True once a ring is at hand.
bool PacedEntryStats::wantRing() {
    if (!ring_) ring_ = makeRing_();
    if (!ring_) ringRefused_ = true;
    return ring_ != nullptr;
}

bool ringCanPayHere() {
    // The kernel carries each call of the ring out on a worker thread of its own; a cold call's
    // cost is mostly the kernel's work of reading the inode in, which those workers spread over
    // the processors the scan's two readers leave free. With none left over (measured on two
    // processors: 0.81x the peers cold against 0.54x with single calls) the ring only adds the
    // switches between threads; with thirteen it halved the cold scan.
    return usableProcessors() >= kProcessorsForTheRing;
}

namespace {
thread_local bool singleCallsHere = false;
}  // namespace

SingleCallsHere::SingleCallsHere() : before_(std::exchange(singleCallsHere, true)) {}

SingleCallsHere::~SingleCallsHere() {
    singleCallsHere = before_;
}

EntryStats& threadEntryStats() {
    if (singleCallsHere) {
        thread_local const std::unique_ptr<EntryStats> single = makeCallEntryStats();
        return *single;
    }
    static const bool ringCanPay = ringCanPayHere();
    thread_local PacedEntryStats own(
        makeCallEntryStats(),
        [] { return ringCanPay ? makeRingEntryStats() : std::unique_ptr<EntryStats>(); },
        [] { return std::chrono::steady_clock::now().time_since_epoch(); });
    return own;
}

}  // namespace lumarist
