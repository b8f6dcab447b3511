#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace lumarist {

// The program's one voice on standard error: every line it writes there begins "lumarist: ", so
// that a script can pick its lines out of a shared log by the name it ran. Standard error never
// ends a run: a closed or full pipe there loses the line, nothing more.

// Writes `text` as lines on standard error, each begun with "lumarist: ". A text of several
// lines (LF or CR LF) gives several lines, each with the prefix.
void sayOnStandardError(const QByteArray& text);
void sayOnStandardError(const QString& text);

// What a message box says, as one line of text: a box titled with the program's own name speaks
// for the program ("TEXT"); another title comes first ("Print: TEXT"). Line breaks inside the
// text become blanks.
QString messageLine(const QString& text, const QString& title);

// Routes the toolkit's own warnings through the same voice. `onlySevere` keeps the critical and
// fatal ones alone: without a display, the platform's chatter about what it cannot do would bury
// the program's own messages.
enum class ToolkitMessages { All, OnlySevere };
void voiceToolkitMessages(ToolkitMessages which);

}  // namespace lumarist
