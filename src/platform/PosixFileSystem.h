#pragma once

#include "platform/FileSystem.h"

#include <array>
#include <memory>
#include <mutex>

namespace lumarist {

// The file system through the POSIX calls: one metadata call per entry, relative to the open
// folder, links never followed, errno and strerror carried in every failure. A file made by
// createFile that is not written to its end and closed (a full disk, a failure on the way) is
// removed.
class PosixFileSystem : public FileSystem {
public:
    PosixFileSystem();
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    using FileSystem::getFolder;
    std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing) override;
    std::unique_ptr<Folder> getFolder(const QByteArray& path, const KeepGoing& keepGoing,
                                      FilesAsRead* asRead) override;
    std::vector<QByteArray> fileNames(const QByteArray& path) override;
    std::vector<QByteArray> subFolderNames(const QByteArray& path) override;
    bool folderExists(const QByteArray& path) override;
    bool fileExists(const QByteArray& path) override;
    void writeWholeFile(const QByteArray& path, const QByteArray& content) override;
    void writeWholeFile(const QByteArray& path, const std::vector<QByteArray>& pieces) override;
    void prepareSave(const QByteArray& path) override;
    void deleteFile(const QByteArray& path) override;
    std::unique_ptr<OutputFile> createFile(const QByteArray& path) override;
    QByteArray readFile(const QByteArray& path) override;
    std::optional<QByteArray> readFileWithin(const QByteArray& path, qint64 maxBytes,
                                             qint64 maxLineBytes) override;
    std::optional<QByteArray> readRegularFileWithin(const QByteArray& path, qint64 maxBytes,
                                                    qint64 maxLineBytes) override;

    struct PreparedSave;

private:
    // The saves made ready, each in the place of one of the working folder's names for them.
    static constexpr std::size_t kPreparedPlaces = 3;
    std::unique_ptr<PreparedSave> takePrepared(const QByteArray& path);

    std::mutex mutex_;
    std::array<std::unique_ptr<PreparedSave>, kPreparedPlaces> prepared_;
    std::array<QByteArray, kPreparedPlaces> preparing_;  // the paths being made ready
};

// The attribute value of an item from its mode bits and its name.
int attributesOf(unsigned int mode, QByteArrayView name);

}  // namespace lumarist
