#pragma once

#include <QByteArray>

class QTextDocument;

namespace lumarist {

// True when the bytes are rich text, that is when they begin with "{\rtf".
bool isRichText(const QByteArray& bytes);

// Replaces the document's content with the bytes, as rich text when they are rich text and as
// plain UTF-8 text otherwise. Never fails and never hangs: broken rich text (unbalanced braces,
// cut-off escapes, huge numbers, deep nesting) gives whatever text could be read from it.
//
// Understood: groups, \par \line \tab, \b \i \ul, \plain \pard, \ql \qc \qr \qj, \li \fi \sb \sa,
// \fs, \f with the font table, \cf with the colour table, \'hh in the document's code page
// (1252, 65001; Latin-1 for any other), \uN with \ucN, \bin, a few typographic symbols. Ignorable
// \* destinations, \info, \stylesheet, \pict and the other non-text destinations are skipped.
void loadRichText(QTextDocument& document, const QByteArray& bytes);

}  // namespace lumarist
