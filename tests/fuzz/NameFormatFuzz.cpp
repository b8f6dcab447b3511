// Formats arbitrary file names into entry lines and checks what a reader of the listing relies
// on: every entry is one line of valid UTF-8, nothing hidden or reordering reaches it, and the
// name field takes exactly the cells that put the size column where the layout says.
// The input is two option bytes, then the name's bytes.
#include "listing/ListingText.h"
#include "platform/CellWidth.h"
#include "platform/NativeName.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumarist;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "name format: %s\n", what);
    std::abort();
}

// What must never reach a listing, judged by the toolkit's own character data.
bool forbidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) return true;
    if (c == 0x200C || c == 0x200D) return false;  // joiners stay
    return QChar::category(c) == QChar::Other_Format;
}

bool isMark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
           category == QChar::Mark_SpacingCombining;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int nameWidth = 40 + data[0] % 161;
    const bool namesOnly = (data[1] & 1) != 0;
    const bool truncate = (data[1] & 2) != 0;
    const EntryKind kind = (data[1] & 4) != 0 ? EntryKind::Folder : EntryKind::File;
    const int cutLength = 1 + (data[1] >> 3) * 4;
    const QByteArray native(reinterpret_cast<const char*>(data + 2),
                            static_cast<qsizetype>(size - 2));

    const QByteArray name = displayName(native);
    const QString shown = QString::fromUtf8(name);
    require(shown.toUtf8() == name, "display name is not valid UTF-8");
    for (const char32_t c : shown.toUcs4()) require(!forbidden(c), "forbidden character shown");

    const ListingLocale locale;
    const ItemFacts facts{static_cast<qint64>(size) * 1000, 0, 16};
    const QByteArray line = entryLine(name, kind, facts, {nameWidth, namesOnly, truncate}, locale);
    const QString text = QString::fromUtf8(line);
    require(text.toUtf8() == line, "entry line is not valid UTF-8");
    for (const QChar c : text)
        require(c != u'\r' && c != u'\n' && c != QChar(0x85) && c != QChar(0x2028) &&
                    c != QChar(0x2029),
                "entry line breaks");

    // The name as it stands in the field: whole, or its first 40 (file) / 31 (folder) cells.
    const int limit = kind == EntryKind::Folder ? 31 : 40;
    const qsizetype kept = truncate ? bytesWithinCells(name, limit) : name.size();
    const QByteArray head = name.left(kept) + (kind == EntryKind::Folder ? kFolderMark : "");
    require(line.startsWith(head), "name field does not start with the name");
    const qsizetype nameCells = cellCount(name.left(kept));
    if (truncate) {
        require(nameCells <= limit, "truncated name beyond its cells");
        // The cut stops only where the next whole character would not fit.
        if (kept < name.size())
            require(nameCells + clusterAt(name, kept).cells > limit,
                    "truncated name cut too short");
    }
    const qsizetype fieldCells = std::max<qsizetype>(nameWidth, cellCount(head));
    require(cellCount(line) == fieldCells + (namesOnly ? 0 : 48), "columns drift");
    const QByteArray tail = line.mid(head.size());
    require(tail.first(std::min<qsizetype>(tail.size(), fieldCells - cellCount(head))).count(' ') ==
                std::min<qsizetype>(tail.size(), fieldCells - cellCount(head)),
            "name field not filled with blanks");

    // The line cut: a prefix of no more characters than the cut, never ending before a mark.
    const QByteArray cut = CutLine(line, cutLength);
    require(line.startsWith(cut), "cut is not a prefix");
    require(characterCount(cut) <= cutLength, "cut too long");
    // A cut to nothing splits nothing: a name may itself start with a mark that has no base.
    const QString rest = QString::fromUtf8(line.mid(cut.size()));
    if (!cut.isEmpty() && !rest.isEmpty())
        require(!isMark(rest.toUcs4().front()), "cut split a character from its mark");
    return 0;
}
