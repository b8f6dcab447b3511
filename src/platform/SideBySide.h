#pragma once

#include <cstddef>
#include <functional>

namespace lumarist {

// Runs job(0) to job(count - 1) at once, each but the first on a thread of its own (or on the
// calling thread, when no thread is to be had), and returns when all are done; what one of them
// threw is thrown here.
void sideBySide(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace lumarist
