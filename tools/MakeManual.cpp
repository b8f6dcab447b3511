// Writes the manual page at build time: its source with the switches of the program's own
// table written in. Usage: lumarist_make_manual SOURCE PAGE
#include "listing/CommandSwitches.h"
#include "listing/SwitchManual.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace lumarist;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE PAGE\n", argv[0]);
        return 2;
    }
    QFile source(QFile::decodeName(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    const SwitchManual manual = withSwitches(source.readAll(), commandSwitches());
    if (!manual.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(manual.error));
        return 1;
    }
    QSaveFile page(QFile::decodeName(argv[2]));
    if (!page.open(QIODevice::WriteOnly) || page.write(manual.page) != manual.page.size() ||
        !page.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(page.errorString()));
        return 1;
    }
    return 0;
}
