/*
 * Adds up a snapshot's folders, files, bytes and denied entries, then words them as one line with
 * numbers grouped for the locale.
 */
#include "listing/ListingTotals.h"

#include "listing/EntrySnapshot.h"

namespace lumarist {

namespace {

QByteArray counted(qint64 count, const char* one, const char* many, const ListingLocale& locale) {
    // Only a count of exactly 1 takes the singular, so zero reads "0 files".
    return groupedNumber(count, locale) + ' ' + (count == 1 ? one : many);
}

}  // namespace

ListingTotals totalsOf(const EntrySnapshot& snapshot) {
    ListingTotals totals;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const EntryRecord& record = snapshot.record(i);
        if (!record.listed()) continue;
        // Tested before the kind, so an unreadable folder or file raises denied alone and its size
        // stays out of bytes.
        if (record.unreadable()) {
            ++totals.denied;
            continue;
        }
        ++(record.isFolder() ? totals.folders : totals.files);
        totals.bytes += static_cast<qint64>(snapshot.entrySize(i));
    }
    return totals;
}

QByteArray totalsLine(const ListingTotals& totals, const ListingLocale& locale) {
    return counted(totals.folders, "folder", "folders", locale) + ", " +
           counted(totals.files, "file", "files", locale) + ", " +
           counted(totals.bytes, "byte", "bytes", locale) + ", " +
           groupedNumber(totals.denied, locale) + " denied";
}

}  // namespace lumarist
