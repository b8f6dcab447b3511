#include "output/EntryExport.h"

#include "listing/ListingText.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace lumarist {

namespace {

bool isUtf8(const QByteArray& bytes) {
    return QUtf8StringView(bytes).isValidUtf8();
}

// Valid UTF-8: every invalid byte sequence becomes U+FFFD, nothing else changes.
QByteArray validUtf8(const QByteArray& bytes) {
    return isUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

QByteArray attributeLetters(const FolderEntry& entry) {
    if (entry.type == EntryType::Denied) return {};
    return AttributeCode(entry.facts.attributes).trimmed();
}

QByteArray csvField(const QByteArray& text) {
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray jsonString(const QByteArray& utf8) {
    QByteArray out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    out += "\\u00";
                    out += QByteArray::number(u, 16).rightJustified(2, '0');
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

}  // namespace

QByteArray isoDateTime(qint64 secondsSinceEpoch) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    QByteArray text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    text += offset < 0 ? '-' : '+';
    text += QByteArray::number(minutes / 60).rightJustified(2, '0') + ':' +
            QByteArray::number(minutes % 60).rightJustified(2, '0');
    return text;
}

QByteArray csvRecords(const std::vector<FolderEntry>& entries) {
    QByteArray out = "name,kind,size,modified,attributes\r\n";
    for (const FolderEntry& entry : entries) {
        const bool denied = entry.type == EntryType::Denied;
        out += csvField(validUtf8(entry.native)) + ',' + entryTypeName(entry.type) + ',';
        if (!denied)
            out += plainNumber(entry.facts.size) + ',' + isoDateTime(entry.facts.modified);
        else
            out += ',';
        out += ',' + attributeLetters(entry) + "\r\n";
    }
    return out;
}

QByteArray jsonLines(const std::vector<FolderEntry>& entries) {
    QByteArray out;
    for (const FolderEntry& entry : entries) {
        const bool denied = entry.type == EntryType::Denied;
        out += "{\"name\":" + jsonString(validUtf8(entry.native));
        if (!isUtf8(entry.native)) out += ",\"name_base64\":\"" + entry.native.toBase64() + '"';
        out += ",\"kind\":\"" + entryTypeName(entry.type) + '"';
        out += ",\"size\":" + (denied ? QByteArray("null") : plainNumber(entry.facts.size));
        out += ",\"modified\":" +
               (denied ? QByteArray("null") : '"' + isoDateTime(entry.facts.modified) + '"');
        if (!denied) out += ",\"modified_ns\":" + QByteArray::number(entry.facts.modifiedNs);
        out += ",\"attributes\":\"" + attributeLetters(entry) + "\"}\n";
    }
    return out;
}

}  // namespace lumarist
