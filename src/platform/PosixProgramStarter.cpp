#include "platform/PosixProgramStarter.h"

#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/RunEnding.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

namespace lumarist {
namespace {

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw PlatformError::fromErrno(errno);
    }
    ~Pipe() {
        closeWrite();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace

void PosixProgramStarter::start(const QString& programPath) {
    const QByteArray path = nativePath(programPath);
    if (path.isEmpty()) throw PlatformError::fromErrno(ENOENT);
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};

    // Two forks: the middle process ends at once, so the program is adopted by the system and
    // never lingers as a child of ours. The grandchild reports a failed exec through the pipe,
    // which a successful exec closes (close-on-exec) without a word.
    Pipe report;
    const pid_t middle = ::fork();
    if (middle < 0) throw PlatformError::fromErrno(errno);
    if (middle == 0) {
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0) {
            signalsForNewProgram();
            ::execv(argv[0], argv);
            const int failure = errno;
            (void)!::write(report.writeEnd(), &failure, sizeof failure);
            ::_exit(127);
        }
        if (program < 0) {
            const int failure = errno;
            (void)!::write(report.writeEnd(), &failure, sizeof failure);
        }
        ::_exit(0);
    }
    report.closeWrite();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report.readEnd(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) throw PlatformError::fromErrno(failure);
}

}  // namespace lumarist
