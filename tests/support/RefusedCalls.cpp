/*
 * Makes chosen system calls fail by installing a seccomp filter. A filter cannot be taken off
 * again, so whileRefused sets it in a forked child and the test process keeps its calls. The
 * child's result comes back through a pipe, and its exit status tells a missing filter from a
 * failed run.
 */
#include "support/RefusedCalls.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace lumarist::test {

namespace {

// Exit status for "no filter could be set"; it must differ from the 0 and 5 the child ends with
// after the work.
constexpr int kNoFilter = 3;

}  // namespace

// A filter that answers each of `calls` with `error` and lets everything else through.
bool refuseCalls(std::initializer_list<long> calls, int error) {
    std::vector<sock_filter> filter;
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const long call : calls) {
        // A match falls through to the refusal; otherwise one instruction is skipped, landing on
        // the next comparison or the final allow. Two calls make 1 + 2 * 2 + 1 = 6 instructions.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        filter.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without this flag the kernel refuses a filter from an unprivileged process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::optional<QByteArray> whileRefused(std::initializer_list<long> calls, int error,
                                       const std::function<QByteArray()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return QByteArray();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no child process";
        return QByteArray();
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!refuseCalls(calls, error)) ::_exit(kNoFilter);
        const QByteArray got = work();
        const ssize_t written = ::write(pipeFds[1], got.constData(), got.size());
        ::_exit(written == got.size() ? 0 : 5);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char chunk[4096];
    // Read to the end before waiting: a child with more output than the pipe holds would block in
    // write and never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, n);
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "child lost";
        return QByteArray();
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoFilter) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return got;
}

}  // namespace lumarist::test
