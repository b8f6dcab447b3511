#pragma once

#include "listing/BatchRequest.h"
#include "listing/CommandSwitches.h"
#include "listing/ListingOptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumarist {

// The command line is the process's arguments exactly as given, bytes and all, joined with
// single blanks. Nothing is decoded: a folder or a save path whose name is not valid text must
// reach the file system as it was typed.
using Arguments = QList<QByteArray>;

QByteArray joinedCommandLine(const Arguments& arguments);

// Tokens split at every single blank: two blanks give an empty token between them.
QList<QByteArray> commandLineTokens(const QByteArray& commandLine);

enum class FolderRule {
    // A folder path starts with "/": the folder is the text before the first blank that is
    // followed by "/", or the whole line when there is none.
    Posix,
    // The text before the first "/", less the blank just before it; a "/" in first place is an
    // error.
    Windows,
};

// The folder a command line names; nothing when the rule finds an error.
std::optional<QByteArray> batchFolderOf(const QByteArray& commandLine, FolderRule rule);

inline constexpr FolderRule kNativeFolderRule =
#ifdef Q_OS_WIN
    FolderRule::Windows;
#else
    FolderRule::Posix;
#endif

// The folder a command line asks to list, when it names one ("$cf" being the current folder).
std::optional<QByteArray> folderToList(const QByteArray& commandLine,
                                       const QByteArray& currentFolder);

// Applies the switches of the table (commandSwitches()) in the order of the tokens, every token
// tested (value tokens too), later ones winning: sets the batch request's paths and the options'
// layout values and flags. A switch that takes a value and stands last is passed over. Throws
// CommandLineError.
void applySwitches(const QList<QByteArray>& tokens, ListingOptions& options, BatchRequest& batch);

// The tokens after the folder that look like switches ("/S", "/save") but are none, nor the value
// of one, in their order. They change nothing; a user is told of them, as they are most likely
// typing mistakes.
QList<QByteArray> ignoredTokens(const QByteArray& commandLine);

}  // namespace lumarist
