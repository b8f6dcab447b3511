#include "listing/FolderSizeReader.h"

#include <chrono>
#include <system_error>

namespace lumarist {

FolderSizeReader::FolderSizeReader(Folder& folder, const std::vector<QByteArray>& names,
                                   std::vector<bool> wanted, int threads)
    : folder_(folder), names_(names), wanted_(std::move(wanted)), slots_(names.size()) {
    // A process near its thread or memory limit may not get its workers. The readers that did
    // start go on; with none at all, take() reads each size itself, as with no readers.
    try {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
}

FolderSizeReader::~FolderSizeReader() {
    stop();
    for (std::thread& worker : workers_) worker.join();
}

void FolderSizeReader::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
}

void FolderSizeReader::work() {
    const KeepGoing keepGoing = [this] {
        std::lock_guard lock(mutex_);
        return !stopping_;
    };
    for (;;) {
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            while (next_ < names_.size() && !wanted_[next_]) ++next_;
            if (stopping_ || next_ >= names_.size()) return;
            index = next_++;
        }
        Slot result;
        try {
            result.facts = folder_.folderFacts(names_[index], keepGoing);
        } catch (...) {
            result.failure = std::current_exception();
        }
        result.done = true;
        {
            std::lock_guard lock(mutex_);
            slots_[index] = std::move(result);
        }
        ready_.notify_all();
    }
}

ItemFacts FolderSizeReader::take(std::size_t index, const std::function<bool()>& whileWaiting) {
    if (workers_.empty()) return folder_.folderFacts(names_[index], whileWaiting);
    std::unique_lock lock(mutex_);
    while (!slots_[index].done) {
        ready_.wait_for(lock, std::chrono::milliseconds(2));
        if (slots_[index].done) break;
        lock.unlock();
        const bool goOn = whileWaiting();
        lock.lock();
        if (!goOn) {
            stopping_ = true;
            throw SizeReadStopped();
        }
    }
    if (slots_[index].failure) std::rethrow_exception(slots_[index].failure);
    return slots_[index].facts;
}

}  // namespace lumarist
