#include "app/CommandLine.h"

#include "transforms/LeadingNumber.h"

namespace lumarist {

QString joinedCommandLine(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' '));
}

QStringList commandLineTokens(const QString& commandLine) {
    return commandLine.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

std::optional<QString> batchFolderOf(const QString& commandLine, FolderRule rule) {
    if (rule == FolderRule::Posix) {
        const qsizetype blank = commandLine.indexOf(QLatin1String(" /"));
        return blank < 0 ? commandLine : commandLine.left(blank);
    }
    const qsizetype slash = commandLine.indexOf(QLatin1Char('/'));
    if (slash < 0) return commandLine;
    if (slash == 0) return std::nullopt;  // the first P - 2 = -1 characters
    return commandLine.left(slash - 1);
}

std::optional<QString> folderToList(const QString& commandLine, const QString& currentFolder) {
    if (commandLine.isEmpty()) return std::nullopt;
    if (commandLineTokens(commandLine).constFirst() == QLatin1String("$cf")) return currentFolder;
    return batchFolderOf(commandLine, kNativeFolderRule);
}

void applySwitches(const QStringList& tokens, MainState& state) {
    const qsizetype last = tokens.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QString& token = tokens[i];
        const bool hasValue = i < last;
        if (token == QLatin1String("/s") && hasValue) state.savePath = tokens[i + 1];
        if (token == QLatin1String("/cmp") && hasValue) state.comparePath = tokens[i + 1];
        if (token == QLatin1String("/csv") && hasValue) state.csvPath = tokens[i + 1];
        if (token == QLatin1String("/json") && hasValue) state.jsonPath = tokens[i + 1];
        if (token == QLatin1String("/nf") && hasValue) {
            const std::optional<int> n = roundedWithin(LeadingNumber(tokens[i + 1]), kInt32Range);
            if (!n) throw CommandLineError();
            state.layout.nameWidth = std::clamp<int>(*n, kNameWidthRange.low, kNameWidthRange.high);
            state.layout.columnHeading = fullColumnHeading(state.layout.nameWidth);
        }
        if (token == QLatin1String("/hl") && hasValue) {
            const std::optional<int> c = roundedWithin(LeadingNumber(tokens[i + 1]), kInt16Range);
            if (!c) throw CommandLineError();
            state.layout.cutLength = std::clamp<int>(*c, kCutLengthRange.low, kCutLengthRange.high);
        }
        if (token == QLatin1String("/tn")) state.truncateNames = true;
        if (token == QLatin1String("/ft")) state.foldersAtTop = true;
        if (token == QLatin1String("/no")) {
            state.namesOnly = true;
            state.layout.columnHeading = namesOnlyColumnHeading(state.layout.nameWidth);
        }
    }
}

}  // namespace lumarist
