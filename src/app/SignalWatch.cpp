/*
 * Carries an end signal from the handler to the event loop through a pipe held in file-level
 * state. The constructor opens the pipe and its notifier before it installs the handler, and the
 * destructor undoes this in reverse order.
 */
#include "app/SignalWatch.h"

#include "platform/PlatformError.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace lumarist {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
int pipeFds[2] = {-1, -1};

extern "C" void onEndSignal(int number) {
    // The write may change errno, so the interrupted code gets its own value back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    // Non-blocking at both ends: a full pipe cannot stall the handler, and readPipe's loop ends
    // once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw PlatformError::fromErrno(errno);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readPipe);
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    // Restarted calls: a save under way is finished, not cut off by EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals) ::sigaction(number, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Default actions come back first, so no later signal writes to a closed descriptor.
    for (const int number : kEndSignals) ::sigaction(number, &action, nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SignalWatch::readPipe() {
    unsigned char byte;
    while (::read(pipeFds[0], &byte, 1) == 1) Q_EMIT endRequested(byte);
}

}  // namespace lumarist
