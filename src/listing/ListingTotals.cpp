#include "listing/ListingTotals.h"

namespace lumarist {

namespace {

QByteArray counted(qint64 count, const char* one, const char* many, const ListingLocale& locale) {
    return groupedNumber(count, locale) + ' ' + (count == 1 ? one : many);
}

}  // namespace

QByteArray totalsLine(const ListingTotals& totals, const ListingLocale& locale) {
    return counted(totals.folders, "folder", "folders", locale) + ", " +
           counted(totals.files, "file", "files", locale) + ", " +
           counted(totals.bytes, "byte", "bytes", locale) + ", " +
           groupedNumber(totals.denied, locale) + " denied";
}

}  // namespace lumarist
