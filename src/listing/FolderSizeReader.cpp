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
    : FileFactsReader({}, threads, processors, kChunksAhead) {
    folder_ = &folder;
    names_ = &names;
    wanted_ = std::move(wanted);
    chunkCount_ = (names.size() + kChunk - 1) / kChunk;
    allRead_ = true;
    startReaders(chunkCount_);
}

FileFactsReader::FileFactsReader(Wanted wanted, int threads, int processors)
    : FileFactsReader(std::move(wanted), threads, processors, kChunksAheadWhileRead) {}

FileFactsReader::FileFactsReader(Wanted wanted, int threads, int processors, std::size_t places)
    : wantedName_(std::move(wanted)),
      threads_(threads),
      processors_(processors),
      places_(places),
      slots_(places),
      readyChunk_(std::make_unique<std::atomic<std::size_t>[]>(places)) {
    for (std::size_t i = 0; i < places_; ++i)
        readyChunk_[i].store(std::numeric_limits<std::size_t>::max());
}

FileFactsReader::~FileFactsReader() {
    stop();
}

void FileFactsReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    namesCame_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void FileFactsReader::startReaders(std::size_t count) {
    // A folder of a single chunk is read faster than the readers start.
    if (threads_ <= 0 || count <= 1 || stopping_) return;
    if (mostReaders_ == 0) {
        if (processors_ <= 0) processors_ = usableProcessors();
        mostReaders_ = std::max(threads_, std::min(kMostReaders, processors_ - 1));
    }
    // No more readers than chunks: each claims a chunk at a time.
    std::size_t readers = std::min<std::size_t>(count, std::size_t(mostReaders_));
    // While the names are read, more readers only slow the read of them down unless the calls
    // wait on the device.
    if (!allRead_ && !slowCalls_.load(std::memory_order_relaxed))
        readers = std::min<std::size_t>(readers, kReadersWhileNamesAreQuick);
    singleCalls_ = readers >= std::size_t(kMostReaders);
    // A process near its thread or memory limit may not get its workers. The readers that did
    // start go on; with none at all, take() reads each file itself.
    try {
        while (workers_.size() < readers) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
}

void FileFactsReader::filesRead(Folder& folder, std::size_t first,
                                std::span<const QByteArrayView> names) {
    std::size_t whole = 0;  // chunks made whole by these names
    {
        std::lock_guard lock(mutex_);
        // Chunks beyond the window could not be read before the first take(), when every name
        // is at hand anyway: they are not kept twice meanwhile.
        if (toldChunks_ >= places_) return;
        if (first != toldChunks_ * kChunk + gathering_.size()) return;  // not the next ones
        folder_ = &folder;
        for (const QByteArrayView name : names) {
            gathering_.push_back(name);
            if (gathering_.size() == kChunk) {
                told_.push_back({toldChunks_++, std::exchange(gathering_, {})});
                ++whole;
            }
        }
    }
    // One reader for each new chunk: the others sleep on.
    for (std::size_t i = 0; i < whole; ++i) namesCame_.notify_one();
    startReaders(toldChunks_);
}

void FileFactsReader::readFailed() {
    stop();
}

std::vector<bool> FileFactsReader::wantedAmong(const Wanted& wanted, const NameList& names) {
    std::vector<bool> among(names.size(), true);
    if (wanted)
        for (std::size_t i = 0; i < names.size(); ++i) among[i] = wanted(names[i]);
    return among;
}

void FileFactsReader::allNamesRead(Folder& folder, const NameList& names) {
    std::vector<bool> wanted = wantedAmong(wantedName_, names);
    {
        std::lock_guard lock(mutex_);
        folder_ = &folder;
        names_ = &names;
        wanted_ = std::move(wanted);
        chunkCount_ = (names.size() + kChunk - 1) / kChunk;
        gathering_.clear();
        allRead_ = true;
    }
    namesCame_.notify_all();
    startReaders(chunkCount_);
}

void FileFactsReader::work() {
    std::vector<QByteArrayView> names;
    std::vector<FactsOrFailure> facts;
    std::vector<bool> wanted;
    ToldChunk told;
    int slowChunks = 0;  // in a row, of those told early
    for (;;) {
        // Claims the next chunk once its names are in and it is within reach of take(). New
        // names wake a reader; take() moves on without a word, so a reader that is far enough
        // ahead looks again every millisecond.
        std::size_t chunk;
        bool fromTold;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                chunk = nextChunk_;
                if (stopping_ || (allRead_ && told_.empty() && chunk >= chunkCount_)) return;
                const bool named = !told_.empty() || allRead_;
                if (!named)
                    namesCame_.wait(lock);
                else if (chunk < takenChunk_.load(std::memory_order_acquire) + places_)
                    break;
                else
                    namesCame_.wait_for(lock, std::chrono::milliseconds(1));
            }
            ++nextChunk_;
            fromTold = !told_.empty();
            if (fromTold) {
                told = std::move(told_.front());
                told_.pop_front();
            }
        }
        // The chunk's files are asked for in one go, the unwanted left out.
        names.clear();
        wanted.clear();
        std::size_t first = chunk * kChunk;
        if (fromTold) {
            for (const QByteArrayView name : told.names) {
                wanted.push_back(!wantedName_ || wantedName_(name));
                if (wanted.back()) names.push_back(name);
            }
        } else {
            const std::size_t last = std::min(first + kChunk, names_->size());
            for (std::size_t i = first; i < last; ++i) {
                wanted.push_back(wanted_[i]);
                if (wanted_[i]) names.push_back((*names_)[i]);
            }
        }
        facts.resize(names.size());
        {
            // Readers told of the names early start a few at a time: they make single calls
            // once they are all there.
            std::optional<SingleCallsHere> single;
            if (singleCalls_.load(std::memory_order_relaxed)) single.emplace();
            const auto start = std::chrono::steady_clock::now();
            folder_->fileFactsMany(names, facts);
            // Two slow chunks in a row, so that a reader the system kept waiting once is not
            // taken for a disk.
            if (fromTold && !slowCalls_.load(std::memory_order_relaxed)) {
                const bool slow =
                    std::chrono::steady_clock::now() - start >
                    PacedEntryStats::kSlowCall * std::max<std::size_t>(names.size(), 1);
                slowChunks = slow ? slowChunks + 1 : 0;
                if (slowChunks == 2) slowCalls_.store(true, std::memory_order_relaxed);
            }
        }
        // The place of this chunk was let go by take(): nobody else touches it until it is
        // marked complete.
        const std::size_t place = chunk % places_;
        if (!slots_[place]) slots_[place] = std::make_unique<Slot[]>(kChunk);
        Slot* slots = slots_[place].get();
        for (std::size_t i = 0, taken = 0; i < wanted.size(); ++i)
            slots[i] = wanted[i] ? std::move(facts[taken++]) : Slot{};
        readyChunk_[place].store(chunk, std::memory_order_release);
    }
}

ItemFacts FileFactsReader::take(std::size_t index, const std::function<bool()>& whileWaiting) {
    if (workers_.empty()) return folder_->fileFacts((*names_)[index]);
    const std::size_t chunk = index / kChunk;
    const std::size_t place = chunk % places_;
    const auto waitFor = [&](std::size_t ready) {
        while (readyChunk_[ready % places_].load(std::memory_order_acquire) != ready) {
            if (!whileWaiting()) throw SizeReadStopped();
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    };
    if (chunk >= passedChunk_) {
        // The earlier chunks are done with: their places are the readers' again. A chunk no file
        // is taken from (none of them wanted) is let go only once its reader has finished with
        // its place, or that reader, late, would write over the chunk given the place after it.
        for (; passedChunk_ < chunk; ++passedChunk_) {
            takenChunk_.store(passedChunk_, std::memory_order_release);
            waitFor(passedChunk_);
        }
        passedChunk_ = chunk + 1;
        takenChunk_.store(chunk, std::memory_order_release);
    }
    waitFor(chunk);
    const Slot& slot = slots_[place][index % kChunk];
    if (slot.failure) std::rethrow_exception(slot.failure);
    return slot.facts;
}

}  // namespace lumarist
