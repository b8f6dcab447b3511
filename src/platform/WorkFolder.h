#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <mutex>

namespace lumarist {

// A private folder (mode 0700) made for one running instance and removed when the object goes.
// Two instances, a read-only install folder or a planted link can never touch each other's
// working files, and the removal cannot be turned against the user: it goes through a descriptor
// of the folder held since it was made, unlinks only the names the program writes there, and
// removes the folder itself only while the very folder it made still stands at its name.
//
// The folder is locked (flock) for the instance's whole life. Working folders of instances that
// were killed are removed by the next one to start: only the user's own, only unlocked ones.
class WorkFolder {
public:
    // `names`: the only names the program writes in the folder, string literals; the names of
    // files' earlier content (kEarlierContent, kEarlierContentAhead) are among them in any case.
    // Throws PlatformError when no folder can be made.
    explicit WorkFolder(std::initializer_list<const char*> names);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder's path with a trailing "/". It leads to the folder made, wherever that is now
    // (through the process's own descriptor table where the system has one).
    const QByteArray& path() const { return path_; }
    // Where the folder was made, with a trailing "/", for messages.
    const QByteArray& madeAt() const { return madeAt_; }
    int descriptor() const { return fd_; }

    // The working folder of the instance, when one stands: its descriptor, else -1.
    static int current();
    // Its path, as path() gives it, when one stands; else empty.
    static QByteArray currentPath();
    // The working folder to keep a file in: the one that stands, else the one made now for a run
    // that makes its folder on demand (WorkFolderOnDemand); -1 when there is none to be had.
    static int forKeeping();

    // Where a save keeps a file's earlier content while it rewrites the file.
    static constexpr char kEarlierContent[] = "earlier-content";
    // Where saves made ready ahead of their content (FileSystem::prepareSave) keep it, one each.
    static constexpr const char* kEarlierContentAhead[] = {"earlier-content-1", "earlier-content-2",
                                                           "earlier-content-3"};

private:
    static constexpr int kMaxNames = 12;

    // Safe inside a signal handler: descriptors and buffers made beforehand, no allocation.
    void removeNow();
    static void removeFor(void* folder);

    int baseFd_ = -1;  // the folder it was made in
    int fd_ = -1;      // the folder itself, locked
    char name_[32] = {};
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    const char* names_[kMaxNames] = {};
    int nameCount_ = 0;
    QByteArray path_, madeAt_;
    QByteArray replacedMessage_;  // said when something else stands at the folder's name
};

// The working folder of a run that may never need one, for nothing but a file's earlier content:
// made, with the look for killed instances' folders that goes with it, only the first time a
// file is to be kept in it (WorkFolder::forKeeping), and removed when this object goes. One at a
// time.
class WorkFolderOnDemand {
public:
    WorkFolderOnDemand();
    ~WorkFolderOnDemand();
    WorkFolderOnDemand(const WorkFolderOnDemand&) = delete;
    WorkFolderOnDemand& operator=(const WorkFolderOnDemand&) = delete;

private:
    friend class WorkFolder;
    // The folder's descriptor, the folder made first if need be; -1 when none can be made (the
    // first failure is not tried again).
    int descriptor();

    std::mutex mutex_;
    std::unique_ptr<WorkFolder> folder_;
    bool failed_ = false;
};

}  // namespace lumarist
