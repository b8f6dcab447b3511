// How long single metadata calls take in one folder, in samples of 128 as the readers time them:
// the mean time a call of each sample, and the processor time of the thread against the wall
// time (a call that waits on the device costs wall time, not processor time).
// Usage: stat_times FOLDER   (drop the caches first for a cold run)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double threadMicroseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(dup(fd));
    if (dir == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(dir);
    if (names.empty()) return 0;
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kSample = 128;
    std::vector<double> means;
    double wall = 0;
    double processor = 0;
    for (std::size_t first = 0; first < names.size(); first += kSample) {
        const std::size_t end = std::min(names.size(), first + kSample);
        const Clock::time_point start = Clock::now();
        const double startProcessor = threadMicroseconds();
        for (std::size_t i = first; i < end; ++i) {
            struct statx sx;
            statx(fd, names[i].c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                  &sx);
        }
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        processor += threadMicroseconds() - startProcessor;
        wall += took;
        means.push_back(took / static_cast<double>(end - first));
    }
    std::printf(
        "%zu names, %zu samples; us a call: first sample %.2f, min %.2f, median %.2f, p90 %.2f, "
        "max %.2f; calls %.0f ms wall, %.0f ms processor\n",
        names.size(), means.size(), means[0], quantile(means, 0), quantile(means, 0.5),
        quantile(means, 0.9), quantile(means, 1), wall / 1e3, processor / 1e3);
    return 0;
}
