// The dates of the listing: the heading in each locale's own form, and the ISO form.
#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "platform/CellWidth.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <random>
#include <vector>

namespace lumarist {
namespace {

constexpr qint64 kMidnight = 1797292800;  // 2026-12-15 00:00:00 UTC (the tests run in UTC)

TEST(HeadingDate, EachLocalesShortDateInFullAndItsTimeWithSecondsWithoutAZone) {
    struct Case {
        const char* locale;
        qint64 at;
        const char* text;
    };
    const Case cases[] = {
        // C reads as English (United States), the heading as it always was.
        {"C", kMidnight + 77225, "12/15/2026 9:27:05 PM"},
        {"en_US", kMidnight + 309, "12/15/2026 12:05:09 AM"},
        {"en_US", kMidnight + 45000, "12/15/2026 12:30:00 PM"},
        // Day first where the locale puts it first; its two-digit year in full.
        {"en_GB", kMidnight + 77225, "15/12/2026 21:27:05"},
        {"de_DE", kMidnight + 77225, "15.12.2026 21:27:05"},
        {"fr_FR", kMidnight + 309, "15/12/2026 00:05:09"},
        // Zones before the time or in brackets are left out as well.
        {"zh_CN", kMidnight + 77225, "2026/12/15 21:27:05"},
        {"es_ES", kMidnight + 77225, "15/12/2026 21:27:05"},
        {"fi_FI", kMidnight + 77225, "15.12.2026 21.27.05"},
    };
    for (const Case& c : cases) {
        const ListingLocale locale =
            ListingLocale::fromQLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(headingDateTimeText(c.at, locale), c.text) << c.locale;
        EXPECT_EQ(headingDateTimeText(c.at, locale, DateForm::Iso).size(), 19) << c.locale;
    }
    // Quoted text in a format is never taken for a year or a zone.
    QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria);
    EXPECT_EQ(headingDateFormat(bg), "d.MM.yyyy 'г'.");
    EXPECT_EQ(headingTimeFormat(bg), "H:mm:ss 'ч'.");
}

TEST(IsoDates, HeadingAndEntryFieldWhateverTheLocale) {
    const ListingLocale de = ListingLocale::fromQLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(headingDateTimeText(kMidnight + 309, de, DateForm::Iso), "2026-12-15 00:05:09");
    EXPECT_EQ(headingDateTimeText(kMidnight + 86399, de, DateForm::Iso), "2026-12-15 23:59:59");
    EXPECT_EQ(entryDateText(kMidnight + 45000, de, DateForm::Iso), "2026-12-15 12:30:00 ");
    EXPECT_EQ(entryDateText(-1, de, DateForm::Iso), "1969-12-31 23:59:59 ");
    // The entries' regional default stays month first.
    EXPECT_EQ(entryDateText(kMidnight + 45000, de).left(9), "12.15.26 ");

    EntryOptions iso;
    iso.dates = DateForm::Iso;
    const QByteArray line = entryLine("a", EntryKind::File, {5, kMidnight + 309, 1}, iso, de);
    EXPECT_EQ(line, "a" + QByteArray(39, ' ') + ' ' + QByteArray(14, ' ') +
                        "5 2026-12-15 00:05:09           R");
    EXPECT_EQ(line.size(), 88);
}

TEST(EntryDate, TwentyCellsInEveryLocaleWithDesignatorsWholeOrTheTwentyFourHourClock) {
    struct Case {
        const char* locale;
        const char* pm;  // the date field at 21:27:05
    };
    const Case cases[] = {
        {"en_US", "12/15/26 09:27:05 PM"},
        {"en_GB", "12/15/26 09:27:05 pm"},
        // One-cell words are filled; direction marks around a separator are passed over.
        {"ar_EG", "12/15/26 09:27:05 م "},
        // Words wider than two cells are never cut: the 24-hour clock instead.
        {"ja_JP", "12/15/26 21:27:05   "},
        {"ko_KR", "12.15.26 21:27:05   "},
        {"zh_CN", "12/15/26 21:27:05   "},
        {"fa_IR", "12/15/26 21:27:05   "},
    };
    for (const Case& c : cases) {
        const ListingLocale locale =
            ListingLocale::fromQLocale(QLocale(QString::fromLatin1(c.locale)));
        const QByteArray field = entryDateText(kMidnight + 77225, locale);
        EXPECT_EQ(field, QByteArray(c.pm)) << c.locale;
        EXPECT_EQ(cellCount(field), 20) << c.locale;
        EXPECT_EQ(cellCount(entryDateText(kMidnight + 309, locale)), 20) << c.locale;
    }
    // Dates from one locale, grouping from another; a separator of two bytes is one cell.
    const ListingLocale mixed = ListingLocale::fromQLocales(
        QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(entryDateText(kMidnight + 77225, mixed), "12.15.26 09:27:05 PM");
    QByteArray size;
    EXPECT_EQ(appendGroupedNumber(size, 1234567, mixed), 9);
    EXPECT_EQ(size, "1٬234٬567");
}

// The calendar worked out from an offset alone, against the C library's own UTC over dates from
// the year 1 to 9999 and beyond: leap days, centuries, the moments around midnight, before 1970.
TEST(LocalTimeAtOffset, AgreesWithTheCLibrarysCalendar) {
    std::vector<qint64> moments = {
        0,         -1,         86399,      86400,        -86400,       -86401,       951782400,
        951868799, 4107542399, 4107542400, -62135596800, 253402300799, 253402300800, -12219292800};
    std::mt19937_64 random(30);
    for (int i = 0; i < 20000; ++i)
        moments.push_back(qint64(random() % (qint64(1) << 42)) - (qint64(1) << 41));
    for (const qint64 moment : moments) {
        for (const int offset : {0, 3600, -18000, 20700, -34200, 50400}) {
            const std::time_t shifted = static_cast<std::time_t>(moment + offset);
            std::tm tm{};
            ASSERT_NE(::gmtime_r(&shifted, &tm), nullptr);
            const LocalTime expected{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                     tm.tm_min,         tm.tm_sec,     offset};
            ASSERT_EQ(localTimeAtOffset(moment, offset), expected)
                << moment << " at " << offset << " gives " << tm.tm_year + 1900 << "-"
                << tm.tm_mon + 1 << "-" << tm.tm_mday;
        }
    }
}

// Every zone that counts no leap seconds has a plain offset at every moment, across its changes
// too; a zone that counts them has none once it has counted one (the local time is seconds off
// what the offset says).
TEST(LocalTimeAtOffset, PlainOffsetWhereTheZoneCountsNoLeapSeconds) {
    const std::vector<qint64> moments = {0,          1678604399, 1678604400,  1699163999,
                                         1699164000, 1483228800, -2208988801, 4102444800};
    struct Zone {
        const char* name;
        bool leapSeconds;
    };
    for (const Zone zone :
         {Zone{"UTC", false}, Zone{"America/New_York", false}, Zone{"Australia/Lord_Howe", false},
          Zone{"Asia/Kathmandu", false}, Zone{"Europe/Dublin", false}, Zone{"right/UTC", true}}) {
        SCOPED_TRACE(zone.name);
        qputenv("TZ", zone.name);
        tzset();
        for (const qint64 moment : moments) {
            const LocalTime local = localTime(moment);
            const std::optional<int> offset = plainUtcOffset(moment, local);
            if (zone.leapSeconds && moment > 78796800) {  // the first leap second, 1972-06-30
                EXPECT_FALSE(offset.has_value()) << moment;
            } else {
                ASSERT_TRUE(offset.has_value()) << moment;
                EXPECT_EQ(*offset, local.utcOffset);
            }
        }
    }
    qputenv("TZ", "UTC");
    tzset();
}

}  // namespace
}  // namespace lumarist
