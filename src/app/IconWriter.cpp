// Build-time tool: writes the program's icon as PNG files, one per size, drawn by the same code
// as the window's icon. Usage: lumarist_icon_writer OUTPUT_DIR SIZE...
// Each file is OUTPUT_DIR/<SIZE>x<SIZE>/lumarist.png.

#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: lumarist_icon_writer OUTPUT_DIR SIZE...\n", stderr);
        return 2;
    }
    // A build machine need not have a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    const QString outputDir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "lumarist_icon_writer: bad size \"%s\"\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2").arg(outputDir).arg(size);
        const QString file = folder + QStringLiteral("/lumarist.png");
        if (!QDir().mkpath(folder) || !lumarist::appIconPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "lumarist_icon_writer: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
