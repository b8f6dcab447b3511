/*
 * Prints listings through PrintListing() and the two click handlers onto a recording printer, then
 * compares pages, calls and message boxes. Listings are built by file() and expected pages by
 * bold(), body() and the head constants, which follow the format of RecordingPrinter::page(). The
 * fixture is new for each test, but the table-driven tests reuse it for all their cases and so
 * reset the recorder, and whatever else a case changes, themselves.
 */
#include "listing/MainState.h"
#include "output/PrintListing.h"

#include "FakeOutputView.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace lumarist {
namespace {

using test::FakeOutputView;
using test::RecordingPrinter;

const QByteArray kHeading = "        Folder /data -- 12/15/2026 9:27:05 PM";
const QByteArray kColumns = "Name       Bytes";
const QByteArray kSeparator = separatorLine(40);

QByteArray file(const QByteArrayList& lines) {
    // QByteArray("") is empty but not null. The failure test depends on the difference: a null
    // listing gives "No such file or directory", an empty one the ENODATA text.
    QByteArray out("");  // written, if empty
    for (const QByteArray& line : lines) out += line + "\r\n";
    return out;
}

// How the recording printer shows lines: "B " bold or "  " regular, then the text.
QString bold(const QByteArray& text) {
    // Two characters are the mark of page(), the other three the indent that is part of the
    // printed text.
    return QStringLiteral("B    ") + QString::fromUtf8(text);
}
QString body(const QByteArray& text) {
    return QStringLiteral("     ") + QString::fromUtf8(text);
}
// Each margin line is a single blank in regular type, after the two characters of the mark.
const QStringList kMargin{QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("   ")};
// The head block of every later page of a listing with a one-line heading.
QStringList repeatedHead(const QByteArray& columns = kColumns,
                         const QByteArray& separator = kSeparator) {
    // The blank line differs from that of the first page: here it is one bold space, there the
    // three-space indent with nothing after it.
    return kMargin +
           QStringList{bold(kHeading), QStringLiteral("B  "), bold(columns), bold(separator)};
}
// Built from the constants above, which are initialised in the order they are written; it has to
// stay below them.
const QStringList kFirstHead =
    kMargin + QStringList{bold(kHeading), bold(""), bold(kColumns), bold(kSeparator)};

class PrintListingTest : public ::testing::Test {
protected:
    // Later pages are expected to repeat kColumns, so the layout must hold the same column heading
    // as the test listings.
    void SetUp() override { state.layout.columnHeading = kColumns; }

    void printFile(const QByteArrayList& lines) {
        state.listingFile = (file(lines));
        PrintListing(state, output, printer(), view.dialogs());
    }

    RecordingPrinter& printer() { return view.recorder; }
    // Shows the recorder as it is at the time of the call, so it has to be read before the
    // recorder is replaced.
    std::vector<QStringList> pages() const {
        std::vector<QStringList> out;
        for (size_t i = 0; i < view.recorder.pages.size(); ++i)
            out.push_back(view.recorder.page(i));
        return out;
    }

    FakeOutputView view;
    MainState state;
    OutputState output;
};

// Line height 200 twips: the margin and a one-line head block end at 1400.
TEST_F(PrintListingTest, PagesBreakOnlyWhenTheBodyLinePassesTheReserve) {
    struct Case {
        const char* name;
        QByteArrayList lines;
        int pageHeight;
        int cutLength;
        std::vector<QStringList> pages;
    };
    const QByteArray h1 = "Folder /long/path/";
    // In the case with cut length 25, the 18 characters of h1, 2 for CR LF and 3 of indent make
    // 23, which leaves room for just "ta" of this line.
    const QByteArray h2 = "tail -- 12/15/2026";
    // One line more than the usual head block: eight lines end at 1600, so a single body line
    // reaches 1800 and already breaks a page of 3000.
    const QStringList twoLineHead =
        kMargin + QStringList{bold(h1), bold(h2), bold(""), bold(kColumns), bold(kSeparator)};
    // The reserve is 1300, compared after each body line. At height 3000 the limit is 1700: "a"
    // ends at 1600 and stays, "b" ends at 1800 and starts a page. At 2900 the limit is 1600, which
    // "a" only equals. At 2899 it is 1599, so "a" breaks too. The break does not wait to see
    // whether another line follows, hence the last pages with only a head block.
    const Case cases[] = {
        {"empty folder: the head block alone on one page",
         {kHeading, "", kColumns, kSeparator},
         3000,
         1000,
         {kFirstHead}},
        {"1600 is not above 3000 - 1300: the second line still fits",
         {kHeading, "", kColumns, kSeparator, "a", "b", "c"},
         3000,
         1000,
         {kFirstHead + QStringList{body("a"), body("b")}, repeatedHead() + QStringList{body("c")}}},
        {"equal to the limit keeps the page",
         {kHeading, "", kColumns, kSeparator, "a", "b", "c"},
         2900,
         1000,
         {kFirstHead + QStringList{body("a"), body("b")}, repeatedHead() + QStringList{body("c")}}},
        {"one twip above the limit breaks",
         {kHeading, "", kColumns, kSeparator, "a", "b"},
         2899,
         1000,
         {kFirstHead + QStringList{body("a")}, repeatedHead() + QStringList{body("b")},
          repeatedHead()}},
        {"the last line passes the limit: a last page with the head block only",
         {kHeading, "", kColumns, kSeparator, "a", "b"},
         3000,
         1000,
         {kFirstHead + QStringList{body("a"), body("b")}, repeatedHead()}},
        {"two-line heading, second line indented on every page",
         {h1, h2, "", kColumns, kSeparator, "a", "b"},
         3000,
         1000,
         {twoLineHead + QStringList{body("a")},
          kMargin + QStringList{bold(h1), bold(h2), QStringLiteral("B  "), bold(kColumns),
                                bold(kSeparator), body("b")},
          kMargin + QStringList{bold(h1), bold(h2), QStringLiteral("B  "), bold(kColumns),
                                bold(kSeparator)}}},
        {"later pages cut the heading, CR LF and indent counted, and rebuild the rest",
         {h1, h2, "", kColumns, QByteArray(25, '='), "a"},
         3000,
         25,
         {kMargin + QStringList{bold(h1), bold(h2), bold(""), bold(kColumns),
                                bold(QByteArray(25, '=')), body("a")},
          kMargin + QStringList{bold(h1), bold("ta"), QStringLiteral("B  "), bold(kColumns),
                                bold(QByteArray(25, '='))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.recorder = RecordingPrinter();
        view.recorder.pageHeight = c.pageHeight;
        // The layout outlives a case, so the cut length is set for each one; the 25 of the last
        // case would otherwise depend on table order.
        state.layout.cutLength = c.cutLength;
        state.listingFile = QByteArray();
        printFile(c.lines);
        EXPECT_EQ(pages(), c.pages);
        EXPECT_TRUE(printer().ended);
        EXPECT_FALSE(printer().aborted);
        // The first page needs no newPage() call, so there is one call fewer than pages.
        EXPECT_EQ(printer().steps.filter(QStringLiteral("newPage")).size(),
                  qsizetype(c.pages.size() - 1));
    }
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(PrintListingTest, SetsOrientationAndFontBeforeTheMarginAndKeepsTheHeading) {
    output.dialogOrientation = PageOrientation::Landscape;
    printFile({"Folder /a/b/", "c -- now", "", kColumns, kSeparator});
    // Exactly these four come first: the top margin is sent without a bold or regular call before
    // it.
    EXPECT_EQ(printer().steps.mid(0, 4),
              (QStringList{"orientation", "font Courier New", "size 10", "line"}));
    EXPECT_EQ(printer().orientation, PageOrientation::Landscape);
    // The kept heading joins both lines with CR LF and indents only the second; the indent of the
    // first is added when it is printed.
    EXPECT_EQ(output.printHeading, QByteArray("Folder /a/b/\r\n   c -- now"));
    EXPECT_EQ(printer().steps.last(), QStringLiteral("endDoc"));
}

TEST_F(PrintListingTest, FailuresDropTheDocumentAndShowThePrintBox) {
    struct Case {
        const char* name;
        std::optional<QByteArrayList> lines;  // nothing: no listing file
        QString failStep;
        int failAfter;
        QString description;
        int linesSent;
    };
    // The text is taken from strerror() because its wording belongs to the C library and the
    // locale.
    const QString noData = QString::fromLocal8Bit(std::strerror(ENODATA));
    const QByteArrayList full{kHeading, "", kColumns, kSeparator, "a", "b", "c"};
    // linesSent counts the successful printLine() calls. The margin gives 3, so a missing or empty
    // listing stops there. The full listing sends 3 + 4 + 2 = 9 before its page break; the second
    // page adds 3 margin lines, 4 head lines and "c", which makes 17 when endDoc() is reached.
    const Case cases[] = {
        {"no listing file, after the top margin",
         std::nullopt,
         {},
         0,
         QStringLiteral("No such file or directory"),
         3},
        {"an empty listing", QByteArrayList{}, {}, 0, noData, 3},
        {"a listing that ends inside its head block",
         QByteArrayList{kHeading, "", kColumns},
         {},
         0,
         noData,
         6},
        {"a broken heading that ends after its second line",
         QByteArrayList{"a/", "b"},
         {},
         0,
         noData,
         5},
        {"the printer refuses the font", full, QStringLiteral("font Courier New"), 0,
         QStringLiteral("Input/output error"), 0},
        {"the printer fails part-way", full, QStringLiteral("line"), 8,
         QStringLiteral("Input/output error"), 8},
        {"the printer cannot start a page", full, QStringLiteral("newPage"), 0,
         QStringLiteral("Input/output error"), 9},
        {"the spooler refuses the document", full, QStringLiteral("endDoc"), 0,
         QStringLiteral("Input/output error"), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.recorder = RecordingPrinter();
        view.recorder.failStep = c.failStep;
        view.recorder.failAfter = c.failAfter;
        view.messages.clear();
        state.listingFile = QByteArray();
        // Without lines the listing stays null, which is the case of no listing file.
        if (c.lines) state.listingFile = (file(*c.lines));
        EXPECT_FALSE(PrintListing(state, output, printer(), view.dialogs()));
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].text, c.description);
        EXPECT_EQ(view.messages[0].title, QStringLiteral("Print"));
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(printer().steps.filter(QStringLiteral("line")).size(), c.linesSent);
        EXPECT_TRUE(printer().aborted);
        // Holds for the endDoc() case as well, because the recorder throws before it sets ended.
        EXPECT_FALSE(printer().ended);
    }
}

TEST_F(PrintListingTest, FilePrintAsksFirstThenRenewsTheLabelAndKeepsTheOrientation) {
    state.listingFile = (file({kHeading, "", kColumns, kSeparator, "a"}));
    state.listingBusy = true;  // a scan may run: the menu still prints the file as it is
    view.dialog.answer = PageOrientation::Landscape;
    FilePrintClick(state, output, view, view);
    EXPECT_EQ(view.dialog.shownWith, std::vector{PageOrientation::Portrait});
    EXPECT_EQ(view.printerLabel, QStringLiteral("Printer: Office Laser"));
    // "caption" without "after printing" shows that the label was renewed before the first printer
    // call.
    EXPECT_EQ(view.labelSteps, (QStringList{"caption"}));
    EXPECT_TRUE(printer().ended);
    EXPECT_EQ(printer().orientation, PageOrientation::Landscape);

    // The Print button keeps to the orientation the dialog returned, and to the label.
    view.recorder = RecordingPrinter();
    // The dialog is not asked here; the orientation comes from output, where FilePrintClick()
    // stored the answer.
    PrintClick(state, output, view, view);
    EXPECT_TRUE(printer().ended);
    EXPECT_EQ(printer().orientation, PageOrientation::Landscape);
    EXPECT_EQ(view.labelSteps.size(), 1);

    // The dialog opens with it next time.
    view.dialog.answer = PageOrientation::Portrait;
    FilePrintClick(state, output, view, view);
    // The dialog was offered the stored Landscape, although its answer this time is Portrait.
    EXPECT_EQ(view.dialog.shownWith.back(), PageOrientation::Landscape);
    EXPECT_EQ(output.dialogOrientation, PageOrientation::Portrait);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(PrintListingTest, FilePrintCancelledOrFailingDoesNothing) {
    state.listingFile = (file({kHeading, "", kColumns, kSeparator}));
    output.dialogOrientation = PageOrientation::Landscape;
    FilePrintClick(state, output, view, view);  // no answer: Cancel
    // A dialog that throws is handled like Cancel: no message box, no label change and the stored
    // orientation kept.
    view.dialog.failure = PlatformError(-1, QStringLiteral("no dialog"));
    FilePrintClick(state, output, view, view);
    EXPECT_EQ(view.dialog.shownWith.size(), 2u);
    // Empty steps rule out even an abort(), so the printer was not touched at all.
    EXPECT_TRUE(printer().steps.isEmpty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.printerLabel, QStringLiteral("Printer: before"));
    EXPECT_TRUE(view.labelSteps.isEmpty());
    EXPECT_EQ(output.dialogOrientation, PageOrientation::Landscape);
}

TEST_F(PrintListingTest, PrintButtonFailureShowsThePrintBox) {
    // The fixture's state has no listing unless a test sets one. The failure comes up inside the
    // print run, so the document is aborted as well as reported.
    PrintClick(state, output, view, view);  // no listing file
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, QStringLiteral("Print"));
    EXPECT_TRUE(printer().aborted);
}

}  // namespace
}  // namespace lumarist
