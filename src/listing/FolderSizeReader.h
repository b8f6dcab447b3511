#pragma once

#include "platform/FileSystem.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumarist {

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

}  // namespace lumarist
