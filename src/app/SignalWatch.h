#pragma once

#include <QObject>

class QSocketNotifier;

namespace lumarist {

// Turns the signals that ask a program to end (TERM, INT, HUP, QUIT) into a Qt signal, delivered
// by the event loop: the handler itself only writes the number into a pipe, which is all a
// signal handler may safely do. So the run ends through the window's own close, which removes
// the working folder, instead of dying with it on disk. One watch per process.
class SignalWatch : public QObject {
    Q_OBJECT

public:
    explicit SignalWatch(QObject* parent = nullptr);  // throws PlatformError
    ~SignalWatch() override;

Q_SIGNALS:
    void endRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumarist
