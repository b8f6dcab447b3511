#pragma once

#include "listing/EntrySnapshot.h"
#include "platform/ReadyPages.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumarist {

// A time of a saved entry as its line wrote it: the wall-clock time in whatever zone the saving
// run had, the year in full or in two digits.
struct WallClock {
    int year = 0;  // 0 to 99 when only two digits were written
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool twoDigitYear = false;
};

// How far the date of a saved entry could be read.
enum class SavedDate : std::uint8_t {
    None,        // the line holds no date (names only, a cut line)
    WallClock,   // a text listing's date: `wallClock`
    Exact,       // an exported record's instant: `seconds` and `nanoseconds`
    Unreadable,  // a date stands there, but in a form not known (an AM/PM word of no locale)
};

// One entry of a saved listing, taken apart. Every text here passed the display rule of the
// listing: nothing from the file reaches the result as it was unless it was fit to show. A text
// listing's texts are views of the bytes its SavedListing holds, not copies: they live as long
// as that listing.
struct SavedEntry {
    // The texts first and the flags last: a listing holds one of these for every line, so no
    // room is lost between the fields.
    QByteArray line;        // the line as it stands, without its line end
    QByteArray shown;       // the name field without its fill: folders carry " <FOLDER>"
    QByteArray native;      // an exported record's name as raw bytes; empty for a text listing
    QByteArray reason;      // why an unreadable folder could not be read, as its line gave it
    QByteArray size;        // as written, without the leading blanks
    QByteArray date;        // as written
    QByteArray attributes;  // the attribute letters, without their blanks
    QByteArray sha256;      // a whole tree's record with contents: the file's SHA-256 (32 bytes)
    ByteCount sizeValue = 0;
    qint64 seconds = 0;
    WallClock wallClock;
    int nanoseconds = 0;
    SavedDate dateForm = SavedDate::None;
    EntryType type = EntryType::File;  // exact in a record; a text line tells folders only
    bool folder = false;
    bool denied = false;    // an unreadable folder's line (" <FOLDER> - " and why), or record
    bool hasFacts = false;  // size, date and attributes were read from the line
    bool hasNanoseconds = false;
    // The line was cut (CutLength): only what survives is known, so `shown` may be the start of
    // a longer name, or run on into the size field.
    bool cut = false;
};

// A listing this program saved, read back: any NameWidth, names only or not, folders at top,
// truncated names, ISO dates, a one- or two-line heading, CR LF or LF, lines cut to CutLength,
// lines that lost their trailing blanks; or the program's JSON Lines export of the entries.
struct SavedListing {
    std::vector<QByteArray> heading;  // the heading's lines, blanks in front removed
    int nameWidth = 0;                // 0 when the cut left nothing to tell it by
    bool namesOnly = false;
    bool isoDates = false;
    bool exact = false;  // the JSON Lines record: raw names and instants
    // The record of a whole tree: `native` is each entry's path from the folder; with
    // `hashes` each regular file that could be read carries its SHA-256.
    bool tree = false;
    bool hashes = false;
    int cutLength = 0;  // the length every line was cut to; 0 when nothing shows a cut
    // Made at once, and filled at once: a large listing's array is made ready in one call.
    std::vector<SavedEntry, ReadyPagesAllocator<SavedEntry>> entries;
    // What the entries' texts are views of: the text as it was read, and the lines the display
    // rule changed (few: most lines are shown as they stand).
    QByteArray text;
    std::vector<QByteArray> shownLines;
};

// Reads the text of a saved listing; nothing when the text has no listing's head block (heading,
// empty line, column heading, separator line) in its first lines and is no JSON Lines export
// either. A text listing's entries end at the first empty line, so a Totals line after them is
// not taken for an entry. An export is taken whole or not at all: one record that is not the
// program's (a line that is no JSON object, a missing field, bytes that are not UTF-8) refuses
// the file.
std::optional<SavedListing> readSavedListing(const QByteArray& text);

// Every AM/PM word of every locale Qt knows, with whether it is after noon; the longest first.
struct DayHalfWord {
    QString word;
    bool afterNoon;
};
const std::vector<DayHalfWord>& dayHalfWords();

}  // namespace lumarist
