/*
 * Loads the built help file into a QTextDocument and checks the text and styling a reader would
 * see, not the raw markup. Each test reads the file afresh through one helper and shares no state
 * with the others, so they can run in any order. Two tests walk the document block by block,
 * because they judge whole paragraphs or their character formats; the other two search its plain
 * text. The expected wording is spelled out in the tests, so rewording the help means changing
 * both.
 */
#include "help/Maker.h"
#include "platform/qt/RtfReader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace lumarist {
namespace {

// The help file as the build placed it beside the executable.
QByteArray builtHelpFile() {
    QFile file(QStringLiteral(LUMARIST_BUILT_HELP_FILE));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. If the open fails, the failure is recorded and the calling test carries on
    // with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << LUMARIST_BUILT_HELP_FILE;
    return file.readAll();
}

TEST(HelpFile, HoldsTheMakersAddressInAParagraphOfItsOwn) {
    const QByteArray bytes = builtHelpFile();
    ASSERT_TRUE(isRichText(bytes));
    QTextDocument document;
    loadRichText(document, bytes);
    const QString address = QString::fromLatin1(kMakerWebAddress);
    int paragraphs = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(address)) {
            ++paragraphs;
            // Finding the address is not enough: a sentence around it, or a full stop after it,
            // makes the paragraph differ and fails here.
            EXPECT_EQ(block.text(), address);
        }
    }
    EXPECT_EQ(paragraphs, 1);
}

TEST(HelpFile, CoversTheWindowTheMenusAndTheCommandLine) {
    QTextDocument document;
    loadRichText(document, builtHelpFile());
    const QString text = document.toPlainText();
    const char* const topics[] = {
        "Navigate Only",
        "Cancel",
        "Print",
        "Copy to clipboard",
        "Save As",
        "Copy Path Name",
        "Names Only",
        "Add Before Names",
        "Add After Names",
        "Break Long Folder Name (Heading) into 2 Lines",
        "Folders at Top of Listing",
        "Hack/Cut Line",
        "Remove Folders from Listing",
        "Truncate Names over 40",
        "Spacing",
        // The synopsis; that it names every switch is checked against the switch table.
        "lumarist FOLDER [/nf N] [/hl N]",
        "$cf",
        "/s FILE",
        "/nf N",
        "/hl N",
        "/tn",
        "/ft",
        "/no",
        "lumarist $cf /ft /tn",
        "Exit status",
        kMakerCopyright};
    // EXPECT keeps the loop going, so one run names every missing topic. The match is
    // case-sensitive and may fall anywhere in the text.
    for (const char* topic : topics) {
        EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;
    }
}

// Headings are the large bold paragraphs; every other paragraph is body text in the body size,
// whatever paragraph came before it.
TEST(HelpFile, BodyParagraphsAreNotInHeadingStyle) {
    QTextDocument document;
    loadRichText(document, builtHelpFile());
    const QStringList headings = {"Lumarist Help",
                                  "The window",
                                  "Reading the listing",
                                  "The File menu",
                                  "The Edit menu",
                                  "The Format menu",
                                  "Printing",
                                  "Saving",
                                  "The clipboard",
                                  "Comparing with a saved listing",
                                  "The command line",
                                  "Exit status",
                                  "The Help menu"};
    QStringList seenHeadings;
    int body = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty()) continue;
        // The paragraph's own face: that of its last character, after any bold lead-in.
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        const QTextCharFormat format = cursor.charFormat();
        // Both conditions are needed: a body paragraph that ends in bold at 10 points is bold but
        // not above 12, so it does not count as a heading.
        const bool headingStyle = format.fontWeight() >= QFont::Bold && format.fontPointSize() > 12;
        if (headings.contains(block.text())) {
            EXPECT_TRUE(headingStyle) << block.text().toStdString();
            seenHeadings << block.text();
        } else {
            ++body;
            EXPECT_FALSE(headingStyle) << block.text().toStdString();
            // Tighter than the heading check: plain text at 11 points passes the line above and
            // fails here.
            EXPECT_LE(format.fontPointSize(), 10) << block.text().toStdString();
        }
    }
    // Compares whole lists, so a heading that is missing, repeated or out of order fails even when
    // each one seen has the right style.
    EXPECT_EQ(seenHeadings, headings);
    EXPECT_GT(body, 40);
}

// The statuses the program ends with, each on a line of its own.
TEST(HelpFile, NamesEachExitStatus) {
    QTextDocument document;
    loadRichText(document, builtHelpFile());
    // Plain text puts a newline between paragraphs and keeps tabs, so a status line starts with
    // its digit, a tab and its meaning.
    const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
    const char* const statuses[] = {
        "0\tthe listing was saved or printed, or the window was used and closed",
        "1\tCommand Line Argument Error!: a switch or number that cannot be read",
        "2\ta usage error, or without a display nothing to list",
        "3\tprinting failed",
    };
    for (const char* status : statuses) {
        const bool found = std::any_of(lines.begin(), lines.end(), [status](const QString& line) {
            // A prefix match lets the help say more after the expected words, but nothing may come
            // before the digit.
            return line.startsWith(QLatin1String(status));
        });
        EXPECT_TRUE(found) << status;
    }
}

}  // namespace
}  // namespace lumarist
