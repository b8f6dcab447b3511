#pragma once

#include "platform/EntryStats.h"
#include "platform/FileSystem.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumarist {

// How many readers a scan gives the folder sizes and the files' facts: one for each processor
// the process may run on, from two to eight, and fewer where the open-file limit is low.
int scanReaders();

// Reads the facts of a folder's sub-folders ahead, on worker threads, while the scan takes
// them one by one in the collection's order. A folder's size is most of a scan's work on a
// real tree; the failures still reach the scan in the collection's order, so which failure is
// taken over and which one is passed out does not change.
class FolderSizeReader {
public:
    // `wanted[i]` tells whether names[i] is to be read at all (the scan skips the others).
    FolderSizeReader(Folder& folder, const std::vector<QByteArray>& names, std::vector<bool> wanted,
                     int threads);
    ~FolderSizeReader();
    FolderSizeReader(const FolderSizeReader&) = delete;
    FolderSizeReader& operator=(const FolderSizeReader&) = delete;

    // The facts of names[index], waiting for them as long as needed. `whileWaiting` is called
    // every few milliseconds of waiting; when it returns false the read stops and
    // SizeReadStopped is thrown. A failure of that folder is thrown as it was raised.
    ItemFacts take(std::size_t index, const std::function<bool()>& whileWaiting);

private:
    struct Slot {
        bool done = false;
        ItemFacts facts;
        std::exception_ptr failure;
    };
    void work();
    void stop();

    Folder& folder_;
    const std::vector<QByteArray>& names_;
    std::vector<bool> wanted_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> workers_;
};

// Reads the facts of a folder's files ahead, on worker threads, while the file pass takes them
// one by one in the collection's order. In a large flat folder nearly all the time goes to the
// one metadata call per file, so the calls are spread over the readers. Only a bounded window
// of results is held at any time, and a failure is thrown by take() for the file it belongs
// to, so the order in which failures reach the scan does not change.
//
// Where the process may run on more processors than `threads` readers need, more readers are
// started, up to kMostReaders and one processor short of them all (the file pass itself takes
// one): a call whose entry is not in the cache is mostly the kernel's own work of reading the
// inode in, and that work spreads over the readers. (A folder of 100,000 files on a cold cache,
// 15 processors, bare calls: 2 readers 0.69 s, 4 0.35 s, 8 0.25 s, 12 0.25 s with more
// processor time; warm, 2 readers 0.135 s, 8 0.070 s.) A full kMostReaders make single calls
// only: the ring's workers would spread calls that are spread already (the same folder, 8
// readers: 0.31 s and 1.34 s of processor time with single calls, 0.36 s and 1.52 s through the
// ring). Fewer readers are paced onto the ring as every scan's are (3 readers on 4 processors:
// 0.41 s, against 0.54 s with single calls).
class FileFactsReader {
public:
    static constexpr int kMostReaders = 8;

    // `wanted[i]` tells whether names[i] is to be read at all; `processors` are those the
    // process may run on, 0 for the system to tell (asked only of a folder that gets readers).
    FileFactsReader(Folder& folder, const NameList& names, std::vector<bool> wanted, int threads,
                    int processors = 0);
    ~FileFactsReader();
    FileFactsReader(const FileFactsReader&) = delete;
    FileFactsReader& operator=(const FileFactsReader&) = delete;

    // The facts of names[index]; indexes are taken in rising order. `whileWaiting` is called
    // every few milliseconds of waiting; when it returns false SizeReadStopped is thrown.
    ItemFacts take(std::size_t index, const std::function<bool()>& whileWaiting);

    // The readers that were started, and whether they make single calls only.
    int readers() const { return int(workers_.size()); }
    bool singleCalls() const { return singleCalls_; }

private:
    static constexpr std::size_t kChunk = 256;       // files one reader claims at a time
    static constexpr std::size_t kChunksAhead = 16;  // chunks held ready at most

    using Slot = FactsOrFailure;
    void work();

    Folder& folder_;
    const NameList& names_;
    std::vector<bool> wanted_;
    std::size_t chunkCount_;
    // take() runs on the window's thread and shares no lock or signal with the readers: waking a
    // reader, or taking a lock a reader holds, can hold the window for as long as the system
    // keeps that reader from running. It looks at readyChunk_ and moves takenChunk_ alone.
    std::vector<Slot> slots_;  // kChunk * kChunksAhead, chunk c at c % kChunksAhead
    std::array<std::atomic<std::size_t>, kChunksAhead> readyChunk_;  // the chunk complete there
    std::atomic<std::size_t> takenChunk_{0};  // the chunk take() is in; earlier ones are done with
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> nextChunk_{0};  // the next chunk a reader claims
    bool singleCalls_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace lumarist
