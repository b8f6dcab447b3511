#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

namespace lumarist {

// One entry line of a saved listing, taken apart.
struct SavedEntry {
    QByteArray line;   // the line as it stands, without its line end
    QByteArray shown;  // the name field without its fill: folders carry " <FOLDER>"
    bool folder = false;
    bool denied = false;    // the " <FOLDER> - Permission denied" form
    bool hasFacts = false;  // size, date and attributes were read from the line
    QByteArray size;        // as written, without the leading blanks
    QByteArray date;        // "mm/dd/yy hh:mm:ss AMPM" as written
    QByteArray attributes;  // the ten-character attribute field
    // The line was cut (CutLength): only what survives is known, so `shown` may be the start of
    // a longer name, or run on into the size field.
    bool cut = false;
};

// A listing this program saved, read back: any NameWidth, names only or not, folders at top,
// truncated names, a one- or two-line heading, CR LF or LF, lines cut to CutLength.
struct SavedListing {
    std::vector<QByteArray> heading;  // the heading's lines, blanks in front removed
    int nameWidth = 0;                // 0 when the cut left nothing to tell it by
    bool namesOnly = false;
    int cutLength = 0;  // the length every line was cut to; 0 when nothing shows a cut
    std::vector<SavedEntry> entries;
};

// Reads the text of a saved listing; nothing when the text has no listing's head block (heading,
// empty line, column heading, separator line). The entries end at the first empty line, so a
// Totals line after them is not taken for an entry.
std::optional<SavedListing> readSavedListing(const QByteArray& text);

}  // namespace lumarist
