#pragma once

#include "platform/NameList.h"

#include <QByteArray>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace lumarist {

// Attribute bits as the listing knows them.
enum Attribute : int {
    kReadOnly = 1,
    kHidden = 2,
    kSystem = 4,
    kVolume = 8,
    kDirectory = 16,
    kArchive = 32,
    kAlias = 64,
    kCompressed = 128,
};

// A count of bytes that no tree can overflow: a folder may hold any number of files of up to
// 2^63 - 1 bytes each (sparse files reach that on tmpfs). GCC and Clang give a 128-bit integer
// on every target we build for; a compiler without one needs a two-word type in its place.
__extension__ typedef __int128 ByteCount;

// What the listing needs to know about one item.
struct ItemFacts {
    ByteCount size = 0;   // bytes; for a folder, each regular file beneath it once
    qint64 modified = 0;  // seconds since the epoch
    int attributes = 0;
    quint32 nanoseconds = 0;  // of the modification time, beyond `modified`
};

// Thrown when the entry asked about is no longer there (removed, or no longer a folder where a
// folder was named): a folder that changes while it is read is normal, and such an entry is
// simply gone.
class EntryGone : public std::exception {
public:
    const char* what() const noexcept override { return "entry gone"; }
};

// The facts of one item, or the failure that reading them met.
struct FactsOrFailure {
    ItemFacts facts;
    std::exception_ptr failure;
};

// Thrown out of a folder's size read when the caller asked it to stop.
class SizeReadStopped : public std::exception {
public:
    const char* what() const noexcept override { return "size read stopped"; }
};

// Called now and then while a folder tree is being summed; returning false stops the read
// (SizeReadStopped is thrown).
using KeepGoing = std::function<bool()>;

// One folder, opened and read once: its sub-folders and files by native name (bytes, never
// re-encoded), and the facts of each of them read relative to the open folder.
class Folder {
public:
    virtual ~Folder() = default;
    virtual const std::vector<QByteArray>& subFolders() const = 0;
    virtual const NameList& files() const = 0;
    // The files' names for the caller to keep, taken from the folder where it can give them up
    // (files() is then empty), so that a million names are not held twice; a copy otherwise.
    virtual NameList takeFiles() { return files(); }
    // Size of everything beneath the sub-folder, then its date and attributes. Links are never
    // followed and every directory is summed once. A failure inside the sub-folder's tree names
    // the innermost path that failed, relative to this folder (PlatformError::path). Both throw
    // EntryGone for an entry that is no longer there.
    virtual ItemFacts folderFacts(const QByteArray& name, const KeepGoing& keepGoing) = 0;
    virtual ItemFacts fileFacts(QByteArrayView name) = 0;
    // The facts of many files, out[i] for names[i], each with its own failure. Where the system
    // takes many metadata calls in one go, a large folder costs far fewer trips to it.
    virtual void fileFactsMany(std::span<const QByteArrayView> names,
                               std::span<FactsOrFailure> out) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            try {
                out[i] = {fileFacts(names[i]), nullptr};
            } catch (...) {
                out[i] = {{}, std::current_exception()};
            }
        }
    }
};

// Told of a folder's files while its names are still being read, so that their facts can be
// asked for before the last name is in: on a cold disk the names come in at the device's pace,
// and the metadata calls fill the wait. Called on the thread that reads, in the folder's order;
// a file system that cannot hand the names over as it reads them tells nothing, and the files
// are then all in files() once the folder is returned.
class FilesAsRead {
public:
    virtual ~FilesAsRead() = default;
    // names[k] is files()[first + k]; the batches follow one another without a gap, and the
    // views last only for the call. From the first call on, `folder` answers fileFacts and
    // fileFactsMany for the names told, on any thread; nothing else is asked of it until it is
    // returned.
    virtual void filesRead(Folder& folder, std::size_t first,
                           std::span<const QByteArrayView> names) = 0;
    // The read failed or was stopped, whether names were told or not: the folder is about to be
    // let go. Returns once nothing is asked of it any more.
    virtual void readFailed() = 0;
};

// A file being written from start to end. close() reports what the system refused, a full
// disk included; the destructor closes silently when a failure is already on its way out.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(const char* data, qsizetype size) = 0;
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    virtual void close() = 0;
};

// The file-system service. Paths are native (bytes). Every failure is a PlatformError.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens the folder and reads its names. keepGoing, when given, is asked every few hundred
    // names, on the thread that reads; a false answer stops the read with SizeReadStopped.
    virtual std::unique_ptr<Folder> getFolder(const QByteArray& path,
                                              const KeepGoing& keepGoing) = 0;
    std::unique_ptr<Folder> getFolder(const QByteArray& path) { return getFolder(path, {}); }
    // The same, telling `asRead` of the files as they are read where the system allows it.
    virtual std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing,
                                              FilesAsRead* asRead) {
        (void)asRead;
        return getFolder(path, keepGoing);
    }
    // The bare names of the folder's files (everything that is not a folder), hidden ones too.
    virtual std::vector<QByteArray> fileNames(const QByteArray& path) = 0;
    // The bare names of what leads to a folder from this one, hidden ones too: its sub-folders
    // and the links to a folder (the folder tree's rows). Nothing in the folder is opened.
    virtual std::vector<QByteArray> subFolderNames(const QByteArray& path) {
        return getFolder(path)->subFolders();
    }
    virtual bool folderExists(const QByteArray& path) = 0;
    virtual bool fileExists(const QByteArray& path) = 0;
    // Puts `content` at the path. An existing target is rewritten as itself (owner, group, mode,
    // ACLs, extended attributes and hard links kept) once the new content is known to fit; one
    // whose owner write bit is clear is refused.
    virtual void writeWholeFile(const QByteArray& path, const QByteArray& content) = 0;
    // The same for content made of pieces, put one after the other: a large text made in parts
    // is never held twice.
    virtual void writeWholeFile(const QByteArray& path, const std::vector<QByteArray>& pieces) {
        QByteArray content;
        for (const QByteArray& piece : pieces) content += piece;
        writeWholeFile(path, content);
    }
    // Makes ready a save that writeWholeFile is to make at `path` later in the run, before its
    // content is known: the file there is looked at and its earlier content kept aside now,
    // nothing of it changed. Several paths may be made ready at once, each on a thread of its
    // own. The save takes what was made ready only while the same file, unchanged, stands at
    // the path, and otherwise does it all itself, so that whatever fails here is met again by
    // the save, at its turn. What no save takes is let go when the file system goes.
    virtual void prepareSave(const QByteArray& path) { (void)path; }
    virtual void deleteFile(const QByteArray& path) = 0;
    // Creates or empties the file for writing; only the program itself can read it.
    virtual std::unique_ptr<OutputFile> createFile(const QByteArray& path) = 0;
    virtual QByteArray readFile(const QByteArray& path) = 0;
    // The file's content, or nothing when it is longer than `maxBytes` or holds a line (up to
    // and with its LF) longer than `maxLineBytes`. Such a file is given up as soon as that shows,
    // without reading it to its end: a sparse file of terabytes, a device that never ends.
    virtual std::optional<QByteArray> readFileWithin(const QByteArray& path, qint64 maxBytes,
                                                     qint64 maxLineBytes) {
        QByteArray content = readFile(path);
        if (content.size() > maxBytes) return std::nullopt;
        for (qsizetype start = 0; start < content.size();) {
            qsizetype end = content.indexOf('\n', start);
            end = end < 0 ? content.size() : end + 1;
            if (end - start > maxLineBytes) return std::nullopt;
            start = end;
        }
        return content;
    }
    // As readFileWithin, for a caller that reads a file before its turn, on a thread of its own:
    // nothing, without waiting, for anything but a regular file (a FIFO or a device is not even
    // opened), and nothing from a file system that does not read ahead. The caller then reads it
    // in its turn.
    virtual std::optional<QByteArray> readRegularFileWithin(const QByteArray& path, qint64 maxBytes,
                                                            qint64 maxLineBytes) {
        Q_UNUSED(path);
        Q_UNUSED(maxBytes);
        Q_UNUSED(maxLineBytes);
        return std::nullopt;
    }
};

}  // namespace lumarist
