#include "listing/SwitchDocuments.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace lumarist {

namespace {

// A part of a document, and the switch it is written for (empty: none).
struct Part {
    QByteArray text;
    QByteArray switchName;
};

bool inTable(const QByteArray& name, std::span<const CommandSwitch> switches) {
    return std::any_of(switches.begin(), switches.end(),
                       [&](const CommandSwitch& known) { return name == known.name; });
}

// The first part written for a switch the table does not have, or null.
const Part* strangePart(const QList<Part>& parts, std::span<const CommandSwitch> switches) {
    for (const Part& part : parts)
        if (!part.switchName.isEmpty() && !inTable(part.switchName, switches)) return &part;
    return nullptr;
}

// Adds a part made by `make` for each switch that has none, after the parts of the switch
// before it in the table; the first switch's goes before the first part written for a switch.
template <typename Make>
void addMissing(QList<Part>& parts, std::span<const CommandSwitch> switches, Make make) {
    qsizetype after = -1;
    for (const CommandSwitch& known : switches) {
        qsizetype last = -1;
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts[i].switchName == known.name) last = i;
        if (last < 0) {
            qsizetype at = after + 1;
            if (after < 0) {
                at = 0;
                while (at < parts.size() && parts[at].switchName.isEmpty()) ++at;
            }
            parts.insert(at, {make(known), known.name});
            last = at;
        }
        after = last;
    }
}

QByteArray joined(const QList<Part>& parts) {
    QByteArray text;
    for (const Part& part : parts) text += part.text;
    return text;
}

// `text` cut before each match of `start`, each part named by the first capture of `name`
// matched at its start. What stands before the first match is a part of its own. Offsets are
// bytes: the text is taken as Latin-1.
QList<Part> cut(const QByteArray& text, const QRegularExpression& start,
                const QRegularExpression& name) {
    const QString all = QString::fromLatin1(text);
    QList<qsizetype> starts{0};
    for (const QRegularExpressionMatch& match : start.globalMatch(all))
        if (match.capturedStart() > starts.last()) starts.append(match.capturedStart());
    starts.append(text.size());
    QList<Part> parts;
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        const QByteArray part = text.mid(starts[i], starts[i + 1] - starts[i]);
        const QRegularExpressionMatch named = name.match(QString::fromLatin1(part));
        parts.append({part, named.hasMatch() ? named.captured(1).toLatin1() : QByteArray()});
    }
    return parts;
}

// The usage text as one sentence.
QByteArray sentence(const CommandSwitch& known) {
    QByteArray text = QByteArray(known.usage).replace('\n', ' ');
    text = text.left(1).toUpper() + text.mid(1);
    if (!text.endsWith('.')) text += '.';
    return text;
}

QByteArray nameAndValue(const CommandSwitch& known) {
    return known.takesValue() ? QByteArray(known.name) + ' ' + known.valueName
                              : QByteArray(known.name);
}

// Text as roff takes it: no backslash or minus as an escape, no line read as a request.
QByteArray roffText(QByteArray text) {
    text.replace('\\', "\\e").replace('-', "\\-");
    if (text.startsWith('.') || text.startsWith('\'')) text.prepend("\\&");
    return text;
}

// Text as RTF takes it: its three special characters escaped.
QByteArray rtfText(QByteArray text) {
    return text.replace('\\', "\\\\").replace('{', "\\{").replace('}', "\\}");
}

QByteArray manualSynopsis(std::span<const CommandSwitch> switches) {
    QByteArray lines;
    for (const CommandSwitch& known : switches) {
        if (known.takesValue())
            lines += ".RB [ " + QByteArray(known.name) + "\n.IR " + known.valueName + " ]\n";
        else
            lines += ".RB [ " + QByteArray(known.name) + " ]\n";
    }
    return lines;
}

QByteArray manualEntry(const CommandSwitch& known) {
    const QByteArray head = known.takesValue()
                                ? ".BI " + QByteArray(known.name) + " \" " + known.valueName + '"'
                                : ".B " + QByteArray(known.name);
    return ".TP\n" + head + '\n' + roffText(sentence(known)) + '\n';
}

// The span of a section: from after its heading line to the start of the next one's.
struct Span {
    qsizetype from = -1;
    qsizetype to = -1;
};

}  // namespace

SwitchDocument manualWithSwitches(const QByteArray& source,
                                  std::span<const CommandSwitch> switches) {
    QByteArray page = source;
    const QByteArray mark = QByteArray(kSwitchSynopsisMark) + '\n';
    const qsizetype marked = page.indexOf('\n' + mark);
    if (marked < 0) return {{}, QStringLiteral("no synopsis mark")};
    page.replace(marked + 1, mark.size(), manualSynopsis(switches));

    const QByteArray heading = "\n.SH OPTIONS\n";
    const qsizetype options = page.indexOf(heading);
    if (options < 0) return {{}, QStringLiteral("no OPTIONS section")};
    Span section{options + heading.size(), page.indexOf("\n.SH ", options + heading.size())};
    section.to = section.to < 0 ? page.size() : section.to + 1;

    static const QRegularExpression entry(QStringLiteral("^\\.TP\\n"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression name(QStringLiteral("^\\.TP\\n\\.BI? (/[a-z]+)\\b"));
    QList<Part> parts = cut(page.mid(section.from, section.to - section.from), entry, name);
    if (const Part* strange = strangePart(parts, switches))
        return {{},
                QStringLiteral("an entry for %1, which is no switch")
                    .arg(QString::fromLatin1(strange->switchName))};
    addMissing(parts, switches, manualEntry);
    page.replace(section.from, section.to - section.from, joined(parts));
    return {page, {}};
}

SwitchDocument helpFileWithSwitches(const QByteArray& source,
                                    std::span<const CommandSwitch> switches) {
    QByteArray help = source;
    const QByteArray heading = "The command line\\par\n";
    const qsizetype found = help.indexOf(heading);
    if (found < 0) return {{}, QStringLiteral("no section \"The command line\"")};
    Span section{found + heading.size(), help.indexOf("\\fs28\\b", found + heading.size())};
    if (section.to < 0) section.to = help.size();
    section.to = help.lastIndexOf('\n', section.to) + 1;
    QByteArray text = help.mid(section.from, section.to - section.from);

    // The rows, one line each.
    static const QRegularExpression line(QStringLiteral("^"), QRegularExpression::MultilineOption);
    static const QRegularExpression row(QStringLiteral("^\\\\pard.*\\{\\\\f1 (/[a-z]+)[ }]"));
    QList<Part> rows = cut(text, line, row);
    if (const Part* strange = strangePart(rows, switches))
        return {{},
                QStringLiteral("a row for %1, which is no switch")
                    .arg(QString::fromLatin1(strange->switchName))};
    addMissing(rows, switches, [](const CommandSwitch& known) {
        return "\\pard\\li360\\sa60\\plain\\f0\\fs20{\\f1 " + rtfText(nameAndValue(known)) +
               "}\\tab " + rtfText(sentence(known)) + "\\par\n";
    });
    text = joined(rows);

    // The synopsis: the first line with a "[/name ...]", each a part of its own.
    static const QRegularExpression bracket(QStringLiteral("^ \\[(/[a-z]+)[ \\]]"));
    const qsizetype first = text.indexOf(" [/");
    if (first >= 0) {
        const qsizetype start = text.lastIndexOf('\n', first) + 1;
        const qsizetype end = text.indexOf('\n', first);
        const QByteArray synopsis = text.mid(start, end - start);
        static const QRegularExpression at(QStringLiteral(" \\[/"));
        QList<Part> words = cut(synopsis, at, bracket);
        // The end of the line after the last switch is no part of it.
        const qsizetype close = words.last().text.indexOf(']') + 1;
        const QByteArray tail = words.last().text.mid(close);
        words.last().text.truncate(close);
        addMissing(words, switches, [](const CommandSwitch& known) {
            return " [" + rtfText(nameAndValue(known)) + ']';
        });
        text.replace(start, end - start, joined(words) + tail);
    }
    help.replace(section.from, section.to - section.from, text);
    return {help, {}};
}

}  // namespace lumarist
