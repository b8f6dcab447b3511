/*
 * Holds the table of command line switches and the functions that look into it. An entry ties a
 * switch's name and usage text to the listing flag it sets, to a function that stores its value in
 * the listing options or the batch request, and to a function that writes the switch back out for
 * the copied command line. Reading and writing must mirror each other: the words given for a set
 * of options have to rebuild those options when applied in table order. The name width and the
 * column heading are the delicate pair, as the heading is built from the width.
 */
#include "listing/CommandSwitches.h"

#include "listing/LeadingNumber.h"
#include "platform/NativeName.h"

#include <algorithm>

namespace lumarist {

namespace {

// The switch and its value as the message shows them.
CommandLineError outOfRange(const char* name, const QByteArray& value) {
    return {pathText(displayName(QByteArray(name) + ' ' + value)) +
            QStringLiteral(": value out of range")};
}

// A switch's number, read as the Format menu's prompts read an answer, rounded to the whole
// number type it is stored in (`storage`), then brought into `range`.
int numberValue(const char* name, const QByteArray& value, WholeRange storage, WholeRange range) {
    // Bytes that are not text cannot be digits.
    const std::optional<int> n = roundedWithin(LeadingNumber(QString::fromUtf8(value)), storage);
    // A number the storage type cannot hold is refused before the clamp could hide it: "/hl 40000"
    // throws, while "/hl 32500" fits 16 bits and becomes 32000.
    if (!n) throw outOfRange(name, value);
    return static_cast<int>(std::clamp<qint64>(*n, range.low, range.high));
}

// Tells which heading is in force by building the names-only one for the current width and
// comparing. The namesOnly flag cannot answer this, since "/nf" after "/no" leaves the flag up
// under a full heading.
bool namesOnlyHeading(const ListingOptions& options) {
    return options.layout.columnHeading == namesOnlyColumnHeading(options.layout.nameWidth);
}

// For entries that have a flag: self.flag is dereferenced unchecked, so it must not be null.
QByteArray nameWhenSet(const ListingOptions& options, const CommandSwitch& self) {
    return options.*self.flag ? QByteArray(self.name) : QByteArray();
}

// "/nf" has to stand before "/no": the copied command follows this order, and a later "/nf" would
// replace the names-only heading.
const CommandSwitch kSwitches[] = {
    {"/nf", "WIDTH", "width of the name field, 40 to 200 (default 40)", nullptr,
     [](SwitchTarget target, const QByteArray& value) {
         Layout& layout = target.options.layout;
         // The width is stored first because the heading is built from it. A value that throws
         // leaves both as they were.
         layout.nameWidth = numberValue("/nf", value, kInt32Range, kNameWidthRange);
         layout.columnHeading = fullColumnHeading(layout.nameWidth);
     },
     [](const ListingOptions& options, const CommandSwitch& self) {
         // The parentheses matter: a char added straight to self.name would move the pointer
         // instead of joining text.
         QByteArray words = self.name + (' ' + QByteArray::number(options.layout.nameWidth));
         // Names Only under the full heading (Spacing after Names Only): "/no" goes first,
         // as "/nf" brings the full heading back.
         if (options.namesOnly && !namesOnlyHeading(options)) words.prepend("/no ");
         // With width 60 this gives "/no /nf 60", or plain "/nf 60" when the heading is the
         // names-only one or the flag is down.
         return words;
     }},
    {"/hl", "LENGTH", "cut every line at LENGTH characters, 1 to 32000 (default 1000)", nullptr,
     [](SwitchTarget target, const QByteArray& value) {
         target.options.layout.cutLength = numberValue("/hl", value, kInt16Range, kCutLengthRange);
     },
     [](const ListingOptions& options, const CommandSwitch& self) {
         return self.name + (' ' + QByteArray::number(options.layout.cutLength));
     }},
    {"/tn", nullptr, "cut file names to 40 characters, folder names to 31",
     &ListingOptions::truncateNames, nullptr, nameWhenSet},
    {"/ft", nullptr, "folders at the top of the listing", &ListingOptions::foldersAtTop, nullptr,
     nameWhenSet},
    {"/no", nullptr, "names only", &ListingOptions::namesOnly,
     [](SwitchTarget target, const QByteArray&) {
         Layout& layout = target.options.layout;
         // Built for the width set so far, so "/nf 60" then "/no" gives a names-only heading for
         // 60.
         layout.columnHeading = namesOnlyColumnHeading(layout.nameWidth);
     },
     [](const ListingOptions& options, const CommandSwitch& self) {
         // Silent when "/nf" has already put "/no" in front of itself, so the copied command holds
         // it once.
         return options.namesOnly && namesOnlyHeading(options) ? QByteArray(self.name)
                                                               : QByteArray();
     }},
    {"/iso", nullptr, "dates as yyyy-mm-dd hh:mm:ss, in the heading and every entry",
     &ListingOptions::isoDates, nullptr, nameWhenSet},
    {"/bh", nullptr,
     "break a folder heading too long for the listing's width into two lines,\n"
     "after the last \"/\" that fits",
     &ListingOptions::breakHeading, nullptr, nameWhenSet},
    {"/tot", nullptr, "a line of totals after the entries: folders, files, bytes",
     &ListingOptions::totals, nullptr, nameWhenSet},
    {"/s", "FILE",
     "save the listing to FILE instead of printing it; \"/s -\" writes it to\n"
     "standard output (messages go to standard error)",
     nullptr, [](SwitchTarget target, const QByteArray& value) { target.batch.savePath = value; },
     [](const ListingOptions&, const CommandSwitch& self) {
         return self.name + (QByteArray(" ") + kCopiedSaveName);
     }},
    {"/lf", nullptr, "lines of the saved or written listing end in LF, not CR LF", nullptr,
     [](SwitchTarget target, const QByteArray&) { target.batch.lfLineEnds = true; }},
    {"/cmp", "FILE",
     "compare the folder with the listing or the /json record saved in FILE:\n"
     "the result, one line per entry new (+), gone (-), changed (*) or\n"
     "unreadable (!), is saved or printed in place of the listing",
     nullptr,
     [](SwitchTarget target, const QByteArray& value) { target.batch.comparePath = value; }},
    {"/csv", "FILE",
     "write the entries as CSV to FILE (name,kind,size,modified,attributes);\n"
     "FILE \"-\" is standard output, which takes one of /s -, /csv - and /json -",
     nullptr, [](SwitchTarget target, const QByteArray& value) { target.batch.csvPath = value; }},
    {"/json", "FILE",
     "write the entries as JSON Lines to FILE; with /csv or /json alone\n"
     "nothing is printed",
     nullptr, [](SwitchTarget target, const QByteArray& value) { target.batch.jsonPath = value; }},
    {"/r", nullptr,
     "with /json: a record of the whole tree below the folder, one line per\n"
     "entry at every depth with its path from the folder",
     nullptr, [](SwitchTarget target, const QByteArray&) { target.batch.wholeTree = true; }},
    {"/hash", nullptr,
     "with /json: the whole tree's record with each regular file's SHA-256;\n"
     "/cmp with such a record reads the files again and reports changed content",
     nullptr, [](SwitchTarget target, const QByteArray&) { target.batch.contentHashes = true; }},
};

}  // namespace

// The span views the static table, so it and pointers into it stay valid while the program runs.
std::span<const CommandSwitch> commandSwitches() {
    return kSwitches;
}

const CommandSwitch* findSwitch(const QByteArray& token) {
    // Taken by reference, so that the address returned is the table's entry and not that of a loop
    // copy.
    for (const CommandSwitch& known : kSwitches)
        if (token == known.name) return &known;
    return nullptr;
}

}  // namespace lumarist
