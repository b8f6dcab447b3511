/*
 * Turns a listing's text into another text by splitting it into lines, picking or altering lines,
 * and joining them again. The two name rewrites share one loop that skips the head block and blank
 * lines and leaves only the altered line to a callback. Dropping folders tests each line alone,
 * while moving them to the top is handed to a function that works on UTF-8 bytes. The lines are
 * views, so the source text has to stay alive and unchanged until the result is built.
 */
#include "transforms/ListingRewrites.h"

#include "listing/ListingText.h"

namespace lumarist {

namespace {

// The splitter steps over this by a fixed 2 and the reserve sizes count 2 per line, so its length
// must stay in step with them.
const QString kLineEnd = QStringLiteral("\r\n");

void appendLine(QString& out, QStringView line) {
    out += line;
    out += kLineEnd;
}

// A line the name rewrites skip: the blank lines between a listing's parts.
bool isLeftOut(QStringView line) {
    return line.isEmpty() || line == u" ";
}

QStringView withoutTrailingBlanks(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == u' ') --end;
    return line.first(end);
}

// Runs `add` for every entry line that the name rewrites keep.
template <typename Add>
QString rewriteNames(const QString& text, qsizetype extra, Add add) {
    const std::vector<QStringView> lines = listingLines(text);
    QString out;
    // Room for the whole text plus `extra` and a line end per line; skipped lines only make the
    // result shorter.
    out.reserve(text.size() + static_cast<qsizetype>(lines.size()) * (extra + 2));
    for (std::size_t i = headBlockLength(lines); i < lines.size(); ++i) {
        if (isLeftOut(lines[i])) continue;
        add(out, lines[i]);
        out += kLineEnd;
    }
    return out;
}

}  // namespace

std::vector<QStringView> listingLines(const QString& text) {
    std::vector<QStringView> lines;
    if (text.isEmpty()) return lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf(kLineEnd, start);
        if (end < 0) break;
        lines.push_back(all.sliced(start, end - start));
        start = end + 2;
    }
    // What follows the last line end is a line too, even when empty: "a\r\nb" gives "a" and "b",
    // "a\r\n" gives "a" and "".
    lines.push_back(all.sliced(start));
    return lines;
}

bool isSeparatorLine(QStringView line) {
    if (line.size() < 10) return false;
    for (qsizetype i = 0; i < 10; ++i)
        if (line[i] != u'=') return false;
    return true;
}

std::size_t headBlockLength(const std::vector<QStringView>& lines) {
    if (lines.size() >= 5 && isSeparatorLine(lines[4])) return 5;
    if (lines.size() >= 4 && isSeparatorLine(lines[3])) return 4;
    return 0;
}

bool isFolderLine(QStringView line) {
    return line.contains(QStringView(kFolderTag), Qt::CaseSensitive);
}

QString foldersToTopText(const QString& text) {
    return QString::fromUtf8(withFoldersFirst(text.toUtf8()));
}

QString removeFoldersText(const QString& text) {
    const std::vector<QStringView> lines = listingLines(text);
    QString out;
    // The last line has no line end in the text but gets one here, hence the 2.
    out.reserve(text.size() + 2);
    for (const QStringView line : lines)
        if (!isFolderLine(line)) appendLine(out, line);
    return out;
}

QString addBeforeNamesText(const QString& text, const QString& before) {
    return rewriteNames(text, before.size(), [&before](QString& out, QStringView line) {
        out += before;
        out += line;
    });
}

QString addAfterNamesText(const QString& text, const QString& after) {
    return rewriteNames(text, after.size(), [&after](QString& out, QStringView line) {
        out += withoutTrailingBlanks(line);
        out += after;
    });
}

}  // namespace lumarist
