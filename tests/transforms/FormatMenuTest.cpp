/*
 * Clicks the Format menu's items against a fake file system, a fake view and a fake set of check
 * marks, then checks the state, the viewer and the listing file. The fixture builds one listing of
 * a small folder before a test body runs, so the count of scans stands at one when a test begins.
 * That count tells two kinds of effect apart: a changed width reads the folder again, while a
 * rewrite works on the text in the viewer and leaves the count alone. Answers to prompts and
 * failures are set up before the click that meets them.
 */
#include "listing/MainState.h"
#include "transforms/FormatMenu.h"

#include "FakeFormatView.h"
#include "listing/BuildListing.h"
#include "listing/CommandSwitches.h"
#include "support/FakeFileSystem.h"
#include "support/FakeView.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <functional>

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::FakeFormatView;
using test::FakeView;
using Op = FakeFileSystem::Op;
using Handler = void (*)(MainState&, MainView&, FormatView&);

// Midnight UTC of 2026-12-15 plus 21 h 27 min 5 s (75,600 + 1,620 + 5 = 77,225). Being an evening
// time, it reads differently on the 12-hour and the 24-hour clock.
constexpr qint64 kNow = 1797292800 + 77225;
// Starts with the fixture's workFolder. listing() looks the file up under this exact path, so the
// two have to change together.
constexpr char kListingPath[] = "/work/dirlumarist123456789.txt";

// The one input box asked since the record was last cleared.
void expectOneInputBox(const FakeView& view, const QString& title, const QString& prompt,
                       const QString& defaultText) {
    // A failed ASSERT returns from this helper alone, not from the calling test. It keeps the
    // lines below from indexing an empty vector.
    ASSERT_EQ(view.inputsAsked.size(), 1u);
    EXPECT_EQ(view.inputsAsked[0].title, title);
    EXPECT_EQ(view.inputsAsked[0].prompt, prompt);
    EXPECT_EQ(view.inputsAsked[0].defaultText, defaultText);
}

// The one message shown since the record was last cleared.
void expectOneMessage(const FakeView& view, const QString& text, const QString& title,
                      MessageIcon icon) {
    // Exactly one: a second message for the same failure fails here, and so does one left over
    // from an earlier step that the test did not clear.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, text);
    EXPECT_EQ(view.messages[0].title, title);
    EXPECT_EQ(view.messages[0].icon, icon);
}

// Holds the fakes and the state that the handlers take by reference. GoogleTest makes a new
// instance for each test, so flags, widths and files do not pass from test to test, but they do
// carry over between the steps and loop rounds inside one.
class FormatMenuTest : public ::testing::Test {
protected:
    // The state is wired up before BuildListing, which reads the folder through fileSystem and
    // dates the heading with clock. This one scan is why tests that expect no rescan compare
    // scans() with 1.
    void SetUp() override {
        fs.addFolder("/data");
        fs.addFolder("/data/docs");
        fs.addFolder("/data/zz");
        fs.addFolder("/data/old");
        fs.addFile("/data/a.txt", {5, kNow, 0});
        fs.addFile("/data/readme", {7, kNow, 0});
        // The folder exists in the fake file system, but being on the denied list it is shown as
        // "old <FOLDER> - Permission denied", a line without size and date.
        state.deniedList.add("/data/old");
        state.fileSystem = &fs;
        state.clock = [] { return kNow; };
        state.paceInterval = std::chrono::milliseconds(0);
        state.workFolder = "/work/";
        state.listedFolder = "/data";
        BuildListing(state, view);  // as the window shows it after loading
    }

    // The window shows `text` in place of the listing, as a one-off rewrite or Navigate Only
    // leaves it.
    void show(const QString& text) {
        // Changes the text in memory and the viewer. The listing file and state.listingFile stay
        // as the last scan or rewrite left them.
        state.listing.setText(text.toUtf8());
        view.showListing(state.listing);
    }

    // The check mark's item chosen, as the window chooses it.
    void check(FormatOption option) { FormatCheckMarkClick(state, view, format, option); }
    // Any item of the menu chosen.
    void choose(const FormatItem& item) {
        // The click of a check mark is null, so it has to go through the common handler.
        if (item.isCheckMark())
            check(item.option);
        else
            item.click(state, view, format);
    }

    // Read back from the fake file system, so a test sees what was written and not the state's own
    // copy of it.
    QByteArray listing() const { return fs.contents().at(kListingPath); }
    // Counts reads of /data itself, one for each scan; a read of a sub-folder would not add to it.
    int scans() const { return fs.count(Op::GetFolder, "/data"); }

    // The name at the start of each line after a one-line heading's head block; a listing the
    // scan just built, or a rewrite of it.
    static QStringList names(const QString& text, int head = 4) {
        // The default of 4 skips the heading, the empty line, the column heading and the
        // separator. Text made by the name rewrites has no such block, so tests of it pass 0.
        QStringList lines = text.split(QStringLiteral("\r\n")).mid(head);
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        // Cuts at the first pair of blanks, where the fill of the name field begins. "old <FOLDER>
        // - Permission denied" has single blanks inside and comes through whole.
        for (QString& line : lines) line = line.section(QStringLiteral("  "), 0, 0);
        return lines;
    }
    // Empty pieces are kept, so after a one-line heading index 2 is the column heading, 3 the
    // separator and 4 the first entry.
    static QStringList lines(const QByteArray& text) {
        return QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    }

    // Folders and files mix by name here. foldersFirst moves the three folder lines up and keeps
    // the order inside both groups.
    const QStringList sorted{"a.txt", "docs <FOLDER>", "old <FOLDER> - Permission denied", "readme",
                             "zz <FOLDER>"};
    const QStringList foldersFirst{"docs <FOLDER>", "old <FOLDER> - Permission denied",
                                   "zz <FOLDER>", "a.txt", "readme"};

    // Declared before the state, which holds a pointer to it: members are destroyed in reverse
    // order, so the file system outlives the state.
    FakeFileSystem fs;
    FakeView view;
    FakeFormatView format;
    MainState state;
};

// Takes each switch through on and off with one scan per click, so the next item starts from the
// default flags again.
TEST_F(FormatMenuTest, CheckMarksMoveFlagAndMarkTogetherAndRescan) {
    for (const FormatItem& item : kFormatItems) {
        // An option that rearranges when set does not scan at that moment and would break the
        // count below.
        if (!item.isCheckMark() || item.effect == CheckEffect::RearrangeWhenSet) continue;
        SCOPED_TRACE(item.caption);
        for (const bool on : {true, false}) {
            const int before = scans();
            // Puts foreign text in the viewer, so that finding the folder's entries there
            // afterwards proves the new listing was shown.
            show(QStringLiteral("a one-off rewrite"));
            check(item.option);
            // The item holds a pointer to a member of MainState, which lets one loop read
            // whichever flag belongs to the item.
            EXPECT_EQ(state.*item.flag, on);
            EXPECT_EQ(format.isChecked(item.option), on);
            EXPECT_EQ(scans(), before + 1);
            EXPECT_EQ(view.viewer, QString::fromUtf8(listing()));
            // The folder's entries in place of the rewrite; an option may add lines after them.
            EXPECT_EQ(names(view.viewer).mid(0, sorted.size()), sorted);
        }
    }
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.looksIdle());
}

// A check mark switches a flag and has no handler; a command has a handler and no flag.
TEST(FormatItems, EachIsACheckMarkWithItsFlagOrACommandWithItsHandler) {
    // The fixture's choose() relies on this pairing: it calls click without a null test when
    // isCheckMark() is false.
    for (const FormatItem& item : kFormatItems) {
        SCOPED_TRACE(item.caption);
        EXPECT_EQ(item.isCheckMark(), item.flag != nullptr);
        EXPECT_EQ(item.isCheckMark(), item.click == nullptr);
    }
}

// The command line sets what each check mark sets, so that Copy as Command Line can repeat it.
TEST(FormatItems, EachCheckMarksSwitchSetsTheSameFlag) {
    for (const FormatItem& item : kFormatItems) {
        if (!item.isCheckMark() || item.switchName == nullptr) continue;
        SCOPED_TRACE(item.caption);
        const CommandSwitch* known = findSwitch(item.switchName);
        // Ends the test at an unknown switch name, since the lines below dereference the result.
        ASSERT_NE(known, nullptr);
        EXPECT_EQ(known->flag, item.flag);
        EXPECT_NE(known->copied, nullptr);
    }
}

TEST_F(FormatMenuTest, IsoDatesInTheHeadingAndEveryEntryWithTheFieldWidthKept) {
    check(FormatOption::IsoDates);
    const QStringList text = lines(listing());
    // The heading text has 35 characters. The 26 blanks before it are half of the 53 that a line
    // of 88 leaves over, rounded down.
    EXPECT_EQ(text[0], QString(26, u' ') + "Folder /data -- 2026-12-15 21:27:05");
    // Name 40, a blank, size 15, a blank, date 20, a blank and attributes 10 make 88. The ISO date
    // has 19 characters, one fewer than "12/15/26 09:27:05 PM", so one more blank fills its field.
    EXPECT_EQ(text[4], QStringLiteral("a.txt").leftJustified(40) + ' ' +
                           QStringLiteral("5").rightJustified(15) + " 2026-12-15 21:27:05  " +
                           QString(10, u' '));
    EXPECT_EQ(text[4].size(), 88);
    // The regional forms come back with the option switched off.
    check(FormatOption::IsoDates);
    // The heading writes the year in full and the hour without a leading zero, while entry lines
    // use two digits for both.
    EXPECT_TRUE(lines(listing())[0].endsWith("Folder /data -- 12/15/2026 9:27:05 PM"));
    EXPECT_TRUE(lines(listing())[4].contains(" 12/15/26 09:27:05 PM "));
}

TEST_F(FormatMenuTest, ColumnHeadingFollowsNamesOnlyAndSpacing) {
    check(FormatOption::NamesOnly);
    EXPECT_EQ(lines(listing())[2], QString::fromUtf8(namesOnlyColumnHeading(40)));
    // The name is still filled to 40 characters, and nothing follows the fill.
    EXPECT_EQ(lines(listing())[4], QStringLiteral("a.txt").leftJustified(40));

    // Spacing builds the full form even above names-only lines.
    view.inputAnswers = {QStringLiteral("60")};
    // The prompt is answered inside this call, so the answer has to be waiting beforehand.
    FormatSpacingClick(state, view, format);
    EXPECT_EQ(state.layout.nameWidth, 60);
    // 4 + 57 + 10 + 6 + 20 + 11 = 108 characters: the name width of 60 and 48 for the other
    // fields. A width of 40 gives 88 in the same way.
    const QString full = QStringLiteral("Name") + QString(57, u' ') + QString(10, u' ') + "Bytes " +
                         " Date Last Modified " + " Attributes";
    EXPECT_EQ(full.size(), 108);
    EXPECT_EQ(lines(listing())[2], full);
    EXPECT_EQ(lines(listing())[3], QString(108, u'='));
    // Names Only is still on, so the entry lines stay short under the full column heading.
    EXPECT_EQ(lines(listing())[4], QStringLiteral("a.txt").leftJustified(60));

    check(FormatOption::NamesOnly);  // off: full form for the width now in force
    EXPECT_EQ(lines(listing())[2], full);
    check(FormatOption::NamesOnly);  // on again
    // Switching the option builds the heading anew: 61 characters, the name field of 60 and one
    // blank.
    EXPECT_EQ(lines(listing())[2], QStringLiteral("Name") + QString(57, u' '));
}

// The cases share one state and run in order. A prompt offers the value in force, so the width
// prompts start from 40, 46 and 46, and the cut prompts from 1000 and then 1; reordering them
// breaks the expected defaults.
TEST_F(FormatMenuTest, ValuePrompts) {
    struct Case {
        const char* name;
        Handler click;
        QString title, prompt, defaultText, answer;
        int Layout::*value;
        int expected;
    };
    // A fraction is rounded (45.5 gives 46), a number beyond the limit is brought down to it
    // (1E400 gives 200, 40000 gives 32000), and reading stops at a comma, so "1,000" gives 1.
    const Case cases[] = {
        {"Spacing", FormatSpacingClick, "Spacing", "Enter length of Name field (40 minimum):", "40",
         "45.5", &Layout::nameWidth, 46},
        {"Spacing, same value", FormatSpacingClick, "Spacing",
         "Enter length of Name field (40 minimum):", "46", "46", &Layout::nameWidth, 46},
        {"Spacing, out of range", FormatSpacingClick, "Spacing",
         "Enter length of Name field (40 minimum):", "46", "1E400", &Layout::nameWidth, 200},
        {"Hack/Cut Line", FormatHackLineClick, "Hack/Cut Line", "Hack/Cut line at:", "1000",
         "1,000", &Layout::cutLength, 1},
        {"Hack/Cut Line, out of range", FormatHackLineClick, "Hack/Cut Line",
         "Hack/Cut line at:", "1", "40000", &Layout::cutLength, 32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = scans();
        // Kept because a new cut length must leave the column heading in the layout whole; the cut
        // shows in the written lines.
        const QByteArray heading = state.layout.columnHeading;
        view.inputsAsked.clear();
        view.inputAnswers = {c.answer};
        c.click(state, view, format);
        expectOneInputBox(view, c.title, c.prompt, c.defaultText);
        EXPECT_EQ(state.layout.*c.value, c.expected);
        // Holds for the second case too: answering with the value already in force still scans
        // once.
        EXPECT_EQ(scans(), before + 1);
        if (c.value == &Layout::cutLength) {
            EXPECT_EQ(state.layout.columnHeading, heading);
        }
    }
    // The cut length is now 32000, far beyond the 248 characters of a line with a name field of
    // 200, so the heading appears whole.
    EXPECT_EQ(lines(listing())[2], QString::fromUtf8(fullColumnHeading(200)));
}

TEST_F(FormatMenuTest, HackLineCutsTheRescannedListing) {
    view.inputAnswers = {QStringLiteral("1,000")};
    FormatHackLineClick(state, view, format);
    // The answer reads as 1, so one character remains of the column heading, the separator and the
    // entry a.txt.
    EXPECT_EQ(lines(listing()).mid(2, 3), (QStringList{"N", "=", "a"}));
}

TEST_F(FormatMenuTest, AnEmptyAnswerChangesNothing) {
    show(QStringLiteral("a one-off rewrite"));
    for (const Handler click : {FormatSpacingClick, FormatHackLineClick}) {
        view.inputAnswers = {QString()};
        click(state, view, format);
    }
    // Both prompts were opened, so it is the answer that stops the commands; the one scan counted
    // below is the fixture's.
    EXPECT_EQ(view.inputsAsked.size(), 2u);
    EXPECT_EQ(state.layout.nameWidth, 40);
    EXPECT_EQ(state.layout.cutLength, 1000);
    EXPECT_EQ(state.layout.columnHeading, fullColumnHeading(40));
    EXPECT_EQ(scans(), 1);
    EXPECT_EQ(view.viewer, QStringLiteral("a one-off rewrite"));
}

TEST_F(FormatMenuTest, FoldersAtTopRearrangesWhatIsShownThenRescansWhenSwitchedOff) {
    // Comes first because Add Before Names refuses to work without Names Only.
    check(FormatOption::NamesOnly);
    view.inputAnswers = {QStringLiteral("Copy ")};
    FormatAddBeforeNameClick(state, view, format);
    const int before = scans();

    check(FormatOption::FoldersAtTop);
    EXPECT_TRUE(state.foldersAtTop);
    EXPECT_TRUE(format.isChecked(FormatOption::FoldersAtTop));
    EXPECT_EQ(scans(), before);  // no rescan: the prefixed lines themselves move
    QStringList prefixed;
    for (const QString& name : foldersFirst) prefixed << "Copy " + name;
    // No head block to skip: the name rewrite left bare lines, and the rearrangement works on
    // those.
    EXPECT_EQ(names(view.viewer, 0), prefixed);
    EXPECT_EQ(listing(), view.viewer.toUtf8() + "\r\n");

    // While it is on, every scan ends with the folders first, in the viewer and in the file.
    check(FormatOption::TruncateNames);
    // The scan starts from the folder's own entries, so the "Copy " prefix is gone and the head
    // block is back.
    EXPECT_EQ(names(view.viewer), foldersFirst);
    EXPECT_EQ(listing(), view.viewer.toUtf8() + "\r\n");

    check(FormatOption::FoldersAtTop);
    EXPECT_FALSE(state.foldersAtTop);
    EXPECT_FALSE(format.isChecked(FormatOption::FoldersAtTop));
    // One scan for Truncate Names and one for switching Folders at Top off; switching it on added
    // none.
    EXPECT_EQ(scans(), before + 2);
    EXPECT_EQ(names(view.viewer), sorted);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FormatMenuTest, RemoveFoldersRewritesViewerAndListingFile) {
    FormatRemoveFoldersFromListingClick(state, view, format);
    EXPECT_EQ(names(view.viewer), (QStringList{"a.txt", "readme"}));  // denied folder too
    // Four head lines, two files, and the two empty pieces that a split gives for a text ending in
    // two line ends.
    EXPECT_EQ(lines(view.viewer.toUtf8()).size(), 4 + 2 + 2);  // one more empty line at the end
    EXPECT_EQ(listing(), view.viewer.toUtf8() + "\r\n");
    EXPECT_EQ(scans(), 1);
}

TEST_F(FormatMenuTest, EmptyViewerLeavesASingleLineEndInTheFile) {
    // Folders at Top is off when its turn comes, so the click sets it and takes the path that
    // rearranges the viewer's text.
    for (const std::function<void()>& click :
         {std::function<void()>([&] { FormatRemoveFoldersFromListingClick(state, view, format); }),
          std::function<void()>([&] { check(FormatOption::FoldersAtTop); })}) {
        show(QString());  // as Navigate Only leaves it
        click();
        EXPECT_EQ(view.viewer, QString());
        // The empty text plus the one line end that a rewrite adds to the file.
        EXPECT_EQ(listing(), "\r\n");
        EXPECT_EQ(state.listingFile, "\r\n");
    }
}

TEST_F(FormatMenuTest, AddToNamesNeedsNamesOnly) {
    struct Case {
        Handler click;
        const char* title;
    };
    // Names Only is off in a fresh state, so both commands stop at the message, before they open a
    // prompt or touch the viewer.
    for (const Case& c : {Case{FormatAddBeforeNameClick, "Add Before Names"},
                          Case{FormatAddAfterNameClick, "Add After Names"}}) {
        SCOPED_TRACE(c.title);
        view.messages.clear();
        const QString shown = view.viewer;
        c.click(state, view, format);
        expectOneMessage(view, "Names Only must be checked for this to work.", c.title,
                         MessageIcon::Exclamation);
        EXPECT_TRUE(view.inputsAsked.empty());
        EXPECT_EQ(view.viewer, shown);
    }
}

TEST_F(FormatMenuTest, AddToNamesPromptsAndRewritesTheViewerAndTheListingFile) {
    struct Case {
        Handler click;
        QString title, prompt, defaultText;
        QStringList names;
    };
    const Case cases[] = {
        {FormatAddBeforeNameClick,
         "Add Before Names",
         "Please enter the text you want before the names.",
         "Copy ",
         {"Copy a.txt", "Copy docs <FOLDER>", "Copy old <FOLDER> - Permission denied",
          "Copy readme", "Copy zz <FOLDER>"}},
        {FormatAddAfterNameClick,
         "Add After Names",
         "Please enter the text you want after the names.",
         " C:\\Testing123",
         {"a.txt C:\\Testing123", "docs <FOLDER> C:\\Testing123",
          "old <FOLDER> - Permission denied C:\\Testing123", "readme C:\\Testing123",
          "zz <FOLDER> C:\\Testing123"}},
    };
    check(FormatOption::NamesOnly);
    // The starting text for both cases. A rewrite replaces the listing file, so reading the file
    // again in the second round would start from the first round's result.
    const QByteArray file = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        show(QString::fromUtf8(file));
        view.inputsAsked.clear();
        view.inputAnswers = {c.defaultText};
        c.click(state, view, format);
        expectOneInputBox(view, c.title, c.prompt, c.defaultText);
        // Zero head lines: the text shown before the click had four, and the rewrite drops them.
        // The fill after the names is gone too, or the added text would stand behind a wide gap.
        EXPECT_EQ(names(view.viewer, 0), c.names);
        // Printing and saving give what the viewer shows, the added text with it.
        EXPECT_EQ(listing(), view.viewer.toUtf8() + "\r\n");
        EXPECT_EQ(state.listingFile, listing());
    }
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FormatMenuTest, AFailureToWriteTheListingFileIsShownAndTheProgramGoesOn) {
    // The second command works on what the first left in the viewer, so the checks after the loop
    // depend on this order.
    for (const std::function<void()>& click :
         {std::function<void()>([&] { check(FormatOption::FoldersAtTop); }),
          std::function<void()>(
              [&] { FormatRemoveFoldersFromListingClick(state, view, format); })}) {
        view.messages.clear();
        fs.failOn(Op::CreateFile, kListingPath, 30, QStringLiteral("Read-only file system"));
        const QByteArray file = listing();
        click();
        // A failed write is told with its number and without an icon.
        expectOneMessage(view, "Error 30: Read-only file system", "Lumarist", MessageIcon::None);
        // Neither the file nor the state's copy takes the new text, so the two still agree after
        // the failure.
        EXPECT_EQ(listing(), file);
        EXPECT_EQ(state.listingFile, file);
        EXPECT_TRUE(view.looksIdle());
        fs.clearFailures();
    }
    // The rewrites stand in the viewer, and the option stays on.
    EXPECT_EQ(names(view.viewer), (QStringList{"a.txt", "readme"}));
    EXPECT_TRUE(state.foldersAtTop);
    EXPECT_TRUE(format.isChecked(FormatOption::FoldersAtTop));
}

TEST_F(FormatMenuTest, AScanWithFoldersAtTopWritesListingFileOnceAndReportsItsFailure) {
    check(FormatOption::FoldersAtTop);
    const int writes = fs.count(Op::CreateFile, kListingPath);
    check(FormatOption::TruncateNames);
    // The folders are moved up before the text is written; writing the plain order first and then
    // rewriting it would count two.
    EXPECT_EQ(fs.count(Op::CreateFile, kListingPath), writes + 1);
    EXPECT_EQ(names(view.viewer), foldersFirst);
    EXPECT_EQ(listing(), view.viewer.toUtf8() + "\r\n");

    const QString shown = view.viewer;
    const QByteArray file = listing();
    fs.failOn(Op::CreateFile, kListingPath, 28, QStringLiteral("No space left on device"));
    // Switches the option off again. The scan can read the folder and meets the failure when it
    // creates the file.
    check(FormatOption::TruncateNames);
    expectOneMessage(view, "Error 28: No space left on device", "Lumarist", MessageIcon::None);
    EXPECT_EQ(view.viewer, shown);
    EXPECT_EQ(state.listingFile, file);
    EXPECT_TRUE(view.looksIdle());
    // Left set, this flag would make the menu ignore later clicks.
    EXPECT_FALSE(state.listingBusy);
}

TEST_F(FormatMenuTest, AFailurePassedOutOfTheRescanIsRecovered) {
    // Fails the read of the folder itself. The message for it has no number and carries the error
    // icon, unlike the one for a failed write.
    fs.failOn(Op::GetFolder, "/data", 5, QStringLiteral("Input/output error"));
    check(FormatOption::BreakHeading);
    expectOneMessage(view, "Input/output error", "Lumarist", MessageIcon::Error);
    EXPECT_TRUE(view.looksIdle());
    EXPECT_FALSE(state.listingBusy);
    EXPECT_EQ(view.viewer, QString());
    // The option is not taken back although the viewer ends up empty: flag and mark agree that it
    // is on.
    EXPECT_TRUE(state.breakHeading);
    EXPECT_TRUE(format.isChecked(FormatOption::BreakHeading));
}

TEST_F(FormatMenuTest, EveryCommandDoesNothingWhileAScanRuns) {
    state.namesOnly = true;  // so the name rewrites would get as far as their prompts
    // Stands for a running scan. The handlers must look at it before they change a flag or a mark
    // or open a prompt.
    state.listingBusy = true;
    const QString shown = view.viewer;
    const QByteArray file = listing();
    for (const FormatItem& item : kFormatItems) choose(item);
    EXPECT_TRUE(view.inputsAsked.empty());  // an unexpected prompt also fails the test
    EXPECT_TRUE(view.messages.empty());
    // namesOnly was set directly and not by a click, so it left no mark; an entry here would come
    // from the loop above.
    EXPECT_TRUE(format.marks.empty());
    EXPECT_EQ(view.viewer, shown);
    EXPECT_EQ(listing(), file);
    EXPECT_EQ(scans(), 1);
    EXPECT_TRUE(state.namesOnly);
    EXPECT_FALSE(state.truncateNames || state.breakHeading || state.foldersAtTop ||
                 state.isoDates || state.totals);
}

TEST_F(FormatMenuTest, ClicksDuringARunningScanAreIgnored) {
    int clicks = 0;
    // Runs inside the scan that the Spacing click starts, so the handlers are entered again before
    // the first one has returned.
    view.onYield = [&] {
        // The menu is clicked while the scan hands the event loop its turn.
        for (const FormatItem& item : kFormatItems) choose(item);
        ++clicks;
    };
    view.inputAnswers = {QStringLiteral("60")};
    FormatSpacingClick(state, view, format);
    // Without a turn of the event loop the test would pass with nothing clicked.
    EXPECT_GT(clicks, 0);
    // The fixture's scan and the one for the new width.
    EXPECT_EQ(scans(), 2);
    EXPECT_TRUE(format.marks.empty());
    EXPECT_EQ(state.layout.nameWidth, 60);
    EXPECT_EQ(names(view.viewer), sorted);
    EXPECT_EQ(view.viewer, QString::fromUtf8(listing()));
    EXPECT_TRUE(view.looksIdle());
}

}  // namespace
}  // namespace lumarist
