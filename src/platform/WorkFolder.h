#pragma once

#include <QByteArray>

namespace lumarist {

// A private folder (mode 0700) made for one running instance and removed with everything in it
// when the object goes. Two instances, a read-only install folder or a planted link can then
// never touch each other's working files.
class WorkFolder {
public:
    WorkFolder();  // throws PlatformError when no folder can be made
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder's path with a trailing "/".
    const QByteArray& path() const { return path_; }

private:
    QByteArray path_;
};

}  // namespace lumarist
