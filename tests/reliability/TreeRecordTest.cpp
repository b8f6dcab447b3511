// The record of a whole tree, with and without the files' contents, made and compared by the real
// program: changes deep in the tree, hostile names, content hashes, unreadable entries, a tree
// deeper than any path.
#include "Program.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <atomic>
#include <thread>

namespace lumarist {
namespace {

using test::entryLines;
using test::Outcome;
using test::runProgram;
using test::TempDir;
using test::text;

constexpr qint64 kMade = 1'700'000'000;

// Makes the folder and every folder above it that is missing.
void makeFolders(const TempDir& root, const QByteArray& relative) {
    QByteArray path;
    for (const QByteArray& name : relative.split('/')) {
        path += (path.isEmpty() ? "" : "/") + name;
        if (!QFileInfo::exists(text(root / path))) root.mkdir(path);
    }
}

// The lines of a record, each as an object, the heading first.
QList<QJsonObject> recordLines(const QByteArray& record) {
    QList<QJsonObject> lines;
    for (const QByteArray& line : record.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        lines << document.object();
    }
    return lines;
}

QJsonObject entryAt(const QList<QJsonObject>& lines, const QString& path) {
    for (const QJsonObject& line : lines)
        if (line.value("path").toString() == path) return line;
    ADD_FAILURE() << "no record of " << path.toStdString();
    return {};
}

// The marker and path of each line of the result with what changed, as "* a/b  size, date".
QList<QByteArray> changes(const QByteArray& result) {
    QList<QByteArray> found;
    const QList<QByteArray> lines = entryLines(result);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype nameEnd = line.indexOf("  ", 3);
        QByteArray shown = line.left(1) + ' ' + line.mid(3, nameEnd - 3).trimmed();
        // A changed line ends in the names of what changed, after two blanks.
        if (line.startsWith('*')) shown += "  " + line.mid(line.lastIndexOf("  ") + 2);
        found << shown;
    }
    return found;
}

// A tree with five files at depth 3, besides two nearer the top.
struct DeepTree {
    DeepTree() {
        makeFolders(root, "t/a/b/c");
        for (const char* name : {"edit.txt", "gone.txt", "size.txt", "date.txt", "mode.txt"})
            root.write("t/a/b/c/" + QByteArray(name), QByteArray("content of ") + name, kMade);
        root.write("t/top.txt", "top", kMade);
        root.write("t/a/one", "1", kMade);
    }

    Outcome record(const QStringList& switches) {
        return runProgram(QStringList{text(root / "t"), "/json", text(root / "rec.jsonl")} +
                          switches);
    }
    Outcome compare() {
        return runProgram({text(root / "t"), "/cmp", text(root / "rec.jsonl"), "/s", "-"});
    }

    // At depth 3: one new, one gone, one resized, one re-dated, one made read-only, and one
    // whose content changed with its size and date put back.
    void changeDeepInside() {
        const QByteArray c = root / "t/a/b/c";
        ASSERT_EQ(::unlink((c + "/gone.txt").constData()), 0);
        root.write("t/a/b/c/new.txt", "new", kMade);
        root.write("t/a/b/c/size.txt", "content of size.txt, longer", kMade);
        root.setMtime("t/a/b/c/date.txt", kMade + 86400);
        ASSERT_EQ(::chmod((c + "/mode.txt").constData(), 0444), 0);
        root.write("t/a/b/c/edit.txt", "CONTENT OF EDIT.TXT", kMade + 5);
        const QByteArray touch = "touch -r '" + c + "/date.txt' -d @" + QByteArray::number(kMade) +
                                 " '" + c + "/edit.txt'";
        ASSERT_EQ(std::system(touch.constData()), 0);
    }

    TempDir root;
};

TEST(TreeRecord, ChangesAtDepthThreeAreFoundByPath) {
    struct Case {
        const char* name;
        QStringList switches;
        QList<QByteArray> expected;
    };
    const Case cases[] = {
        {"with the contents",
         {"/hash"},
         {"* a <FOLDER>  size", "* a/b <FOLDER>  size", "* a/b/c <FOLDER>  size, date",
          "* a/b/c/date.txt  date", "* a/b/c/edit.txt  content", "- a/b/c/gone.txt",
          "* a/b/c/mode.txt  attributes", "+ a/b/c/new.txt", "* a/b/c/size.txt  size, content"}},
        // Without them the silent edit cannot show.
        {"without the contents",
         {"/r"},
         {"* a <FOLDER>  size", "* a/b <FOLDER>  size", "* a/b/c <FOLDER>  size, date",
          "* a/b/c/date.txt  date", "- a/b/c/gone.txt", "* a/b/c/mode.txt  attributes",
          "+ a/b/c/new.txt", "* a/b/c/size.txt  size"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeepTree tree;
        const Outcome made = tree.record(c.switches);
        ASSERT_EQ(made.status, 0) << made.err.constData();
        const Outcome same = tree.compare();
        EXPECT_EQ(same.status, 0) << same.err.constData();
        EXPECT_TRUE(same.out.contains("\r\n0 new, 0 gone, 0 changed, 0 unreadable, 10 same\r\n"))
            << same.out.constData();
        tree.changeDeepInside();
        const Outcome changed = tree.compare();
        EXPECT_EQ(changed.status, 4) << changed.err.constData();
        EXPECT_EQ(changes(changed.out), c.expected) << changed.out.constData();
        EXPECT_TRUE(changed.out.contains("1 new, 1 gone, "));
    }
}

TEST(TreeRecord, AnUnchangedTreeGivesTheSameRecordButForItsTime) {
    DeepTree tree;
    ASSERT_EQ(tree.record({"/hash"}).status, 0);
    const QByteArray first = test::readAll(tree.root / "rec.jsonl");
    ::sleep(1);
    ASSERT_EQ(tree.record({"/hash"}).status, 0);
    const QByteArray second = test::readAll(tree.root / "rec.jsonl");
    const qsizetype headingEnd = first.indexOf('\n');
    EXPECT_EQ(first.mid(headingEnd), second.mid(second.indexOf('\n')));
    EXPECT_NE(first.left(headingEnd), second.left(second.indexOf('\n')));
    const QList<QJsonObject> lines = recordLines(first);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0].value("record").toString(), "tree");
    EXPECT_EQ(lines[0].value("content").toString(), "sha256");
    // Folder by folder: the listed folder's entries, then each sub-folder's.
    QStringList paths;
    for (qsizetype i = 1; i < lines.size(); ++i) paths << lines[i].value("path").toString();
    EXPECT_EQ(paths, QStringList({"a", "top.txt", "a/b", "a/one", "a/b/c", "a/b/c/date.txt",
                                  "a/b/c/edit.txt", "a/b/c/gone.txt", "a/b/c/mode.txt",
                                  "a/b/c/size.txt"}));
    // A folder's size is the bytes of the files beneath it.
    EXPECT_EQ(entryAt(lines, "a/b/c").value("size").toInteger(), 5 * 11 + 8 + 8 + 8 + 8 + 8);
}

TEST(TreeRecord, HashesAreThoseOfSha256sum) {
    TempDir root;
    makeFolders(root, "t/deep/er");
    const qsizetype sizes[] = {0, 1, 63, 64, 65, (1 << 20) + 3, 5 << 20};
    QStringList files;
    for (const qsizetype size : sizes) {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) content[i] = char((i * 7919 + size) & 0xff);
        const QByteArray name = "t/deep/er/f" + QByteArray::number(size);
        root.write(name, content);
        files << text(root / name);
    }
    const Outcome made = runProgram({text(root / "t"), "/json", "-", "/hash"});
    ASSERT_EQ(made.status, 0) << made.err.constData();
    QProcess sum;
    sum.start("sha256sum", files);
    ASSERT_TRUE(sum.waitForFinished(30000));
    const QList<QJsonObject> lines = recordLines(made.out);
    for (const QByteArray& line : sum.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        const QByteArray path = line.mid(66);
        const QString relative = text(path.mid((root / "t/").size()));
        EXPECT_EQ(entryAt(lines, relative).value("sha256").toString(), QString(line.left(64)))
            << relative.toStdString();
    }
}

// The hash library is loaded by the first content check only: a run without one never opens
// it, and a run that cannot load it says so and keeps the earlier record whole.
TEST(TreeRecord, TheHashLibraryIsLoadedOnlyForContentChecks) {
    const QString why = test::straceUnavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempDir root;
    root.mkdir("t");
    root.write("t/a.txt", "a");
    root.write("rec.jsonl", "earlier");
    const QStringList opens{"strace", "-f", "-qq", "-e", "trace=openat", "-e", "status=successful"};
    Outcome run = runProgram({text(root / "t"), "/r", "/json", text(root / "plain.jsonl")}, opens);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_FALSE(run.err.contains("libcrypto")) << "a record without content checks loaded it";
    run = runProgram({text(root / "t"), "/hash", "/json", text(root / "hashed.jsonl")}, opens);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("libcrypto")) << run.err.constData();

    // Refused wherever the loader looks for it.
    const QStringList refused{"strace",
                              "-f",
                              "-qq",
                              "-o",
                              "/dev/null",
                              "-e",
                              "trace=openat",
                              "-e",
                              "inject=openat:error=EACCES:when=1+",
                              "-P",
                              "/usr/lib/x86_64-linux-gnu/libcrypto.so.3",
                              "-P",
                              "/lib/x86_64-linux-gnu/libcrypto.so.3"};
    run = runProgram({text(root / "t"), "/hash", "/json", text(root / "rec.jsonl")}, refused);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("The content checks' library could not be loaded"))
        << run.err.constData();
    EXPECT_EQ(test::readAll(root / "rec.jsonl"), "earlier");
}

TEST(TreeRecord, HostileNamesReadBackInPython) {
    TempDir root;
    makeFolders(root, "t/one");
    test::makeHostileFolder(root, "t/one/two");
    ASSERT_EQ(::mkfifo((root / "t/one/fifo").constData(), 0644), 0);
    const Outcome made = runProgram({text(root / "t"), "/json", text(root / "rec.jsonl"), "/hash"});
    ASSERT_EQ(made.status, 0) << made.err.constData();
    // Every line is JSON; every path from its raw bytes is an entry of the tree, and every entry
    // of the tree has its line.
    const char* script = R"(
import base64, json, os, sys
top = os.fsencode(sys.argv[1])
lines = open(sys.argv[2], 'rb').read().decode('utf-8').split('\n')
assert lines[-1] == ''
heading = json.loads(lines[0])
assert heading['record'] == 'tree' and heading['content'] == 'sha256', heading
recorded = {}
for line in lines[1:-1]:
    entry = json.loads(line)
    raw = base64.b64decode(entry['path_base64']) if 'path_base64' in entry else entry['path'].encode()
    recorded[raw] = entry
found = set()
for folder, dirs, files in os.walk(top):
    for name in dirs + files:
        found.add(os.path.relpath(os.path.join(folder, name), top))
assert set(recorded) == found, (set(recorded) ^ found)
assert recorded[b'one/fifo']['kind'] == 'special' and 'sha256' not in recorded[b'one/fifo']
assert recorded[b'one/two/bad\xff\xfe-utf8']['size'] == 50
assert len(recorded[b'one/two/dir\nwith newline/inner']['sha256']) == 64
print(len(recorded))
)";
    QProcess python;
    python.start("python3", {"-c", script, text(root / "t"), text(root / "rec.jsonl")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("14"));
}

TEST(TreeRecord, WithoutARecordToWriteOrCompareIsAUsageError) {
    TempDir root;
    root.mkdir("t");
    for (const QStringList& switches :
         {QStringList{"/r"}, QStringList{"/hash"}, QStringList{"/r", "/csv", "x.csv"},
          QStringList{"/hash", "/s", "x.txt"}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const Outcome run = runProgram(QStringList{text(root / "t")} + switches);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(
            run.err.startsWith("lumarist: '/r' and '/hash' go with '/json FILE' or "
                               "'/cmp FILE'\n"))
            << run.err.constData();
    }
}

TEST(TreeRecord, ATreeDeeperThanAnyPathIsRecordedAndCompared) {
    TempDir root;
    root.mkdir("t");
    // 300 levels of 20 bytes: a path of 6,300 bytes, beyond PATH_MAX.
    const test::DeepChain chain(root / "t", "deep", 300, QByteArray(19, 'd'), 7);
    const Outcome made = runProgram({text(root / "t"), "/json", text(root / "rec.jsonl"), "/hash"});
    ASSERT_EQ(made.status, 0) << made.err.constData();
    const QList<QJsonObject> lines = recordLines(test::readAll(root / "rec.jsonl"));
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject deepest = lines.last();
    EXPECT_GT(deepest.value("path").toString().size(), 6000);
    EXPECT_EQ(deepest.value("kind").toString(), "file");
    EXPECT_EQ(deepest.value("size").toInteger(), 7);
    EXPECT_EQ(deepest.value("sha256").toString().size(), 64);
    const Outcome compared =
        runProgram({text(root / "t"), "/cmp", text(root / "rec.jsonl"), "/s", "-"});
    EXPECT_EQ(compared.status, 0) << compared.err.constData();
    EXPECT_TRUE(compared.out.contains("0 new, 0 gone, 0 changed, 0 unreadable, 302 same"));
}

// The run's working folder lies in the tree it records, at the top, in a sub-folder and deeper:
// it is no entry of the record and adds nothing to a folder's size, and a later run finds no
// entry new or gone. That run makes its folder there (for the earlier content of a large file
// it rewrites) before it walks the tree to compare.
TEST(TreeRecord, TheRunsOwnWorkingFolderIsNoEntry) {
    for (const QByteArray place : {"tmp", "a/tmp", "a/b/c/tmp"}) {
        SCOPED_TRACE(place.constData());
        TempDir root;
        makeFolders(root, "t/" + place);
        const QByteArray runtime = root / "t/" + place;
        // The user's own and private, as a runtime folder must be.
        ASSERT_EQ(::chmod(runtime.constData(), 0700), 0);
        root.write("t/" + place + "/other", "123", kMade);
        const auto inTree = [&](QProcessEnvironment& env) {
            env.insert("XDG_RUNTIME_DIR", text(runtime));
            env.insert("TMPDIR", text(runtime));
        };
        const QByteArray record = root / "rec.jsonl";
        const Outcome made =
            runProgram({text(root / "t"), "/json", text(record), "/hash"}, {}, inTree);
        ASSERT_EQ(made.status, 0) << made.err.constData();
        const QList<QJsonObject> lines = recordLines(test::readAll(record));
        QStringList paths;
        for (qsizetype i = 1; i < lines.size(); ++i) paths << lines[i].value("path").toString();
        QStringList expected;
        QByteArray folder;
        for (const QByteArray& name : place.split('/')) {
            folder += (folder.isEmpty() ? "" : "/") + name;
            expected << text(folder);
        }
        expected << text(place + "/other");
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(entryAt(lines, text(place)).value("size").toInteger(), 3);
        // The run makes its working folder in the runtime folder, which dates it anew: that is
        // the one change.
        root.write("earlier.csv", QByteArray(2 << 20, 'e'));
        const Outcome compared = runProgram(
            {text(root / "t"), "/csv", text(root / "earlier.csv"), "/cmp", text(record), "/s", "-"},
            {}, inTree);
        EXPECT_EQ(compared.status, 4) << compared.err.constData();
        EXPECT_EQ(changes(compared.out), QList<QByteArray>({"* " + place + " <FOLDER>  date"}))
            << compared.out.constData();
    }
}

// Moves folders of a tree about while it is recorded, until it goes: two sub-folders of the
// top trade places, one deeper leaves the tree and comes back, and a link in a chain deeper than
// the walk keeps open leaves its parent and comes back.
class FolderMover {
public:
    FolderMover(QByteArray tree, QByteArray outside)
        : tree_(std::move(tree)), outside_(std::move(outside)) {
        thread_ = std::thread([this] { run(); });
    }
    ~FolderMover() {
        stop_ = true;
        thread_.join();
    }
    FolderMover(const FolderMover&) = delete;
    FolderMover& operator=(const FolderMover&) = delete;

private:
    void moveOutAndBack(const QByteArray& from, const QByteArray& to) {
        if (::rename(from.constData(), to.constData()) == 0) {
            std::this_thread::yield();
            ::rename(to.constData(), from.constData());
        }
    }
    void run() {
        while (!stop_) {
            ::renameat2(AT_FDCWD, (tree_ + "/s0").constData(), AT_FDCWD,
                        (tree_ + "/s1").constData(), RENAME_EXCHANGE);
            moveOutAndBack(tree_ + "/s2/m1", outside_ + "/m1");
            moveOutAndBack(tree_ + "/" + kChainLink, outside_ + "/link");
        }
    }

    QByteArray tree_, outside_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

public:
    // The folder of the chain that comes and goes: at depth 12, below the last levels kept open.
    static constexpr const char* kChainLink = "deep/1/2/3/4/5/6/7/8/9/10/11";
};

// Folders moved while the tree is walked and its files read are entries gone or still there,
// never failures: every run ends with status 0, every record is of entries that were read, and
// the folders nobody moved are recorded whole.
TEST(TreeRecord, FoldersMovedDuringTheWalkAreGoneNotFailures) {
    TempDir root;
    root.mkdir("away");
    makeFolders(root, "t/keep/a/b");
    root.write("t/keep/a/b/f", "kept");
    for (int s = 0; s < 4; ++s)
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 2; ++n) {
                const QByteArray folder = "t/s" + QByteArray::number(s) + "/m" +
                                          QByteArray::number(m) + "/n" + QByteArray::number(n);
                makeFolders(root, folder);
                for (int f = 0; f < 4; ++f) root.write(folder + "/f" + QByteArray::number(f), "x");
            }
    // A chain of 20 levels, each with sub-folders beside the next link.
    QByteArray chain = "t/deep";
    for (int level = 1; level <= 20; ++level) {
        chain += "/" + QByteArray::number(level);
        for (const char* side : {"a", "b", "c"}) {
            makeFolders(root, chain + "/" + side);
            root.write(chain + "/" + side + "/f", "y");
        }
    }
    // Nobody moves these: the ones beside the chain above its link that comes and goes are there
    // too, reached again by their names when the link's way back up is gone.
    QList<QByteArray> keep = {"keep", "keep/a", "keep/a/b", "keep/a/b/f"};
    QByteArray above = "deep";
    for (int level = 1; level <= 10; ++level) {
        above += "/" + QByteArray::number(level);
        for (const char* side : {"/a", "/b", "/c", "/a/f", "/b/f", "/c/f"}) keep << above + side;
    }
    const FolderMover mover(root / "t", root / "away");
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        const QStringList switches = run % 2 == 0 ? QStringList{"/r"} : QStringList{"/hash"};
        const Outcome made =
            runProgram(QStringList{text(root / "t"), "/json", text(root / "rec.jsonl")} + switches);
        ASSERT_EQ(made.status, 0) << made.err.constData();
        EXPECT_EQ(made.err, "");
        const QList<QJsonObject> lines = recordLines(test::readAll(root / "rec.jsonl"));
        QSet<QString> folders;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QJsonObject& line = lines[i];
            const QString path = line.value("path").toString();
            const QString kind = line.value("kind").toString();
            EXPECT_TRUE(kind == "folder" || kind == "file") << path.toStdString();
            EXPECT_FALSE(line.contains("reason")) << path.toStdString();
            EXPECT_FALSE(line.contains("content_error")) << path.toStdString();
            // Each entry stands after the folder that holds it.
            const qsizetype slash = path.lastIndexOf('/');
            if (slash > 0) {
                EXPECT_TRUE(folders.contains(path.left(slash))) << path.toStdString();
            }
            if (kind == "folder") folders.insert(path);
        }
        for (const QByteArray& path : keep) entryAt(lines, text(path));
    }
}

// Large folders are sorted and written in parts side by side: the record holds each entry once,
// in the order the folder's listing shows it, at the top and in a sub-folder.
TEST(TreeRecord, LargeFoldersInTheListingsOrder) {
    TempDir root;
    makeFolders(root, "t/sub");
    // Names whose order folds case and accents, made in no order of theirs.
    const char* const prefixes[] = {"a", "B", "\xc3\xa9", "E", "_"};
    const auto make = [&](const QByteArray& folder, int count) {
        for (int i = 0; i < count; ++i) {
            const QByteArray path =
                root / folder + '/' + prefixes[i % 5] + QByteArray::number((i * 7919) % 100000);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << path.constData();
            ::close(fd);
        }
    };
    make("t", 70000);
    make("t/sub", 10000);
    const Outcome made = runProgram({text(root / "t"), "/json", text(root / "rec.jsonl"), "/r"});
    ASSERT_EQ(made.status, 0) << made.err.constData();
    QList<QByteArray> top, inSub;
    for (const QByteArray& line : test::readAll(root / "rec.jsonl").split('\n')) {
        if (!line.startsWith("{\"path\":\"")) continue;
        const QByteArray path = line.mid(9, line.indexOf('"', 9) - 9);
        if (path.startsWith("sub/"))
            inSub << path.mid(4);
        else if (path != "sub")
            top << path;
    }
    for (const auto& [folder, recorded] :
         {std::pair{QByteArray("t"), top}, std::pair{QByteArray("t/sub"), inSub}}) {
        SCOPED_TRACE(folder.constData());
        const Outcome listed = runProgram({text(root / folder), "/s", "-"});
        ASSERT_EQ(listed.status, 0) << listed.err.constData();
        QList<QByteArray> names;
        for (const QByteArray& line : entryLines(listed.out))
            if (!line.contains("<FOLDER>")) names << line.left(line.indexOf(' '));
        ASSERT_EQ(names.size(), folder == "t" ? 70000 : 10000);
        EXPECT_EQ(recorded, names);
    }
}

// As an ordinary user: a folder and a file that cannot be read keep their reasons, the run is
// delivered (denials give status 0), and a compare of the same tree finds nothing new.
TEST(TreeRecord, UnreadableEntriesAsAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as nobody, which only root can do";
    const QString noTool = test::toolUnavailable("setpriv", {"--help"});
    if (!noTool.isEmpty()) GTEST_SKIP() << noTool.toStdString();
    TempDir root;
    ASSERT_EQ(::chmod(root.path().constData(), 0755), 0);
    makeFolders(root, "t/sub/locked");
    root.write("t/sub/locked/inside", "x");
    root.write("t/sub/secret", "s");
    root.write("t/sub/open", "o");
    ASSERT_EQ(::chmod((root / "t/sub/locked").constData(), 0), 0);
    ASSERT_EQ(::chmod((root / "t/sub/secret").constData(), 0), 0);
    const QByteArray work = root.mkdir("work");
    ASSERT_EQ(::chmod(work.constData(), 0777), 0);
    const QStringList asNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    const auto run = [&](const QStringList& arguments) { return runProgram(arguments, asNobody); };
    const Outcome made = run({text(root / "t"), "/json", text(work + "/rec.jsonl"), "/hash"});
    ASSERT_EQ(made.status, 0) << made.err.constData();
    const QList<QJsonObject> lines = recordLines(test::readAll(work + "/rec.jsonl"));
    const QJsonObject locked = entryAt(lines, "sub/locked");
    EXPECT_EQ(locked.value("kind").toString(), "denied");
    EXPECT_EQ(locked.value("reason").toString(), "Permission denied");
    const QJsonObject secret = entryAt(lines, "sub/secret");
    EXPECT_EQ(secret.value("kind").toString(), "file");
    EXPECT_TRUE(secret.value("sha256").isNull());
    EXPECT_EQ(secret.value("content_error").toString(), "Permission denied");
    EXPECT_EQ(entryAt(lines, "sub/open").value("sha256").toString().size(), 64);
    for (const QJsonObject& line : lines)
        EXPECT_NE(line.value("path").toString(), "sub/locked/inside");

    const Outcome same = run({text(root / "t"), "/cmp", text(work + "/rec.jsonl"), "/s", "-"});
    EXPECT_EQ(same.status, 0) << same.out.constData() << same.err.constData();
    // The folder opened up: what it holds is new, and it is readable again.
    ASSERT_EQ(::chmod((root / "t/sub/locked").constData(), 0755), 0);
    const Outcome opened = run({text(root / "t"), "/cmp", text(work + "/rec.jsonl"), "/s", "-"});
    EXPECT_EQ(opened.status, 4);
    EXPECT_EQ(changes(opened.out),
              QList<QByteArray>({"* sub <FOLDER>  size", "* sub/locked <FOLDER>  readable again",
                                 "+ sub/locked/inside"}))
        << opened.out.constData();
}

}  // namespace
}  // namespace lumarist
