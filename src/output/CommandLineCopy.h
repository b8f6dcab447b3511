#pragma once

#include <QByteArray>

namespace lumarist {

// The text as one word for a POSIX shell: in single quotes, a quote written as '\''. Bytes that
// are not UTF-8 cannot travel as clipboard text, so each such byte is made by printf inside the
// word: "$(printf '\377')".
QByteArray shellQuoted(const QByteArray& text);

// Whether a batch command line can name the folder: the arguments are joined with blanks and the
// folder ends before the first blank followed by "/".
bool commandLineCanName(const QByteArray& folder);

// What the batch command has to reproduce.
struct CommandLineOptions {
    int nameWidth = 40;
    int cutLength = 1000;
    bool namesOnly = false;
    bool truncateNames = false;
    bool foldersAtTop = false;
    bool isoDates = false;
};

// "'PROGRAM' 'FOLDER' /nf W /hl C [/tn] [/ft] [/no] [/iso] /s listing.txt". "/no" comes after
// "/nf", which would bring the full column heading back. The window has no line-end choice: its
// listing, like the saved one, ends its lines in CR LF, so "/lf" is never part of the command.
QByteArray batchCommandLine(const QByteArray& program, const QByteArray& folder,
                            const CommandLineOptions& options);

}  // namespace lumarist
