#pragma once

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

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
    QString appFolder;      // the application's folder (help file), with a trailing "/"
    QByteArray workFolder;  // the instance's private folder that holds ListingFile
};

inline QByteArray listingFilePath(const CoreServices& services) {
    return services.workFolder + kListingFileName;
}

}  // namespace lumarist
