/*
 * Plays a file system out of memory for tests, with planted failures and a count of calls. Added
 * entries live in items_ and file bytes in contents_, under paths without trailing slashes.
 * Operations that open, read, write or delete go through check(), which counts the call and then
 * throws what failOn() planted for that operation and path, before the operation takes effect. A
 * folder object takes its names once, when opened, but looks up facts live, so an entry removed in
 * between ends in EntryGone.
 */
#include "support/FakeFileSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumarist::test {

namespace {

// The size test keeps the root as "/", while "/a//" becomes "/a".
QByteArray trimmed(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

NameList packed(const std::vector<QByteArray>& names) {
    NameList list;
    for (const QByteArray& name : names) list.push_back(name);
    return list;
}

class FakeFolder : public Folder {
public:
    // The path must be trimmed already. The two name lists are filled from path_, so path_ has to
    // stay declared ahead of them.
    FakeFolder(FakeFileSystem& fs, QByteArray path)
        : fs_(fs),
          path_(std::move(path)),
          subFolders_(fs.children(path_, true)),
          files_(packed(fs.children(path_, false))) {}

    const std::vector<QByteArray>& subFolders() const override { return subFolders_; }
    const NameList& files() const override { return files_; }

    ItemFacts folderFacts(const QByteArray& name, const KeepGoing& keepGoing) override {
        const QByteArray full = join(name);
        // The hook runs ahead of the keepGoing test, so a hook that cancels stops this very read,
        // before check() counts it. A hook that removes the entry makes facts() throw EntryGone.
        if (fs_.beforeFacts) fs_.beforeFacts(FakeFileSystem::Op::FolderFacts, full);
        if (keepGoing && !keepGoing()) throw SizeReadStopped();
        fs_.check(FakeFileSystem::Op::FolderFacts, full);
        return fs_.facts(full);
    }

    ItemFacts fileFacts(QByteArrayView name) override {
        const QByteArray full = join(name.toByteArray());
        if (fs_.beforeFacts) fs_.beforeFacts(FakeFileSystem::Op::FileFacts, full);
        fs_.check(FakeFileSystem::Op::FileFacts, full);
        return fs_.facts(full);
    }

private:
    QByteArray join(const QByteArray& name) const {
        return path_ == "/" ? "/" + name : path_ + '/' + name;
    }
    FakeFileSystem& fs_;
    QByteArray path_;
    std::vector<QByteArray> subFolders_;
    NameList files_;
};

class FakeOutputFile : public OutputFile {
public:
    FakeOutputFile(FakeFileSystem& fs, QByteArray path) : fs_(fs), path_(std::move(path)) {}
    void write(const char* data, qsizetype size) override {
        // A planted failure throws before the append, so the stored content stays as the last good
        // write left it. Each good write stores the whole content so far, which makes it visible
        // in contents() before close().
        fs_.check(FakeFileSystem::Op::Write, path_);
        content_.append(data, size);
        fs_.store(path_, content_);
    }
    void close() override { fs_.check(FakeFileSystem::Op::Close, path_); }

private:
    FakeFileSystem& fs_;
    QByteArray path_;
    QByteArray content_;
};

}  // namespace

void FakeFileSystem::addFolder(const QByteArray& path, ItemFacts facts) {
    facts.attributes |= kDirectory;
    items_.push_back({trimmed(path), {true, facts}});
}

void FakeFileSystem::addFile(const QByteArray& path, ItemFacts facts, const QByteArray& content) {
    items_.push_back({trimmed(path), {false, facts}});
    // Empty content makes no entry in contents_: fileExists() still finds the file through items_,
    // but readFile() throws error 2.
    if (!content.isEmpty()) contents_[trimmed(path)] = content;
}

void FakeFileSystem::remove(const QByteArray& path) {
    const QByteArray p = trimmed(path);
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const auto& item) { return item.first == p; }),
                 items_.end());
    contents_.erase(p);
}

void FakeFileSystem::failOn(Op op, const QByteArray& path, int number, const QString& text) {
    failures_.insert_or_assign({op, trimmed(path)}, PlatformError(number, text));
}

int FakeFileSystem::count(Op op, const QByteArray& path) const {
    const auto it = counts_.find({op, trimmed(path)});
    return it == counts_.end() ? 0 : it->second;
}

void FakeFileSystem::check(Op op, const QByteArray& path) {
    const QByteArray p = trimmed(path);
    // Counted before the throw, so count() includes the failed attempts.
    ++counts_[{op, p}];
    const auto it = failures_.find({op, p});
    if (it != failures_.end()) throw it->second;
}

const FakeFileSystem::Item* FakeFileSystem::find(const QByteArray& path) const {
    const QByteArray p = trimmed(path);
    for (const auto& item : items_)
        if (item.first == p) return &item.second;
    return nullptr;
}

ItemFacts FakeFileSystem::facts(const QByteArray& path) const {
    const Item* item = find(path);
    if (item == nullptr) throw EntryGone();  // removed since the names were read
    return item->facts;
}

// Gives direct children only, in the order added. For "/a" the prefix is "/a/": "/a/b" gives "b",
// "/a/b/c" leaves "b/c" and is skipped, and "/ab" does not match. Apart from the root, the folder
// must come without a trailing slash.
std::vector<QByteArray> FakeFileSystem::children(const QByteArray& folder, bool folders) const {
    const QByteArray prefix = folder == "/" ? QByteArray("/") : folder + '/';
    std::vector<QByteArray> names;
    for (const auto& [path, item] : items_) {
        if (item.folder != folders || !path.startsWith(prefix) || path == folder) continue;
        const QByteArray rest = path.mid(prefix.size());
        if (!rest.contains('/')) names.push_back(rest);
    }
    return names;
}

// The names are at hand at once: there is no read to stop.
std::unique_ptr<Folder> FakeFileSystem::getFolder(const QByteArray& path, const KeepGoing&) {
    check(Op::GetFolder, path);
    const Item* item = find(path);
    if (item == nullptr || !item->folder)
        throw PlatformError(2, QStringLiteral("No such file or directory"));
    return std::make_unique<FakeFolder>(*this, trimmed(path));
}

std::vector<QByteArray> FakeFileSystem::fileNames(const QByteArray& path) {
    check(Op::FileNames, path);
    if (!folderExists(path)) throw PlatformError(2, QStringLiteral("No such file or directory"));
    return children(trimmed(path), false);
}

bool FakeFileSystem::folderExists(const QByteArray& path) {
    const Item* item = find(path);
    return item != nullptr && item->folder;
}

bool FakeFileSystem::fileExists(const QByteArray& path) {
    const Item* item = find(path);
    // A file made only by createFile() or writeWholeFile() has no entry in items_, so it exists
    // here but children() does not list it.
    return (item != nullptr && !item->folder) || contents_.count(trimmed(path)) != 0;
}

// The careful whole-file write: counted, and made to fail, as Op::Copy to the path.
void FakeFileSystem::writeWholeFile(const QByteArray& path, const QByteArray& content) {
    check(Op::Copy, path);
    contents_[trimmed(path)] = content;
}

void FakeFileSystem::deleteFile(const QByteArray& path) {
    check(Op::Delete, path);
    if (contents_.erase(trimmed(path)) == 0)
        throw PlatformError(2, QStringLiteral("No such file or directory"));
}

std::unique_ptr<OutputFile> FakeFileSystem::createFile(const QByteArray& path) {
    check(Op::CreateFile, path);
    // The subscript makes the entry if there is none, so the file exists, empty, before the first
    // write.
    contents_[trimmed(path)].clear();
    return std::make_unique<FakeOutputFile>(*this, trimmed(path));
}

QByteArray FakeFileSystem::readFile(const QByteArray& path) {
    check(Op::ReadFile, path);
    const auto it = contents_.find(trimmed(path));
    if (it == contents_.end()) throw PlatformError(2, QStringLiteral("No such file or directory"));
    return it->second;
}

std::unique_ptr<Folder> EndlessNamesFileSystem::getFolder(const QByteArray& path,
                                                          const KeepGoing& keepGoing) {
    if (path != endless_) return FakeFileSystem::getFolder(path, keepGoing);
    ++endlessReads;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Asks about once a millisecond. The deadline ends the wait when keepGoing is empty or never
    // says stop, and the folder is then read normally. A stopped read never reaches check(), so it
    // shows in endlessReads but not in count().
    while (std::chrono::steady_clock::now() < deadline) {
        if (keepGoing && !keepGoing()) {
            toldToStop = true;
            throw SizeReadStopped();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return FakeFileSystem::getFolder(path, keepGoing);
}

}  // namespace lumarist::test
