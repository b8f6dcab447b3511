#include "listing/ListingLocale.h"

#include "platform/CellWidth.h"

#include <QDate>
#include <QTime>

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace lumarist {

namespace {

// The first character of a format that is not a letter or a quote and takes one cell: its
// separator. Marks of writing direction around it (as in Arabic dates) take none and are passed.
QByteArray separatorIn(const QString& format, const char* fallback) {
    for (const char32_t c : format.toUcs4()) {
        const QString text = QString::fromUcs4(&c, 1);
        if (QChar::isLetter(c) || c == U'\'' || QChar::isSpace(c) || isHiddenCharacter(c)) continue;
        const QByteArray utf8 = text.toUtf8();
        if (cellCount(utf8) == 1) return utf8;
    }
    return fallback;
}

// A designator without the invisible characters the display rule would not let through.
QByteArray visibleText(const QString& text) {
    QString visible;
    for (const char32_t c : text.toUcs4())
        if (!isHiddenCharacter(c)) visible += QString::fromUcs4(&c, 1);
    return visible.toUtf8();
}

constexpr qsizetype kDesignatorCells = 2;

// Room for at most `most` bytes made at the end of a text at once, written through a pointer
// and cut to what was written when done: a listing line's fields are written for every entry,
// and a call of the text's own per character cost more than the field itself.
class Room {
public:
    Room(QByteArray& out, qsizetype most) : out_(out) {
        const qsizetype start = out.size();
        out.resize(start + most);
        at_ = out.data() + start;
    }
    ~Room() { out_.truncate(at_ - out_.constData()); }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    void put(char c) { *at_++ = c; }
    void put(const QByteArray& text) {
        std::memcpy(at_, text.constData(), static_cast<std::size_t>(text.size()));
        at_ += text.size();
    }
    void twoDigits(int value) {
        put(static_cast<char>('0' + value / 10 % 10));
        put(static_cast<char>('0' + value % 10));
    }

private:
    QByteArray& out_;
    char* at_;
};

}  // namespace

namespace {

QLocale englishForC(const QLocale& locale) {
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : locale;
}

}  // namespace

ListingLocale ListingLocale::fromQLocales(const QLocale& givenTime, const QLocale& givenNumeric) {
    const QLocale time = englishForC(givenTime);
    const QLocale numeric = englishForC(givenNumeric);
    ListingLocale result;
    result.dateSeparator = separatorIn(time.dateFormat(QLocale::ShortFormat), "/");
    result.timeSeparator = separatorIn(time.timeFormat(QLocale::ShortFormat), ":");
    result.groupSeparator = numeric.groupSeparator().toUtf8();
    result.groupSeparatorCells = cellCount(result.groupSeparator);

    const QByteArray am = visibleText(time.amText());
    const QByteArray pm = visibleText(time.pmText());
    if (!am.isEmpty()) result.am = am;
    if (!pm.isEmpty()) result.pm = pm;
    const qsizetype amCells = cellCount(result.am);
    const qsizetype pmCells = cellCount(result.pm);
    if (amCells > kDesignatorCells || pmCells > kDesignatorCells) {
        result.twelveHourClock = false;
        result.am = result.pm = QByteArray(kDesignatorCells, ' ');
    } else {
        result.am.append(kDesignatorCells - amCells, ' ');
        result.pm.append(kDesignatorCells - pmCells, ' ');
    }
    result.regional = time;
    return result;
}

ListingLocale ListingLocale::system() {
    return fromQLocales(environmentLocale(LocaleCategory::Time),
                        environmentLocale(LocaleCategory::Numeric));
}

QLocale environmentLocale(LocaleCategory category) {
    const char* own = category == LocaleCategory::Time ? "LC_TIME" : "LC_NUMERIC";
    QByteArray name = "C";
    for (const char* variable : {"LC_ALL", own, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    // Asked of the C library, which also finds the locales of LOCPATH.
    const int mask = category == LocaleCategory::Time ? LC_TIME_MASK : LC_NUMERIC_MASK;
    const locale_t installed = ::newlocale(mask, name.constData(), locale_t(nullptr));
    if (installed == locale_t(nullptr)) return englishForC(QLocale::c());
    ::freelocale(installed);
    return englishForC(QLocale(QString::fromLocal8Bit(name)));
}

LocalTime localTime(qint64 secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    // localtime_r reads the zone once, not on every call, which matters on large folders.
    if (::localtime_r(&t, &tm) == nullptr) return {1970, 1, 1, 0, 0, 0};
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(tm.tm_gmtoff)};
}

LocalTime localTimeAtOffset(qint64 secondsSinceEpoch, int utcOffset) {
    // The civil date of a day count from 1970-01-01, in 400-year eras of 146,097 days, the year
    // taken to start on March 1 so that a leap day ends it.
    const qint64 local = secondsSinceEpoch + utcOffset;
    const qint64 day = (local >= 0 ? local : local - 86399) / 86400;
    const qint64 second = local - day * 86400;
    const qint64 days = day + 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 ofEra = days - era * 146097;
    const qint64 yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const qint64 ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 march = (5 * ofYear + 2) / 153;  // 0 for March
    const qint64 month = march < 10 ? march + 3 : march - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year),
            static_cast<int>(month),
            static_cast<int>(ofYear - (153 * march + 2) / 5 + 1),
            static_cast<int>(second / 3600),
            static_cast<int>(second / 60 % 60),
            static_cast<int>(second % 60),
            utcOffset};
}

std::optional<int> plainUtcOffset(qint64 secondsSinceEpoch, const LocalTime& local) {
    // Far beyond any calendar the zone knows the sum could overflow; there the zone is asked.
    constexpr qint64 kFar = qint64(1) << 56;
    if (secondsSinceEpoch <= -kFar || secondsSinceEpoch >= kFar) return std::nullopt;
    if (localTimeAtOffset(secondsSinceEpoch, local.utcOffset) != local) return std::nullopt;
    return local.utcOffset;
}

namespace {

// "hh:mm:ss AM" on the 12-hour clock, or "HH:mm:ss" and blanks on the 24-hour one.
void appendTime(Room& out, const LocalTime& t, const ListingLocale& locale) {
    out.twoDigits(!locale.twelveHourClock ? t.hour : t.hour % 12 == 0 ? 12 : t.hour % 12);
    out.put(locale.timeSeparator);
    out.twoDigits(t.minute);
    out.put(locale.timeSeparator);
    out.twoDigits(t.second);
    out.put(' ');
    out.put(t.hour < 12 ? locale.am : locale.pm);
}

// What appendTime and a date in front of it can take at most.
qsizetype mostDateTimeBytes(const ListingLocale& locale) {
    return 32 + 2 * (locale.dateSeparator.size() + locale.timeSeparator.size()) +
           std::max(locale.am.size(), locale.pm.size());
}

// "yyyy-mm-dd hh:mm:ss"; a year outside 0 to 9999 is written as it is.
void appendIso(Room& out, const LocalTime& t) {
    if (t.year >= 0 && t.year <= 9999) {
        out.twoDigits(t.year / 100);
        out.twoDigits(t.year % 100);
    } else {
        out.put(QByteArray::number(t.year));  // 11 bytes at most
    }
    out.put('-');
    out.twoDigits(t.month);
    out.put('-');
    out.twoDigits(t.day);
    out.put(' ');
    out.twoDigits(t.hour);
    out.put(':');
    out.twoDigits(t.minute);
    out.put(':');
    out.twoDigits(t.second);
}

// The format with every unquoted run of `letter` replaced by what `rewrite` makes of its
// length; quoted text ('...', '' for a quote) is left as it stands.
template <typename Rewrite>
QString rewriteRuns(const QString& format, QChar letter, Rewrite rewrite) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != letter) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format[end] == letter) ++end;
        out += rewrite(end - i);
        i = end;
    }
    return out;
}

}  // namespace

QString headingDateFormat(const QLocale& locale) {
    // "05.06.25" leaves the century to guesswork; the heading says the year in full.
    return rewriteRuns(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('y'),
                       [](qsizetype n) { return QString(n == 2 ? 4 : n, QLatin1Char('y')); });
}

QString headingTimeFormat(const QLocale& locale) {
    // The long form is the one with seconds; the zone it adds ("t", "(t)", before or after the
    // time) is left out, as the entries leave it out.
    QString format = rewriteRuns(locale.timeFormat(QLocale::LongFormat), QLatin1Char('t'),
                                 [](qsizetype) { return QString(); });
    format.remove(QStringLiteral("()"));
    return format.simplified();
}

void appendEntryDateText(QByteArray& out, qint64 secondsSinceEpoch, const ListingLocale& locale,
                         DateForm form, LocalTime* local) {
    const LocalTime t = localTime(secondsSinceEpoch);
    if (local) *local = t;
    Room room(out, mostDateTimeBytes(locale));
    if (form == DateForm::Iso) {
        appendIso(room, t);
        room.put(' ');  // the field keeps its 20 columns
        return;
    }
    room.twoDigits(t.month);
    room.put(locale.dateSeparator);
    room.twoDigits(t.day);
    room.put(locale.dateSeparator);
    room.twoDigits(((t.year % 100) + 100) % 100);
    room.put(' ');
    appendTime(room, t, locale);
}

QByteArray entryDateText(qint64 secondsSinceEpoch, const ListingLocale& locale, DateForm form) {
    QByteArray out;
    out.reserve(24);
    appendEntryDateText(out, secondsSinceEpoch, locale, form);
    return out;
}

QByteArray headingDateTimeText(qint64 secondsSinceEpoch, const ListingLocale& locale,
                               DateForm form) {
    const LocalTime t = localTime(secondsSinceEpoch);
    if (form == DateForm::Iso) {
        QByteArray out;
        {
            Room room(out, mostDateTimeBytes(locale));
            appendIso(room, t);
        }
        return out;
    }
    const QLocale& regional = locale.regional;
    return (regional.toString(QDate(t.year, t.month, t.day), headingDateFormat(regional)) +
            QLatin1Char(' ') +
            regional.toString(QTime(t.hour, t.minute, t.second), headingTimeFormat(regional)))
        .toUtf8();
}

namespace {

// Appends the decimal digits of a value, with a separator of `separatorCells` cells between
// groups of three; returns how many cells that is (a separator may take several bytes).
qsizetype appendDigits(QByteArray& out, ByteCount value, const QByteArray& groupSeparator,
                       qsizetype separatorCells) {
    __extension__ typedef unsigned __int128 Magnitude;
    const bool negative = value < 0;
    Magnitude magnitude =
        negative ? Magnitude(0) - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
    char digits[40];  // 2^127 has 39 digits
    int n = 0;
    // Most sizes fit in 64 bits, where a division is far cheaper.
    while (magnitude > Magnitude(~0ull)) {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    unsigned long long small = static_cast<unsigned long long>(magnitude);
    do {
        digits[n++] = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small != 0);
    Room room(out, 1 + n + (n - 1) / 3 * groupSeparator.size());
    if (negative) room.put('-');
    for (int i = n - 1; i >= 0; --i) {
        room.put(digits[i]);
        if (i > 0 && i % 3 == 0) room.put(groupSeparator);
    }
    return (negative ? 1 : 0) + n + (n - 1) / 3 * separatorCells;
}

QByteArray decimalDigits(ByteCount value, const QByteArray& groupSeparator,
                         qsizetype separatorCells) {
    QByteArray out;
    out.reserve(41 + 13 * groupSeparator.size());
    appendDigits(out, value, groupSeparator, separatorCells);
    return out;
}

}  // namespace

qsizetype appendGroupedNumber(QByteArray& out, ByteCount value, const ListingLocale& locale) {
    return appendDigits(out, value, locale.groupSeparator, locale.groupSeparatorCells);
}

QByteArray groupedNumber(ByteCount value, const ListingLocale& locale) {
    return decimalDigits(value, locale.groupSeparator, locale.groupSeparatorCells);
}

QByteArray plainNumber(ByteCount value) {
    return decimalDigits(value, {}, 0);
}

}  // namespace lumarist
