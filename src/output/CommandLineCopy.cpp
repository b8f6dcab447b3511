/*
 * Builds a shell command from a program, a folder and the listing options. Quoting walks the text
 * one UTF-8 sequence at a time, so that a byte that starts none can be spelled out in ASCII.
 */
#include "output/CommandLineCopy.h"

#include "listing/CommandSwitches.h"

#include <QString>

namespace lumarist {

namespace {

// Length of the valid UTF-8 sequence that starts at `i`, or 0 when the byte there starts none.
qsizetype utf8Length(const QByteArray& text, qsizetype i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 to 0xC1 are continuations or overlong leads, and those from 0xF5 up would pass
    // U+10FFFF, so none can start a sequence.
    const qsizetype length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size()) return 0;
    return QUtf8StringView(text.constData() + i, length).isValidUtf8() ? length : 0;
}

}  // namespace

QByteArray shellQuoted(const QByteArray& text) {
    QByteArray out = "'";
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = utf8Length(text, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // Closes the single quotes, puts the substitution in double quotes, then reopens them.
            // Only bytes from 0x80 up get here, so the octal has three digits: 0xE9 gives \351.
            out += "'\"$(printf '\\" + QByteArray::number(byte, 8) + "')\"'";
            ++i;
        } else if (text[i] == '\'') {
            out += "'\\''";
            ++i;
        } else {
            out += text.mid(i, length);
            i += length;
        }
    }
    return out + '\'';
}

bool commandLineCanName(const QByteArray& folder) {
    return !folder.contains(" /");
}

QByteArray batchCommandLine(const QByteArray& program, const QByteArray& folder,
                            const ListingOptions& options) {
    QByteArray line = shellQuoted(program) + ' ' + shellQuoted(folder);
    for (const CommandSwitch& known : commandSwitches()) {
        if (known.copied == nullptr) continue;
        const QByteArray words = known.copied(options, known);
        if (!words.isEmpty()) line += ' ' + words;
    }
    return line;
}

}  // namespace lumarist
