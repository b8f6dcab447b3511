#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

namespace lumarist {

// The regional pieces of the listing text: separators and the before/after-noon designators.
// Everything is UTF-8. The C/POSIX locale reads as English (United States).
struct ListingLocale {
    QByteArray dateSeparator = "/";
    QByteArray timeSeparator = ":";
    QByteArray groupSeparator = ",";
    QByteArray am = "AM";
    QByteArray pm = "PM";

    static ListingLocale fromQLocale(const QLocale& locale);
    static ListingLocale system() { return fromQLocale(QLocale::system()); }
};

// Broken-down local time of a moment, in the process's time zone.
struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime localTime(qint64 secondsSinceEpoch);

// "mm/dd/yy hh:mm:ss AMPM": the date field of an entry line.
QByteArray entryDateText(qint64 secondsSinceEpoch, const ListingLocale& locale);
// The heading's date ("m/d/yyyy") and time ("h:mm:ss AM").
QByteArray headingDateText(qint64 secondsSinceEpoch, const ListingLocale& locale);
QByteArray headingTimeText(qint64 secondsSinceEpoch, const ListingLocale& locale);
// "###,###,###,##0", as wide as the value needs.
QByteArray groupedNumber(ByteCount value, const ListingLocale& locale);

}  // namespace lumarist
