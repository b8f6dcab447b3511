#pragma once

#include <cstddef>
#include <new>

namespace lumarist {

// Memory for a large array that is filled at once: the system makes all its pages in one call
// rather than one fault at a time as they are first written, which on a large array costs more
// than the writing. Small arrays come from the ordinary heap.
void* allocateReadyPages(std::size_t bytes);
void freeReadyPages(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct ReadyPagesAllocator {
    using value_type = T;
    ReadyPagesAllocator() = default;
    template <typename U>
    ReadyPagesAllocator(const ReadyPagesAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateReadyPages(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        freeReadyPages(memory, count * sizeof(T));
    }
    template <typename U>
    bool operator==(const ReadyPagesAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace lumarist
