#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

namespace lumarist {

// The regional pieces of the listing text: separators and the before/after-noon designators,
// and the locale whose own date and time forms the heading uses. Everything is UTF-8. The
// C/POSIX locale reads as English (United States).
struct ListingLocale {
    QByteArray dateSeparator = "/";
    QByteArray timeSeparator = ":";
    QByteArray groupSeparator = ",";
    QByteArray am = "AM";
    QByteArray pm = "PM";
    QLocale regional{QLocale::English, QLocale::UnitedStates};

    static ListingLocale fromQLocale(const QLocale& locale);
    static ListingLocale system() { return fromQLocale(QLocale::system()); }
};

// Broken-down local time of a moment, in the process's time zone.
struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime localTime(qint64 secondsSinceEpoch);

// How the listing writes dates: the regional forms, or ISO 8601 in the heading and in every
// entry.
enum class DateForm { Regional, Iso };

// The date field of an entry line, 20 characters with two-letter designators: "mm/dd/yy
// hh:mm:ss AMPM" with the locale's separators and designators, or "yyyy-mm-dd hh:mm:ss" and a
// blank.
QByteArray entryDateText(qint64 secondsSinceEpoch, const ListingLocale& locale,
                         DateForm form = DateForm::Regional);
// The same, added to the end of `out`.
void appendEntryDateText(QByteArray& out, qint64 secondsSinceEpoch, const ListingLocale& locale,
                         DateForm form);
// The heading's "date time": the locale's short date with the year in full and its time with
// seconds, or "yyyy-mm-dd hh:mm:ss".
QByteArray headingDateTimeText(qint64 secondsSinceEpoch, const ListingLocale& locale,
                               DateForm form = DateForm::Regional);
// The formats behind the regional heading: the short date with a two-digit year widened to
// four, and the long time without its time zone (the short time has no seconds).
QString headingDateFormat(const QLocale& locale);
QString headingTimeFormat(const QLocale& locale);
// "###,###,###,##0", as wide as the value needs.
QByteArray groupedNumber(ByteCount value, const ListingLocale& locale);
// The same, added to the end of `out`; returns its length in characters.
qsizetype appendGroupedNumber(QByteArray& out, ByteCount value, const ListingLocale& locale);
// The same without grouping, as data formats want it.
QByteArray plainNumber(ByteCount value);

}  // namespace lumarist
