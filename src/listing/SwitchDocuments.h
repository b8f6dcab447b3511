#pragma once

#include "listing/CommandSwitches.h"

#include <QByteArray>
#include <QString>
#include <span>

namespace lumarist {

// The line of the manual's source that stands for the synopsis of the switches.
inline constexpr char kSwitchSynopsisMark[] = ".\\\" SWITCHES";

// A document with the switches written in, or what is wrong with its source.
struct SwitchDocument {
    QByteArray text;
    QString error;  // empty when the document was written
};

// The manual page (roff): the synopsis in place of the kSwitchSynopsisMark line, one
// "[/name VALUE]" for each switch in the table's order; and in the OPTIONS section an entry for
// each switch that has none written by hand (".TP" then ".B /name" or ".BI /name ..."), made from
// its usage text and placed after the entries of the switch before it in the table. An entry
// for a switch the table does not have is an error, as are a missing mark and a missing OPTIONS
// section.
SwitchDocument manualWithSwitches(const QByteArray& source,
                                  std::span<const CommandSwitch> switches);

// The help file (RTF), in its section "The command line": each switch the synopsis line lacks,
// as "[/name VALUE]", and each switch without a row of its own ("{\f1 /name ...}\tab what it
// does"), a row made from its usage text; each placed after the switch before it in the table.
// A row for a switch the table does not have is an error, as is a missing section.
SwitchDocument helpFileWithSwitches(const QByteArray& source,
                                    std::span<const CommandSwitch> switches);

}  // namespace lumarist
