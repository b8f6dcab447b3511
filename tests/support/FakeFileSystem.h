#pragma once

#include "support/Printers.h"

#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace lumarist::test {

// An in-memory file system whose every operation on any named item can be made to fail with
// any number and text.
class FakeFileSystem : public FileSystem {
public:
    enum class Op {
        GetFolder,
        FileNames,
        FolderFacts,
        FileFacts,
        CreateFile,
        Write,
        Close,
        ReadFile,
        Copy,
        Delete
    };

    void addFolder(const QByteArray& path, ItemFacts facts = {});
    void addFile(const QByteArray& path, ItemFacts facts = {}, const QByteArray& content = {});
    void remove(const QByteArray& path);
    void failOn(Op op, const QByteArray& path, int number = 13,
                const QString& text = QStringLiteral("Permission denied"));
    void clearFailures() { failures_.clear(); }

    // Called before the facts of a folder or file are read (to cancel, remove, count...).
    std::function<void(Op, const QByteArray& path)> beforeFacts;
    // How many times each op reached each path.
    int count(Op op, const QByteArray& path) const;
    const std::map<QByteArray, QByteArray>& contents() const { return contents_; }

    using FileSystem::getFolder;
    std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing) override;
    std::vector<QByteArray> fileNames(const QByteArray& path) override;
    bool folderExists(const QByteArray& path) override;
    bool fileExists(const QByteArray& path) override;
    void writeWholeFile(const QByteArray& path, const QByteArray& content) override;
    void deleteFile(const QByteArray& path) override;
    std::unique_ptr<OutputFile> createFile(const QByteArray& path) override;
    QByteArray readFile(const QByteArray& path) override;

    // Used by the fake folder and file objects.
    void check(Op op, const QByteArray& path);
    ItemFacts facts(const QByteArray& path) const;
    std::vector<QByteArray> children(const QByteArray& folder, bool folders) const;
    void store(const QByteArray& path, const QByteArray& content) { contents_[path] = content; }

private:
    struct Item {
        bool folder;
        ItemFacts facts;
    };
    std::vector<std::pair<QByteArray, Item>> items_;  // insertion order is the service's order
    std::map<std::pair<Op, QByteArray>, PlatformError> failures_;
    std::map<std::pair<Op, QByteArray>, int> counts_;
    std::map<QByteArray, QByteArray> contents_;
    const Item* find(const QByteArray& path) const;
};

// A file system whose names read of one folder goes on until it is told to stop (or five
// seconds pass), asking whether to go on as a long read does; every other folder reads at once.
class EndlessNamesFileSystem : public FakeFileSystem {
public:
    explicit EndlessNamesFileSystem(QByteArray endless) : endless_(std::move(endless)) {}
    std::atomic<bool> toldToStop{false};
    std::atomic<int> endlessReads{0};  // reads of that folder begun
    using FakeFileSystem::getFolder;
    std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing) override;

private:
    QByteArray endless_;
};

}  // namespace lumarist::test
