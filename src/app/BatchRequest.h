#pragma once

#include <QByteArray>

namespace lumarist {

// Batch mode: the command line and the paths it names, native bytes as they were given.
struct BatchRequest {
    QByteArray commandLine;
    QByteArray savePath;
    QByteArray batchFolder;
    QByteArray comparePath;  // "/cmp": the saved listing to compare the folder with
    QByteArray csvPath;      // "/csv" and "/json": where the entries go as data
    QByteArray jsonPath;
    bool lfLineEnds = false;  // "/lf": the listing saved or written out ends its lines in LF
};

}  // namespace lumarist
