#include "platform/EntryStats.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lumarist {
namespace {

using test::TempDir;

// What a single fstatat says of the entry, in the batch's terms.
EntryStat fromFstatat(int dirFd, const QByteArray& name) {
    EntryStat expected;
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
        expected.error = errno;
        return expected;
    }
    expected.mode = st.st_mode;
    expected.size = st.st_size;
    expected.modified = st.st_mtim.tv_sec;
    expected.modifiedNanoseconds = static_cast<quint32>(st.st_mtim.tv_nsec);
    expected.links = st.st_nlink;
    expected.device = st.st_dev;
    expected.inode = st.st_ino;
    return expected;
}

void expectSame(const EntryStat& got, const EntryStat& expected, const QByteArray& name) {
    SCOPED_TRACE(name.left(40).toStdString());
    EXPECT_EQ(got.error, expected.error) << std::strerror(got.error);
    EXPECT_EQ(got.mode, expected.mode);
    EXPECT_EQ(got.size, expected.size);
    EXPECT_EQ(got.modified, expected.modified);
    EXPECT_EQ(got.modifiedNanoseconds, expected.modifiedNanoseconds);
    EXPECT_EQ(got.links, expected.links);
    EXPECT_EQ(got.device, expected.device);
    EXPECT_EQ(got.inode, expected.inode);
}

struct Reader {
    const char* name;
    std::unique_ptr<EntryStats> stats;
};

// The ring where this kernel gives one (it is then what the scan uses), and single calls.
std::vector<Reader> readers() {
    std::vector<Reader> all;
    if (auto ring = makeRingEntryStats()) {
        EXPECT_TRUE(ring->batched());
        all.push_back({"ring", std::move(ring)});
    } else {
        std::printf("io_uring is refused here: only single calls are compared\n");
    }
    all.push_back({"calls", makeCallEntryStats()});
    EXPECT_FALSE(all.back().stats->batched());
    // Paced, on a clock by which every call is slow: the ring takes over after a few calls.
    auto slowClock = [ticks = std::chrono::nanoseconds(0)]() mutable {
        return ticks += std::chrono::milliseconds(1);
    };
    all.push_back({"paced", std::make_unique<PacedEntryStats>(makeCallEntryStats(),
                                                              makeRingEntryStats, slowClock)});
    return all;
}

// Every entry gets the answer a single fstatat gives it, failures included, in a batch larger
// than the calls a ring holds in flight, and again in a second batch through the same object.
TEST(EntryStats, EachEntryIsAnsweredAsASingleCallAnswersIt) {
    TempDir dir;
    std::vector<QByteArray> names;
    for (int i = 0; i < 400; ++i) {
        const QByteArray name = "file" + QByteArray::number(i);
        dir.write(name, QByteArray(i * 7, 'x'), 1'000'000'000 + i);
        names.push_back(name);
        if (i % 97 == 3) names.push_back("gone" + QByteArray::number(i));  // ENOENT
    }
    ASSERT_EQ(::chmod((dir / "file5").constData(), 0444), 0);
    ASSERT_EQ(::link((dir / "file6").constData(), (dir / "second name").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").constData()), 0);
    ASSERT_EQ(::symlink(".", (dir / "loop").constData()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").constData(), 0600), 0);
    dir.mkdir("sub");
    dir.write(QByteArray(255, 'n'), "longest");
    dir.write("bad\xff\xfe\nname", "odd");
    const QByteArray odd[] = {"second name",
                              "dangling",
                              "loop",
                              "fifo",
                              "sub",
                              QByteArray(255, 'n'),
                              QByteArray(256, 'n') /* ENAMETOOLONG */,
                              "bad\xff\xfe\nname"};
    names.insert(names.begin() + 150, std::begin(odd), std::end(odd));
    const int dirFd = ::open(dir.path().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    std::vector<EntryStat> expected;
    for (const QByteArray& name : names) expected.push_back(fromFstatat(dirFd, name));
    ASSERT_EQ(expected[150 + 6].error, ENAMETOOLONG);

    std::vector<QByteArrayView> views(names.begin(), names.end());
    for (Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        for (const std::size_t first : {std::size_t(0), std::size_t(390)}) {
            const std::span<const QByteArrayView> part(views.begin() + first, views.end());
            std::vector<EntryStat> got(part.size());
            reader.stats->statAll(dirFd, part, got);
            for (std::size_t i = 0; i < part.size(); ++i)
                expectSame(got[i], expected[first + i], names[first + i]);
        }
        std::vector<EntryStat> none;
        reader.stats->statAll(dirFd, {}, none);
    }
    ::close(dirFd);
}

// A thread that holds SingleCallsHere gets a reader of single calls for as long as it holds it,
// nested scopes included, and its paced reader back afterwards; other threads keep theirs.
TEST(EntryStats, SingleCallsHereHoldsForItsScope) {
    EntryStats* const paced = &threadEntryStats();
    {
        const SingleCallsHere single;
        EntryStats* const own = &threadEntryStats();
        EXPECT_NE(own, paced);
        EXPECT_FALSE(own->batched());
        {
            const SingleCallsHere nested;
            EXPECT_EQ(&threadEntryStats(), own);
        }
        EXPECT_EQ(&threadEntryStats(), own) << "the outer scope still holds";
        EntryStats* other = nullptr;
        EntryStats* otherPaced = nullptr;
        std::thread([&] {
            other = &threadEntryStats();
            const SingleCallsHere its;
            otherPaced = other == &threadEntryStats() ? nullptr : other;
        }).join();
        EXPECT_NE(otherPaced, nullptr) << "another thread is paced until it holds one itself";
    }
    EXPECT_EQ(&threadEntryStats(), paced);
}

// A denial is the system's own, through the ring too: the calls carry the credentials of the
// thread that asks, not the ones the process had when the ring was made.
TEST(EntryStats, ADenialIsTheSystemsOwn) {
    TempDir dir;
    dir.mkdir("closed");
    dir.write("closed/inside", "x");
    ASSERT_EQ(::chmod((dir / "closed").constData(), 0600), 0);  // readable, not searchable
    std::vector<Reader> all = readers();  // made before the capabilities are dropped
    test::DroppedDacCapabilities dropped;
    if (!dropped.ok()) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    const int dirFd = ::open((dir / "closed").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0) << std::strerror(errno);
    const QByteArrayView names[] = {"inside", "missing"};
    for (Reader& reader : all) {
        SCOPED_TRACE(reader.name);
        std::vector<EntryStat> got(2);
        reader.stats->statAll(dirFd, names, got);
        EXPECT_EQ(got[0].error, EACCES);
        EXPECT_EQ(got[1].error, EACCES);
    }
    ::close(dirFd);
}

// A device whose calls take the time the case says, on a clock of its own. Entry "e<i>" answers
// size 3i, or ENOENT for every 37th entry, whichever way it is asked.
struct FakeDevice {
    explicit FakeDevice(std::function<std::chrono::microseconds(std::size_t)> time)
        : callTime(std::move(time)) {}
    std::function<std::chrono::microseconds(std::size_t)> callTime;
    std::chrono::nanoseconds clock{0};
    std::vector<bool> byRing;  // how each entry was asked
    int ringsMade = 0;
    bool ringRefused = false;
};

class FakeStats final : public EntryStats {
public:
    FakeStats(FakeDevice& device, bool ring) : device_(device), ring_(ring) {}
    void statAll(int, std::span<const QByteArrayView> names, std::span<EntryStat> out) override {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::size_t index = names[i].sliced(1).toULongLong();
            device_.byRing.push_back(ring_);
            if (!ring_) device_.clock += device_.callTime(index);
            out[i] = {};
            if (index % 37 == 0)
                out[i].error = ENOENT;
            else
                out[i].size = 3 * static_cast<qint64>(index);
        }
    }
    bool batched() const override { return ring_; }

private:
    FakeDevice& device_;
    bool ring_;
};

// Runs `count` entries through a paced reader over `device`, in asks of `perAsk`, and checks
// that each got its own answer.
void runPaced(FakeDevice& device, std::size_t count, std::size_t perAsk) {
    PacedEntryStats paced(
        std::make_unique<FakeStats>(device, false),
        [&device]() -> std::unique_ptr<EntryStats> {
            ++device.ringsMade;
            if (device.ringRefused) return nullptr;
            return std::make_unique<FakeStats>(device, true);
        },
        [&device] { return device.clock; });
    std::vector<QByteArray> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("e" + QByteArray::number(qulonglong(i)));
    const std::vector<QByteArrayView> views(names.begin(), names.end());
    for (std::size_t first = 0; first < count; first += perAsk) {
        const std::size_t n = std::min(perAsk, count - first);
        std::vector<EntryStat> got(n);
        paced.statAll(-1, std::span(views).subspan(first, n), got);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t index = first + i;
            ASSERT_EQ(got[i].error, index % 37 == 0 ? ENOENT : 0) << index;
            ASSERT_EQ(got[i].size, index % 37 == 0 ? 0 : 3 * qint64(index)) << index;
        }
    }
    ASSERT_EQ(device.byRing.size(), count);
}

std::size_t ringCount(const FakeDevice& device, std::size_t from = 0) {
    return std::count(device.byRing.begin() + from, device.byRing.end(), true);
}

// The ring is chosen by how long the single calls take: never while they are quick, even with a
// stall among them; soon on a device that is waited on; no longer once it has become quick.
TEST(PacedEntryStats, TheRingIsChosenWhileTheCallsWait) {
    using std::chrono::microseconds;
    using Time = std::function<microseconds(std::size_t)>;
    const Time warm = [](std::size_t) { return microseconds(2); };
    const Time cold = [](std::size_t) { return microseconds(200); };
    struct Case {
        const char* name;
        Time callTime;
        std::size_t perAsk;
    };
    const Case quickCases[] = {
        {"warm cache", warm, 512},
        {"warm cache, one name an ask", warm, 1},
        // A thread put aside for a time slice in the middle of a sample.
        {"one stall", [](std::size_t i) { return microseconds(i == 300 ? 20'000 : 2); }, 300},
        // Just below the threshold, as on a loaded machine.
        {"slower quick calls", [](std::size_t) { return microseconds(4); }, 256},
    };
    for (const Case& c : quickCases) {
        SCOPED_TRACE(c.name);
        FakeDevice device(c.callTime);
        runPaced(device, 20'000, c.perAsk);
        EXPECT_EQ(ringCount(device), 0u);
        EXPECT_EQ(device.ringsMade, 0) << "no ring set up while it is not wanted";
    }

    const Case slowCases[] = {
        {"cold disk", cold, 512},
        {"cold disk, one name an ask", cold, 1},
        {"network mount", [](std::size_t) { return microseconds(3'000); }, 90},
        {"just above the threshold", [](std::size_t) { return microseconds(6); }, 256},
    };
    for (const Case& c : slowCases) {
        SCOPED_TRACE(c.name);
        FakeDevice device(c.callTime);
        runPaced(device, 20'000, c.perAsk);
        EXPECT_EQ(device.ringsMade, 1);
        EXPECT_GE(ringCount(device), 20'000u * 9 / 10);
        // Decided within two samples, and within two calls when each waits for milliseconds.
        const auto firstByRing = std::find(device.byRing.begin(), device.byRing.end(), true);
        EXPECT_LE(firstByRing - device.byRing.begin(), 2 * PacedEntryStats::kSample);
        if (c.callTime(0) >= microseconds(3'000)) {
            EXPECT_LE(firstByRing - device.byRing.begin(), 16);
        }
    }

    {
        SCOPED_TRACE("cold, then cached");
        FakeDevice device([](std::size_t i) { return microseconds(i < 3'000 ? 200 : 2); });
        runPaced(device, 20'000, 512);
        EXPECT_GE(ringCount(device), 2'000u);
        const std::size_t settled =
            3'000 + PacedEntryStats::kRingStretch + 2 * PacedEntryStats::kSample;
        EXPECT_EQ(ringCount(device, settled), 0u) << "the single calls are back";
    }
    {
        SCOPED_TRACE("ring refused");
        FakeDevice device(cold);
        device.ringRefused = true;
        runPaced(device, 20'000, 512);
        EXPECT_EQ(ringCount(device), 0u);
        EXPECT_EQ(device.ringsMade, 1) << "asked once, not at every slow sample";
    }
}

}  // namespace
}  // namespace lumarist
