#pragma once

#include "listing/FolderEntries.h"

#include <QByteArray>
#include <vector>

namespace lumarist {

// The moment in ISO 8601 in the local time zone with its offset: "2001-09-09T01:46:40+00:00".
QByteArray isoDateTime(qint64 secondsSinceEpoch);

// The entries as CSV (RFC 4180: CR LF record ends, fields with a comma, quote, CR or LF quoted,
// quotes doubled), UTF-8, with a header record: name,kind,size,modified,attributes. A name that is
// not UTF-8 shows its invalid bytes as U+FFFD; a denied entry has an empty size and date.
QByteArray csvRecords(const std::vector<FolderEntry>& entries);

// The entries as JSON Lines, one object per entry: "name" (a string, invalid bytes as U+FFFD),
// "name_base64" (the raw bytes, only when they are not UTF-8), "kind", "size" (an integer, null
// when denied), "modified" (null when denied), "modified_ns" (the nanoseconds within its second,
// left out when denied) and "attributes". Nothing of the entry is lost: it is the record the
// compare reads exactly.
QByteArray jsonLines(const std::vector<FolderEntry>& entries);

}  // namespace lumarist
