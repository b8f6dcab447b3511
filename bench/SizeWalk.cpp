// What the folder sizes of a tree cost the system alone: the sub-folders of FOLDER are summed as
// the scan sums them (getdents64, one metadata call per regular file, each directory opened and
// looked at once), on THREADS threads that claim the sub-folders one at a time, and nothing is
// written. Variants of the calls show what each entry costs and what would pay.
// Usage: size_walk [--threads N] [--runs R] [--call
// statx|statx-min|fstatat|fstatat-noauto|none|ring]
//                  [--buffer BYTES] [--noatime] [--units top|dirs] FOLDER
//   --units top   a thread claims a whole sub-folder of FOLDER (as the scan's readers do)
//   --units dirs  every directory of the tree is a unit of its own (the best spread there is)
// Prints the median wall time, the process's processor time (user + system) a run, and the bytes.
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Call { Statx, StatxMin, Fstatat, FstatatNoAuto, None, Ring };

struct Options {
    int threads = 2;
    int runs = 5;
    Call call = Call::Statx;
    std::size_t buffer = 32768;
    bool noatime = false;
    bool dirUnits = false;
};

Options options;

double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// A regular file's size, by the call chosen.
long long fileSize(int dirFd, const char* name) {
    switch (options.call) {
        case Call::Statx:
        case Call::StatxMin: {
            const unsigned mask =
                options.call == Call::Statx
                    ? STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_NLINK | STATX_INO
                    : STATX_TYPE | STATX_SIZE | STATX_NLINK;
            struct statx sx;
            if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return 0;
            return S_ISREG(sx.stx_mode) ? static_cast<long long>(sx.stx_size) : 0;
        }
        case Call::Fstatat:
        case Call::FstatatNoAuto: {
            struct stat st;
            const int flags =
                AT_SYMLINK_NOFOLLOW | (options.call == Call::FstatatNoAuto ? AT_NO_AUTOMOUNT : 0);
            if (fstatat(dirFd, name, &st, flags) != 0) return 0;
            return S_ISREG(st.st_mode) ? st.st_size : 0;
        }
        default:
            return 0;
    }
}

struct Walker {
    std::vector<char> buffer = std::vector<char>(options.buffer);
    io_uring ring{};
    bool ringUp = false;

    ~Walker() {
        if (ringUp) io_uring_queue_exit(&ring);
    }

    // The files of one batch through the ring, all submitted with one call and waited for.
    long long ringSizes(int dirFd, const std::vector<std::string>& names) {
        if (!ringUp) {
            if (io_uring_queue_init(256, &ring, 0) != 0) std::abort();
            ringUp = true;
        }
        std::vector<struct statx> out(names.size());
        long long total = 0;
        for (std::size_t at = 0; at < names.size(); at += 128) {
            const std::size_t n = std::min<std::size_t>(128, names.size() - at);
            for (std::size_t i = 0; i < n; ++i) {
                io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                io_uring_prep_statx(sqe, dirFd, names[at + i].c_str(),
                                    AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                    STATX_TYPE | STATX_SIZE | STATX_NLINK, &out[at + i]);
                sqe->user_data = at + i;
            }
            io_uring_submit_and_wait(&ring, static_cast<unsigned>(n));
            for (std::size_t i = 0; i < n; ++i) {
                io_uring_cqe* cqe;
                io_uring_wait_cqe(&ring, &cqe);
                if (cqe->res == 0 && S_ISREG(out[cqe->user_data].stx_mode))
                    total += static_cast<long long>(out[cqe->user_data].stx_size);
                io_uring_cqe_seen(&ring, cqe);
            }
        }
        return total;
    }

    // Sums the files of one open directory; its sub-directories are handed to `sub`.
    template <typename Sub>
    long long files(int fd, Sub&& sub) {
        struct stat own;
        fstat(fd, &own);  // the scan looks at each directory once (a bind mount shows it twice)
        long long total = 0;
        std::vector<std::string> batch;
        for (;;) {
            const long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += e->d_reclen;
                const char* n = e->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
                if (e->d_type == DT_REG) {
                    if (options.call == Call::Ring)
                        batch.emplace_back(n);
                    else
                        total += fileSize(fd, n);
                } else if (e->d_type == DT_DIR) {
                    sub(fd, n);
                }
            }
        }
        if (!batch.empty()) total += ringSizes(fd, batch);
        return total;
    }

    int open(int parent, const char* name) {
        return openat(
            parent, name,
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | (options.noatime ? O_NOATIME : 0));
    }

    long long tree(int parent, const char* name) {
        const int fd = open(parent, name);
        if (fd < 0) return 0;
        std::vector<std::string> subs;
        long long total = files(fd, [&](int, const char* n) { subs.emplace_back(n); });
        for (const std::string& s : subs) total += tree(fd, s.c_str());
        close(fd);
        return total;
    }
};

// Every directory a unit: a shared queue of (parent path, name) pairs, opened by path.
long long walkDirs(const std::string& root, const std::vector<std::string>& tops) {
    std::mutex mutex;
    std::condition_variable more;
    std::deque<std::string> queue(tops.begin(), tops.end());
    for (std::string& t : queue) t = root + "/" + t;
    int busy = 0;
    std::atomic<long long> total{0};
    auto work = [&] {
        Walker walker;
        for (;;) {
            std::string path;
            {
                std::unique_lock lock(mutex);
                more.wait(lock, [&] { return !queue.empty() || busy == 0; });
                if (queue.empty()) {
                    more.notify_all();
                    return;
                }
                path = std::move(queue.front());
                queue.pop_front();
                ++busy;
            }
            const int fd = walker.open(AT_FDCWD, path.c_str());
            std::vector<std::string> found;
            long long sum = 0;
            if (fd >= 0) {
                sum =
                    walker.files(fd, [&](int, const char* n) { found.push_back(path + "/" + n); });
                close(fd);
            }
            total += sum;
            std::lock_guard lock(mutex);
            for (std::string& f : found) queue.push_back(std::move(f));
            --busy;
            more.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return total;
}

// A thread claims a whole sub-folder at a time, as the scan's readers do.
long long walkTops(int rootFd, const std::vector<std::string>& tops) {
    std::atomic<std::size_t> next{0};
    std::atomic<long long> total{0};
    auto work = [&] {
        Walker walker;
        for (std::size_t i; (i = next++) < tops.size();)
            total += walker.tree(rootFd, tops[i].c_str());
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--threads") {
            options.threads = std::stoi(value());
        } else if (a == "--runs") {
            options.runs = std::stoi(value());
        } else if (a == "--buffer") {
            options.buffer = std::stoul(value());
        } else if (a == "--noatime") {
            options.noatime = true;
        } else if (a == "--units") {
            options.dirUnits = value() == "dirs";
        } else if (a == "--call") {
            const std::string c = value();
            options.call = c == "statx-min"        ? Call::StatxMin
                           : c == "fstatat"        ? Call::Fstatat
                           : c == "fstatat-noauto" ? Call::FstatatNoAuto
                           : c == "none"           ? Call::None
                           : c == "ring"           ? Call::Ring
                                                   : Call::Statx;
        } else {
            folder = argv[i];
        }
    }
    if (folder == nullptr) {
        std::fprintf(stderr, "usage: %s [options] FOLDER (see the source)\n", argv[0]);
        return 2;
    }
    const int rootFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::perror(folder);
        return 1;
    }
    std::vector<std::string> tops;
    {
        Walker lister;
        lister.files(rootFd, [&](int, const char* n) { tops.emplace_back(n); });
    }
    std::vector<double> walls, cpus;
    long long bytes = 0;
    for (int r = 0; r < options.runs; ++r) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        bytes = options.dirUnits ? walkDirs(folder, tops) : walkTops(rootFd, tops);
        walls.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpus.push_back(cpuSeconds() - cpu0);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf("threads %d  wall %.4f s (min %.4f)  cpu %.4f s  bytes %lld\n", options.threads,
                walls[walls.size() / 2], walls.front(), cpus[cpus.size() / 2], bytes);
    return 0;
}
