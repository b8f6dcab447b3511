#pragma once

#include "listing/ListingLocale.h"
#include "platform/FileSystem.h"

#include <QByteArray>

namespace lumarist {

// The program-wide layout values. The listing text is UTF-8; "characters" are code points.
// Widths that fill, centre or break (the name field, TruncateNames, the heading) count screen
// cells, so the columns line up behind wide and accented names; a cut never splits a character
// from its marks.
struct Layout {
    QByteArray columnHeading;
    int nameWidth = 40;    // 40 to 200
    int cutLength = 1000;  // 1 to 32000
    int printIndent = 3;

    // The values the program starts with: full heading at width 40, cut at 1000, indent 3.
    static Layout startup();
};

inline constexpr char kListingFileName[] = "dirlumarist123456789.txt";
inline constexpr char kFolderMark[] = " <FOLDER>";
inline constexpr char kDeniedMark[] = " <FOLDER> - Permission denied";

// Number of characters (code points) of UTF-8 text.
qsizetype characterCount(const QByteArray& text);
// The first n characters of UTF-8 text (all of it when it is shorter), fewer when the n-th
// character has marks beyond n: a character is never cut from its marks.
QByteArray leftCharacters(const QByteArray& text, qsizetype n);

// "Name", NameWidth - 3 blanks, 10 blanks, "Bytes ", " Date Last Modified ", " Attributes".
QByteArray fullColumnHeading(int nameWidth);
// "Name" and NameWidth - 3 blanks.
QByteArray namesOnlyColumnHeading(int nameWidth);
// NameWidth + 48 "=".
QByteArray separatorLine(int nameWidth);

// The first cutLength characters, CR and LF counted like any other, never splitting a
// character from its marks.
QByteArray CutLine(const QByteArray& text, int cutLength);

// The ten-character attribute column for an exact attribute value; 10 blanks for any value the
// table does not hold.
QByteArray AttributeCode(int value);

// The path, or the path broken with one CR LF after the last separator of the path that keeps
// the heading's first line within the listing width (in cells). dateTime is the heading's
// "date time" text.
QByteArray SplitHeadingPath(const QByteArray& path, const QByteArray& dateTime, int nameWidth);

// The heading as written to the listing, before the writer's own CR LF: centred within 88
// cells, cut to cutLength characters (a cut heading gets its CR LF back).
QByteArray FolderHeading(const QByteArray& path, const QByteArray& dateTime, bool breakHeading,
                         int nameWidth, int cutLength);

struct EntryOptions {
    int nameWidth = 40;
    bool namesOnly = false;
    bool truncateNames = false;
    DateForm dates = DateForm::Regional;
};

enum class EntryKind { Folder, File };

// One entry line. `name` is the display form of the item's name; TruncateNames keeps the whole
// characters of its first 31 (folder) or 40 (file) cells.
QByteArray entryLine(const QByteArray& name, EntryKind kind, const ItemFacts& facts,
                     const EntryOptions& options, const ListingLocale& locale);
// Appends the same line to `out`, which the scan reuses to avoid allocations. `local`, when
// given, gets the local time of the line's date, where it has one.
void appendEntryLine(QByteArray& out, const QByteArray& name, EntryKind kind,
                     const ItemFacts& facts, const EntryOptions& options,
                     const ListingLocale& locale, LocalTime* local = nullptr);

// The line of a sub-folder known to be unreadable: its whole name, never cut or filled.
QByteArray deniedFolderLine(const QByteArray& name);

// Rounds halves to the even neighbour.
double roundHalfEven(double value);

// A listing's text with its folder lines first: the head block (the lines up to a separator
// line that stands fifth, else fourth), then every line that holds "<FOLDER>", then every other
// line, each group in its own order. Lines are split at CR LF (a lone CR or LF stays inside its
// line; a text that ends with CR LF has an empty last line) and each is put out with CR LF.
QByteArray withFoldersFirst(const QByteArray& listing);

}  // namespace lumarist
