// The dates of the listing: the heading in each locale's own form, and the ISO form.
#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "platform/CellWidth.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumarist
