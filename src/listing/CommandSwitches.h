#pragma once

#include "listing/BatchRequest.h"
#include "listing/ListingOptions.h"

#include <QByteArray>
#include <QString>
#include <span>

namespace lumarist {

// Thrown for a value the command line cannot take ("/nf" beyond 32 bits, "/hl" beyond 16), and
// for anything else that ends a batch run with "Command Line Argument Error!". `cause` says what
// went wrong, as a user reads it ("/nf 1e99: value out of range"); it may be empty.
struct CommandLineError {
    QString cause;
};

// What a switch sets: the listing's options, or what the batch run is asked to deliver.
struct SwitchTarget {
    ListingOptions& options;
    BatchRequest& batch;
};

// One switch of the command line. The table of them is the one place that names the switches:
// the parser, the usage text, the copied command line and the checks of the manual, the help
// file and the README all read it.
struct CommandSwitch {
    const char* name;       // compared exactly, case and all
    const char* valueName;  // what the usage text calls its value ("WIDTH"); null: it takes none
    // What it does, for the usage text: one line, or several joined with "\n".
    const char* usage;
    // The listing flag it sets, if any.
    bool ListingOptions::*flag = nullptr;
    // What it sets besides, from the token after it (empty when it takes no value). Throws
    // CommandLineError for a value the option cannot hold.
    void (*apply)(SwitchTarget target, const QByteArray& value) = nullptr;
    // The words the copied command line gives it for these options, empty when they need none;
    // null when the copied command never repeats it (it says nothing about the listing's text).
    QByteArray (*copied)(const ListingOptions& options, const CommandSwitch& self) = nullptr;

    bool takesValue() const { return valueName != nullptr; }
};

// Every switch, in the order the usage text shows them and the copied command line writes them.
std::span<const CommandSwitch> commandSwitches();

// The switch the token is, or null.
const CommandSwitch* findSwitch(const QByteArray& token);

// The file name the copied command line saves to, for the user to change.
inline constexpr char kCopiedSaveName[] = "listing.txt";

}  // namespace lumarist
