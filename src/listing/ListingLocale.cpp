#include "listing/ListingLocale.h"

#include <ctime>

namespace lumarist {

namespace {

// The first character of a format that is not a letter or a quote: its separator.
QByteArray separatorIn(const QString& format, const char* fallback) {
    for (const QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) return QString(c).toUtf8();
    }
    return fallback;
}

void twoDigits(QByteArray& out, int value) {
    out.append(static_cast<char>('0' + value / 10 % 10));
    out.append(static_cast<char>('0' + value % 10));
}

}  // namespace

ListingLocale ListingLocale::fromQLocale(const QLocale& given) {
    const QLocale locale =
        given.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : given;
    ListingLocale result;
    result.dateSeparator = separatorIn(locale.dateFormat(QLocale::ShortFormat), "/");
    result.timeSeparator = separatorIn(locale.timeFormat(QLocale::ShortFormat), ":");
    result.groupSeparator = locale.groupSeparator().toUtf8();
    if (!locale.amText().isEmpty()) result.am = locale.amText().toUtf8();
    if (!locale.pmText().isEmpty()) result.pm = locale.pmText().toUtf8();
    return result;
}

LocalTime localTime(qint64 secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    // localtime_r reads the zone once, not on every call, which matters on large folders.
    if (::localtime_r(&t, &tm) == nullptr) return {1970, 1, 1, 0, 0, 0};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {

enum class Hour { TwoDigits, AsIs };

// "hh:mm:ss AM" on the 12-hour clock; the heading writes the hour without a leading zero.
void appendTime(QByteArray& out, const LocalTime& t, Hour hour, const ListingLocale& locale) {
    const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    if (hour == Hour::TwoDigits)
        twoDigits(out, h12);
    else
        out += QByteArray::number(h12);
    out += locale.timeSeparator;
    twoDigits(out, t.minute);
    out += locale.timeSeparator;
    twoDigits(out, t.second);
    out += ' ';
    out += t.hour < 12 ? locale.am : locale.pm;
}

}  // namespace

QByteArray entryDateText(qint64 secondsSinceEpoch, const ListingLocale& locale) {
    const LocalTime t = localTime(secondsSinceEpoch);
    QByteArray out;
    out.reserve(24);
    twoDigits(out, t.month);
    out += locale.dateSeparator;
    twoDigits(out, t.day);
    out += locale.dateSeparator;
    twoDigits(out, ((t.year % 100) + 100) % 100);
    out += ' ';
    appendTime(out, t, Hour::TwoDigits, locale);
    return out;
}

QByteArray headingDateText(qint64 secondsSinceEpoch, const ListingLocale& locale) {
    const LocalTime t = localTime(secondsSinceEpoch);
    return QByteArray::number(t.month) + locale.dateSeparator + QByteArray::number(t.day) +
           locale.dateSeparator + QByteArray::number(t.year);
}

QByteArray headingTimeText(qint64 secondsSinceEpoch, const ListingLocale& locale) {
    QByteArray out;
    appendTime(out, localTime(secondsSinceEpoch), Hour::AsIs, locale);
    return out;
}

QByteArray groupedNumber(ByteCount value, const ListingLocale& locale) {
    __extension__ typedef unsigned __int128 Magnitude;
    const bool negative = value < 0;
    Magnitude magnitude =
        negative ? Magnitude(0) - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
    char digits[40];  // 2^127 has 39 digits
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    QByteArray out;
    out.reserve(n + n / 3 * locale.groupSeparator.size() + 1);
    if (negative) out += '-';
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        if (i > 0 && i % 3 == 0) out += locale.groupSeparator;
    }
    return out;
}

}  // namespace lumarist
