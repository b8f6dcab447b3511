#include "platform/EntryStats.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

}  // namespace
}  // namespace lumarist
