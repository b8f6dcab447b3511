#include "app/CommandLine.h"

namespace lumarist {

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
    const qsizetype last = tokens.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const CommandSwitch* known = findSwitch(tokens[i]);
        if (known == nullptr || (known->takesValue() && i == last)) continue;
        if (known->flag != nullptr) options.*known->flag = true;
        if (known->apply != nullptr)
            known->apply({options, batch}, known->takesValue() ? tokens[i + 1] : QByteArray());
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
        const CommandSwitch* known = findSwitch(token);
        if (start > folderLength && !isValue && !known && token.startsWith('/'))
            ignored.append(token);
        // Every token is tested as a switch, a value too: "/s /nf 60" saves to "/nf" and also
        // sets the name width to 60.
        isValue = known != nullptr && known->takesValue();
        start += token.size() + 1;
    }
    return ignored;
}

}  // namespace lumarist
