#pragma once

#include "listing/MainView.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <vector>

namespace lumarist {

struct MainState;

// What an entry of the folder is. A folder or file whose facts could not be read is Denied.
enum class EntryType { Folder, File, Link, Special, Denied };

// "file", "folder", "link", "special" or "denied".
QByteArray entryTypeName(EntryType type);

// One entry of a folder as data: its native name, what it is and its facts.
struct FolderEntry {
    QByteArray native;  // the name as the file system has it (bytes)
    QByteArray shown;   // the name as the listing shows it
    EntryType type = EntryType::File;
    bool isFolder = false;  // a sub-folder, readable or not
    ItemFacts facts;        // zero for a denied entry
};

// Reads every sub-folder and file of the folder, each through its native name, in the listing's
// order of the shown names. An entry whose facts fail is kept as Denied; only the folder itself
// failing to open, or keepGoing saying stop (SizeReadStopped), leaves by exception.
std::vector<FolderEntry> readFolderEntries(FileSystem& fileSystem, const QByteArray& folderPath,
                                           const KeepGoing& keepGoing);

// The entries of the listed folder, read as a scan reads: the window is busy meanwhile (the
// same controls disabled, Cancel enabled), the event loop gets its turns, and Cancel stops the
// read with SizeReadStopped. The window is idle again afterwards, whatever happened.
std::vector<FolderEntry> readShownFolderEntries(MainState& state, MainView& view);

// The name as the listing's name field shows it: folders carry " <FOLDER>".
QByteArray shownNameField(const FolderEntry& entry);

}  // namespace lumarist
