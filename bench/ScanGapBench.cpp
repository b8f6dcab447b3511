// Scans a folder in the real window, offscreen, and reports how live the window stayed: the
// largest gap between two turns of the event loop, and how long a Cancel took to end the scan.
//
//   scan_gap_bench FOLDER [CANCEL_AFTER_MS]
#include "app/frmMain.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [CANCEL_AFTER_MS]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QByteArray folder = argv[1];
    const int cancelAfter = argc > 2 ? std::atoi(argv[2]) : -1;

    // Start in an empty folder so that the start-up listing costs nothing.
    QTemporaryDir empty;
    QDir::setCurrent(empty.path());
    lumarist::frmMain window(std::make_unique<lumarist::StderrDialogs>(), {});
    window.Load();
    window.show();

    QElapsedTimer clock;
    qint64 lastTurn = 0, largestGap = 0, cancelledAt = -1;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (window.state().listingBusy && lastTurn > 0)
            largestGap = std::max(largestGap, now - lastTurn);
        lastTurn = now;
    });
    if (cancelAfter >= 0) {
        QTimer::singleShot(cancelAfter, [&] {
            cancelledAt = clock.nsecsElapsed();
            window.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
    }
    clock.start();
    turns.start();
    window.setDir1Path(folder);
    const qint64 end = clock.nsecsElapsed();
    turns.stop();

    std::printf("scan: %.3f s\n", end / 1e9);
    std::printf("largest gap between event-loop turns: %.1f ms\n", largestGap / 1e6);
    if (cancelledAt >= 0)
        std::printf("cancel to end of scan: %.1f ms\n", (end - cancelledAt) / 1e6);
    const QString text = window.viewerText();
    std::printf("listing lines: %lld\n",
                static_cast<long long>(text.count(QStringLiteral("\r\n"))));
    window.close();
    return 0;
}
