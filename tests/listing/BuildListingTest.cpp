#include "listing/BuildListing.h"
#include "listing/MainState.h"

#include "support/FakeFileSystem.h"
#include "support/FakeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::FakeView;
using Op = FakeFileSystem::Op;

// 77225 seconds is 21 h 27 min 5 s past midnight, hence 9:27:05 PM. The heading shows this time
// with a four-digit year and no leading zero on the hour, while entry lines use two digits for
// both.
constexpr qint64 kNow = 1797292800 + 77225;   // 12/15/2026 9:27:05 PM UTC
constexpr qint64 kMtime = 1797292800 + 3600;  // 12/15/26 01:00:00 AM

QByteArray pad(const QByteArray& s, int width) {
    // Width is counted in characters, since a UTF-8 name can have more bytes than characters. A
    // name already wider than the column gets no blanks and is not cut.
    return s + QByteArray(std::max<qsizetype>(0, width - characterCount(s)), ' ');
}

// The line a folder or file gets at the default layout with kMtime.
QByteArray line(const QByteArray& name, qint64 size, const char* attrs, bool folder) {
    // The columns add up to the 88 of the separator line: 40 for the name, 15 for the
    // right-aligned size, 20 for date and time, 10 for attributes, and three single blanks between
    // them. A size text longer than 15 characters does not fit this helper.
    const QByteArray sizeText = groupedNumber(size, ListingLocale());
    return pad(folder ? name + " <FOLDER>" : name, 40) + " " +
           QByteArray(15 - sizeText.size(), ' ') + sizeText + " 12/15/26 01:00:00 AM " + attrs;
}

class BuildListingTest : public ::testing::Test {
protected:
    // Each test starts with an empty /data. With a pace interval of zero no time has to pass
    // between yields, so tests can count them and cancel at an exact one.
    void SetUp() override {
        fs.addFolder("/data", {0, kMtime, 0});
        state.fileSystem = &fs;
        state.clock = [] { return kNow; };
        state.paceInterval = std::chrono::milliseconds(0);
        state.workFolder = "/work/";
        state.listedFolder = "/data";
    }

    QByteArray listing() const { return fs.contents().at("/work/dirlumarist123456789.txt"); }

    // Everything after the head block of a one-line heading.
    QList<QByteArray> entries() const {
        // Splitting at LF leaves a CR on each line and an empty piece after the last one; both are
        // removed. The four lines skipped are heading, blank, column heading and separator, so a
        // heading broken over two lines must be checked through listing() instead.
        QList<QByteArray> lines = listing().split('\n');
        for (auto& l : lines) l.chop(l.endsWith('\r') ? 1 : 0);
        lines.removeLast();  // after the final CR LF
        return lines.mid(4);
    }

    // The directory attribute given here is what puts the F in the attribute column; addFile
    // passes none, which leaves ten blanks.
    void addFolder(const QByteArray& name, qint64 size = 0) {
        fs.addFolder("/data/" + name, {size, kMtime, kDirectory});
    }
    void addFile(const QByteArray& name, qint64 size = 0) {
        fs.addFile("/data/" + name, {size, kMtime, 0});
    }

    // Declared before state, which holds a pointer to it, so it is destroyed after state.
    FakeFileSystem fs;
    FakeView view;
    MainState state;
};

TEST_F(BuildListingTest, EmptyFolderGivesTheHeadBlockAlone) {
    BuildListing(state, view);
    // The heading has 37 characters, 39 with its CR LF, and (88 - 39) / 2 rounds down to 24
    // blanks.
    const QByteArray heading = "Folder /data -- 12/15/2026 9:27:05 PM\r\n";  // 39 → 24 blanks
    EXPECT_EQ(listing(), QByteArray(24, ' ') + heading + "\r\n" + fullColumnHeading(40) + "\r\n" +
                             QByteArray(88, '=') + "\r\n");
    // The window, the listing in memory, the record of the file's content and the file itself must
    // all hold the same text.
    EXPECT_EQ(view.viewer, QString::fromUtf8(listing()));
    EXPECT_EQ(state.listing.bytes(), listing());
    EXPECT_EQ(state.listingFile, listing());
    EXPECT_EQ(fs.count(Op::CreateFile, "/work/dirlumarist123456789.txt"), 1);
    EXPECT_EQ(fs.count(Op::GetFolder, "/data"), 1);
    EXPECT_TRUE(view.looksIdle());
    EXPECT_FALSE(state.listingBusy);
    EXPECT_EQ(state.scanPhase, ScanPhase::Idle);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(BuildListingTest, FoldersAndFilesSortedTogetherWithTheSkips) {
    addFolder("src", 1234);
    // This exact spelling is left out of the listing without a read. The lower-case folder added
    // next is an ordinary one and must appear.
    addFolder("System Volume Information");
    addFolder("system volume information", 5);
    addFile("readme.md", 10);
    addFile("Build.sh", 2000);
    addFile("zeta", 0);
    state.deniedList.add("/data/Old");  // a folder recorded earlier in this run
    addFolder("Old");
    // Denied files and denied folders are treated differently: the folder keeps a line with the
    // reason, while the file vanishes from the listing.
    state.deniedList.add("/data/secret.key");
    addFile("secret.key");
    addFile("Secret.KEY");  // differs only in case: not on the list

    BuildListing(state, view);
    // The order ignores case: by byte values Old and Secret.KEY would both come before readme.md.
    const QList<QByteArray> expected = {
        line("Build.sh", 2000, "          ", false),
        "Old <FOLDER> - Permission denied",
        line("readme.md", 10, "          ", false),
        line("Secret.KEY", 0, "          ", false),
        line("src", 1234, "         F", true),
        line("system volume information", 5, "         F", true),
        line("zeta", 0, "          ", false),
    };
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/Old"), 0);  // never read again
    EXPECT_EQ(fs.count(Op::FileFacts, "/data/secret.key"), 0);
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/System Volume Information"), 0);
    // One pace for every sub-folder and file, skipped ones included (9), and one more inside
    // each of the two folder sizes that were read.
    EXPECT_EQ(view.yields, 11);
    EXPECT_EQ(view.blinks, 11);
}

TEST_F(BuildListingTest, OptionsShapeTheLines) {
    addFolder(QByteArray(35, 'd'));
    addFile(QByteArray(45, 'f'), 7);
    state.namesOnly = true;
    state.truncateNames = true;
    state.layout.columnHeading = namesOnlyColumnHeading(40);
    BuildListing(state, view);
    // The folder mark counts towards the 40 columns: " <FOLDER>" takes 9, leaving 31 of the 35
    // letters. A file name has the full 40, so 5 of its 45 letters go.
    EXPECT_EQ(entries(),
              (QList<QByteArray>{QByteArray(31, 'd') + " <FOLDER>", QByteArray(40, 'f')}));
    EXPECT_EQ(listing().split('\n')[2], namesOnlyColumnHeading(40) + "\r");
}

TEST_F(BuildListingTest, CutLengthCutsEveryLine) {
    addFile("a-rather-long-file-name.txt", 5);
    // The cut applies to the head block too. The centred heading begins with 24 blanks, so its
    // first 10 characters are all blank, and the separator shrinks to 10 signs.
    state.layout.cutLength = 10;
    BuildListing(state, view);
    EXPECT_EQ(listing(),
              QByteArray(10, ' ') + "\r\n\r\nName      \r\n==========\r\na-rather-l\r\n");
}

TEST_F(BuildListingTest, FirstUnreadableFolderIsReportedListedAndRecorded) {
    addFolder("locked");
    addFolder("open", 3);
    fs.failOn(Op::FolderFacts, "/data/locked", 13, "Permission denied");
    BuildListing(state, view);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Error 13: Permission denied\r\nFolder: locked");
    EXPECT_EQ(view.messages[0].title, "Lumarist");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(entries(), (QList<QByteArray>{"locked <FOLDER> - Permission denied",
                                            line("open", 3, "         F", true)}));
    EXPECT_TRUE(state.deniedList.contains("/data/locked"));
    EXPECT_TRUE(view.looksIdle());

    // The next scan shows the same line without a message and without reading the folder.
    view.messages.clear();
    // The failure is still set in the fake file system, so a second read would raise a message
    // again and increase the read count.
    BuildListing(state, view);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/locked"), 1);
    EXPECT_EQ(entries()[0], "locked <FOLDER> - Permission denied");
}

TEST_F(BuildListingTest, NegativeErrorNumbersCarryTheirSign) {
    addFolder("x");
    // A positive number has a blank where the minus sign stands here, which is why the other tests
    // expect "Error 13" but this one "Error-5".
    fs.failOn(Op::FolderFacts, "/data/x", -5, "Odd");
    BuildListing(state, view);
    EXPECT_EQ(view.messages.at(0).text, "Error-5: Odd\r\nFolder: x");
}

TEST_F(BuildListingTest, SecondFailureLeavesTheScanAsItWas) {
    struct Case {
        const char* name;
        Op firstOp;
        QByteArray firstPath;
        Op secondOp;
        QByteArray secondPath;
        ScanPhase phase;
    };
    // One scan takes over a single failure, whichever pass it comes from; the next one is thrown
    // to the caller. With the order a, b, f1, f2, then writing, each case fixes the phase in which
    // the second failure strikes.
    const Case cases[] = {
        {"two folders", Op::FolderFacts, "/data/a", Op::FolderFacts, "/data/b",
         ScanPhase::FolderPass},
        {"folder then file", Op::FolderFacts, "/data/a", Op::FileFacts, "/data/f2",
         ScanPhase::FilePass},
        {"two files", Op::FileFacts, "/data/f1", Op::FileFacts, "/data/f2", ScanPhase::FilePass},
        {"file then write", Op::FileFacts, "/data/f1", Op::CreateFile,
         "/work/dirlumarist123456789.txt", ScanPhase::Writing},
        {"folder then close", Op::FolderFacts, "/data/a", Op::Close,
         "/work/dirlumarist123456789.txt", ScanPhase::Writing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fresh;
        // Assigned into the existing object because state.fileSystem points at it. This also drops
        // the failures of the previous case, so the new ones are set afterwards.
        fs = fresh;
        fs.addFolder("/data");
        addFolder("a");
        addFolder("b");
        addFile("f1");
        addFile("f2");
        view = FakeView();
        state.listedFolder = "/data";
        view.viewer = "before";
        // A folder recorded by an earlier case would not be read again, so its failure would not
        // occur and the second one would be taken over as if it were the first.
        state.deniedList.clear();
        fs.failOn(c.firstOp, c.firstPath, 13, "Permission denied");
        fs.failOn(c.secondOp, c.secondPath, 5, "Input/output error");
        try {
            BuildListing(state, view);
            // A non-fatal failure, so the remaining checks and the reset at the end of the loop
            // still run.
            ADD_FAILURE() << "the second failure must leave the scan";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.description(), "Input/output error");
        }
        EXPECT_EQ(state.scanPhase, c.phase);
        if (c.phase == ScanPhase::FolderPass) {
            EXPECT_EQ(state.currentFolder, "b");
        }
        if (c.phase == ScanPhase::FilePass) {
            EXPECT_EQ(state.currentFilePath, "/data/f2");
        }
        // The thrown failure skips the return to idle, so the busy flag, the busy look, the phase
        // and the current item all stay as they were when it struck.
        EXPECT_TRUE(state.listingBusy);
        EXPECT_TRUE(view.looksBusy());
        EXPECT_EQ(view.viewer, "before");
        EXPECT_FALSE(state.deniedList.contains(c.secondPath));
        // Since the scan left these set, they are put back by hand before the next case.
        state.scanPhase = ScanPhase::Idle;
        state.listingBusy = false;
    }
}

TEST_F(BuildListingTest, FirstFailingFileIsLeftOutSilentlyAndReadAgain) {
    addFile("gone.txt", 1);
    addFile("kept.txt", 2);
    fs.failOn(Op::FileFacts, "/data/gone.txt", 2, "No such file or directory");
    BuildListing(state, view);
    // Unlike a failing folder, a failing file gives no message and no line, and it is not recorded
    // as denied. That is why it shows up once the failure is lifted.
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(entries(), (QList<QByteArray>{line("kept.txt", 2, "          ", false)}));
    EXPECT_FALSE(state.deniedList.contains("/data/gone.txt"));
    fs.clearFailures();
    BuildListing(state, view);
    EXPECT_EQ(entries().size(), 2);
}

// A folder's tree can hold more than 2^64 bytes (sparse files on tmpfs): the record keeps what
// does not fit in its word aside, and gives the size whole to every output.
TEST_F(BuildListingTest, SnapshotKeepsSizesBeyond64BitsAndTheNanoseconds) {
    // 2^70 + 5 is 1,180,591,620,717,411,303,429. A size held in 64 bits would keep just the 5, so
    // the odd low part shows whether the high part was lost.
    const ByteCount huge = (ByteCount(1) << 70) + 5;
    fs.addFolder("/data/big", {huge, kMtime, kDirectory, 123'456'789});
    addFile("small", 7);
    BuildListing(state, view);
    const EntrySnapshot& snapshot = state.snapshot;
    ASSERT_EQ(snapshot.size(), 2u);
    // Records hold the sub-folders first and then the files, so index 0 is the folder and 1 the
    // file.
    EXPECT_TRUE(snapshot.entrySize(0) == huge);
    EXPECT_EQ(snapshot.record(0).nanoseconds, 123'456'789u);
    EXPECT_EQ(snapshot.record(0).type, EntryType::Folder);
    EXPECT_TRUE(snapshot.entrySize(1) == 7);
    // The grouped number takes 29 characters, more than the 15 of its column, so the line is
    // searched for it rather than compared with one built by line().
    EXPECT_TRUE(entries().first().startsWith("big <FOLDER>") &&
                entries().first().contains(" 1,180,591,620,717,411,303,429 "))
        << entries().first().constData();
}

// Entries removed between the names read and their turn: gone, whatever their number, with no
// failure taken over; a folder failing for a reason other than a denial gives that reason.
TEST_F(BuildListingTest, VanishedEntriesAreGoneAndOtherErrorsGiveTheirReason) {
    addFolder("broken");
    addFolder("d1");
    addFolder("d2");
    addFile("f1", 1);
    addFile("f2", 2);
    addFile("kept", 3);
    fs.failOn(Op::FolderFacts, "/data/broken", 5, QStringLiteral("Input/output error"));
    // Removes each entry just as its facts are about to be read, after the names were collected.
    // Four entries go this way; if any counted as a failure, it would be the second after broken
    // and end the scan.
    fs.beforeFacts = [this](Op, const QByteArray& path) {
        if (path != "/data/broken" && path != "/data/kept") fs.remove(path);
    };
    BuildListing(state, view);
    EXPECT_EQ(entries(), (QList<QByteArray>{"broken <FOLDER> - Input/output error",
                                            line("kept", 3, "          ", false)}));
    ASSERT_EQ(view.messages.size(), 1u);  // the one failure, taken over
    const EntrySnapshot& snapshot = state.snapshot;
    ASSERT_EQ(snapshot.size(), 6u);
    std::vector<EntryType> types;
    for (std::size_t i = 0; i < snapshot.size(); ++i) types.push_back(snapshot.record(i).type);
    // Vanished entries keep their place in the records as Absent, so indexes stay in step with the
    // names read. The listing order then leaves them out, giving 0 for broken and 5 for kept.
    EXPECT_EQ(types,
              (std::vector<EntryType>{EntryType::Failed, EntryType::Absent, EntryType::Absent,
                                      EntryType::Absent, EntryType::Absent, EntryType::File}));
    EXPECT_EQ(snapshot.listingOrder(), (std::vector<std::size_t>{0, 5}));
    ASSERT_EQ(state.readProblems.size(), 1u);
    EXPECT_EQ(state.readProblems[0].path, "/data/broken");
    EXPECT_EQ(state.readProblems[0].number, 5);
    // A later scan of this run does not read it again, and still gives its reason.
    fs.clearFailures();
    BuildListing(state, view);
    EXPECT_EQ(entries().first(), "broken <FOLDER> - Input/output error");
    EXPECT_EQ(fs.count(Op::FolderFacts, "/data/broken"), 1);
}

// The entries' order for the data and the comparison, taken from the listing's sorted lines
// where they run in the name fields' order and sorted anew where they do not: the lines go on
// past the name (blanks, the size, the date), so names that tie as shown (invalid bytes, control
// characters), differ only in case or accent, end in blanks, are cut alike, or repeat a folder's
// field (a file named "d <FOLDER>") may be put the other way round by what follows. Unreadable
// entries with a line and without one, an entry gone mid-scan; any shape of the lines.
TEST_F(BuildListingTest, EntryOrderIsTheNameFieldsOrderWhateverTheLinesSay) {
    const QByteArray longName(45, 'x');
    const std::vector<QByteArray> expected = {"a",
                                              "a  ",
                                              "b\xfe",
                                              "b\xff",
                                              "C",
                                              "c",
                                              "d",
                                              "d <FOLDER>",
                                              "e",
                                              "Old",
                                              "q\t",
                                              "q\n",
                                              "secret",
                                              longName + "1",
                                              longName + "2",
                                              "\xC3\x89",
                                              "\xC3\xA9"};  // É, é: U+00E9
    const auto natives = [](const EntrySnapshot& snapshot, const auto& order) {
        std::vector<QByteArray> names;
        for (const auto i : order) names.push_back(snapshot.name(i).toByteArray());
        return names;
    };
    // The folder, made anew for each scan ("gone" goes during it). Each pair's first name comes
    // first in the name fields' order; the sizes put their lines in that order too, or the
    // other way round.
    const auto put = [this](const QByteArray& name, qint64 size, bool folder = false) {
        fs.remove("/data/" + name);
        folder ? addFolder(name, size) : addFile(name, size);
    };
    const auto makeFolder = [&](bool reversed) {
        const qint64 low = reversed ? 100 : 5, high = reversed ? 5 : 100;
        for (const auto& [first, second] :
             std::vector<std::pair<QByteArray, QByteArray>>{{"a", "a  "},
                                                            {"b\xfe", "b\xff"},
                                                            {"C", "c"},
                                                            {"\xC3\x89", "\xC3\xA9"},
                                                            {longName + "1", longName + "2"},
                                                            {"q\t", "q\n"}}) {
            put(first, low);
            put(second, high);
        }
        put("d", low, true);
        put("d <FOLDER>", high);
        put("Old", 0, true);
        put("e", 0);
        put("secret", 0);
        put("gone", 0);
    };
    state.deniedList.add("/data/Old");
    state.deniedList.add("/data/secret");
    fs.beforeFacts = [this](Op, const QByteArray& path) {
        if (path == "/data/gone") fs.remove(path);
    };
    state.entryOrderWanted = true;
    struct Shape {
        const char* what;
        bool truncate, namesOnly, foldersAtTop;
        int nameWidth;
    };
    for (const bool reversed : {false, true}) {
        for (const Shape& shape :
             {Shape{"plain", false, false, false, 40}, Shape{"cut names", true, false, false, 40},
              Shape{"names only", true, true, false, 40},
              Shape{"folders at top", false, false, true, 40},
              Shape{"wide names", false, false, false, 60}}) {
            SCOPED_TRACE(std::string(shape.what) + (reversed ? ", sizes reversed" : ""));
            state.truncateNames = shape.truncate;
            state.namesOnly = shape.namesOnly;
            state.foldersAtTop = shape.foldersAtTop;
            state.layout.nameWidth = shape.nameWidth;
            makeFolder(reversed);
            BuildListing(state, view);
            const EntrySnapshot& snapshot = state.snapshot;
            ASSERT_EQ(snapshot.lineOrder().size(), expected.size() - 1);  // "secret" has none
            if (!shape.namesOnly) {
                // The premise: the lines ran in the fields' order, or did not.
                std::vector<QByteArray> lined = expected;
                lined.erase(std::find(lined.begin(), lined.end(), "secret"));
                EXPECT_EQ(natives(snapshot, snapshot.lineOrder()) == lined, !reversed);
            }
            EXPECT_EQ(natives(snapshot, snapshot.listingOrder()), expected);
        }
    }

    // A line order that is wrong in any way is not taken.
    const EntrySnapshot& made = state.snapshot;
    std::vector<std::uint32_t> right;
    for (const std::size_t i : made.listingOrder()) right.push_back(std::uint32_t(i));
    std::uint32_t gone = 0;
    while (made.record(gone).listed()) ++gone;
    std::vector<std::vector<std::uint32_t>> wrong = {
        {right.rbegin(), right.rend()}, right, right, right, {right[1], right[0]}};
    wrong[1].push_back(right[3]);                    // an entry twice
    wrong[2].push_back(std::uint32_t(made.size()));  // no such entry
    wrong[3].insert(wrong[3].begin() + 4, gone);     // an entry not listed
    for (const auto& order : wrong) {
        EntrySnapshot snapshot = made;
        snapshot.setLineOrder(order);
        EXPECT_EQ(natives(snapshot, snapshot.listingOrder()), expected);
    }
}

// A listing that data follows keeps, for each line's date, the offset from UTC that gives its
// local time (on either side of a change of the zone's offset); not for a line without a date,
// an entry without a line, a zone that counts leap seconds, or a listing nothing follows.
TEST_F(BuildListingTest, ListingThatDataFollowsKeepsEachDatesPlainOffset) {
    fs.addFile("/data/before", {0, 1678604399, 0});  // 01:59:59 EST, then 03:00:00 EDT
    fs.addFile("/data/after", {0, 1678604400, 0});
    fs.addFolder("/data/dir", {0, 1678604400, kDirectory});
    addFile("secret");
    state.deniedList.add("/data/secret");
    const auto offsets = [this] {
        std::map<QByteArray, std::optional<int>> found;
        for (std::size_t i = 0; i < state.snapshot.size(); ++i)
            found[state.snapshot.name(i).toByteArray()] = state.snapshot.utcOffset(i);
        return found;
    };
    using Found = std::map<QByteArray, std::optional<int>>;
    const Found none = {{"after", {}}, {"before", {}}, {"dir", {}}, {"secret", {}}};
    qputenv("TZ", "America/New_York");
    tzset();
    state.entryOrderWanted = true;
    BuildListing(state, view);
    EXPECT_EQ(offsets(),
              (Found{{"after", -14400}, {"before", -18000}, {"dir", -14400}, {"secret", {}}}));
    state.namesOnly = true;
    BuildListing(state, view);
    EXPECT_EQ(offsets(), none);
    state.namesOnly = false;
    qputenv("TZ", "right/UTC");
    tzset();
    BuildListing(state, view);
    EXPECT_EQ(offsets(), none);
    qputenv("TZ", "UTC");
    tzset();
    state.entryOrderWanted = false;
    BuildListing(state, view);
    EXPECT_EQ(offsets(), none);
}

TEST_F(BuildListingTest, TotalsCountWhatTheScanListed) {
    addFolder("docs", 1'234'567);
    addFolder("empty");
    addFolder("locked");
    addFile("a.txt", 10);
    addFile("b.txt", 1'000);
    addFile("vanished", 99);
    fs.failOn(Op::FolderFacts, "/data/locked");
    fs.failOn(Op::FileFacts, "/data/vanished");  // the second failure would leave the scan
    // By the time b.txt is reached, locked has already failed, and vanished has not yet been read.
    // Lifting the failures at that point leaves exactly one.
    fs.beforeFacts = [this](Op, const QByteArray& path) {
        if (path == "/data/b.txt") fs.clearFailures();
    };
    state.totals = true;
    BuildListing(state, view);
    const QList<QByteArray> lines = entries();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "");
    // The vanished file was read again (failures cleared): only "locked" is denied.
    EXPECT_EQ(lines.last(), "2 folders, 3 files, 1,235,676 bytes, 1 denied");

    // Off: nothing after the entries; one of each: no plural; cut like every line.
    state.totals = false;
    BuildListing(state, view);
    EXPECT_FALSE(entries().contains(""));
    // Replacing the content in place drops the hook and the old entries while state still points
    // at the same object.
    fs = FakeFileSystem();
    fs.addFolder("/data", {0, kMtime, 0});
    addFolder("one", 1);
    state.totals = true;
    BuildListing(state, view);
    EXPECT_EQ(entries().last(), "1 folder, 0 files, 1 byte, 0 denied");
    // The first 8 characters of the totals line are exactly "1 folder".
    state.layout.cutLength = 8;
    BuildListing(state, view);
    EXPECT_EQ(entries().last(), "1 folder");
}

TEST_F(BuildListingTest, WriteFailureIsReportedAndTheWindowReturnsToIdle) {
    addFile("a");
    state.listing.setText("previous listing");
    state.listingFile = state.listing.bytes();
    // With no earlier failure in the scan, a write error is the one taken over: it is shown as a
    // message and the scan ends normally instead of throwing.
    fs.failOn(Op::Write, "/work/dirlumarist123456789.txt", 28, "No space left on device");
    BuildListing(state, view);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Error 28: No space left on device");
    // The previous listing stays shown, and is what ListingFile is taken to hold.
    EXPECT_EQ(view.listingsShown, 0);
    EXPECT_EQ(state.listing.bytes(), "previous listing");
    EXPECT_EQ(state.listingFile, "previous listing");
    EXPECT_TRUE(view.looksIdle());
    EXPECT_EQ(state.scanPhase, ScanPhase::Idle);
    EXPECT_FALSE(state.listingBusy);
}

TEST_F(BuildListingTest, FailureInTheEntryStepsGoesToTheCaller) {
    // No such folder exists in the fake, so the scan fails before its first pass. A failure here
    // is thrown even though it is the first, and the busy flag stays set while the phase is still
    // Idle.
    state.listedFolder = "/vanished";
    state.scanPhase = ScanPhase::Idle;
    EXPECT_THROW(BuildListing(state, view), PlatformError);
    EXPECT_EQ(state.scanPhase, ScanPhase::Idle);
    EXPECT_TRUE(state.listingBusy);
    EXPECT_FALSE(state.hasCurrentFolder);
    EXPECT_TRUE(state.currentFilePath.isEmpty());
}

TEST_F(BuildListingTest, CancelInEachPass) {
    for (const char* folder : {"f1", "f2", "f3"}) addFolder(folder);
    for (const char* file : {"a1", "a2", "a3"}) addFile(file);

    // During the folder pass: the folder lines so far, no file lines. Each folder gives two
    // turns here: one inside its size read, one after its line.
    int seen = 0;
    view.onYield = [&] {
        // Two turns for each folder put the fourth right after the line of f2, so two folder lines
        // are kept and the file pass does not begin.
        if (++seen == 4) state.cancelRequested = true;
    };
    BuildListing(state, view);
    EXPECT_EQ(entries().size(), 2);
    for (const QByteArray& l : entries()) EXPECT_TRUE(l.contains("<FOLDER>"));
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_EQ(fs.count(Op::FileFacts, "/data/a1"), 0);

    // During the file pass: every folder line and the files so far.
    seen = 0;
    view.onYield = [&] {
        // Three folders use turns 1 to 6, and each file then takes one. Turn 8 follows a2, which
        // gives 3 + 2 = 5 lines.
        if (++seen == 8) state.cancelRequested = true;
    };
    BuildListing(state, view);
    const QList<QByteArray> partial = entries();
    EXPECT_EQ(partial.size(), 5);
    EXPECT_EQ(std::count_if(partial.begin(), partial.end(),
                            [](const QByteArray& l) { return l.contains("<FOLDER>"); }),
              3);
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_TRUE(view.looksIdle());
}

TEST_F(BuildListingTest, CancelWhileAFolderSizeIsReadDropsThatFolder) {
    addFolder("big");
    addFile("a");
    fs.beforeFacts = [&](Op op, const QByteArray& path) {
        // The request arrives as the size read of big begins. A partly read size must not be
        // listed, and the file after it is not reached either.
        if (op == Op::FolderFacts && path == "/data/big") state.cancelRequested = true;
    };
    BuildListing(state, view);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(state.cancelRequested);
}

TEST_F(BuildListingTest, CancelWhileTheNamesAreReadListsNothing) {
    // Read in place and read aside on a thread of its own: Cancel stops the read either way.
    for (const int readers : {0, 2}) {
        SCOPED_TRACE(readers);
        test::EndlessNamesFileSystem endless("/data");
        endless.addFolder("/data", {0, kMtime, 0});
        endless.addFolder("/data/sub", {0, kMtime, kDirectory});
        endless.addFile("/data/f1", {0, kMtime, 0});
        state.fileSystem = &endless;
        state.sizeReaders = readers;
        // Names from an earlier scan must not survive a cancelled read, so the list starts with
        // one that has to be gone afterwards.
        state.file1 = std::make_shared<const NameList>(NameList{"left over"});
        int turns = 0;
        // The names do not run out by themselves, so the scan must keep yielding while they are
        // read; otherwise the third turn would not come and the test would hang.
        view.onYield = [&] {
            if (++turns == 3) state.cancelRequested = true;
        };
        BuildListing(state, view);
        EXPECT_TRUE(endless.toldToStop.load());
        // Taken from the local file system, because listing() looks in the fixture's own.
        const QByteArray written = endless.contents().at("/work/dirlumarist123456789.txt");
        // The head block alone: heading, a blank line, column heading, separator.
        EXPECT_EQ(written.count('\n'), 4) << written.constData();
        EXPECT_TRUE(written.endsWith("=\r\n"));
        EXPECT_TRUE(state.file1->empty());
        EXPECT_EQ(endless.count(Op::FolderFacts, "/data/sub"), 0);
        EXPECT_EQ(endless.count(Op::FileFacts, "/data/f1"), 0);
        EXPECT_FALSE(state.cancelRequested);
        EXPECT_TRUE(view.looksIdle());
    }
}

TEST_F(BuildListingTest, FoldersAtTopPutsFolderLinesFirstAndWritesListingFileOnce) {
    addFile("a");
    addFolder("b");
    state.totals = true;
    BuildListing(state, view);
    // Serves as the reference for the second scan. The clock is fixed, so both headings carry the
    // same time and the two texts can be compared byte for byte.
    const QByteArray plain = listing();
    state.foldersAtTop = true;
    BuildListing(state, view);
    // As the menu's rewrite leaves it: folder lines first, the blank and totals lines after the
    // files, each line with CR LF; ListingFile holds one CR LF more than is shown.
    const QByteArray shown = withFoldersFirst(plain);
    EXPECT_EQ(state.listing.bytes(), shown);
    EXPECT_EQ(view.viewer, QString::fromUtf8(shown));
    EXPECT_EQ(listing(), shown + "\r\n");
    EXPECT_EQ(state.listingFile, listing());
    EXPECT_EQ(fs.count(Op::CreateFile, "/work/dirlumarist123456789.txt"), 2);  // one a scan
    const QList<QByteArray> lines = listing().split('\n');
    EXPECT_TRUE(lines[4].startsWith("b <FOLDER>"));
    EXPECT_TRUE(lines[5].startsWith("a "));
}

TEST_F(BuildListingTest, HostileNamesStayOneLineEach) {
    // Control characters and Unicode line or direction characters each become one "?", however
    // many bytes they take: U+202E has three bytes and U+0085 two. A byte that is not valid UTF-8
    // becomes U+FFFD instead.
    addFile("new\nline");
    addFile("bad\xff");
    addFolder("tab\there");
    addFile("rlo\xE2\x80\xAEtxt.exe");
    addFile("ls\xE2\x80\xA8ps\xE2\x80\xA9nel\xC2\x85");
    // The name's 4 cells and the 9 of the folder mark make 13, which leaves 27 blanks up to column
    // 40. Padding by character count would add 29, so the expected line is put together by hand.
    addFolder("\xE6\x95\xB0\xE6\x8D\xAE");  // two wide characters: 4 cells
    BuildListing(state, view);
    EXPECT_EQ(
        entries(),
        (QList<QByteArray>{
            line("bad\xEF\xBF\xBD", 0, "          ", false),
            line("ls?ps?nel?", 0, "          ", false), line("new?line", 0, "          ", false),
            line("rlo?txt.exe", 0, "          ", false), line("tab?here", 0, "         F", true),
            "\xE6\x95\xB0\xE6\x8D\xAE <FOLDER>" + QByteArray(27, ' ') +
                line("", 0, "         F", true).mid(40)}));
}

// The listed folder's own name is shown by the same rule as the names in it.
TEST_F(BuildListingTest, HeadingShowsTheFolderByTheDisplayRule) {
    // ESC, BEL, CR and U+202E each turn into "?", while the printable characters between them
    // stay. The shown heading has 50 characters, 52 with CR LF, and (88 - 52) / 2 gives the 18
    // blanks. The folder is still opened by its unchanged native name.
    const QByteArray native = "/data/e\x1B]0;x\x07\rvil\xE2\x80\xAE";
    fs.addFolder(native, {0, kMtime, 0});
    state.listedFolder = native;
    BuildListing(state, view);
    EXPECT_TRUE(listing().startsWith(QByteArray(18, ' ') +
                                     "Folder /data/e?]0;x??vil? -- 12/15/2026 9:27:05 PM\r\n\r\n"))
        << listing().left(100).constData();
}

// Break Long Folder Name with a path whose heading puts the date's "/" within the width.
TEST_F(BuildListingTest, BreakHeadingBreaksAfterThePathsLastSeparator) {
    // The unbroken heading is 7 + 60 + 4 + 21 = 92 characters, wider than 88, so it gets no
    // leading blanks. The slashes of the date fall within the first 88, and a search for the last
    // "/" in that range would wrongly split the date.
    const QByteArray folder = "/data/" + QByteArray(54, 'p');  // 60 characters
    fs.addFolder(folder, {0, kMtime, 0});
    state.listedFolder = folder;
    state.breakHeading = true;
    BuildListing(state, view);
    EXPECT_TRUE(listing().startsWith("Folder /data/\r\n" + QByteArray(54, 'p') +
                                     " -- 12/15/2026 9:27:05 PM\r\n\r\n" + fullColumnHeading(40)))
        << listing().left(120).constData();
    state.breakHeading = false;
    BuildListing(state, view);
    EXPECT_TRUE(listing().startsWith("Folder " + folder + " -- 12/15/2026 9:27:05 PM\r\n\r\n"));
}

}  // namespace
}  // namespace lumarist
