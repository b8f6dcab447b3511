#include "platform/EntryStats.h"

#if LUMARIST_IO_URING

#include "platform/StatxEntry.h"

#include <liburing.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace lumarist {

namespace {

// Set once the kernel said no to a ring (no io_uring, or a sandbox that forbids it): no thread
// asks again.
std::atomic<bool> ringRefused{false};

// Answers that say nothing of the entry, only of the way it was asked: a kernel that does not
// know the operation answers EINVAL or EOPNOTSUPP, a sandbox may refuse statx with EPERM or
// ENOSYS, and a call cut short is ECANCELED, EINTR or EAGAIN. The entry is then asked with a
// call of its own, whose answer is the one that counts.
bool askedAgain(int error) {
    switch (error) {
        case EINVAL:
        case EOPNOTSUPP:
        case ENOSYS:
        case EPERM:
        case ECANCELED:
        case EINTR:
        case EAGAIN:
            return true;
        default:
            return false;
    }
}

// Many metadata calls in flight at once through one io_uring: the kernel runs them on its own
// workers, so a folder costs a system call per batch instead of one per entry, and a disk that
// has to be read is given many requests at a time rather than one.
class RingEntryStats final : public EntryStats {
public:
    static std::unique_ptr<EntryStats> open() {
        if (ringRefused.load(std::memory_order_relaxed)) return nullptr;
        std::unique_ptr<RingEntryStats> self(new RingEntryStats);
        const int result = io_uring_queue_init(kDepth, &self->ring_, 0);
        if (result < 0) {
            // Out of memory or of descriptors is this moment's trouble, not the kernel's answer.
            if (result == -ENOSYS || result == -EPERM || result == -EINVAL || result == -EACCES)
                ringRefused.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        self->open_ = true;
        // A kernel with io_uring but without its metadata operation (before 5.6) says so here.
        io_uring_probe* probe = io_uring_get_probe_ring(&self->ring_);
        const bool known = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_STATX);
        if (probe != nullptr) io_uring_free_probe(probe);
        if (!known) {
            ringRefused.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        return self;
    }

    ~RingEntryStats() override {
        // After the ring failed under us, calls it was given may still be carried out and write
        // into the slots: ring and slots are left to the end of the process.
        if (abandoned_) {
            (void)slots_.release();
            return;
        }
        if (open_) io_uring_queue_exit(&ring_);
    }

    void statAll(int dirFd, std::span<const QByteArrayView> names,
                 std::span<EntryStat> out) override {
        std::size_t next = 0;
        while (!abandoned_) {
            if (!callsOnly_) next = queue(dirFd, names, out, next);
            if (inFlight_ == 0) break;
            // Woken once for many answers: for the last ones all at once, before that as soon
            // as half the slots can take new names.
            const unsigned wanted =
                callsOnly_ || next == names.size() ? inFlight_ : std::min(inFlight_, kDepth / 2);
            if (!submitAndWait(wanted)) {
                abandon(dirFd, out);
                break;
            }
            reap(dirFd, out);
        }
        // What the ring was not given, once it is no longer used: one call each.
        for (; next < names.size(); ++next) statEntry(dirFd, names[next], out[next]);
    }

    bool batched() const override { return !abandoned_ && !callsOnly_; }

private:
    static constexpr unsigned kDepth = 128;  // calls in flight at most

    struct Slot {
        struct statx sx;
        std::size_t index;  // the entry it answers
        bool busy;
        char name[NAME_MAX + 1];
    };

    RingEntryStats() : slots_(new Slot[kDepth]) {
        free_.reserve(kDepth);
        for (unsigned s = kDepth; s-- > 0;) {
            slots_[s].busy = false;
            free_.push_back(s);
        }
    }

    // Gives the ring the next names while slots are free; returns the first name not given.
    std::size_t queue(int dirFd, std::span<const QByteArrayView> names, std::span<EntryStat> out,
                      std::size_t next) {
        for (; next < names.size() && !free_.empty(); ++next) {
            const QByteArrayView name = names[next];
            if (name.size() > NAME_MAX) {
                out[next] = {};
                out[next].error = ENAMETOOLONG;
                continue;
            }
            io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
            if (sqe == nullptr) break;  // not while a slot is free: both hold kDepth
            const unsigned s = free_.back();
            free_.pop_back();
            Slot& slot = slots_[s];
            // The kernel takes the name when the call is submitted; older kernels only when it
            // is carried out, so it stays in the slot until the answer is in.
            std::memcpy(slot.name, name.data(), name.size());
            slot.name[name.size()] = '\0';
            slot.index = next;
            slot.busy = true;
            io_uring_prep_statx(sqe, dirFd, slot.name, kEntryStatFlags, kEntryStatxFields,
                                &slot.sx);
            io_uring_sqe_set_data64(sqe, s);
            ++inFlight_;
        }
        return next;
    }

    void reap(int dirFd, std::span<EntryStat> out) {
        unsigned head;
        unsigned seen = 0;
        io_uring_cqe* cqe;
        io_uring_for_each_cqe(&ring_, head, cqe) {
            ++seen;
            const auto s = static_cast<unsigned>(io_uring_cqe_get_data64(cqe));
            Slot& slot = slots_[s];
            EntryStat& entry = out[slot.index];
            if (cqe->res == 0) {
                fromStatx(slot.sx, entry);
            } else if (!askedAgain(-cqe->res)) {
                entry = {};
                entry.error = -cqe->res;
            } else {
                statEntry(dirFd, slot.name, entry);
                // The same answer from a call of its own is the entry's; another one says that
                // the ring cannot carry the call, and the rest goes one call each.
                if (entry.error != -cqe->res && (-cqe->res == EINVAL || -cqe->res == EOPNOTSUPP))
                    callsOnly_ = true;
            }
            slot.busy = false;
            free_.push_back(s);
            --inFlight_;
        }
        io_uring_cq_advance(&ring_, seen);
    }

    // The ring failed: every entry still in flight is asked again with a call of its own.
    void abandon(int dirFd, std::span<EntryStat> out) {
        abandoned_ = true;
        for (unsigned s = 0; s < kDepth; ++s)
            if (slots_[s].busy) statEntry(dirFd, slots_[s].name, out[slots_[s].index]);
        inFlight_ = 0;
    }

    // False when the ring failed for good; a wait cut short by a signal is not a failure.
    bool submitAndWait(unsigned answers) {
        const int result = io_uring_submit_and_wait(&ring_, answers);
        return result >= 0 || result == -EINTR || result == -EAGAIN || result == -EBUSY;
    }

    io_uring ring_{};
    bool open_ = false;
    bool abandoned_ = false;
    bool callsOnly_ = false;
    unsigned inFlight_ = 0;
    std::unique_ptr<Slot[]> slots_;
    std::vector<unsigned> free_;
};

}  // namespace

std::unique_ptr<EntryStats> makeRingEntryStats() {
    return RingEntryStats::open();
}

}  // namespace lumarist

#else

namespace lumarist {

// Built without io_uring: every entry is one call.
std::unique_ptr<EntryStats> makeRingEntryStats() {
    return nullptr;
}

}  // namespace lumarist

#endif
