/*
 * Checks withSwitches, which fills a manual page source from a table of command switches. The mark
 * in the synopsis is replaced by the table's switches, and each switch without an entry under
 * OPTIONS gets one, placed after the entries of the switch before it. The result holds either the
 * page or an error with an empty page.
 */
#include "listing/SwitchManual.h"

#include <gtest/gtest.h>

namespace lumarist {
namespace {

// Only /aa and /cc take their descriptions from here, since the source documents /bb and /dd
// itself.
const CommandSwitch kTable[] = {
    {"/aa", nullptr, "first one, 1-9"},
    {"/bb", "N", "a number, 1-9"},
    {"/cc", nullptr, ".dot first\nand a \\ back"},
    {"/dd", "FILE", "written to FILE."},
};

// A source with entries of its own for /bb (two) and /dd, and an entry that is no switch's.
const QByteArray kSource =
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

// /cc shows the escaping: "\&" keeps its leading dot from starting a request, "\e" prints the
// backslash, and the line break becomes a space.
TEST(SwitchManual, SynopsisFromTheTableAndEachMissingEntryAfterThePreviousSwitch) {
    const SwitchManual manual = withSwitches(kSource, kTable);
    ASSERT_TRUE(manual.error.isEmpty()) << manual.error.toStdString();
    EXPECT_EQ(manual.page,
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
              ".TP\n.B /cc\n\\&.dot first and a \\e back.\n"
              ".TP\n.B R\nAn attribute letter.\n"
              ".TP\n.BI /dd \" FILE\"\nOwn text of dd.\n"
              ".SH EXIT STATUS\n"
              "0\n");
}

TEST(SwitchManual, AHandWrittenPageComesOutAsItWasApartFromTheSynopsis) {
    // With /dd outside the table, its entry must leave the source too, or the page would be
    // refused. Nothing is then missing, so only the mark line may change.
    const std::span<const CommandSwitch> documented(kTable + 1, 1);  // /bb alone
    const SwitchManual manual = withSwitches(
        QByteArray(kSource).replace(".BI /dd \" FILE\"\nOwn text of dd.\n", ""), documented);
    ASSERT_TRUE(manual.error.isEmpty()) << manual.error.toStdString();
    QByteArray expected = QByteArray(kSource)
                              .replace(".\\\" SWITCHES\n", ".RB [ /bb\n.IR N ]\n")
                              .replace(".BI /dd \" FILE\"\nOwn text of dd.\n", "");
    EXPECT_EQ(manual.page, expected);
}

// Each case spoils one thing the function relies on: that every switch entry is in the table, that
// the mark exists, and that there is an OPTIONS section.
TEST(SwitchManual, ASourceTheTableDoesNotFitIsRefused) {
    const struct {
        const char* what;
        QByteArray source;
    } cases[] = {
        {"an entry for no switch", QByteArray(kSource).replace("/dd \" FILE\"", "/zz")},
        {"no mark", QByteArray(kSource).replace(".\\\" SWITCHES\n", "")},
        {"no OPTIONS", QByteArray(kSource).replace(".SH OPTIONS\n", ".SH OTHER\n")},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, as all of them share the same checks.
        SCOPED_TRACE(c.what);
        const SwitchManual manual = withSwitches(c.source, kTable);
        EXPECT_FALSE(manual.error.isEmpty());
        EXPECT_TRUE(manual.page.isEmpty());
    }
}

}  // namespace
}  // namespace lumarist
