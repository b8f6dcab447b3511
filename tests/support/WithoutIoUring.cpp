// Runs its arguments as a program on a kernel that seems to have no io_uring: io_uring_setup
// fails with ENOSYS in it and in everything it starts. Exits with 3 where no system call filter
// can be set, with 127 where the program cannot be started.
#include "support/RefusedCalls.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    if (!lumarist::test::refuseCalls({__NR_io_uring_setup}, ENOSYS)) {
        std::fprintf(stderr, "%s: no system call filter: %s\n", argv[0], std::strerror(errno));
        return 3;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
}
