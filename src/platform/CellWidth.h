#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace lumarist {

// Screen cells of text as a fixed-pitch font draws it: an East Asian wide or fullwidth character
// (most emoji among them) takes two cells, a combining mark or a joiner none, anything else one.
// Text is measured in clusters: a base character with the marks that belong to it, an emoji
// with its skin-tone modifier, emoji joined by U+200D. A cluster is never split, so a cut never
// leaves a mark without its base or half of a joined emoji.

// The classes of code points, from the system's Unicode data (utf8proc); a code point in none
// of them is a narrow character.
enum class CellClass {
    Wide,         // two cells
    Mark,         // no cell of its own: combining marks, joiners, conjoining Hangul vowels
    SpacingMark,  // a mark that belongs to its base but takes a cell
    Hidden,       // invisible format characters, line and paragraph separators
};

// Reads the character at s[i] of n bytes: its length in bytes, or 0 when the bytes there are
// not valid UTF-8 (overlong, surrogate, beyond U+10FFFF or cut short).
int decodeUtf8(const unsigned char* s, qsizetype i, qsizetype n, char32_t& cp);

// Two cells: East Asian wide and fullwidth characters, emoji.
bool isWideCharacter(char32_t cp);
// Characters that must never reach a listing as they are: controls, bidirectional controls,
// line and paragraph separators and the other invisible format characters.
bool isHiddenCharacter(char32_t cp);

struct Cluster {
    qsizetype bytes = 0;       // its length in bytes
    qsizetype characters = 0;  // its code points
    int cells = 0;
};

// The cluster that starts at text[i]. A byte that is not valid UTF-8 counts as one character
// of one cell, as it shows as U+FFFD.
Cluster clusterAt(QByteArrayView text, qsizetype i);

// The cells of all of the text. CR, LF and other controls count one cell each.
qsizetype cellCount(QByteArrayView text);
// Bytes of the longest front part of whole clusters that fits in `cells` cells.
qsizetype bytesWithinCells(QByteArrayView text, qsizetype cells);
// Bytes of the longest front part of whole clusters of no more than `characters` code points.
qsizetype bytesWithinCharacters(QByteArrayView text, qsizetype characters);

// Where a line goes on a fixed grid of cells. A fallback face seldom draws a wide character in
// exactly two cells, nor a run of another script in exactly one a character, so a line that is
// not plain ASCII is set piece by piece, each piece at the cell the listing gives it: a word
// between blanks, except that every wide character is a piece of its own. A word keeps its
// shaping and its own reading order; the pieces go left to right.
struct CellRun {
    qsizetype column = 0;  // where it starts in the line, in UTF-16 code units
    qsizetype length = 0;  // likewise
    qsizetype cell = 0;    // the cell it starts at
};
// True when every character of the line is ASCII, so each one takes one cell and the line
// can be drawn whole.
bool isAsciiLine(const QString& line);
std::vector<CellRun> cellRuns(const QString& line);
// The cells before a UTF-16 column of a line.
qsizetype cellsBefore(const QString& line, qsizetype column);

}  // namespace lumarist
