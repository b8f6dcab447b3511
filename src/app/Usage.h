#pragma once

#include <QByteArray>
#include <span>

namespace lumarist {

// One exit status of the program and what it means, as the usage text says it.
struct ExitStatusMeaning {
    int status;           // ignored when `shownAs` is set
    const char* shownAs;  // how the status is written when it is no single number ("128+N")
    const char* meaning;

    QByteArray shown() const;
};

// Every status the program ends with, in increasing order. The usage text lists them, and the
// checks of the manual, the help file and the README hold each document to them.
std::span<const ExitStatusMeaning> exitStatuses();

// What "--help" prints: the forms of the command line, every switch of the table with its
// value and what it does, the program's own options and the exit statuses.
QByteArray usageText();

}  // namespace lumarist
