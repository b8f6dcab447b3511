#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace lumarist {

// The rewrites work on the shown listing as it stands, line by line. Lines are split at every
// CR LF (a lone CR or LF stays inside its line); an empty text has no lines, and a text that
// ends with CR LF has an empty last line. Every line a rewrite puts out is followed by CR LF.
// Line counts are never limited: a listing of any length is rewritten whole.

inline constexpr char16_t kFolderTag[] = u"<FOLDER>";

// The lines as views into the text, which must outlive them.
std::vector<QStringView> listingLines(const QString& text);
std::vector<QStringView> listingLines(QString&&) = delete;

// Ten "=" at the start; a shorter line never counts.
bool isSeparatorLine(QStringView line);

// How many lines the head block holds: 5 when line 5 is a separator line, else 4 when line 4
// is, else 0. Line 5 is tested first, so under a one-line heading a first entry that begins
// with ten "=" takes the separator's place.
std::size_t headBlockLength(const std::vector<QStringView>& lines);

// Contains "<FOLDER>" anywhere, case-sensitive.
bool isFolderLine(QStringView line);

// The head block, then the folder lines, then every other line; each group in its own order.
QString foldersToTopText(const QString& text);

// Every line that is not a folder line, the head block and empty lines included.
QString removeFoldersText(const QString& text);

// The entry lines (after the head block), each behind `before`; lines that are empty or a
// single blank are left out, and so is the head block.
QString addBeforeNamesText(const QString& text, const QString& before);

// The same lines, each with its trailing blanks (only blanks, not tabs) cut and `after` added.
QString addAfterNamesText(const QString& text, const QString& after);

}  // namespace lumarist
