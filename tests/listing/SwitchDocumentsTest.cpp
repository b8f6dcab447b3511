/*
 * Checks the two functions that complete hand-written documentation from a table of command
 * switches: manualWithSwitches for a manual page and helpFileWithSwitches for an RTF help file.
 * Both keep the entries the source already has and add one, in table order, for each switch that
 * lacks it. The result carries either the finished text or an error with empty text, so the tests
 * check the error before comparing the text. The tests share one table and one source per format,
 * and make their variants by replacing parts of a copy.
 */
#include "listing/SwitchDocuments.h"

#include <gtest/gtest.h>

namespace lumarist {
namespace {

// Each row holds a switch, its operand or nullptr, and its description. /aa and /cc have no entry
// in either source, so their descriptions are the ones that reach the output. /cc packs in what
// needs care: a leading dot, braces, a line break and a backslash. The descriptions of /bb and /dd
// must not appear, because those switches have text of their own.
const CommandSwitch kTable[] = {
    {"/aa", nullptr, "first one, 1-9"},
    {"/bb", "N", "a number, 1-9"},
    {"/cc", nullptr, ".dot {first}\nand a \\ back"},
    {"/dd", "FILE", "written to FILE."},
};

// A manual page with entries of its own for /bb (two) and /dd, and an entry that is no switch's.
const QByteArray kManual =
    ".TH T 1\n"
    ".SH SYNOPSIS\n"
    ".B t\n"
    ".\\\" SWITCHES\n"
    ".br\n"
    ".SH OPTIONS\n"
    "Switches:\n"
    ".TP\n"
    ".BI /bb \" N\"\n"
    "Own text of bb.\n"
    ".TP\n"
    ".B /bb \\-\n"
    "Its second form.\n"
    ".TP\n"
    ".B R\n"
    "An attribute letter.\n"
    ".TP\n"
    ".BI /dd \" FILE\"\n"
    "Own text of dd.\n"
    ".SH EXIT STATUS\n"
    "0\n";

// The mark line in the synopsis gives way to one item per table row, with an operand on a line of
// its own. A generated entry gets a capital first letter, a closing full stop and escaped hyphens:
// "first one, 1-9" becomes "First one, 1\-9." The line break inside the text of /cc becomes a
// space, and its braces stay as they are.
TEST(SwitchDocuments, ManualSynopsisFromTheTableAndEachMissingEntryAfterThePreviousSwitch) {
    const SwitchDocument manual = manualWithSwitches(kManual, kTable);
    ASSERT_TRUE(manual.error.isEmpty()) << manual.error.toStdString();
    EXPECT_EQ(manual.text,
              ".TH T 1\n"
              ".SH SYNOPSIS\n"
              ".B t\n"
              ".RB [ /aa ]\n"
              ".RB [ /bb\n.IR N ]\n"
              ".RB [ /cc ]\n"
              ".RB [ /dd\n.IR FILE ]\n"
              ".br\n"
              ".SH OPTIONS\n"
              "Switches:\n"
              // The first switch has none: before the first switch's entry.
              ".TP\n.B /aa\nFirst one, 1\\-9.\n"
              ".TP\n.BI /bb \" N\"\nOwn text of bb.\n"
              ".TP\n.B /bb \\-\nIts second form.\n"
              // After both of /bb's, before what follows them; its text kept from being read
              // as a request or an escape.
              ".TP\n.B /cc\n\\&.dot {first} and a \\e back.\n"
              ".TP\n.B R\nAn attribute letter.\n"
              ".TP\n.BI /dd \" FILE\"\nOwn text of dd.\n"
              ".SH EXIT STATUS\n"
              "0\n");
}

TEST(SwitchDocuments, ManualAHandWrittenPageComesOutAsItWasApartFromTheSynopsis) {
    // The source loses its /dd entry as well, since an entry for a switch outside the table would
    // be refused.
    const std::span<const CommandSwitch> documented(kTable + 1, 1);  // /bb alone
    const SwitchDocument manual = manualWithSwitches(
        QByteArray(kManual).replace(".BI /dd \" FILE\"\nOwn text of dd.\n", ""), documented);
    ASSERT_TRUE(manual.error.isEmpty()) << manual.error.toStdString();
    // replace() changes the array it is called on, so it works on a copy of the constant.
    QByteArray expected = QByteArray(kManual)
                              .replace(".\\\" SWITCHES\n", ".RB [ /bb\n.IR N ]\n")
                              .replace(".BI /dd \" FILE\"\nOwn text of dd.\n", "");
    EXPECT_EQ(manual.text, expected);
}

// Each source differs from the good one in a single place, so a refusal can only come from that
// place. The entry "R" has no slash and is accepted in the tests above, whereas "/zz" looks like a
// switch and is not in the table.
TEST(SwitchDocuments, ManualASourceTheTableDoesNotFitIsRefused) {
    const struct {
        const char* what;
        QByteArray source;
    } cases[] = {
        {"an entry for no switch", QByteArray(kManual).replace("/dd \" FILE\"", "/zz")},
        {"no mark", QByteArray(kManual).replace(".\\\" SWITCHES\n", "")},
        {"no OPTIONS", QByteArray(kManual).replace(".SH OPTIONS\n", ".SH OTHER\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SwitchDocument manual = manualWithSwitches(c.source, kTable);
        EXPECT_FALSE(manual.error.isEmpty());
        // A refused source must give no partial page that a caller could write out.
        EXPECT_TRUE(manual.text.isEmpty());
    }
}

// A help file with rows of its own for /bb and /dd, and its synopsis naming the same two.
const QByteArray kHelp =
    "{\\rtf1\n"
    "\\pard\\sb240\\fs28\\b The command line\\par\n"
    "\\pard\\li360\\sa120\\f1 t FOLDER [/bb N] [/dd FILE]\\par\n"
    "\\pard\\sa120\\f0 Switches:\\par\n"
    "\\pard\\li360\\sa60\\f0{\\f1 /bb N}\\tab own bb\\par\n"
    "\\pard\\li360\\sa120\\f0{\\f1 /dd FILE}\\tab own dd\\par\n"
    "\\pard\\sb240\\fs28\\b Exit status\\par\n"
    "}\n";

// The added rows carry their own formatting prefix, while the existing rows keep theirs unchanged.
// In RTF the braces and the backslash need escaping, but the leading dot and the hyphen do not, so
// the text of /cc comes out differently here than in the manual page.
TEST(SwitchDocuments, HelpFileSynopsisAndRowsGainWhatTheyLack) {
    const SwitchDocument help = helpFileWithSwitches(kHelp, kTable);
    ASSERT_TRUE(help.error.isEmpty()) << help.error.toStdString();
    const QByteArray row = "\\pard\\li360\\sa60\\plain\\f0\\fs20{\\f1 ";
    EXPECT_EQ(help.text,
              "{\\rtf1\n"
              "\\pard\\sb240\\fs28\\b The command line\\par\n"
              "\\pard\\li360\\sa120\\f1 t FOLDER [/aa] [/bb N] [/cc] [/dd FILE]\\par\n"
              "\\pard\\sa120\\f0 Switches:\\par\n" +
                  row + "/aa}\\tab First one, 1-9.\\par\n" +
                  "\\pard\\li360\\sa60\\f0{\\f1 /bb N}\\tab own bb\\par\n" + row +
                  "/cc}\\tab .dot \\{first\\} and a \\\\ back.\\par\n" +
                  "\\pard\\li360\\sa120\\f0{\\f1 /dd FILE}\\tab own dd\\par\n"
                  "\\pard\\sb240\\fs28\\b Exit status\\par\n"
                  "}\n");
    // With nothing lacking, the file comes out as it went in.
    const std::span<const CommandSwitch> documented(kTable + 1, 1);
    // /dd has to go from both the synopsis and the rows, because the table passed here holds /bb
    // alone.
    EXPECT_EQ(helpFileWithSwitches(
                  QByteArray(kHelp)
                      .replace(" [/dd FILE]", "")
                      .replace("\\pard\\li360\\sa120\\f0{\\f1 /dd FILE}\\tab own dd\\par\n", ""),
                  documented)
                  .text,
              QByteArray(kHelp)
                  .replace(" [/dd FILE]", "")
                  .replace("\\pard\\li360\\sa120\\f0{\\f1 /dd FILE}\\tab own dd\\par\n", ""));
}

// The first source renames only the row of /dd, as the synopsis does not contain the replaced
// text; the second loses the heading of the command line section.
TEST(SwitchDocuments, HelpFileTheTableDoesNotFitIsRefused) {
    for (const QByteArray& source : {QByteArray(kHelp).replace("{\\f1 /dd", "{\\f1 /zz"),
                                     QByteArray(kHelp).replace("The command line", "The window")}) {
        const SwitchDocument help = helpFileWithSwitches(source, kTable);
        EXPECT_FALSE(help.error.isEmpty());
        EXPECT_TRUE(help.text.isEmpty());
    }
}

}  // namespace
}  // namespace lumarist
