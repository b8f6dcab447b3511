// Navigates the real window to a folder and reports how live it stayed: the largest gap between
// two turns of the event loop from the click until the listing is on screen and the window has
// settled, when the listing was first painted, and how long a Cancel took to end the scan.
// Offscreen unless QT_QPA_PLATFORM says otherwise (bench/window_bench.py runs it under Xvfb).
//
//   scan_gap_bench FOLDER [CANCEL_AFTER_MS]
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "platform/qt/QtDialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Notes the first paint of the viewer after the scan has ended.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QElapsedTimer& clock) : clock_(clock) {}
    bool armed = false;
    qint64 paintedAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && armed && paintedAt < 0)
            paintedAt = clock_.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& clock_;
};

}  // namespace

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
    lumarist::SystemServices services(std::make_unique<lumarist::StderrDialogs>());
    lumarist::frmMain window(services.services(), {});
    window.Load();
    window.show();
    // Let the window settle before the click: its own start is not what is measured.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer clock;
    PaintWatch watch(clock);
    auto* viewer = window.findChild<QAbstractScrollArea*>(QStringLiteral("RichTextBox1"));
    if (viewer == nullptr) {
        std::fprintf(stderr, "no viewer\n");
        return 1;
    }
    viewer->viewport()->installEventFilter(&watch);

    // The scan's phase at each turn tells where the largest gap fell: from Idle while busy is
    // the reading of the folder's names, from the file pass to writing is the sort, from
    // writing on is the writing of the listing and its loading into the viewer.
    const char* const phaseNames[] = {"names read", "folder pass", "file pass", "writing"};
    const auto phase = [&] {
        const auto& state = window.state();
        return state.listingBusy ? phaseNames[static_cast<int>(state.scanPhase)] : "not busy";
    };
    qint64 lastTurn = 0, largestGap = 0, gapStart = 0, cancelledAt = -1;
    const char* cancelledIn = "";
    bool cancelDue = false;
    auto* cmdCancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    const char* lastPhase = "not busy";
    const char *gapFrom = "", *gapTo = "";
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const char* const nowPhase = phase();
        if (lastTurn > 0 && now - lastTurn > largestGap) {
            largestGap = now - lastTurn;
            gapStart = lastTurn;
            gapFrom = lastPhase;
            gapTo = nowPhase;
        }
        lastTurn = now;
        lastPhase = nowPhase;
        if (cancelDue && cancelledAt < 0 && cmdCancel->isEnabled()) {
            cancelledAt = now;
            cancelledIn = nowPhase;
            cmdCancel->click();
        }
    });
    if (cancelAfter >= 0) {
        // Pressed at the first turn after the time, and pressed again at every later turn until the
        // button takes it: before the scan begins, Cancel is disabled and a click does nothing.
        QTimer::singleShot(cancelAfter, [&] { cancelDue = true; });
    }
    clock.start();
    turns.start();
    window.setDir1Path(folder);
    const qint64 end = clock.nsecsElapsed();
    watch.armed = true;
    viewer->viewport()->update();
    // Keep turning until the listing has been painted and for half a second more: work a view
    // defers until after the scan (laying out, painting) still counts against the window.
    while (watch.paintedAt < 0 && clock.nsecsElapsed() - end < 30'000'000'000LL)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 painted = watch.paintedAt;
    while (clock.nsecsElapsed() - std::max(end, painted) < 500'000'000LL)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    turns.stop();

    std::printf("scan: %.3f s\n", end / 1e9);
    std::printf("listing on screen: %.3f s\n", painted / 1e9);
    std::printf("largest gap between event-loop turns: %.1f ms\n", largestGap / 1e6);
    std::printf("  at %.3f s, from %s to %s\n", gapStart / 1e9, gapFrom, gapTo);
    if (cancelledAt >= 0)
        std::printf("cancel to end of scan: %.1f ms (pressed at %.3f s, in the %s)\n",
                    (end - cancelledAt) / 1e6, cancelledAt / 1e9, cancelledIn);
    const QString text = window.viewerText();
    std::printf("listing lines: %lld\n",
                static_cast<long long>(text.count(QStringLiteral("\r\n"))));
    window.close();
    return 0;
}
