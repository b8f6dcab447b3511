/*
 * Spreads one job over threads and the caller, holding back exceptions until every thread is
 * joined.
 */
#include "platform/SideBySide.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lumarist {

void sideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::vector<std::exception_ptr> failed(count);
    const auto run = [&](std::size_t k) {
        try {
            job(k);
        } catch (...) {
            // Each index writes its own slot, so no lock is needed; an exception escaping a thread
            // would end the process.
            failed[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (const std::system_error&) {
            run(k);
        }
    }
    if (count > 0) run(0);
    for (std::thread& thread : threads) thread.join();
    // The lowest index wins: if jobs 1 and 3 threw, job 3's exception is dropped.
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace lumarist
