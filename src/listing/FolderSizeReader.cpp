#include "listing/FolderSizeReader.h"

#include "platform/Processors.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

namespace lumarist {

int scanReaders() {
    // Two readers keep two processors busy with the metadata calls, which are nearly all of a
    // scan's work, while the scan itself mostly waits for them; a third reader on two processors
    // gains nothing. Where there are more processors each one takes its share of the calls (a
    // tree of 300,000 files in 5,000 folders: 0.36 s with two readers, 0.20 with four, 0.14 with
    // eight); past eight the gain is small and each reader still costs a thread.
    constexpr int kFewest = 2;
    constexpr int kMost = 8;
    // A reader holds up to four folders open at a time and may hold a ring; a window holds a
    // few dozen files of its own. Under a low `ulimit -n` the count stays at two, which is what
    // the scan has always needed.
    constexpr long kFilesPerReader = 32;
    int readers = std::clamp(usableProcessors(), kFewest, kMost);
    const long files = openFileLimit();
    if (files >= 0) readers = int(std::clamp<long>(files / kFilesPerReader, kFewest, readers));
    return readers;
}

FolderSizeReader::FolderSizeReader(Folder& folder, const std::vector<QByteArray>& names,
                                   std::vector<bool> wanted, int threads)
    : folder_(folder), names_(names), wanted_(std::move(wanted)), slots_(names.size()) {
    // No more readers than there are sub-folders to read: none where there is none.
    const auto toRead = std::count(wanted_.begin(), wanted_.end(), true);
    threads = int(std::min<std::ptrdiff_t>(threads, toRead));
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

FileFactsReader::FileFactsReader(Folder& folder, const NameList& names, std::vector<bool> wanted,
                                 int threads, int processors)
    : folder_(folder),
      names_(names),
      wanted_(std::move(wanted)),
      chunkCount_((names.size() + kChunk - 1) / kChunk) {
    // A folder of a single chunk is read faster than the readers start.
    if (threads <= 0 || chunkCount_ <= 1) return;
    slots_.resize(kChunk * kChunksAhead);
    for (auto& ready : readyChunk_) ready.store(std::numeric_limits<std::size_t>::max());
    if (processors <= 0) processors = usableProcessors();
    // No more readers than chunks: each claims a chunk at a time.
    const int readers = int(std::min<std::size_t>(
        std::max(threads, std::min(kMostReaders, processors - 1)), chunkCount_));
    singleCalls_ = readers >= kMostReaders;
    try {
        for (int i = 0; i < readers; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
}

FileFactsReader::~FileFactsReader() {
    stopping_ = true;
    for (std::thread& worker : workers_) worker.join();
}

void FileFactsReader::work() {
    std::optional<SingleCallsHere> single;
    if (singleCalls_) single.emplace();
    std::vector<QByteArrayView> names;
    std::vector<FactsOrFailure> facts;
    for (;;) {
        // Claims the next chunk once it is within reach of take(). take() moves on without a
        // word: a reader that is far enough ahead looks again every millisecond.
        std::size_t chunk = nextChunk_.load();
        for (;;) {
            if (stopping_ || chunk >= chunkCount_) return;
            if (chunk >= takenChunk_.load(std::memory_order_acquire) + kChunksAhead) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                chunk = nextChunk_.load();
            } else if (nextChunk_.compare_exchange_weak(chunk, chunk + 1)) {
                break;
            }
        }
        // The place of this chunk was let go by take(): nobody else touches it until it is
        // marked complete.
        Slot* place = &slots_[(chunk % kChunksAhead) * kChunk];
        const std::size_t first = chunk * kChunk;
        const std::size_t last = std::min(first + kChunk, names_.size());
        // The chunk's files are asked for in one go, the unwanted left out.
        names.clear();
        for (std::size_t i = first; i < last; ++i)
            if (wanted_[i]) names.push_back(names_[i]);
        facts.resize(names.size());
        folder_.fileFactsMany(names, facts);
        for (std::size_t i = first, taken = 0; i < last; ++i)
            place[i - first] = wanted_[i] ? std::move(facts[taken++]) : Slot{};
        readyChunk_[chunk % kChunksAhead].store(chunk, std::memory_order_release);
    }
}

ItemFacts FileFactsReader::take(std::size_t index, const std::function<bool()>& whileWaiting) {
    if (workers_.empty()) return folder_.fileFacts(names_[index]);
    const std::size_t chunk = index / kChunk;
    const std::size_t place = chunk % kChunksAhead;
    // The earlier chunks are done with: their places are the readers' again.
    if (chunk != takenChunk_.load(std::memory_order_relaxed))
        takenChunk_.store(chunk, std::memory_order_release);
    while (readyChunk_[place].load(std::memory_order_acquire) != chunk) {
        if (!whileWaiting()) throw SizeReadStopped();
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    const Slot& slot = slots_[place * kChunk + index % kChunk];
    if (slot.failure) std::rethrow_exception(slot.failure);
    return slot.facts;
}

}  // namespace lumarist
