// The manual page, the help file and the README against the program's own lists: every switch
// the parser knows and every status the program ends with is documented in each, and nothing
// else is documented as one.
#include "app/Usage.h"
#include "listing/CommandSwitches.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace lumarist {
namespace {

QString sourceFile(const char* relative) {
    QFile file(QStringLiteral(LUMARIST_SOURCE_DIR "/") + QString::fromLatin1(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll());
}

// The text from the line that matches `start` up to the next line that matches `end`.
QString section(const QString& text, const QString& start, const QString& end) {
    const QRegularExpression startLine(start, QRegularExpression::MultilineOption);
    const QRegularExpression endLine(end, QRegularExpression::MultilineOption);
    const QRegularExpressionMatch begun = startLine.match(text);
    EXPECT_TRUE(begun.hasMatch()) << start.toStdString();
    if (!begun.hasMatch()) return {};
    const qsizetype from = begun.capturedEnd();
    const QRegularExpressionMatch ended = endLine.match(text, from);
    return text.mid(from, ended.hasMatch() ? ended.capturedStart() - from : -1);
}

// The first capture of every match, in the order found.
QSet<QString> captured(const QString& text, const QString& pattern) {
    QSet<QString> found;
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : expression.globalMatch(text))
        found.insert(match.captured(1).remove(QLatin1Char('\\')).remove(QLatin1Char(' ')));
    return found;
}

QSet<QString> knownSwitches() {
    QSet<QString> names;
    for (const CommandSwitch& known : commandSwitches())
        names.insert(QString::fromLatin1(known.name));
    return names;
}

QSet<QString> knownStatuses() {
    QSet<QString> shown;
    for (const ExitStatusMeaning& status : exitStatuses())
        shown.insert(QString::fromLatin1(status.shown()));
    return shown;
}

struct Document {
    const char* file;
    QString switchList;     // where the document lists the switches, one entry each
    QString switchPattern;  // an entry's switch, in the first capture
    QString statusList;     // where it lists the exit statuses
    QString statusPattern;  // a status, in the first capture
};

QString builtFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

TEST(Documentation, EverySwitchAndExitStatusInTheManualTheHelpFileAndTheReadme) {
    // The manual and the help file as the build writes them, their switches written in from the
    // table; the synopses as well as the lists.
    const QString manual = builtFile(LUMARIST_MANUAL_PAGE);
    const QString help = builtFile(LUMARIST_BUILT_HELP_FILE);
    const QString readme = sourceFile("README.md");
    const Document documents[] = {
        {"lumarist.1", section(manual, "^\\.SH OPTIONS$", "^\\.SH "), "^\\.BI? (/[a-z]+)\\b",
         section(manual, "^\\.SH EXIT STATUS$", "^\\.SH "), "^\\.TP\\n\\.B ([0-9+N]+)$"},
        {"Lumarist.rtf", section(help, "The command line\\\\par$", "\\\\fs28\\\\b"),
         "^\\\\pard.*\\{\\\\f1 (/[a-z]+)[ }]",
         section(help, "Exit status\\\\par$", "\\\\fs28\\\\b"),
         "^\\\\pard.*\\{\\\\f1 ([0-9+N]+)\\}\\\\tab"},
        {"README.md", section(readme, "^\\| Switch \\| Meaning \\|$", "^$"), "^\\| `(/[a-z]+)[ `]",
         section(readme, "^\\| Exit status \\| Meaning \\|$", "^$"), "^\\| `([0-9+N ]+)` \\|"},
    };
    const std::pair<const char*, QSet<QString>> synopses[] = {
        {"lumarist.1",
         captured(section(manual, "^\\.SH SYNOPSIS$", "^\\.SH "), "^\\.RB \\[ (/[a-z]+)")},
        {"Lumarist.rtf",
         captured(section(help, "The command line\\\\par$", "^\\\\pard\\\\li360\\\\sa60"),
                  "\\[(/[a-z]+)[ \\]]")},
        {"README.md", captured(section(readme, "^## The command line$", "^lumarist --open"),
                               "\\[(/[a-z]+)[ \\]]")},
    };
    for (const auto& [file, switches] : synopses) EXPECT_EQ(switches, knownSwitches()) << file;
    for (const Document& document : documents) {
        SCOPED_TRACE(document.file);
        const QSet<QString> switches = captured(document.switchList, document.switchPattern);
        EXPECT_EQ(switches, knownSwitches())
            << "documented, not known: "
            << (switches - knownSwitches()).values().join(' ').toStdString()
            << "; known, not documented: "
            << (knownSwitches() - switches).values().join(' ').toStdString();
        const QSet<QString> statuses = captured(document.statusList, document.statusPattern);
        EXPECT_EQ(statuses, knownStatuses())
            << "documented, not returned: "
            << (statuses - knownStatuses()).values().join(' ').toStdString()
            << "; returned, not documented: "
            << (knownStatuses() - statuses).values().join(' ').toStdString();
    }
}

}  // namespace
}  // namespace lumarist
