#pragma once

#include "listing/ListingLocale.h"

#include <QByteArray>
#include <QtGlobal>

namespace lumarist {

// The counts of one scan that the Totals line gives.
struct ListingTotals {
    qint64 folders = 0;
    qint64 files = 0;
    qint64 bytes = 0;  // folders' trees and files together
    qint64 denied = 0;

    void clear() { *this = {}; }
};

class EntrySnapshot;

// The counts of what the snapshot lists: unreadable entries, a file's included, are denied.
ListingTotals totalsOf(const EntrySnapshot& snapshot);

// "2 folders, 3 files, 1,234 bytes, 1 denied": the line that Totals adds after the entries.
QByteArray totalsLine(const ListingTotals& totals, const ListingLocale& locale);

}  // namespace lumarist
