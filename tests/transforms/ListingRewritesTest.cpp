/*
 * Checks the rewrites that turn a shown listing into another text: folders to the top, folders
 * removed, and text added before or after each name. Each test builds lines ending in CR LF, runs
 * a rewrite and compares the whole result or its lines. The two folder rewrites keep a head block
 * they recognise, whereas the two name rewrites drop it, so a second rewrite sees lines without a
 * head.
 */
#include "transforms/ListingRewrites.h"

#include "listing/ListingText.h"
#include "platform/NativeName.h"

#include "support/Printers.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace lumarist {
namespace {

// Lines as a scan writes them: each followed by CR LF.
QString crlf(const QStringList& lines) {
    // The last line also gets its CR LF, so splitting the text again gives one more, empty, line
    // than was passed in.
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

// A names-only name field at the default width.
QString field(const QString& name) {
    return name.leftJustified(40, u' ');
}

// These constants are built at start-up in the order they stand in, and kListing joins the ones
// above it. It has to stay below them, or it would be put together from strings not yet
// constructed.
const QString kHeading = QStringLiteral("                     Folder /data -- 1/2/2026 3:04:05 PM");
const QString kNamesHeading = field(QStringLiteral("Name")) + u' ';
const QString kSeparator(88, u'=');
const QString kDocs = field(QStringLiteral("docs <FOLDER>"));
// Has no fill, unlike the field() lines, so cutting trailing blanks leaves it as it is.
const QString kDenied = QStringLiteral("old <FOLDER> - Permission denied");
const QString kA = field(QStringLiteral("a.txt"));
const QString kB = field(QStringLiteral("b.txt"));

// A names-only listing under a one-line heading, as the scan leaves it in the viewer.
const QString kListing = crlf({kHeading, "", kNamesHeading, kSeparator, kA, kDocs, kDenied, kB});

TEST(ListingRewritesTest, LinesSplitOnlyAtCrLf) {
    // The lone CR and the lone LF stay inside their lines. The text ends in two CR LF pairs: the
    // first ends "c\nd", the second ends an empty line, and what follows it counts as one more
    // empty line, four in all.
    const QString text = QStringLiteral("a\rb\r\nc\nd\r\n\r\n");
    const std::vector<QStringView> lines = listingLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"a\rb");
    EXPECT_EQ(lines[1], u"c\nd");
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[3].isEmpty());
    // The lines are views into the text, so the text needs a named variable that outlives them. An
    // empty text gives no lines at all, not one empty line.
    const QString empty, one = QStringLiteral("x");
    EXPECT_TRUE(listingLines(empty).empty());
    EXPECT_EQ(listingLines(one).size(), 1u);
}

TEST(ListingRewritesTest, FoldersToTopAndRemoveFolders) {
    struct Case {
        const char* name;
        QString text;
        QString foldersToTop;
        QString removeFolders;
    };
    const Case cases[] = {
        {"empty viewer", "", "", ""},
        {"one-line heading; the final CR LF gives one more empty line", kListing,
         crlf({kHeading, "", kNamesHeading, kSeparator, kDocs, kDenied, kA, kB, ""}),
         crlf({kHeading, "", kNamesHeading, kSeparator, kA, kB, ""})},
        {"two-line heading keeps lines 1 to 5 on top",
         crlf({"Folder /a/very/long/", "path -- 1/2/2026", "", kNamesHeading, kSeparator, kA,
               kDocs}),
         crlf({"Folder /a/very/long/", "path -- 1/2/2026", "", kNamesHeading, kSeparator, kDocs, kA,
               ""}),
         crlf({"Folder /a/very/long/", "path -- 1/2/2026", "", kNamesHeading, kSeparator, kA, ""})},
        {"a first entry of ten = counts as the separator, line 5 before line 4",
         crlf({kHeading, "", kNamesHeading, kSeparator, "==========.txt", kA, kDocs}),
         crlf({kHeading, "", kNamesHeading, kSeparator, "==========.txt", kDocs, kA, ""}),
         crlf({kHeading, "", kNamesHeading, kSeparator, "==========.txt", kA, ""})},
        {"nine = is no separator, so there is no head block",
         "Folder /d\r\n\r\nName     \r\n=========\r\nb\r\na <FOLDER>",
         "a <FOLDER>\r\nFolder /d\r\n\r\nName     \r\n=========\r\nb\r\n",
         "Folder /d\r\n\r\nName     \r\n=========\r\nb\r\n"},
        {"too few lines for the head test", "==========\r\n==========\r\nx <FOLDER>",
         "x <FOLDER>\r\n==========\r\n==========\r\n", "==========\r\n==========\r\n"},
        {"folders already first", crlf({kHeading, "", kNamesHeading, kSeparator, kDocs, kA}),
         crlf({kHeading, "", kNamesHeading, kSeparator, kDocs, kA, ""}),
         crlf({kHeading, "", kNamesHeading, kSeparator, kA, ""})},
        {"the tag is case-sensitive and may stand anywhere, lone CR and LF stay put",
         "x <folder>\r\ncut\r\r\ny\n<FOLDER>\r\nz<FOLDER>z",
         "y\n<FOLDER>\r\nz<FOLDER>z\r\nx <folder>\r\ncut\r\r\n", "x <folder>\r\ncut\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldersToTopText(c.text), c.foldersToTop);
        EXPECT_EQ(removeFoldersText(c.text), c.removeFolders);
    }
}

// A name rewrite of a text with an answer.
struct NamesCase {
    // An empty `answer` is what Cancel gives. The rewrite still runs then and leaves the bare name
    // lines.
    const char* name;
    QString text;
    QString answer;
    QString result;
};

TEST(ListingRewritesTest, AddBeforeNames) {
    // The head block is dropped here, not kept on top. Lines that are empty or a single blank are
    // left out, but two blanks count as a line: "> " before them gives "> " and two blanks. Cut at
    // 9, the separator has nine = and is not recognised, so the head lines are prefixed too.
    const NamesCase cases[] = {
        {"entry lines only, empty lines left out", kListing, "Copy ",
         crlf({"Copy " + kA, "Copy " + kDocs, "Copy " + kDenied, "Copy " + kB})},
        {"Cancel: the bare name lines", kListing, "", crlf({kA, kDocs, kDenied, kB})},
        {"two-line heading: from line 6",
         crlf({"Folder /long/", "path -- 1/2/2026", "", kNamesHeading, kSeparator, kA}), "Copy ",
         crlf({"Copy " + kA})},
        {"a first entry of ten = is the separator and left out",
         crlf({kHeading, "", kNamesHeading, kSeparator, "==========", kA}), "Copy ",
         crlf({"Copy " + kA})},
        {"CutLength 9: no head block, every line but the empty ones",
         crlf({"         ", "", "Name     ", "=========", "a.txt    ", "docs <FOL"}), "Copy ",
         crlf({"Copy          ", "Copy Name     ", "Copy =========", "Copy a.txt    ",
               "Copy docs <FOL"})},
        {"a folder with no entries", crlf({kHeading, "", kNamesHeading, kSeparator}), "Copy ", ""},
        {"empty viewer", "", "Copy ", ""},
        {"one blank is left out, two are not", "a\r\n \r\n  \r\nb", "> ", "> a\r\n>   \r\n> b\r\n"},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addBeforeNamesText(c.text, c.answer), c.result);
    }
}

TEST(ListingRewritesTest, AddAfterNames) {
    const QString testing = QStringLiteral(" C:\\Testing123");
    // The test for empty lines comes before the blanks are cut. In the third case the line of one
    // blank is left out, while the line of two blanks passes, is cut to nothing and becomes a bare
    // "!".
    const NamesCase cases[] = {
        {"trailing blanks cut, the text follows the name directly", kListing, testing,
         crlf(
             {"a.txt" + testing, "docs <FOLDER>" + testing, kDenied + testing, "b.txt" + testing})},
        {"Cancel: the names without their fill", kListing, "",
         crlf({"a.txt", "docs <FOLDER>", kDenied, "b.txt"})},
        {"only blanks are cut, a tab and leading blanks stay", "a\t  \r\n  b  \r\n \r\n  ", "!",
         "a\t!\r\n  b!\r\n!\r\n"},
        {"empty viewer", "", testing, ""},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addAfterNamesText(c.text, c.answer), c.result);
    }
}

TEST(ListingRewritesTest, RewritesChainOnTheShownText) {
    // The first rewrite drops the head block, so the next one works on every line.
    const QString before = addBeforeNamesText(kListing, QStringLiteral("Copy "));
    EXPECT_EQ(
        addBeforeNamesText(before, QStringLiteral("Copy ")),
        crlf({"Copy Copy " + kA, "Copy Copy " + kDocs, "Copy Copy " + kDenied, "Copy Copy " + kB}));
    EXPECT_EQ(addAfterNamesText(before, QStringLiteral(" C:\\Testing123")),
              crlf({"Copy a.txt C:\\Testing123", "Copy docs <FOLDER> C:\\Testing123",
                    "Copy " + kDenied + " C:\\Testing123", "Copy b.txt C:\\Testing123"}));
    // Prefixed folder lines still carry the tag.
    EXPECT_EQ(foldersToTopText(before),
              crlf({"Copy " + kDocs, "Copy " + kDenied, "Copy " + kA, "Copy " + kB, ""}));
}

TEST(ListingRewritesTest, LongListingsAreRewrittenWhole) {
    // Well past any 16-bit line count.
    constexpr int kEntries = 100'000;
    QStringList lines = {kHeading, "", kNamesHeading, kSeparator};
    // Even numbers become folders and odd ones files, 50,000 of each, so the two kinds alternate
    // and nearly every line has to change its place.
    for (int i = 0; i < kEntries; ++i)
        lines << (i % 2 == 0 ? QStringLiteral("d%1 <FOLDER>").arg(i)
                             : QStringLiteral("f%1").arg(i));
    const QString text = crlf(lines);

    const QString foldersFirst = foldersToTopText(text);
    const std::vector<QStringView> top = listingLines(foldersFirst);
    // Four head lines, the entries, and two empty lines: one from the end of the input, written
    // out again, and one after the CR LF that this adds. The folders then fill indexes 4 to
    // 50,003, in their old order, and f1 follows at 50,004.
    ASSERT_EQ(top.size(), 4u + kEntries + 2u);
    EXPECT_EQ(top[4], u"d0 <FOLDER>");
    EXPECT_EQ(top[4 + kEntries / 2 - 1], u"d99998 <FOLDER>");
    EXPECT_EQ(top[4 + kEntries / 2], u"f1");
    EXPECT_EQ(top[4 + kEntries - 1], u"f99999");

    const QString withoutFolders = removeFoldersText(text);
    const std::vector<QStringView> removed = listingLines(withoutFolders);
    ASSERT_EQ(removed.size(), 4u + kEntries / 2 + 2u);
    EXPECT_EQ(removed[4 + kEntries / 2 - 1], u"f99999");

    const QString prefixed = addBeforeNamesText(text, QStringLiteral("Copy "));
    // The head and the empty line are left out by this rewrite, so just the empty line after the
    // final CR LF comes on top of the entries.
    EXPECT_EQ(listingLines(prefixed).size(), kEntries + 1u);
}

// Hostile names as the scan writes them: each stays one line through every rewrite, and the
// name rewrites cut exactly the blanks that filled its field by cells.
TEST(ListingRewritesTest, HostileNamesStayOneLineThroughEveryRewrite) {
    const QByteArray natives[] = {"rlo\xE2\x80\xAEtxt.exe",
                                  "ls\xE2\x80\xA8ps\xE2\x80\xA9nel\xC2\x85",
                                  "esc\x1B[2J",
                                  "cr\rlf\n",
                                  "\xE6\x95\xB0\xE6\x8D\xAE",
                                  "e\xCC\x81",
                                  "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                  "bad\x80"};
    const ListingLocale en;
    QStringList lines = {kHeading, "", kNamesHeading, kSeparator};
    QStringList shown;
    for (const QByteArray& native : natives) {
        // displayName comes first, as in a scan: a raw CR LF in a name would otherwise split its
        // line in two. `shown` keeps the name without its fill, for the comparison at the end.
        const QByteArray name = displayName(native);
        shown << QString::fromUtf8(name);
        lines << QString::fromUtf8(entryLine(name, EntryKind::File, {}, {40, true, false}, en));
    }
    // One folder goes last, so foldersToTopText has a line to move over all the file lines and
    // removeFoldersText has exactly one to drop.
    lines << QString::fromUtf8(
        entryLine(displayName("d\xE2\x80\xA9ir"), EntryKind::Folder, {}, {40, true, false}, en));
    const QString text = crlf(lines);
    const auto n = static_cast<std::size_t>(shown.size());

    const QString top = foldersToTopText(text);
    EXPECT_EQ(listingLines(top).size(), 4 + n + 1 + 2);
    // The name takes 4 characters and the tag with its blank 9, so 27 blanks fill the field to 40.
    // The line must arrive at the top with that fill intact.
    EXPECT_EQ(listingLines(top)[4], QStringLiteral("d?ir <FOLDER>") + QString(27, u' '));
    const QString removed = removeFoldersText(text);
    EXPECT_EQ(listingLines(removed).size(), 4 + n + 2);
    const QString before = addBeforeNamesText(text, QStringLiteral("rm "));
    EXPECT_EQ(listingLines(before).size(), n + 1 + 1);
    const QString after = addAfterNamesText(text, QStringLiteral(";"));
    const std::vector<QStringView> cut = listingLines(after);
    ASSERT_EQ(cut.size(), n + 1 + 1);
    // The number of fill blanks depends on how many cells a name takes, so each line is compared
    // with its shown name plus ";" instead of with a fixed length. A blank too many or a character
    // too few would show.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(cut[i], shown[static_cast<qsizetype>(i)] + u';');
}

}  // namespace
}  // namespace lumarist
