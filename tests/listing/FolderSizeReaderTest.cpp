// Facts read ahead on worker threads reach the scan as if read in turn.
#include "listing/FolderSizeReader.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumarist {
namespace {

// A folder of files named by their index: a file's size is its index, every 997th file fails
// with its index as the error number, and each read is counted.
class CountingFolder : public Folder {
public:
    explicit CountingFolder(std::size_t count) : reads_(count) {
        for (std::size_t i = 0; i < count; ++i) files_.push_back(QByteArray::number(qulonglong(i)));
    }
    const std::vector<QByteArray>& subFolders() const override { return none_; }
    const NameList& files() const override { return files_; }
    ItemFacts folderFacts(const QByteArray&, const KeepGoing&) override { return {}; }
    ItemFacts fileFacts(QByteArrayView name) override {
        const std::size_t index = name.toULongLong();
        reads_[index].fetch_add(1);
        if (index % 997 == 996) throw PlatformError(int(index), QStringLiteral("Odd"));
        ItemFacts facts;
        facts.size = ByteCount(index);
        return facts;
    }
    int reads(std::size_t index) const { return reads_[index].load(); }

private:
    std::vector<QByteArray> none_;
    NameList files_;
    std::vector<std::atomic<int>> reads_;
};

TEST(FileFactsReaderTest, EveryWantedFileReadOnceAndTakenInOrder) {
    const auto goOn = [] { return true; };
    struct Case {
        std::size_t count;  // below, at and far above the window the readers may run ahead by
        int threads;
        int processors;
        int readers;  // started
        bool singleCalls;
    };
    const Case cases[] = {
        {0, 2, 15, 0, false},      {200, 2, 15, 0, false},  {10000, 0, 15, 0, false},
        {10000, 1, 2, 1, false},   {10000, 2, 2, 2, false}, {10000, 3, 2, 3, false},
        {10000, 2, 4, 3, false},   {10000, 2, 9, 8, true},  {10000, 2, 15, 8, true},
        {10000, 12, 15, 12, true}, {1000, 2, 15, 4, false},  // no more readers than chunks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " files, " << c.threads << " readers asked, "
                                        << c.processors << " processors");
        CountingFolder folder(c.count);
        std::vector<bool> wanted(c.count);
        for (std::size_t i = 0; i < c.count; ++i) wanted[i] = i % 7 != 3 && (i / 300) % 5 != 2;
        {
            FileFactsReader reader(folder, folder.files(), wanted, c.threads, c.processors);
            EXPECT_EQ(reader.readers(), c.readers);
            EXPECT_EQ(reader.singleCalls(), c.singleCalls);
            for (std::size_t i = 0; i < c.count; ++i) {
                if (!wanted[i]) continue;
                try {
                    EXPECT_EQ(reader.take(i, goOn).size, ByteCount(i));
                    EXPECT_NE(i % 997, 996u);
                } catch (const PlatformError& e) {
                    EXPECT_EQ(e.number(), int(i));
                }
            }
        }
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(folder.reads(i), wanted[i] ? 1 : 0) << "file " << i;
    }
}

// A chunk with no file wanted in it is passed over by the scan at once, while its reader may
// still be on its way to the chunk's place: the chunks read after it must not be written over.
class LateEmptyChunkFolder : public CountingFolder {
public:
    using CountingFolder::CountingFolder;
    void fileFactsMany(std::span<const QByteArrayView> names,
                       std::span<FactsOrFailure> facts) override {
        if (names.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        CountingFolder::fileFactsMany(names, facts);
    }
};

TEST(FileFactsReaderTest, AChunkWithNothingWantedIsNotWrittenOverTheOnesAfterIt) {
    // Chunks of 256: the second and the fifth want nothing; 40 chunks, far beyond the window.
    LateEmptyChunkFolder folder(10240);
    std::vector<bool> wanted(folder.files().size(), true);
    for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = i / 256 != 1 && i / 256 != 4;
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " readers");
        FileFactsReader reader(folder, folder.files(), wanted, threads, 15);
        std::size_t taken = 0;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!wanted[i]) continue;
            // The scan takes its time over each chunk, so that the late reader comes back
            // while the chunks after it wait to be taken.
            if (i % 256 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto start = std::chrono::steady_clock::now();
            const auto inTime = [&] {
                return std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
            };
            try {
                ASSERT_EQ(reader.take(i, inTime).size, ByteCount(i)) << "file " << i;
            } catch (const PlatformError& e) {
                EXPECT_EQ(e.number(), int(i));
            } catch (const SizeReadStopped&) {
                FAIL() << "file " << i << " never came";
            }
            ++taken;
        }
        EXPECT_EQ(taken, wanted.size() - 2 * 256);
    }
}

// A folder whose reads wait until they are let go, as on a slow network share.
class StuckFolder : public CountingFolder {
public:
    StuckFolder() : CountingFolder(20000) {}
    ItemFacts fileFacts(QByteArrayView name) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        return CountingFolder::fileFacts(name);
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

TEST(FileFactsReaderTest, WaitingKeepsAskingAndStopsWhenToldAndLeavingEarlyEndsTheReaders) {
    StuckFolder folder;
    std::vector<bool> wanted(folder.files().size(), true);
    {
        FileFactsReader reader(folder, folder.files(), wanted, 2);
        int asked = 0;
        EXPECT_THROW(reader.take(0, [&] { return ++asked < 5; }), SizeReadStopped);
        EXPECT_EQ(asked, 5);
        folder.release();
        EXPECT_EQ(reader.take(1, [] { return true; }).size, 1);
        // Leaving here, most of the folder unread: the readers must stop, not read it all.
    }
    int read = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) read += folder.reads(i);
    EXPECT_LT(read, 20000);
}

// Tells the reader of the folder's files as a read of its names would, `batch` at a time.
void tell(FileFactsReader& reader, Folder& folder, std::size_t batch) {
    const NameList& names = folder.files();
    std::vector<QByteArrayView> views;
    for (std::size_t first = 0; first < names.size(); first += batch) {
        views.clear();
        for (std::size_t i = first; i < std::min(first + batch, names.size()); ++i)
            views.push_back(names[i]);
        reader.filesRead(folder, first, views);
    }
}

std::size_t readsFrom(const CountingFolder& folder, std::size_t first, std::size_t last) {
    std::size_t reads = 0;
    for (std::size_t i = first; i < last; ++i) reads += std::size_t(folder.reads(i));
    return reads;
}

// Waits up to ten seconds for `done`.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(FileFactsReaderTest, FilesToldWhileReadAreReadOnceAndTakenInOrder) {
    // Names ending in 3 are not wanted.
    const FileFactsReader::Wanted wantedName = [](QByteArrayView name) {
        return !name.endsWith('3');
    };
    struct Case {
        std::size_t count;  // one chunk, a few, and beyond the window held while names come in
        std::size_t batch;  // names told at a time; 0 tells none before they are all read
        int threads;
        int processors;
        int readers;  // started in the end
    };
    const Case cases[] =
        {
            {200, 50, 2, 2, 0},     {10000, 0, 2, 2, 2},    {10000, 1, 2, 2, 2},
            {10000, 256, 2, 15, 8}, {10000, 1000, 1, 2, 1}, {70000, 300, 2, 4, 3},
            {700, 256, 2, 15, 3},  // no more readers than chunks, however early they start
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " files told " << c.batch << " at a time, " << c.threads
                     << " readers asked, " << c.processors << " processors");
        CountingFolder folder(c.count);
        {
            FileFactsReader reader(wantedName, c.threads, c.processors);
            if (c.batch > 0) {
                tell(reader, folder, c.batch);
                if (c.count > 512) {
                    // The readers get on before the names are all in, as far as the window
                    // they may hold, and no further.
                    // The whole chunks told, 256 names each, up to 256 of them.
                    const std::size_t window = std::min<std::size_t>(c.count / 256, 256) * 256;
                    std::size_t wanted = 0;
                    for (std::size_t i = 0; i < window; ++i)
                        wanted += wantedName(folder.files()[i]) ? 1 : 0;
                    EXPECT_TRUE(eventually([&] { return readsFrom(folder, 0, window) == wanted; }));
                    EXPECT_EQ(readsFrom(folder, window, c.count), 0u);
                }
            }
            reader.allNamesRead(folder, folder.files());
            EXPECT_EQ(reader.readers(), c.readers);
            for (std::size_t i = 0; i < c.count; ++i) {
                EXPECT_EQ(reader.wanted(i), wantedName(folder.files()[i]));
                if (!reader.wanted(i)) continue;
                try {
                    EXPECT_EQ(reader.take(i, [] { return true; }).size, ByteCount(i));
                    EXPECT_NE(i % 997, 996u);
                } catch (const PlatformError& e) {
                    EXPECT_EQ(e.number(), int(i));
                }
            }
        }
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(folder.reads(i), wantedName(folder.files()[i]) ? 1 : 0) << "file " << i;
    }
}

// A folder whose reads take a while each, as on a slow disk.
class SlowFolder : public CountingFolder {
public:
    SlowFolder() : CountingFolder(20000) {}
    ItemFacts fileFacts(QByteArrayView name) override {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return CountingFolder::fileFacts(name);
    }
};

// Tells the first 256 * `chunks` names, then the rest.
void tellInTwo(FileFactsReader& reader, Folder& folder, std::size_t chunks,
               const std::function<void()>& between) {
    const NameList& names = folder.files();
    std::vector<QByteArrayView> views;
    for (std::size_t i = 0; i < names.size(); ++i) {
        views.push_back(names[i]);
        if (i + 1 == 256 * chunks) {
            reader.filesRead(folder, 0, views);
            between();
            views.clear();
        }
    }
    reader.filesRead(folder, 256 * chunks, views);
}

TEST(FileFactsReaderTest, ReadersWhileTheNamesComeInFollowHowLongTheCallsTake) {
    // Quick calls keep to a few readers until the names are all in, and then get them all.
    CountingFolder quick(20000);
    FileFactsReader fewer({}, 2, 15);
    tellInTwo(fewer, quick, 4,
              [&] { ASSERT_TRUE(eventually([&] { return readsFrom(quick, 0, 1024) == 1024; })); });
    EXPECT_EQ(fewer.readers(), 3);
    fewer.allNamesRead(quick, quick.files());
    EXPECT_EQ(fewer.readers(), 8);

    // Calls that wait, as on a cold disk, get every reader as soon as the names after them come.
    SlowFolder slow;
    FileFactsReader all({}, 2, 15);
    tellInTwo(all, slow, 8, [&] {
        // Three readers, 25 ms a chunk: with more reads than three readers make short of their
        // second chunk's end, one of them is through it.
        ASSERT_TRUE(eventually([&] { return readsFrom(slow, 0, 2048) > 3 * (2 * 256 - 1); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(all.readers(), 8);
}

TEST(FileFactsReaderTest, AFailedReadOfTheNamesEndsTheReadersBeforeTheFolderGoes) {
    auto folder = std::make_unique<SlowFolder>();
    FileFactsReader reader({}, 2, 2);
    tell(reader, *folder, 256);
    ASSERT_TRUE(eventually([&] { return readsFrom(*folder, 0, 20000) > 0; }));
    reader.readFailed();
    EXPECT_EQ(reader.readers(), 0);
    const std::size_t read = readsFrom(*folder, 0, 20000);
    EXPECT_LT(read, 20000u);
    // Nothing is asked of the folder any more: it may go now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readsFrom(*folder, 0, 20000), read);
    folder.reset();
}

// Sub-folders named by their index, each read taking longer the earlier it stands, so that
// several readers finish them out of order: a folder's size is its index, every fifth one fails
// with its index as the error number, every seventh is gone, and each read is counted.
class SubFolders : public Folder {
public:
    explicit SubFolders(std::size_t count) : reads_(count) {
        for (std::size_t i = 0; i < count; ++i) names_.push_back(QByteArray::number(qulonglong(i)));
    }
    const std::vector<QByteArray>& subFolders() const override { return names_; }
    const NameList& files() const override { return none_; }
    ItemFacts folderFacts(const QByteArray& name, const KeepGoing& keepGoing) override {
        const std::size_t index = name.toULongLong();
        reads_[index].fetch_add(1);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(50 * (names_.size() - index));
        while (std::chrono::steady_clock::now() < until)
            if (keepGoing && !keepGoing()) throw SizeReadStopped();
        if (index % 5 == 2) throw PlatformError(int(index), QStringLiteral("Odd"));
        if (index % 7 == 4) throw EntryGone();
        ItemFacts facts;
        facts.size = ByteCount(index);
        return facts;
    }
    ItemFacts fileFacts(QByteArrayView) override { return {}; }
    int reads(std::size_t index) const { return reads_[index].load(); }

private:
    std::vector<QByteArray> names_;
    NameList none_;
    std::vector<std::atomic<int>> reads_;
};

// Every wanted folder is read once, and each one's size or failure reaches the scan at its own
// turn, however many readers there are: fewer, as many and more readers than folders.
TEST(FolderSizeReaderTest, EachFolderReadOnceAndItsOutcomeTakenAtItsTurn) {
    const auto goOn = [] { return true; };
    for (const std::size_t count : {std::size_t(1), std::size_t(6), std::size_t(40)}) {
        for (const int threads : {0, 1, 2, 6, 8}) {
            SCOPED_TRACE(testing::Message() << count << " folders, " << threads << " readers");
            SubFolders folder(count);
            std::vector<bool> wanted(count);
            for (std::size_t i = 0; i < count; ++i) wanted[i] = count == 1 || i % 6 != 3;
            {
                FolderSizeReader reader(folder, folder.subFolders(), wanted, threads);
                for (std::size_t i = 0; i < count; ++i) {
                    if (!wanted[i]) continue;
                    SCOPED_TRACE(i);
                    if (i % 5 == 2) {
                        try {
                            reader.take(i, goOn);
                            ADD_FAILURE() << "the folder's failure must reach its turn";
                        } catch (const PlatformError& e) {
                            EXPECT_EQ(e.number(), int(i));
                        }
                    } else if (i % 7 == 4) {
                        EXPECT_THROW(reader.take(i, goOn), EntryGone);
                    } else {
                        EXPECT_EQ(reader.take(i, goOn).size, ByteCount(i));
                    }
                }
            }
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(folder.reads(i), wanted[i] ? 1 : 0) << "folder " << i;
        }
    }
}

// Told to stop while it waits, the scan gets SizeReadStopped; once it leaves, the readers stop
// within their folders instead of reading the rest.
TEST(FolderSizeReaderTest, StoppingWhileWaitingEndsEveryReader) {
    // Every folder's read goes on until the reader is told to stop.
    class Endless : public SubFolders {
    public:
        Endless() : SubFolders(100) {}
        ItemFacts folderFacts(const QByteArray&, const KeepGoing& keepGoing) override {
            started.fetch_add(1);
            while (!keepGoing || keepGoing()) std::this_thread::yield();
            throw SizeReadStopped();
        }
        std::atomic<int> started{0};
    };
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        Endless folder;
        const std::vector<bool> wanted(100, true);
        const auto start = std::chrono::steady_clock::now();
        {
            FolderSizeReader reader(folder, folder.subFolders(), wanted, threads);
            int asked = 0;
            EXPECT_THROW(reader.take(0, [&] { return ++asked < 3; }), SizeReadStopped);
            EXPECT_EQ(asked, 3);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_LE(folder.started.load(), threads);  // none went on to another folder
    }
}

}  // namespace
}  // namespace lumarist
