#pragma once

#include "listing/CommandSwitches.h"

#include <QByteArray>
#include <QString>
#include <span>

namespace lumarist {

// The line of the manual's source that stands for the synopsis of the switches.
inline constexpr char kSwitchSynopsisMark[] = ".\\\" SWITCHES";

// The manual page, or what is wrong with its source.
struct SwitchManual {
    QByteArray page;
    QString error;  // empty when the page was written
};

// Writes the switches into the manual page's source (roff): the synopsis in place of the
// kSwitchSynopsisMark line, one "[/name VALUE]" for each switch in the table's order; and in the
// OPTIONS section an entry for each switch that has none written by hand, made from its usage
// text and placed after the entries of the switch before it in the table. An entry written by
// hand ("\n.TP\n.B /name" or ".BI /name ...") for a switch the table does not have is an error,
// as are a missing mark and a missing OPTIONS section.
SwitchManual withSwitches(const QByteArray& source, std::span<const CommandSwitch> switches);

}  // namespace lumarist
