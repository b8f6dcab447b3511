#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace lumarist {

// What the walk found an entry of the tree to be. Unreadable entries keep the system's error
// number; Absent ones vanished while the tree was read and belong to no output.
enum class TreeKind : std::uint8_t { Folder, File, Link, Special, Unreadable, Absent };

// One entry of a tree, packed: its name is kept apart, in one buffer for the whole tree.
struct TreeNode {
    std::uint64_t size = 0;    // a file's bytes; a folder's: every regular file beneath it
    std::int64_t seconds = 0;  // modified, seconds since the epoch
    std::uint64_t nameAt = 0;  // where its name starts in the tree's name buffer
    std::uint32_t nanoseconds = 0;
    std::uint32_t parent = 0;      // the folder it is in (kTop: the listed folder)
    std::uint32_t firstChild = 0;  // a folder's entries: [firstChild, firstChild + childCount)
    std::uint32_t childCount = 0;
    std::uint16_t nameSize = 0;
    std::uint16_t error = 0;  // Unreadable: the system's error number
    TreeKind kind = TreeKind::Absent;
    std::uint8_t attributes = 0;  // the Attribute bits; kDirectory for every folder, read or not
    std::uint16_t hashError = 0;  // a file whose content could not be read: why

    bool isFolder() const { return (attributes & kDirectory) != 0; }
};
static_assert(sizeof(TreeNode) == 48, "a tree of a million entries takes 48 MB of nodes");

// The error number a hash failure carries when the name no longer leads to a regular file.
inline constexpr std::uint16_t kNoLongerRegular = std::numeric_limits<std::uint16_t>::max();

using ContentHash = std::array<unsigned char, 32>;  // SHA-256

// A folder as the system knows it, whatever path leads to it.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Every entry of a folder's tree, read once: a folder's entries stand together, after the folder
// itself, in the order the system gave them.
class WalkedTree {
public:
    static constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();

    std::size_t size() const { return nodes_.size(); }
    const TreeNode& node(std::size_t index) const { return nodes_[index]; }
    QByteArrayView name(std::size_t index) const {
        return QByteArrayView(names_.constData() + nodes_[index].nameAt, nodes_[index].nameSize);
    }
    // The entries directly in the listed folder.
    std::uint32_t topFirst() const { return 0; }
    std::uint32_t topCount() const { return topCount_; }
    // Entry `index`'s path from the listed folder, its names joined by "/".
    QByteArray path(std::size_t index) const;

    bool hashed() const { return !hashes_.empty(); }
    // The content's SHA-256 of a regular file that was read (hashError 0).
    const ContentHash& hash(std::size_t index) const { return hashes_[index]; }

    // Walks the folder's tree: links are never followed, every directory is read once, the walk
    // never leaves the tree and works at any depth (each folder is opened relative to its parent).
    // An entry gone before its turn is left out; one that cannot be read keeps its reason. Only a
    // listed folder that cannot be opened is a PlatformError; Cancel throws SizeReadStopped.
    // `leftOut` (the program's own working folder) is no entry of the tree wherever it lies in it.
    static WalkedTree walk(const QByteArray& folder, const KeepGoing& keepGoing,
                           std::optional<FolderIdentity> leftOut = std::nullopt);

    // How far a hashing run has come.
    struct HashProgress {
        std::uint64_t filesDone = 0, filesTotal = 0, bytesDone = 0, bytesTotal = 0;
    };
    // Reads every regular file of the tree and keeps its SHA-256, on as many threads as the
    // process may run on. Each file is opened relative to its folder (reached again from the
    // listed folder without following a link), read only when it is still a regular file, never
    // a FIFO or a device. `keepGoing` is called every few milliseconds on the calling thread;
    // false stops the run (SizeReadStopped).
    void hashFiles(const QByteArray& folder,
                   const std::function<bool(const HashProgress&)>& keepGoing);

private:
    struct Fragment;
    void append(Fragment&& fragment, std::uint32_t root);

    std::vector<TreeNode> nodes_;
    QByteArray names_;
    std::uint32_t topCount_ = 0;
    std::vector<ContentHash> hashes_;
};

// The first `maxBytes` bytes of a regular file (fewer when it is shorter); nothing when it is no
// regular file or cannot be read. Nothing else is read: a FIFO is never opened for reading.
std::optional<QByteArray> readFileStart(const QByteArray& path, qsizetype maxBytes);

}  // namespace lumarist
