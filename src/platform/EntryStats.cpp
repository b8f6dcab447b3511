#include "platform/EntryStats.h"

#include "platform/StatxEntry.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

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

EntryStats& threadEntryStats() {
    thread_local const std::unique_ptr<EntryStats> own = [] {
        std::unique_ptr<EntryStats> ring = makeRingEntryStats();
        return ring ? std::move(ring) : makeCallEntryStats();
    }();
    return *own;
}

}  // namespace lumarist
