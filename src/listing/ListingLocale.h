#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>
#include <optional>

namespace lumarist {

// The regional pieces of the listing text: separators and the before/after-noon designators,
// and the locale whose own date and time forms the heading uses. Everything is UTF-8. The
// C/POSIX locale reads as English (United States).
//
// The entries' date field is 20 cells wide in every locale: each separator is one cell, and the
// designators take the field's last two cells. A shorter designator is filled with blanks; where
// either of a locale's words takes more than two cells (the Japanese, Korean and Chinese ones,
// for instance), the words are not cut, which could leave two words alike: the time is written on
// the 24-hour clock instead, and blanks take the designator's place.
struct ListingLocale {
    QByteArray dateSeparator = "/";
    QByteArray timeSeparator = ":";
    QByteArray groupSeparator = ",";
    qsizetype groupSeparatorCells = 1;
    QByteArray am = "AM";  // two cells, filled with blanks where the word is shorter
    QByteArray pm = "PM";
    bool twelveHourClock = true;
    QLocale regional{QLocale::English, QLocale::UnitedStates};

    // Dates and grouping from one locale.
    static ListingLocale fromQLocale(const QLocale& locale) { return fromQLocales(locale, locale); }
    // Dates and the heading's forms from `time`, the size's grouping from `numeric`.
    static ListingLocale fromQLocales(const QLocale& time, const QLocale& numeric);
    // The process's own, from its environment: LC_TIME and LC_NUMERIC in the order the C
    // library reads them.
    static ListingLocale system();
};

// The locale a category of the C library takes from the environment, in POSIX order: LC_ALL,
// then the category's own variable (LC_TIME, LC_NUMERIC), then LANG; an empty variable counts
// as unset. A name the system has no locale for reads as C, as it does for every program that
// goes through the C library. The C and POSIX locales read as English (United States).
enum class LocaleCategory { Time, Numeric };
QLocale environmentLocale(LocaleCategory category);

// Broken-down local time of a moment, in the process's time zone.
struct LocalTime {
    int year, month, day, hour, minute, second;
    int utcOffset = 0;  // seconds east of UTC at that moment
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};
LocalTime localTime(qint64 secondsSinceEpoch);
// The offset from UTC by which the moment's local time is `local` when worked out from the offset
// alone, without the zone (a zone that counts leap seconds has none); then
// localTimeAtOffset(secondsSinceEpoch, offset) gives `local` again, at a fraction of the cost.
std::optional<int> plainUtcOffset(qint64 secondsSinceEpoch, const LocalTime& local);
// The local time of the moment at that offset from UTC, worked out without the zone: for an
// offset plainUtcOffset found at that moment.
LocalTime localTimeAtOffset(qint64 secondsSinceEpoch, int utcOffset);

// How the listing writes dates: the regional forms, or ISO 8601 in the heading and in every
// entry.
enum class DateForm { Regional, Iso };

// The date field of an entry line, 20 cells: "mm/dd/yy hh:mm:ss AMPM" with the locale's
// separators and designators ("mm/dd/yy HH:mm:ss" and blanks where they do not fit), or
// "yyyy-mm-dd hh:mm:ss" and a blank.
QByteArray entryDateText(qint64 secondsSinceEpoch, const ListingLocale& locale,
                         DateForm form = DateForm::Regional);
// The same, added to the end of `out`; `local`, when given, gets the local time it shows.
void appendEntryDateText(QByteArray& out, qint64 secondsSinceEpoch, const ListingLocale& locale,
                         DateForm form, LocalTime* local = nullptr);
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
// The same, added to the end of `out`; returns its width in cells.
qsizetype appendGroupedNumber(QByteArray& out, ByteCount value, const ListingLocale& locale);
// The same without grouping, as data formats want it.
QByteArray plainNumber(ByteCount value);

}  // namespace lumarist
