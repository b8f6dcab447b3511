#pragma once

#include "platform/EntryStats.h"
#include "platform/FileSystem.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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
// The readers may start before the folder's names are all in: told of the files as they are
// read (filesRead), they read each chunk of them as soon as it is whole. On a cold disk the
// names come in at the device's pace, and the calls fill that wait (a folder of 100,000 files,
// cold, two processors, bare calls: 0.54 s after the names, 0.49 s while they are read). The
// window is then wider, so that the readers get on while nobody takes.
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
class FileFactsReader final : public FilesAsRead {
public:
    static constexpr int kMostReaders = 8;
    // Whether a file is read at all, by its name; null for every file.
    using Wanted = std::function<bool(QByteArrayView)>;

    // The names known: the readers start at once. `wanted[i]` tells whether names[i] is to be
    // read at all; `processors` are those the process may run on, 0 for the system to tell
    // (asked only of a folder that gets readers).
    FileFactsReader(Folder& folder, const NameList& names, std::vector<bool> wanted, int threads,
                    int processors = 0);
    // Made before the folder's names are read, to be told of them as they are read, and then
    // of them all (allNamesRead) before the first take().
    FileFactsReader(Wanted wanted, int threads, int processors = 0);
    ~FileFactsReader() override;
    FileFactsReader(const FileFactsReader&) = delete;
    FileFactsReader& operator=(const FileFactsReader&) = delete;

    void filesRead(Folder& folder, std::size_t first,
                   std::span<const QByteArrayView> names) override;
    void readFailed() override;
    // Which of `names` are read (all of them for a null `wanted`), as the first constructor takes
    // it.
    static std::vector<bool> wantedAmong(const Wanted& wanted, const NameList& names);
    // Every file of the folder, as files() gave them once its read was done.
    void allNamesRead(Folder& folder, const NameList& names);

    // Whether names[index] is read; take() is asked only of those.
    bool wanted(std::size_t index) const { return wanted_[index]; }
    // The facts of names[index]; indexes are taken in rising order. `whileWaiting` is called
    // every few milliseconds of waiting; when it returns false SizeReadStopped is thrown.
    ItemFacts take(std::size_t index, const std::function<bool()>& whileWaiting);

    // The readers that were started, and whether they make single calls only.
    int readers() const { return int(workers_.size()); }
    bool singleCalls() const { return singleCalls_.load(); }

private:
    static constexpr std::size_t kChunk = 256;  // files one reader claims at a time
    // Chunks held ready at most: once the names are known, and while they are still read.
    static constexpr std::size_t kChunksAhead = 16;
    static constexpr std::size_t kChunksAheadWhileRead = 256;
    // Readers while the names come in, until two chunks of calls in a row on one reader show
    // that they wait on the device (PacedEntryStats::kSlowCall a call). With the folder in the
    // cache the calls keep up with the names on a few readers, and more of them only hold the read
    // of the names back (a folder of 100,000 files, warm, 15 processors: the names in 41 ms alone,
    // 47 ms beside eight readers; the pass after them is the lines' own work either way); on a cold
    // disk each reader fills its share of the waits.
    static constexpr std::size_t kReadersWhileNamesAreQuick = 3;

    using Slot = FactsOrFailure;
    FileFactsReader(Wanted wanted, int threads, int processors, std::size_t places);
    // The names of a chunk told while the folder was read, kept until a reader claims it.
    struct ToldChunk {
        std::size_t chunk;
        NameList names;
    };
    // Starts readers until there are `count` of them, or as many as the scan wants.
    void startReaders(std::size_t count);
    void stop();
    void work();

    Folder* folder_ = nullptr;
    const NameList* names_ = nullptr;  // once the read is done
    std::vector<bool> wanted_;         // the same
    Wanted wantedName_;
    int threads_;
    int processors_;
    int mostReaders_ = 0;  // decided when the first reader is wanted
    std::size_t places_;   // chunks held ready at most
    // take() runs on the window's thread and shares no lock or signal with the readers: waking a
    // reader, or taking a lock a reader holds, can hold the window for as long as the system
    // keeps that reader from running. It looks at readyChunk_ and moves takenChunk_ alone.
    std::vector<std::unique_ptr<Slot[]>> slots_;              // kChunk each, chunk c at c % places_
    std::unique_ptr<std::atomic<std::size_t>[]> readyChunk_;  // the chunk complete there
    std::atomic<std::size_t> takenChunk_{0};  // the chunk take() is in; earlier ones are done with
    std::size_t passedChunk_ = 0;             // take()'s own: the chunks below it are let go
    std::atomic<bool> stopping_{false};
    // The readers claim chunks in order under the lock, which the window's thread never takes
    // while they read.
    std::mutex mutex_;
    std::condition_variable namesCame_;
    std::deque<ToldChunk> told_;  // chunks told and not yet claimed, the next one first
    NameList gathering_;          // names told beyond the last whole chunk
    std::size_t toldChunks_ = 0;  // whole chunks told
    std::size_t nextChunk_ = 0;   // the next chunk a reader claims
    bool allRead_ = false;
    std::size_t chunkCount_ = 0;  // once all are read
    std::atomic<bool> singleCalls_{false};
    std::atomic<bool> slowCalls_{false};  // a chunk told early took longer than quick calls do
    std::vector<std::thread> workers_;
};

}  // namespace lumarist
