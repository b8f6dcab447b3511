#pragma once

#include "support/Printers.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace lumarist::test {

// A temporary folder removed with everything in it, whatever modes were set inside.
class TempDir {
public:
    TempDir();
    // Made inside a given folder (a particular file system, such as tmpfs).
    explicit TempDir(const QByteArray& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Native path, no trailing separator.
    const QByteArray& path() const { return path_; }
    QByteArray operator/(const QByteArray& name) const { return path_ + '/' + name; }

    // Helpers that fail the test on error.
    QByteArray mkdir(const QByteArray& relative) const;
    QByteArray write(const QByteArray& relative, const QByteArray& content,
                     qint64 mtime = 1'000'000'000) const;
    void setMtime(const QByteArray& relative, qint64 mtime) const;

private:
    QByteArray path_;
};

QByteArray readAll(const QByteArray& path);

// How many file descriptors this process holds open (not counting the one that counts them).
int openDescriptors();

// The same, with the event descriptors (eventfd) apart: every thread that runs an event loop
// holds one, so their number follows how many threads the pools keep alive at the moment, which
// the load of the machine decides, while every other descriptor is the program's own doing.
struct DescriptorsHeld {
    std::vector<std::string> others;  // what each one leads to, in order
    int eventFds = 0;
};
DescriptorsHeld openDescriptorsByKind();

// Whether the process can read and search everything regardless of modes (root with its
// capabilities). Permission tests drop them first, or skip.
bool hasDacOverride();
// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from this thread's effective set for the life of
// the object, so permission faults are real even as root. False when that is not possible.
class DroppedDacCapabilities {
public:
    DroppedDacCapabilities();
    ~DroppedDacCapabilities();
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool dropped_ = false;
};

}  // namespace lumarist::test
