// Navigates the real window to a folder and reports how live it stayed: the largest gap between
// two turns of the event loop from the click until the listing is on screen and the window has
// settled, and the largest within each step of the scan; when the listing was first painted; and
// how long a Cancel took from the click until the window was idle again.
// Offscreen unless QT_QPA_PLATFORM says otherwise (bench/window_bench.py runs it under Xvfb).
//
//   [SCAN_GAP_START=EMPTY_FOLDER] scan_gap_bench FOLDER [CANCEL_AT]
//
// CANCEL_AT is milliseconds after the click, or the step to press Cancel in, at its first turn:
// "names read", "folder pass", "file pass", "sort" or "write".
// SCAN_GAP_START is the empty folder the window starts in (a new one under the temporary folder
// by default). The folder tree shows every folder on the way to it and follows their changes: a
// folder that changes all the time, as the temporary folder of a busy machine does, costs the
// window work of its own that is not the scan's.
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "platform/StderrDialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

// The window thread's own time: on a processor (its CPU clock, which counts the running slice up
// to now), and waiting runnable for one (the scheduler's count, final once the thread runs
// again). What is neither is time it slept (blocked on a lock, a wait, a page from the disk).
struct ThreadTimes {
    qint64 ran = 0;
    qint64 waited = 0;
};

class SchedStat {
public:
    SchedStat() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~SchedStat() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    ThreadTimes now() const {
        ThreadTimes times;
        char text[128];
        const ssize_t size = fd_ >= 0 ? ::pread(fd_, text, sizeof text - 1, 0) : -1;
        if (size <= 0) return times;
        text[size] = 0;
        long long ran = 0, waited = 0;
        if (std::sscanf(text, "%lld %lld", &ran, &waited) != 2) return times;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {cpu.tv_sec * 1'000'000'000LL + cpu.tv_nsec, waited};
    }

private:
    int fd_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [CANCEL_AT]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QByteArray folder = argv[1];
    const char* const cancelAt = argc > 2 ? argv[2] : "";
    const bool cancelByTime =
        *cancelAt != 0 && std::strspn(cancelAt, "0123456789") == std::strlen(cancelAt);
    const int cancelAfter = cancelByTime ? std::atoi(cancelAt) : -1;
    const std::string cancelInStep = cancelByTime ? "" : cancelAt;

    // Start in an empty folder so that the start-up listing costs nothing.
    QTemporaryDir empty;
    const char* const start = std::getenv("SCAN_GAP_START");
    QDir::setCurrent(start != nullptr ? QFile::decodeName(start) : empty.path());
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

    // The scan's step at each turn tells where the largest gap fell: Idle while busy is the
    // reading of the folder's names; the file pass with every file listed is the sort; from
    // writing on is the writing of the listing and its handing to the viewer.
    const char* const phaseNames[] = {"names read", "folder pass", "file pass", "write"};
    const auto phase = [&] {
        const auto& state = window.state();
        if (!state.listingBusy) return "not busy";
        if (state.scanPhase == lumarist::ScanPhase::FilePass &&
            state.listingTotals.files == static_cast<qint64>(state.file1->size()))
            return "sort";
        return phaseNames[static_cast<int>(state.scanPhase)];
    };
    qint64 lastTurn = 0, largestGap = 0, gapStart = 0, cancelledAt = -1, largestAfterCancel = 0;
    // By the step a gap ended in: the largest gap, the thread's share of it, the most work.
    struct StepGaps {
        qint64 largest = 0;
        ThreadTimes spent;
        qint64 mostWork = 0;
    };
    std::map<std::string, StepGaps> steps;
    // The largest gap's share of the thread's time, and the most the thread worked between two
    // turns (what is ours, whatever the machine's load).
    const SchedStat schedStat;
    ThreadTimes lastTimes, gapTimes;
    qint64 mostWork = 0;
    const char* mostWorkIn = "";
    const char* cancelledIn = "";
    bool cancelDue = false, greyAtOnce = false;
    auto* cmdCancel = window.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    const char* lastPhase = "not busy";
    const char *gapFrom = "", *gapTo = "";
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const ThreadTimes times = schedStat.now();
        const char* const nowPhase = phase();
        if (lastTurn > 0) {
            const qint64 gap = now - lastTurn;
            const ThreadTimes spent{times.ran - lastTimes.ran, times.waited - lastTimes.waited};
            if (gap > largestGap) {
                largestGap = gap;
                gapStart = lastTurn;
                gapFrom = lastPhase;
                gapTo = nowPhase;
                gapTimes = spent;
            }
            if (spent.ran > mostWork) {
                mostWork = spent.ran;
                mostWorkIn = nowPhase;
            }
            StepGaps& step = steps[nowPhase];
            if (gap > step.largest) {
                step.largest = gap;
                step.spent = spent;
            }
            step.mostWork = std::max(step.mostWork, spent.ran);
            if (cancelledAt >= 0) largestAfterCancel = std::max(largestAfterCancel, gap);
        }
        lastTurn = now;
        lastTimes = times;
        lastPhase = nowPhase;
        if (!cancelInStep.empty() && cancelInStep == nowPhase) cancelDue = true;
        if (cancelDue && cancelledAt < 0 && cmdCancel->isEnabled()) {
            cancelledAt = now;
            cancelledIn = nowPhase;
            cmdCancel->click();
            greyAtOnce = !cmdCancel->isEnabled();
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
    if (schedStat.ok()) {
        std::printf(
            "  the window's thread ran %.1f ms of it, waited %.1f ms for a processor, "
            "slept %.1f ms\n",
            gapTimes.ran / 1e6, gapTimes.waited / 1e6,
            (largestGap - gapTimes.ran - gapTimes.waited) / 1e6);
        std::printf("most work between two turns: %.1f ms, ending in the %s\n", mostWork / 1e6,
                    mostWorkIn);
    }
    for (const char* name :
         {"names read", "folder pass", "file pass", "sort", "write", "not busy"}) {
        if (!steps.count(name)) continue;
        const StepGaps& step = steps[name];
        std::printf(
            "  %s: largest gap %.1f ms (ran %.1f, waited %.1f, slept %.1f), most work "
            "between turns %.1f ms\n",
            std::strcmp(name, "not busy") == 0 ? "once idle" : name, step.largest / 1e6,
            step.spent.ran / 1e6, step.spent.waited / 1e6,
            (step.largest - step.spent.ran - step.spent.waited) / 1e6, step.mostWork / 1e6);
    }
    if (cancelledAt >= 0) {
        std::printf("cancel to end of scan: %.1f ms (pressed at %.3f s, in the %s)\n",
                    (end - cancelledAt) / 1e6, cancelledAt / 1e9, cancelledIn);
        std::printf("  the button %s with the click; largest gap after it: %.1f ms\n",
                    greyAtOnce ? "greyed" : "stayed pressable", largestAfterCancel / 1e6);
    } else if (!cancelInStep.empty()) {
        std::printf("cancel: no turn in the %s\n", cancelInStep.c_str());
    }
    const QString text = window.viewerText();
    std::printf("listing lines: %lld\n",
                static_cast<long long>(text.count(QStringLiteral("\r\n"))));
    window.close();
    return 0;
}
