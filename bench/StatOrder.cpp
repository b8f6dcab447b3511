// What the metadata calls of one large folder cost in each order and on each number of threads,
// the way the file pass makes them: the names are read first in one go, then the readers claim
// chunks of 256 names in turn and make one statx per name. The order is the directory's own
// (the name hash on ext4) or the inodes' (d_ino), which reads each block of the inode table in
// once and in a row.
// Usage: stat_order [--drop] [--threads N] [--order dir|inode] [--overlap] FOLDER
//   --drop     drops the system's caches first (root), so that the folder is read from the disk
//   --overlap  starts the calls while the names are still being read (directory order only)
//   --warm     one more thread makes a call for each name while the names are read, and stops
//              when they are: the calls made after that find the entries in the cache
// Prints the wall and processor time of reading the names and of the calls, and the switches.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Name {
    std::string name;
    unsigned long long inode;
};

struct Usage {
    double wall;
    double user;
    double system;
    long voluntary;
    long involuntary;
};

Usage now() {
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        seconds(r.ru_utime), seconds(r.ru_stime), r.ru_nvcsw, r.ru_nivcsw};
}

void print(const char* what, const Usage& a, const Usage& b) {
    std::printf("%s: %.0f ms wall, %.0f ms user, %.0f ms system, %ld/%ld switches\n", what,
                (b.wall - a.wall) * 1e3, (b.user - a.user) * 1e3, (b.system - a.system) * 1e3,
                b.voluntary - a.voluntary, b.involuntary - a.involuntary);
}

struct LinuxDirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

int main(int argc, char** argv) {
    bool drop = false;
    bool overlap = false;
    bool warm = false;
    int threads = 2;
    std::string order = "dir";
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--drop") == 0)
            drop = true;
        else if (std::strcmp(argv[i], "--overlap") == 0)
            overlap = true;
        else if (std::strcmp(argv[i], "--warm") == 0)
            warm = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc)
            order = argv[++i];
        else
            folder = argv[i];
    }
    if (folder == nullptr || (order != "dir" && order != "inode") ||
        ((overlap || warm) && order != "dir")) {
        std::fprintf(stderr,
                     "usage: %s [--drop] [--threads N] [--order dir|inode] [--overlap] [--warm] "
                     "FOLDER\n",
                     argv[0]);
        return 2;
    }
    if (drop) {
        sync();
        const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
        if (fd < 0 || write(fd, "3\n", 2) != 2) {
            std::perror("/proc/sys/vm/drop_caches");
            return 1;
        }
        close(fd);
    }
    const Usage start = now();
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(folder);
        return 1;
    }
    // Read in place while the calls go on (--overlap): the room is made once, so that the names
    // already handed to the readers never move.
    constexpr std::size_t kMostNames = 1 << 21;
    std::vector<Name> names;
    names.reserve(kMostNames);
    std::atomic<std::size_t> published{0};
    std::atomic<bool> allRead{false};
    constexpr std::size_t kChunk = 256;
    std::atomic<std::size_t> next{0};
    std::atomic<long> failed{0};
    const auto work = [&] {
        for (;;) {
            const std::size_t first = next.load();
            const bool all = allRead.load(std::memory_order_acquire);
            const std::size_t ready = published.load(std::memory_order_acquire);
            if (first >= ready && all) return;
            if (first + kChunk > ready && !all) {
                std::this_thread::yield();
                continue;
            }
            std::size_t claimed = first;
            if (!next.compare_exchange_weak(claimed, first + kChunk)) continue;
            const std::size_t last = std::min(first + kChunk, ready);
            for (std::size_t i = first; i < last; ++i) {
                struct statx sx;
                if (statx(fd, names[i].name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                          STATX_BASIC_STATS, &sx) != 0)
                    ++failed;
            }
        }
    };
    std::vector<std::thread> readers;
    std::thread warmer;
    if (warm)
        warmer = std::thread([&] {
            for (std::size_t i = 0;; ++i) {
                while (i >= published.load(std::memory_order_acquire))
                    if (allRead.load(std::memory_order_acquire)) return;
                if (allRead.load(std::memory_order_relaxed)) return;
                struct statx sx;
                statx(fd, names[i].name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                      STATX_BASIC_STATS, &sx);
            }
        });
    if (overlap)
        for (int i = 0; i < threads; ++i) readers.emplace_back(work);
    alignas(8) static char buffer[1 << 16];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n < 0) {
            std::perror(folder);
            return 1;
        }
        if (n == 0) break;
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            if (names.size() == kMostNames) {
                std::fprintf(stderr, "more than %zu names\n", kMostNames);
                return 1;
            }
            names.push_back({e->d_name, e->d_ino});
        }
        published.store(names.size(), std::memory_order_release);
    }
    if (order == "inode")
        std::sort(names.begin(), names.end(),
                  [](const Name& a, const Name& b) { return a.inode < b.inode; });
    published.store(names.size(), std::memory_order_release);
    allRead.store(true, std::memory_order_release);
    if (warmer.joinable()) warmer.join();
    const Usage read = now();
    if (!overlap)
        for (int i = 0; i < threads; ++i) readers.emplace_back(work);
    for (std::thread& reader : readers) reader.join();
    const Usage stated = now();
    std::printf("%zu names, order %s, %d threads%s, %ld failed\n", names.size(), order.c_str(),
                threads, overlap ? ", overlapped" : "", failed.load());
    // Overlapped, the names' own figures hold the calls made meanwhile.
    print("names", start, read);
    print("calls", read, stated);
    print("all", start, stated);
    return 0;
}
