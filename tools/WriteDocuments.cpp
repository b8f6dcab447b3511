// Writes a document at build time: its source with the switches of the program's own table
// written in. Usage: lumarist_write_documents manual|help SOURCE OUTPUT
#include "listing/CommandSwitches.h"
#include "listing/SwitchDocuments.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

// Exits with 2 for a bad command line, 1 when reading, converting or saving fails, and 0 only once
// the output is committed.
int main(int argc, char** argv) {
    using namespace lumarist;
    // Testing argc first keeps strcmp from reading a missing argv[1]; a wrong count leaves both
    // flags false.
    const bool manual = argc == 4 && std::strcmp(argv[1], "manual") == 0;
    const bool help = argc == 4 && std::strcmp(argv[1], "help") == 0;
    if (!manual && !help) {
        std::fprintf(stderr, "usage: %s manual|help SOURCE OUTPUT\n", argv[0]);
        return 2;
    }
    QFile source(QFile::decodeName(argv[2]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(source.errorString()));
        return 1;
    }
    const QByteArray text = source.readAll();
    const SwitchDocument document = manual ? manualWithSwitches(text, commandSwitches())
                                           : helpFileWithSwitches(text, commandSwitches());
    // Checked before the output is opened, so a source that fails here leaves an earlier output
    // untouched.
    if (!document.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(document.error));
        return 1;
    }
    QSaveFile output(QFile::decodeName(argv[3]));
    // A short write also counts as failure and skips commit(), without which QSaveFile never
    // replaces the existing file.
    if (!output.open(QIODevice::WriteOnly) || output.write(document.text) != document.text.size() ||
        !output.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[3], qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
