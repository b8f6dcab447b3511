#include "listing/ListingText.h"

#include "platform/CellWidth.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace lumarist {

namespace {

inline bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The width of separatorLine at name width 40; centring stays at 88 cells for wider name fields
// too.
constexpr int kHeadingWidth = 88;

}  // namespace

Layout Layout::startup() {
    Layout layout;
    layout.nameWidth = 40;
    layout.cutLength = 1000;
    layout.printIndent = 3;
    // Must be made for the same width as nameWidth above, or the headings stand off their columns.
    layout.columnHeading = fullColumnHeading(40);
    return layout;
}

qsizetype characterCount(const QByteArray& text) {
    qsizetype count = 0;
    for (const char c : text) count += isContinuation(c) ? 0 : 1;
    return count;
}

QByteArray leftCharacters(const QByteArray& text, qsizetype n) {
    if (n <= 0) return {};
    return text.left(bytesWithinCharacters(text, n));
}

QByteArray fullColumnHeading(int nameWidth) {
    // Adds up to nameWidth + 48, the width of separatorLine and of a full entry line: name, blank,
    // 15 for the size, blank, 20 for the date, blank, 10 for the attributes.
    return "Name" + QByteArray(nameWidth - 3, ' ') + QByteArray(10, ' ') + "Bytes " +
           " Date Last Modified " + " Attributes";
}

QByteArray namesOnlyColumnHeading(int nameWidth) {
    return "Name" + QByteArray(nameWidth - 3, ' ');
}

QByteArray separatorLine(int nameWidth) {
    return QByteArray(nameWidth + 48, '=');
}

QByteArray CutLine(const QByteArray& text, int cutLength) {
    return leftCharacters(text, cutLength);
}

namespace {

// The letters of an exact attribute value as the table has them; null for any other value.
const char* attributeLetters(int value) {
    // The table runs up to R, H, S and A together; a value in it without letters is null.
    constexpr int kTableSize = (kReadOnly | kHidden | kSystem | kArchive) + 1;
    static const char* const kCodes[kTableSize] = {
        "",      "R",     "H",     "RH",    "S",     "RS",    "HS",    "RHS",   "V",     nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "F",     "RF",    "HF",    "RHF",
        "SF",    "RSF",   "HSF",   "RHSF",  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, "A",     "RA",    "HA",    "RHA",   "SA",    "RSA",   "HSA",   "RHSA"};
    if (value >= 0 && value < kTableSize) return kCodes[value];
    if (value == 64) return "L";
    if (value == 128) return "C";
    return nullptr;
}

void appendAttributeCode(QByteArray& out, int value) {
    const char* letters = attributeLetters(value);
    const qsizetype length = letters != nullptr ? qsizetype(std::strlen(letters)) : 0;
    out.append(10 - length, ' ');
    if (length > 0) out.append(letters, length);
}

}  // namespace

QByteArray AttributeCode(int value) {
    QByteArray out;
    appendAttributeCode(out, value);
    return out;
}

QByteArray SplitHeadingPath(const QByteArray& path, const QByteArray& dateTime, int nameWidth) {
    constexpr qsizetype kFolderWord = 7;  // "Folder "
    constexpr qsizetype kDash = 4;        // " -- "
    const qsizetype limit = nameWidth + 48;
    // At name width 40 the limit is 88, so with a date text of 20 cells a path of up to 57 cells
    // stays whole.
    if (kFolderWord + cellCount(path) + kDash + cellCount(dateTime) <= limit) return path;
    // The first line ends after the last separator of the path that lies within the limit.
    // Only the path is searched: the date may hold the same character.
    qsizetype cells = kFolderWord;
    qsizetype end = -1;
    for (qsizetype i = 0; i < path.size();) {
        const Cluster c = clusterAt(path, i);
        if (cells + c.cells > limit) break;
        cells += c.cells;
        // A separator that carries a mark is part of a name: breaking there would split them.
        if (c.bytes == 1 && path[i] == '/') end = i + 1;
        i += c.bytes;
    }
    // No lone "/" lies within the limit, so the path is cut at the last whole character that fits,
    // 81 cells at name width 40.
    if (end < 0) end = bytesWithinCells(path, limit - kFolderWord);
    return path.left(end) + "\r\n" + path.mid(end);
}

QByteArray FolderHeading(const QByteArray& path, const QByteArray& dateTime, bool breakHeading,
                         int nameWidth, int cutLength) {
    const QByteArray p = breakHeading ? SplitHeadingPath(path, dateTime, nameWidth) : path;
    QByteArray heading = "Folder " + p + " -- " + dateTime + "\r\n";
    // Centred by screen cells, its CR LF counted as two.
    const qsizetype length = cellCount(heading);
    if (length < kHeadingWidth) {
        // Dividing by 2.0 keeps the half for the rounding: a length of 57 gives 15.5 and so 16
        // blanks, 59 gives 14.5 and so 14.
        const int spaces = static_cast<int>(roundHalfEven((kHeadingWidth - length) / 2.0));
        heading.prepend(QByteArray(spaces, ' '));
    }
    // The centring blanks and the CR LF count towards cutLength, but the CR LF put back after a
    // cut comes on top of it.
    if (characterCount(heading) > cutLength) return leftCharacters(heading, cutLength) + "\r\n";
    return heading;
}

void appendEntryLine(QByteArray& out, const QByteArray& name, EntryKind kind,
                     const ItemFacts& facts, const EntryOptions& options,
                     const ListingLocale& locale, LocalTime* local) {
    const qsizetype start = out.size();
    if (kind == EntryKind::Folder) {
        out += options.truncateNames ? name.left(bytesWithinCells(name, 31)) : name;
        out += kFolderMark;
    } else {
        out += options.truncateNames ? name.left(bytesWithinCells(name, 40)) : name;
    }
    // Filled by screen cells, so that the columns behind a wide or accented name line up.
    const qsizetype nameCells =
        cellCount(QByteArrayView(out.constData() + start, out.size() - start));
    if (nameCells < options.nameWidth) out.append(options.nameWidth - nameCells, ' ');
    if (options.namesOnly) return;

    // The size is right-aligned in 15 cells: written first, then moved behind its blanks.
    out += ' ';
    const qsizetype sizeStart = out.size();
    const qsizetype sizeCells = appendGroupedNumber(out, facts.size, locale);
    if (sizeCells < 15) {
        // Moved in place: an insert would make a text of blanks for every line.
        const qsizetype blanks = 15 - sizeCells;
        const qsizetype sizeBytes = out.size() - sizeStart;
        out.append(blanks, ' ');
        char* size = out.data() + sizeStart;
        std::memmove(size + blanks, size, sizeBytes);
        std::memset(size, ' ', blanks);
    }
    out += ' ';
    appendEntryDateText(out, facts.modified, locale, options.dates, local);
    out += ' ';
    appendAttributeCode(out, facts.attributes);
}

QByteArray entryLine(const QByteArray& name, EntryKind kind, const ItemFacts& facts,
                     const EntryOptions& options, const ListingLocale& locale) {
    QByteArray out;
    appendEntryLine(out, name, kind, facts, options, locale);
    return out;
}

QByteArray deniedFolderLine(const QByteArray& name) {
    return name + kDeniedMark;
}

double roundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1;
    // 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor is -3, which is odd, so the result is -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

QByteArray withFoldersFirst(const QByteArray& listing) {
    std::vector<QByteArrayView> lines;
    // Without this test an empty listing would count as one empty line and come out as a CR LF.
    if (!listing.isEmpty()) {
        const QByteArrayView all(listing);
        qsizetype start = 0;
        for (qsizetype end = all.indexOf("\r\n"); end >= 0; end = all.indexOf("\r\n", start)) {
            lines.push_back(all.sliced(start, end - start));
            start = end + 2;
        }
        // The rest after the last CR LF, empty if the text ends with one; put() ends it too, so
        // the result is two bytes longer than the listing.
        lines.push_back(all.sliced(start));
    }
    const auto isSeparator = [&lines](std::size_t i) {
        return i < lines.size() && lines[i].startsWith("==========");
    };
    // The fifth line is tried first and wins if both match; with no separator at either place
    // there is no head, and every line is sorted into the two groups.
    const std::size_t head = isSeparator(4) ? 5 : isSeparator(3) ? 4 : 0;
    // Found anywhere in the line, so the lines of deniedFolderLine count as folders as well.
    const auto isFolder = [](QByteArrayView line) { return line.contains("<FOLDER>"); };

    QByteArray out;
    out.reserve(listing.size() + 4);
    const auto put = [&out](QByteArrayView line) { out.append(line).append("\r\n", 2); };
    for (std::size_t i = 0; i < head; ++i) put(lines[i]);
    // Two passes over the entries keep each group in order without a second buffer.
    for (std::size_t i = head; i < lines.size(); ++i)
        if (isFolder(lines[i])) put(lines[i]);
    for (std::size_t i = head; i < lines.size(); ++i)
        if (!isFolder(lines[i])) put(lines[i]);
    return out;
}

}  // namespace lumarist
