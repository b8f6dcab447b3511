/*
 * Builds the help text and holds the table of exit statuses it lists. usageText() joins fixed
 * paragraphs with parts generated from two tables: the switches of commandSwitches(), walked once
 * for the synopsis and once for the explanations, and the exit statuses. Two helpers do the
 * layout: synopsis() wraps the bracketed switches by counting columns, and rows() sets a name
 * beside its text with a hanging indent. Nothing is cached or changed between calls, so each call
 * builds the text afresh.
 */
#include "app/Usage.h"

#include "app/BatchMode.h"
#include "listing/CommandSwitches.h"

namespace lumarist {

namespace {

// The line breaks in the meanings are placed by hand: rows() indents the lines after a break but
// wraps nothing, so a long line stays long.
const ExitStatusMeaning kExitStatuses[] = {
    {kExitOk, nullptr, "the listing was saved or printed (or the window was used)"},
    {kExitArgumentError, nullptr,
     "\"Command Line Argument Error!\": a bad value, a save, listing, export\n"
     "or comparison that failed (a second line says what failed and why); or\n"
     "memory ran out; or the window part could not be loaded for the window"},
    {kExitUsageError, nullptr,
     "a usage error, or without a display nothing to list (no arguments, or\n"
     "no such folder)"},
    {kExitPrintFailed, nullptr,
     "printing failed, or the window part, which prints, could not be loaded"},
    {kExitDifferent, nullptr,
     "/cmp found the folder different from the saved listing (the result was\n"
     "saved or printed)"},
    // The scan reports an entry it could not read for another reason than a denial in its line.
    {5, nullptr,
     "the listing was saved or printed, but an entry could not be read for a\n"
     "reason other than a denial"},
    {0, "128+N", "signal N (TERM, INT, HUP, QUIT) ended the run"},
    {kExitOutputClosed, nullptr, "standard output's reader went away (ended quietly)"},
};

// The synopsis of the batch form: every switch in brackets, the lines filled to `width`.
QByteArray synopsis(int width) {
    const QByteArray lead = "Usage: lumarist [FOLDER | $cf]";
    // Sixteen blanks are as wide as "Usage: lumarist ", so wrapped switches start under the first
    // bracket.
    const QByteArray indent(16, ' ');
    QByteArray text = lead;
    // Length of the current line only; text.size() would count the earlier lines too.
    qsizetype column = lead.size();
    for (const CommandSwitch& known : commandSwitches()) {
        // A switch and its value form one word before measuring, so a line break never parts them.
        QByteArray word = QByteArray("[") + known.name;
        if (known.takesValue()) word += QByteArray(" ") + known.valueName;
        word += ']';
        // The 1 is the blank before the word. At width 92 and column 80, a word of 11 ends exactly
        // at 92 and stays; one of 12 wraps. A word wider than a whole line is not split and runs
        // over.
        if (column + 1 + word.size() > width) {
            text += '\n' + indent;
            column = indent.size();
        } else {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text + '\n';
}

// "  NAME TEXT" rows: the first line of the text after the name padded to `nameWidth`, the
// lines after it under the first.
QByteArray rows(const QByteArray& name, const char* text, int nameWidth) {
    // Two leading blanks, the name's column and one blank: 13 for a name width of 10.
    const QByteArray indent(2 + nameWidth + 1, ' ');
    // leftJustified pads but does not cut, so a longer name pushes its first line right while the
    // following lines keep the indent.
    QByteArray out = "  " + name.leftJustified(nameWidth) + ' ';
    return out + QByteArray(text).replace("\n", "\n" + indent) + '\n';
}

}  // namespace

QByteArray ExitStatusMeaning::shown() const {
    return shownAs != nullptr ? QByteArray(shownAs) : QByteArray::number(status);
}

// The span views the static array without copying it, so it stays valid for the whole run.
std::span<const ExitStatusMeaning> exitStatuses() {
    return kExitStatuses;
}

QByteArray usageText() {
    QByteArray text = synopsis(92);
    text +=
        "       lumarist --open [FOLDER]\n"
        "       lumarist --help | --version\n"
        "\n"
        "Lists a folder as a fixed-column text: name, size in bytes (a folder's whole tree),\n"
        "date and time modified, attribute letters. With no arguments the window opens on the\n"
        "current folder. With a folder, the listing is made with the window hidden, saved to\n"
        "FILE (/s) or else printed on the default printer, and the program ends.\n"
        "With --open the window opens listing FOLDER, and nothing is printed or saved.\n"
        "\n";
    text += rows("FOLDER",
                 "the text before the first blank that is followed by \"/\"; a folder\n"
                 "path may contain blanks, a save path may not",
                 10);
    text += rows("$cf", "the current folder (quote it in a shell: '$cf')", 10);
    // Same table as the synopsis, so a switch added there appears in both places.
    for (const CommandSwitch& known : commandSwitches()) {
        QByteArray name = known.name;
        if (known.takesValue()) name += QByteArray(" ") + known.valueName;
        text += rows(name, known.usage, 10);
    }
    text +=
        "Switches are case-sensitive; a later switch wins over an earlier one. A token after the\n"
        "folder that starts with \"/\" and is no switch (nor a switch's value) is ignored, and\n"
        "reported on standard error as \"lumarist: ignored: TOKEN\". Edit > Copy as Command Line\n"
        "in the window gives the command that makes the listing shown.\n"
        "\n"
        "  --open [FOLDER] open the window listing FOLDER (the current folder without one)\n"
        "  -h, --help      this text (-h alone)\n"
        "  -V, --version   the version (-V alone)\n"
        "Any other first argument that starts with \"--\" is a usage error; a folder of such a\n"
        "name is reached as ./--name.\n"
        "\n"
        "Exit status:\n";
    // Width 5 just fits "128+N", the widest status shown.
    for (const ExitStatusMeaning& status : exitStatuses())
        text += rows(status.shown(), status.meaning, 5);
    text +=
        "Without a display every message goes to standard error, each line beginning\n"
        "\"lumarist: \".\n"
        "\n"
        "Example: lumarist /usr/share/doc /s doc-listing.txt /nf 60\n"
        "         lumarist /srv/archive /cmp archive.txt /s changes.txt\n"
        "         lumarist /var/log /s - /lf | grep ' F$'\n"
        "The yearly backup check: record today, compare next year:\n"
        "         lumarist /media/backup /json backup-2027.jsonl /hash\n"
        "         lumarist /media/backup /cmp backup-2027.jsonl /s changes.txt\n";
    return text;
}

}  // namespace lumarist
