#pragma once

#include "listing/ListingOptions.h"

#include <QByteArray>

namespace lumarist {

// The text as one word for a POSIX shell: in single quotes, a quote written as '\''. Bytes that
// are not UTF-8 cannot travel as clipboard text, so each such byte is made by printf inside the
// word: "$(printf '\377')".
QByteArray shellQuoted(const QByteArray& text);

// Whether a batch command line can name the folder: the arguments are joined with blanks and the
// folder ends before the first blank followed by "/".
bool commandLineCanName(const QByteArray& folder);

// "'PROGRAM' 'FOLDER'" and the words of every switch of the table that the listing's options
// call for, in the table's order: "/nf W /hl C [/tn] [/ft] [/no] [/iso] [/bh] [/tot] /s
// listing.txt". The window has no line-end choice: its listing, like the saved one, ends its
// lines in CR LF, so "/lf" is never part of the command.
QByteArray batchCommandLine(const QByteArray& program, const QByteArray& folder,
                            const ListingOptions& options);

}  // namespace lumarist
