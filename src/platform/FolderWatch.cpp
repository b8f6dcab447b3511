#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumarist {

namespace {

// What a folder of the tree cares about: its own entries coming and going. Only a folder is
// watched (a link to one watches that folder).
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

void addOnce(std::vector<int>& list, int value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

int FolderWatch::watch(const QByteArray& path) {
    if (fd_ < 0) return -1;
    return ::inotify_add_watch(fd_, path.constData(), kEvents);
}

void FolderWatch::unwatch(int watch) {
    if (fd_ >= 0 && watch >= 0) ::inotify_rm_watch(fd_, watch);
}

FolderWatch::Notices FolderWatch::read() {
    Notices notices;
    if (fd_ < 0) return notices;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) notices.lost = true;
            // A file coming or going leaves the tree as it is.
            if ((event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) &&
                (event->mask & IN_ISDIR))
                addOnce(notices.changed, event->wd);
            // A watched folder that went or moved: the folder holding it shows that; its own
            // watch ends with IN_IGNORED when it is removed.
            if (event->mask & IN_IGNORED) addOnce(notices.ended, event->wd);
        }
    }
    return notices;
}

}  // namespace lumarist
