#include "platform/RunEnding.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace lumarist {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

pid_t ownerPid = 0;
pthread_t mainThread;

// What the run is doing, as the out-of-memory line names it.
char doingText[512] = "starting";
// What this thread is doing, where it says so itself (DoingAside).
thread_local const char* doingAside = nullptr;

std::atomic<void*> workFolder{nullptr};
std::atomic<ending::Remover> workFolderRemover{nullptr};

// The save under way. The descriptors and the length are set before `saveSet`, and read after it.
int saveTarget = -1;
int saveEarlier = -1;
long long saveLength = 0;
char createdPath[PATH_MAX + 1];
std::atomic<int> saveSet{0};  // 0 none, 1 rewriting in place, 2 a file it created

std::terminate_handler earlierTerminate = nullptr;

void writeText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Everything an ending undoes, once, whoever comes first.
void cleanUp() {
    ending::undoSaveUnderWay();
    const ending::Remover remove = workFolderRemover.load();
    if (void* folder = workFolder.exchange(nullptr); folder != nullptr && remove != nullptr)
        remove(folder);
}

void blockEndings() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kEndSignals) sigaddset(&set, number);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

extern "C" void onEndSignal(int number) {
    // A child between its fork and its exec has nothing of ours to clean.
    if (::getpid() != ownerPid) ::_exit(128 + number);
    // The main thread is the one that saves: the ending runs there, so that nothing it is doing
    // goes on beside the clean-up. Its blocking call, if any, is left behind for good.
    if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, number);
        return;
    }
    cleanUp();
    ::_exit(128 + number);
}

extern "C" void onAbort(int) {
    if (::getpid() == ownerPid) cleanUp();
    // The abort goes on as it would have: the default action, once this handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGABRT, &fallback, nullptr);
    ::raise(SIGABRT);
}

void onNoMemory() {
    endOutOfMemory();
}

void onTerminate() {
    if (std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            endOutOfMemory();
        } catch (...) {
        }
    }
    cleanUp();
    if (earlierTerminate != nullptr) earlierTerminate();
    std::abort();
}

void setHandler(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    // No SA_RESTART: a read or write that blocks (a FIFO, a pipe nobody reads) must not hold an
    // ending back. Each ending keeps the others out while it runs.
    sigemptyset(&action.sa_mask);
    for (const int end : kEndSignals) sigaddset(&action.sa_mask, end);
    ::sigaction(number, &action, nullptr);
}

}  // namespace

void prepareRunEndings() {
    ownerPid = ::getpid();
    mainThread = pthread_self();
    for (const int number : kEndSignals) setHandler(number, onEndSignal);
    setHandler(SIGABRT, onAbort);
    setHandler(SIGPIPE, SIG_IGN);
    setHandler(SIGXFSZ, SIG_IGN);
    std::set_new_handler(onNoMemory);
    earlierTerminate = std::set_terminate(onTerminate);
}

void signalsForNewProgram() {
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGPIPE, SIGXFSZ}) {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

Doing::Doing(const QByteArray& what) : previous_(doingText) {
    const std::size_t length = std::min<std::size_t>(what.size(), sizeof doingText - 1);
    std::memcpy(doingText, what.constData(), length);
    doingText[length] = '\0';
}

Doing::~Doing() {
    std::memcpy(doingText, previous_.constData(), previous_.size() + 1);
}

DoingAside::DoingAside(const QByteArray& what) : what_(what), previous_(doingAside) {
    doingAside = what_.constData();
}

DoingAside::~DoingAside() {
    doingAside = previous_;
}

void endOutOfMemory() {
    blockEndings();
    writeText("lumarist: out of memory while ");
    writeText(doingAside != nullptr ? doingAside : doingText);
    writeText("\n");
    cleanUp();
    ::_exit(1);
}

namespace ending {

void setWorkFolder(void* folder, Remover remove) {
    workFolderRemover.store(remove);
    workFolder.store(folder);
}

void clearWorkFolder(void* folder) {
    void* expected = folder;
    workFolder.compare_exchange_strong(expected, nullptr);
}

void setSaveUnderWay(int target, int earlier, long long length) {
    saveTarget = target;
    saveEarlier = earlier;
    saveLength = length;
    saveSet.store(1);
}

void setCreatedUnderWay(const QByteArray& path) {
    if (path.size() >= qsizetype(sizeof createdPath)) return;  // the open would have failed
    std::memcpy(createdPath, path.constData(), path.size() + 1);
    saveSet.store(2);
}

void clearSaveUnderWay() {
    saveSet.store(0);
}

void undoSaveUnderWay() {
    const int set = saveSet.exchange(0);
    if (set == 2) {
        ::unlink(createdPath);
        return;
    }
    if (set != 1) return;
    char buffer[16384];
    long long at = 0;
    while (at < saveLength) {
        const ssize_t got = ::pread(saveEarlier, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(saveTarget, buffer + put, got - put, at + put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the disk said no: what stands is all there is
            put += n;
        }
        at += got;
    }
    while (::ftruncate(saveTarget, saveLength) != 0 && errno == EINTR) {
    }
    ::fsync(saveTarget);
}

}  // namespace ending

}  // namespace lumarist
