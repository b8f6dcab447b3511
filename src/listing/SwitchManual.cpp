#include "listing/SwitchManual.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace lumarist {

namespace {

// Text as roff takes it: no backslash or minus as an escape, no line read as a request.
QByteArray roffText(QByteArray text) {
    text.replace('\\', "\\e").replace('-', "\\-");
    if (text.startsWith('.') || text.startsWith('\'')) text.prepend("\\&");
    return text;
}

QByteArray synopsis(std::span<const CommandSwitch> switches) {
    QByteArray lines;
    for (const CommandSwitch& known : switches) {
        if (known.takesValue())
            lines += ".RB [ " + QByteArray(known.name) + "\n.IR " + known.valueName + " ]\n";
        else
            lines += ".RB [ " + QByteArray(known.name) + " ]\n";
    }
    return lines;
}

// An entry made from the usage text: one sentence.
QByteArray generatedEntry(const CommandSwitch& known) {
    QByteArray head = known.takesValue()
                          ? ".BI " + QByteArray(known.name) + " \" " + known.valueName + '"'
                          : ".B " + QByteArray(known.name);
    QByteArray text = QByteArray(known.usage).replace('\n', ' ');
    text = text.left(1).toUpper() + text.mid(1);
    if (!text.endsWith('.')) text += '.';
    return ".TP\n" + head + '\n' + roffText(text) + '\n';
}

// The switch a hand-written entry is for, or empty for an entry of something else.
QByteArray entrySwitch(const QByteArray& entry) {
    static const QRegularExpression head(QStringLiteral("^\\.TP\\n\\.BI? (/[a-z]+)\\b"));
    const QRegularExpressionMatch match = head.match(QString::fromUtf8(entry));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

}  // namespace

SwitchManual withSwitches(const QByteArray& source, std::span<const CommandSwitch> switches) {
    QByteArray page = source;
    const QByteArray mark = QByteArray(kSwitchSynopsisMark) + '\n';
    const qsizetype marked = page.indexOf('\n' + mark);
    if (marked < 0) return {{}, QStringLiteral("no synopsis mark")};
    page.replace(marked + 1, mark.size(), synopsis(switches));

    const qsizetype options = page.indexOf("\n.SH OPTIONS\n");
    if (options < 0) return {{}, QStringLiteral("no OPTIONS section")};
    const qsizetype from = options + 13;
    qsizetype to = page.indexOf("\n.SH ", from);
    to = to < 0 ? page.size() : to + 1;

    // The section as its entries, each from a ".TP" line to the next; what stands before the first
    // is kept apart.
    QList<QByteArray> entries;
    const QByteArray section = page.mid(from, to - from);
    const auto entryAt = [&](qsizetype at) {
        if (at == 0 && section.startsWith(".TP\n")) return qsizetype(0);
        const qsizetype found = section.indexOf("\n.TP\n", std::max<qsizetype>(at - 1, 0));
        return found < 0 ? section.size() : found + 1;
    };
    qsizetype start = entryAt(0);
    const QByteArray lead = section.left(start);
    while (start < section.size()) {
        const qsizetype end = entryAt(start + 1);
        entries.append(section.mid(start, end - start));
        start = end;
    }

    for (const QByteArray& entry : entries) {
        const QByteArray name = entrySwitch(entry);
        if (!name.isEmpty() &&
            std::none_of(switches.begin(), switches.end(),
                         [&](const CommandSwitch& known) { return name == known.name; }))
            return {
                {},
                QStringLiteral("an entry for %1, which is no switch").arg(QString::fromUtf8(name))};
    }

    // Each switch without an entry of its own goes after the entries of the one before it.
    qsizetype after = -1;  // the last entry of the switch before, -1: before the first switch's
    for (const CommandSwitch& known : switches) {
        qsizetype last = -1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entrySwitch(entries[i]) == known.name) last = i;
        if (last < 0) {
            qsizetype at = after + 1;
            if (after < 0) {
                at = 0;
                while (at < entries.size() && entrySwitch(entries[at]).isEmpty()) ++at;
            }
            entries.insert(at, generatedEntry(known));
            last = at;
        }
        after = last;
    }
    QByteArray written = lead;
    for (const QByteArray& entry : entries) written += entry;
    page.replace(from, to - from, written);
    return {page, {}};
}

}  // namespace lumarist
