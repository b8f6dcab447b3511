#pragma once

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "platform/WorkFolder.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace lumarist {

class FileSystem;

// What the handlers are given to work with: the services the window was given when it loaded,
// and where the program's own files are.
struct CoreServices {
    FileSystem* fileSystem = nullptr;
    ListingLocale locale;
    std::function<qint64()> clock;  // now, in seconds since the epoch
    std::chrono::milliseconds paceInterval{5};
    // Worker threads that read sub-folder sizes and the files' facts ahead of the scan (the
    // program gives it scanReaders()); 0 reads them in turn.
    int sizeReaders = 0;

    // Native paths are bytes; folders end with "/".
    QString appFolder;  // the application's folder (help file), with a trailing "/"
    // The instance's private folder that holds ListingFile. Empty in a run without a window,
    // which keeps ListingFile in memory alone (ScanState::listingFile): nobody else reads it,
    // and it goes when the run ends.
    QByteArray workFolder;
    // No window to keep answering: a read that takes long need not run aside.
    bool windowless = false;
};

inline QByteArray listingFilePath(const CoreServices& services) {
    return services.workFolder + kListingFileName;
}

// Whether ListingFile is written to disk as well as held in memory.
inline bool listingFileOnDisk(const CoreServices& services) {
    return !services.workFolder.isEmpty();
}

// The instance's own working folder, for the listings and walks to leave out: the one that holds
// ListingFile, else the one a run without it made on demand, if any (empty when there is none).
inline QByteArray ownWorkFolder(const CoreServices& services) {
    return listingFileOnDisk(services) ? services.workFolder : WorkFolder::currentPath();
}

}  // namespace lumarist
