#include "transforms/SavedListing.h"

#include "listing/ListingText.h"

#include <QRegularExpression>
#include <QString>

namespace lumarist {

namespace {

std::vector<QByteArray> splitLines(const QByteArray& text) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        const bool last = end < 0;
        if (last) end = text.size();
        QByteArray line = text.mid(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isSeparator(const QByteArray& line) {
    if (line.isEmpty()) return false;
    for (const char c : line)
        if (c != '=') return false;
    return true;
}

bool isColumnHeading(const QByteArray& line) {
    if (line.isEmpty()) return false;
    return QByteArrayView("Name").startsWith(line) || line.startsWith("Name");
}

QByteArray withoutTrailingBlanks(QByteArray text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    text.truncate(end);
    return text;
}

QByteArray withoutLeadingBlanks(const QByteArray& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.mid(start);
}

// name field, blank(s), size, date and time with its designator, attribute field. The size's
// group separator is any one character but a digit or a blank; the designator may be empty.
const QRegularExpression& fullEntryPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(.*) (\\d{1,3}(?:[^\\d ]\\d{3})*) "
                       "(\\d\\d\\D\\d\\d\\D\\d\\d \\d\\d\\D\\d\\d\\D\\d\\d(?: [^ ]*)?) "
                       "([ RHSVFALC]{10})$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// The name field's text without its fill. A name is filled to NameWidth; a longer one is not.
QByteArray nameFromField(const QByteArray& field, int nameWidth) {
    if (nameWidth > 0 && characterCount(field) > nameWidth) return field;
    return withoutTrailingBlanks(field);
}

bool endsWithFolderMark(const QByteArray& shown) {
    return shown.endsWith(kFolderMark);
}

SavedEntry readEntry(const QByteArray& line, const SavedListing& listing) {
    SavedEntry entry;
    entry.line = line;
    const qsizetype length = characterCount(line);
    entry.cut = listing.cutLength > 0 && length >= listing.cutLength;

    if (!entry.cut && line.endsWith(kDeniedMark)) {
        entry.denied = true;
        entry.folder = true;
        entry.shown = line.left(line.size() - qsizetype(sizeof(kDeniedMark) - 1)) + kFolderMark;
        return entry;
    }
    if (!entry.cut && !listing.namesOnly) {
        const QRegularExpressionMatch match = fullEntryPattern().match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            entry.size = match.captured(2).toUtf8();
            entry.date = match.captured(3).toUtf8();
            entry.attributes = match.captured(4).toUtf8();
            // The size is right-aligned in 15 columns: the blanks in front of it belong to it.
            QByteArray field = match.captured(1).toUtf8();
            const qsizetype pad = 15 - characterCount(entry.size);
            for (qsizetype i = 0; i < pad && field.endsWith(' '); ++i) field.chop(1);
            entry.shown = nameFromField(field, listing.nameWidth);
            entry.hasFacts = true;
            entry.folder = endsWithFolderMark(entry.shown);
            return entry;
        }
    }
    if (!entry.cut && !listing.namesOnly && listing.nameWidth > 0) {
        // A full listing's line that is no entry line of ours: keep it whole as a name.
        entry.shown = withoutTrailingBlanks(line);
        entry.folder = endsWithFolderMark(entry.shown);
        return entry;
    }
    // Names only, or a line cut short. The name field is whole when the line goes on past it
    // with the blank that ends it.
    QByteArray shown = line;
    const int width = listing.nameWidth;
    if (entry.cut && width > 0 && length > width) {
        const QByteArray field = leftCharacters(line, width);
        if (line.mid(field.size(), 1) == " ") shown = field;
    }
    entry.shown = withoutTrailingBlanks(shown);
    entry.folder = entry.shown.contains(kFolderMark);
    return entry;
}

}  // namespace

std::optional<SavedListing> readSavedListing(const QByteArray& text) {
    const std::vector<QByteArray> lines = splitLines(text);
    // The head block: one or two heading lines, an empty line, the column heading, the
    // separator line.
    std::size_t separator = 0;
    for (std::size_t i = 3; i < lines.size() && i <= 4; ++i) {
        if (isSeparator(lines[i]) && isColumnHeading(lines[i - 1]) && lines[i - 2].isEmpty() &&
            !lines[0].isEmpty() && (i == 3 || !lines[1].isEmpty())) {
            separator = i;
            break;
        }
    }
    if (separator == 0) return std::nullopt;

    SavedListing listing;
    for (std::size_t i = 0; i + 2 < separator; ++i)
        listing.heading.push_back(withoutLeadingBlanks(lines[i]));

    const QByteArray& columns = lines[separator - 1];
    const qsizetype columnsLength = columns.size();  // ASCII
    const qsizetype separatorLength = lines[separator].size();
    const qsizetype bytes = columns.indexOf("Bytes");
    if (bytes >= 0) {
        // "Name", NameWidth - 3 blanks and 10 more put "Bytes" at NameWidth + 11.
        listing.nameWidth = static_cast<int>(bytes - 11);
        if (listing.nameWidth < 1 || !columns.startsWith("Name")) return std::nullopt;
        if (separatorLength < listing.nameWidth + 48)
            listing.cutLength = static_cast<int>(separatorLength);
    } else if (separatorLength > columnsLength) {
        // Names only: "Name" and NameWidth - 3 blanks, the separator NameWidth + 48 long unless
        // a cut between the two shortened it.
        if (columnsLength < 5 || withoutTrailingBlanks(columns) != "Name") return std::nullopt;
        listing.namesOnly = true;
        listing.nameWidth = static_cast<int>(columnsLength - 1);
        if (separatorLength < listing.nameWidth + 48)
            listing.cutLength = static_cast<int>(separatorLength);
    } else if (separatorLength == columnsLength) {
        // Both cut to the same length before anything tells the layout.
        listing.cutLength = static_cast<int>(separatorLength);
    } else {
        return std::nullopt;
    }

    for (std::size_t i = separator + 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) break;
        listing.entries.push_back(readEntry(lines[i], listing));
    }
    return listing;
}

}  // namespace lumarist
