#include "platform/StandardOutput.h"

#include "platform/PlatformError.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace lumarist {

namespace {

// SIGPIPE ignored for as long as the object lives, so that writing to a pipe nobody reads gives
// EPIPE. The earlier handling comes back afterwards: the programs this one starts must not
// inherit an ignored SIGPIPE.
class PipeSignalIgnored {
public:
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore_ = ::sigaction(SIGPIPE, &ignore, &previous_) == 0;
    }
    ~PipeSignalIgnored() {
        if (restore_) ::sigaction(SIGPIPE, &previous_, nullptr);
    }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool restore_ = false;
};

bool outputClosed = false;

}  // namespace

void holdStandardStreams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower streams are open by now, so the lowest free number is this one.
        const int held = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != stream) {
            ::dup2(held, stream);
            ::close(held);
        }
        if (stream == STDOUT_FILENO) outputClosed = true;
    }
}

void writeStandardOutput(const QByteArray& bytes) {
    if (outputClosed) throw PlatformError::fromErrno(EBADF);
    const PipeSignalIgnored ignored;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError::fromErrno(errno);
        }
        data += n;
        left -= n;
    }
    // Standard output sent to a file: a failure on the way to the disk is told by fsync, not by
    // the writes, as for a save.
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(STDOUT_FILENO) != 0)
        throw PlatformError::fromErrno(errno);
}

}  // namespace lumarist
