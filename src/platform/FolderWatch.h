#pragma once

#include <QByteArray>

#include <vector>

namespace lumarist {

// Tells which folders had a sub-folder come or go, through the kernel's notices (inotify). A
// folder is watched by its native path; the notices name it by the number its watch was given.
// Adding a watch looks the path up, which a hung network mount can hold for as long as it hangs:
// watch() may be called from any thread, and is meant for a reader thread; everything else
// belongs to the thread that reads the notices.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Readable when notices wait; -1 when the system gives no watching.
    int descriptor() const { return fd_; }
    // The watch's number, or -1 when the folder cannot be watched (gone, too many watches). The
    // same folder watched twice has one number.
    int watch(const QByteArray& path);
    void unwatch(int watch);

    struct Notices {
        std::vector<int> changed;  // a sub-folder came, went or was renamed in these folders
        std::vector<int> ended;    // these watches are over (the folder went, or unwatch)
        bool lost = false;         // notices overflowed: any watched folder may have changed
    };
    // The notices that wait, without waiting for more.
    Notices read();

private:
    int fd_ = -1;
};

}  // namespace lumarist
