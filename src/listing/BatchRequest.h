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
    bool lfLineEnds = false;     // "/lf": the listing saved or written out ends its lines in LF
    bool wholeTree = false;      // "/r": the JSON record holds the whole tree
    bool contentHashes = false;  // "/hash": ... and each regular file's SHA-256 (the whole tree)

    // The record of the whole tree is asked for ("/r", "/hash").
    bool treeRecord() const { return wholeTree || contentHashes; }
    // "/r" or "/hash" with nothing to take them: no record written, none compared.
    bool treeWithoutRecord() const {
        return treeRecord() && jsonPath.isEmpty() && comparePath.isEmpty();
    }

    // Asked for the entries as data alone: nothing is saved or printed.
    bool exportOnly() const {
        return (!csvPath.isEmpty() || !jsonPath.isEmpty()) && comparePath.isEmpty() &&
               savePath.isEmpty();
    }
    // How many of the listing and the two exports go to standard output ("-").
    int standardOutputTargets() const {
        return int(savePath == "-") + int(csvPath == "-") + int(jsonPath == "-");
    }
    // The listing (or the comparison's result) goes to the printer.
    bool printed() const { return savePath.isEmpty() && !exportOnly(); }
};

}  // namespace lumarist
