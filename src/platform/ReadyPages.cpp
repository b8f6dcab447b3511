#include "platform/ReadyPages.h"

#include <sys/mman.h>

namespace lumarist {

namespace {

// Below this the heap's own pages serve, most of them made already.
constexpr std::size_t kReadyPagesFrom = std::size_t(4) << 20;

bool mapped(std::size_t bytes) {
    return bytes >= kReadyPagesFrom;
}

}  // namespace

void* allocateReadyPages(std::size_t bytes) {
    if (!mapped(bytes)) return ::operator new(bytes);
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // In large pages where the system allows them, then all made at once.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    ::madvise(memory, bytes, MADV_POPULATE_WRITE);
    return memory;
}

void freeReadyPages(void* memory, std::size_t bytes) noexcept {
    if (!mapped(bytes)) {
        ::operator delete(memory);
        return;
    }
    ::munmap(memory, bytes);
}

}  // namespace lumarist
