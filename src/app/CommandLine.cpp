#include "app/CommandLine.h"

#include "platform/NativeName.h"
#include "transforms/LeadingNumber.h"

namespace lumarist {

namespace {

// Every switch the command line knows, and whether it takes the token after it as its value.
struct KnownSwitch {
    const char* name;
    bool takesValue;
};
constexpr KnownSwitch kSwitches[] = {
    {"/s", true},   {"/nf", true},  {"/hl", true},   {"/tn", false},
    {"/ft", false}, {"/no", false}, {"/iso", false}, {"/lf", false},
    {"/cmp", true}, {"/csv", true}, {"/json", true},
};

const KnownSwitch* knownSwitch(const QByteArray& token) {
    for (const KnownSwitch& known : kSwitches)
        if (token == known.name) return &known;
    return nullptr;
}

// The switch and its value as the message shows them.
CommandLineError outOfRange(const QByteArray& name, const QByteArray& value) {
    return {pathText(displayName(name + ' ' + value)) + QStringLiteral(": value out of range")};
}

}  // namespace

QByteArray joinedCommandLine(const Arguments& arguments) {
    return arguments.join(' ');
}

QList<QByteArray> commandLineTokens(const QByteArray& commandLine) {
    // QByteArray::split drops nothing: empty tokens between two blanks stay.
    return commandLine.split(' ');
}

std::optional<QByteArray> batchFolderOf(const QByteArray& commandLine, FolderRule rule) {
    if (rule == FolderRule::Posix) {
        const qsizetype blank = commandLine.indexOf(" /");
        return blank < 0 ? commandLine : commandLine.left(blank);
    }
    const qsizetype slash = commandLine.indexOf('/');
    if (slash < 0) return commandLine;
    if (slash == 0) return std::nullopt;  // the first P - 2 = -1 characters
    return commandLine.left(slash - 1);
}

std::optional<QByteArray> folderToList(const QByteArray& commandLine,
                                       const QByteArray& currentFolder) {
    if (commandLine.isEmpty()) return std::nullopt;
    if (commandLineTokens(commandLine).constFirst() == "$cf") return currentFolder;
    return batchFolderOf(commandLine, kNativeFolderRule);
}

void applySwitches(const QList<QByteArray>& tokens, ListingOptions& options, BatchRequest& batch) {
    // A number is read from the text of its token; bytes that are not text cannot be digits.
    const auto number = [](const QByteArray& token) {
        return LeadingNumber(QString::fromUtf8(token));
    };
    const qsizetype last = tokens.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QByteArray& token = tokens[i];
        const bool hasValue = i < last;
        if (token == "/s" && hasValue) batch.savePath = tokens[i + 1];
        if (token == "/cmp" && hasValue) batch.comparePath = tokens[i + 1];
        if (token == "/csv" && hasValue) batch.csvPath = tokens[i + 1];
        if (token == "/json" && hasValue) batch.jsonPath = tokens[i + 1];
        if (token == "/nf" && hasValue) {
            const std::optional<int> n = roundedWithin(number(tokens[i + 1]), kInt32Range);
            if (!n) throw outOfRange(token, tokens[i + 1]);
            options.layout.nameWidth =
                std::clamp<int>(*n, kNameWidthRange.low, kNameWidthRange.high);
            options.layout.columnHeading = fullColumnHeading(options.layout.nameWidth);
        }
        if (token == "/hl" && hasValue) {
            const std::optional<int> c = roundedWithin(number(tokens[i + 1]), kInt16Range);
            if (!c) throw outOfRange(token, tokens[i + 1]);
            options.layout.cutLength =
                std::clamp<int>(*c, kCutLengthRange.low, kCutLengthRange.high);
        }
        if (token == "/tn") options.truncateNames = true;
        if (token == "/ft") options.foldersAtTop = true;
        if (token == "/iso") options.isoDates = true;
        if (token == "/lf") batch.lfLineEnds = true;
        if (token == "/no") {
            options.namesOnly = true;
            options.layout.columnHeading = namesOnlyColumnHeading(options.layout.nameWidth);
        }
    }
}

QList<QByteArray> ignoredTokens(const QByteArray& commandLine) {
    if (commandLine.isEmpty()) return {};
    const QList<QByteArray> tokens = commandLineTokens(commandLine);
    // Only what follows the folder counts: the folder itself may start with "/". A line whose
    // folder the rule cannot find is all switches.
    qsizetype folderLength = -1;
    if (tokens.constFirst() == "$cf") {
        folderLength = tokens.constFirst().size();
    } else if (const std::optional<QByteArray> folder =
                   batchFolderOf(commandLine, kNativeFolderRule)) {
        folderLength = folder->size();
    }
    QList<QByteArray> ignored;
    qsizetype start = 0;  // where the token begins in the line
    bool isValue = false;
    for (const QByteArray& token : tokens) {
        const KnownSwitch* known = knownSwitch(token);
        if (start > folderLength && !isValue && !known && token.startsWith('/'))
            ignored.append(token);
        // Every token is tested as a switch, a value too: "/s /nf 60" saves to "/nf" and also
        // sets the name width to 60.
        isValue = known != nullptr && known->takesValue;
        start += token.size() + 1;
    }
    return ignored;
}

}  // namespace lumarist
