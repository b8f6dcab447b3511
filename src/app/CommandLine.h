#pragma once

#include "app/BatchRequest.h"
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

// Thrown for a value the command line cannot take ("/nf" beyond 32 bits, "/hl" beyond 16), and
// for anything else that ends a batch run with "Command Line Argument Error!". `cause` says what
// went wrong, as a user reads it ("/nf 1e99: value out of range"); it may be empty.
struct CommandLineError {
    QString cause;
};

// Applies the six switches in order, every token tested (value tokens too), later ones winning:
// "/s" FILE, "/nf" N, "/hl" N, "/tn", "/ft", "/no", and the additions "/iso", "/lf", "/cmp"
// FILE, "/csv" FILE, "/json" FILE. Sets the batch request's paths and the options' layout
// values and flags; throws CommandLineError.
void applySwitches(const QList<QByteArray>& tokens, ListingOptions& options, BatchRequest& batch);

// The tokens after the folder that look like switches ("/S", "/save") but are none, nor the value
// of one, in their order. They change nothing; a user is told of them, as they are most likely
// typing mistakes.
QList<QByteArray> ignoredTokens(const QByteArray& commandLine);

}  // namespace lumarist
