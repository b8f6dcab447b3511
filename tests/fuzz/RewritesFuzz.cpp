// Rewrites arbitrary viewer texts and checks that no line is lost, invented or misplaced.
// The input is "answer NUL text"; without a NUL the whole input is the text.
#include "transforms/ListingRewrites.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace lumarist;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "rewrites: %s\n", what);
    std::abort();
}

using Lines = std::vector<QStringView>;

// A non-empty result is its lines, each with CR LF: so it splits into them plus one empty line.
Lines resultLines(const QString& result) {
    if (result.isEmpty()) return {};
    require(result.endsWith(QStringLiteral("\r\n")), "result does not end with CR LF");
    Lines lines = listingLines(result);
    lines.pop_back();
    return lines;
}

bool leftOut(QStringView line) {
    return line.isEmpty() || line == u" ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    QString answer = nul < 0 ? QStringLiteral("Copy ") : QString::fromUtf8(input.left(nul));
    // A CR or LF in the answer would make new line ends; the prompt's field holds one line.
    answer.remove(u'\r').remove(u'\n');
    const QString text = QString::fromUtf8(nul < 0 ? input : input.mid(nul + 1));

    const Lines lines = listingLines(text);
    const std::size_t head = headBlockLength(lines);
    require(head == 0 || head == 4 || head == 5, "odd head block");
    require(head <= lines.size(), "head block beyond the text");

    // FoldersToTop: the head block, then the folder lines, then the others, each group in order.
    const QString top = foldersToTopText(text);
    const Lines topLines = resultLines(top);
    require(topLines.size() == lines.size(), "FoldersToTop lost or added lines");
    std::size_t at = 0;
    for (; at < head; ++at) require(topLines[at] == lines[at], "head block moved");
    for (const bool folders : {true, false})
        for (std::size_t i = head; i < lines.size(); ++i)
            if (isFolderLine(lines[i]) == folders)
                require(topLines[at++] == lines[i], "entry line out of place");

    // Remove Folders: exactly the folder lines go, everything else stays in order.
    const QString removed = removeFoldersText(text);
    const Lines removedLines = resultLines(removed);
    at = 0;
    for (const QStringView line : lines) {
        if (isFolderLine(line)) continue;
        require(at < removedLines.size() && removedLines[at++] == line, "wrong line removed");
    }
    require(at == removedLines.size(), "Remove Folders added lines");

    // Add Before / Add After: one line for every entry line that is not blank.
    const QString before = addBeforeNamesText(text, answer);
    const QString after = addAfterNamesText(text, answer);
    const Lines beforeLines = resultLines(before);
    const Lines afterLines = resultLines(after);
    at = 0;
    for (std::size_t i = head; i < lines.size(); ++i) {
        if (leftOut(lines[i])) continue;
        require(at < beforeLines.size() && at < afterLines.size(), "name line missing");
        const QStringView added = beforeLines[at];
        require(added.startsWith(answer) && added.sliced(answer.size()) == lines[i],
                "Add Before misplaced its text");
        const QStringView cut = afterLines[at];
        require(cut.endsWith(answer), "Add After misplaced its text");
        const QStringView name = cut.first(cut.size() - answer.size());
        require(lines[i].startsWith(name) && !name.endsWith(u' ') &&
                    lines[i].sliced(name.size()).count(u' ') == lines[i].size() - name.size(),
                "Add After cut more than trailing blanks");
        ++at;
    }
    require(at == beforeLines.size() && at == afterLines.size(), "extra name lines");
    return 0;
}
