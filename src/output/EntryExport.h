#pragma once

#include "listing/EntrySnapshot.h"

#include <QByteArray>
#include <vector>

namespace lumarist {

// Whether the bytes are valid UTF-8, and the bytes made so: every invalid sequence U+FFFD.
bool isUtf8(const QByteArray& bytes);
QByteArray validUtf8(const QByteArray& bytes);

// A JSON string of UTF-8 text, quotes included: control characters escaped.
QByteArray jsonString(const QByteArray& utf8);

// The moment in ISO 8601 in the local time zone with its offset: "2001-09-09T01:46:40+00:00".
QByteArray isoDateTime(qint64 secondsSinceEpoch);

// The entries as CSV (RFC 4180: CR LF record ends, fields with a comma, quote, CR or LF quoted,
// quotes doubled), UTF-8, with a header record: name,kind,size,modified,attributes, in the
// listing's order. A name that is not UTF-8 shows its invalid bytes as U+FFFD; an unreadable
// entry has an empty size and date.
QByteArray csvRecords(const EntrySnapshot& entries);

// The entries as JSON Lines, one object per entry: "name" (a string, invalid bytes as U+FFFD),
// "name_base64" (the raw bytes, only when they are not UTF-8), "kind", "size" (an integer, null
// when unreadable), "modified" (null when unreadable), "modified_ns" (the nanoseconds within its
// second, left out when unreadable) and "attributes", in the listing's order. Nothing of the entry
// is lost: it is the record the compare reads exactly.
QByteArray jsonLines(const EntrySnapshot& entries);

// The same records made side by side in up to `parts` parts of the listing's order (fewer for
// fewer entries, one at least), which put one after the other are csvRecords or jsonLines.
std::vector<QByteArray> csvRecordParts(const EntrySnapshot& entries, std::size_t parts);
std::vector<QByteArray> jsonLineParts(const EntrySnapshot& entries, std::size_t parts);

}  // namespace lumarist
