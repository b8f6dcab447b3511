#include "output/EntryExport.h"

#include "listing/ListingText.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace lumarist {

bool isUtf8(const QByteArray& bytes) {
    return QUtf8StringView(bytes).isValidUtf8();
}

QByteArray validUtf8(const QByteArray& bytes) {
    return isUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

namespace {

QByteArray attributeLetters(const EntryRecord& record) {
    if (record.unreadable()) return {};
    return AttributeCode(record.attributes).trimmed();
}

QByteArray csvField(const QByteArray& text) {
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

}  // namespace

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

QByteArray csvRecords(const EntrySnapshot& entries) {
    QByteArray out = "name,kind,size,modified,attributes\r\n";
    for (const std::size_t i : entries.listingOrder()) {
        const EntryRecord& record = entries.record(i);
        const QByteArray native = entries.name(i).toByteArray();
        out += csvField(validUtf8(native)) + ',' + entryTypeName(record.type) + ',';
        if (!record.unreadable())
            out += plainNumber(entries.entrySize(i)) + ',' + isoDateTime(record.seconds);
        else
            out += ',';
        out += ',' + attributeLetters(record) + "\r\n";
    }
    return out;
}

QByteArray jsonLines(const EntrySnapshot& entries) {
    QByteArray out;
    for (const std::size_t i : entries.listingOrder()) {
        const EntryRecord& record = entries.record(i);
        const QByteArray native = entries.name(i).toByteArray();
        const bool unreadable = record.unreadable();
        out += "{\"name\":" + jsonString(validUtf8(native));
        if (!isUtf8(native)) out += ",\"name_base64\":\"" + native.toBase64() + '"';
        out += ",\"kind\":\"" + entryTypeName(record.type) + '"';
        out += ",\"size\":" + (unreadable ? QByteArray("null") : plainNumber(entries.entrySize(i)));
        out += ",\"modified\":" +
               (unreadable ? QByteArray("null") : '"' + isoDateTime(record.seconds) + '"');
        if (!unreadable) out += ",\"modified_ns\":" + QByteArray::number(record.nanoseconds);
        out += ",\"attributes\":\"" + attributeLetters(record) + "\"}\n";
    }
    return out;
}

}  // namespace lumarist
