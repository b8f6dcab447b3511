#include "output/EntryExport.h"

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

#include <QString>

namespace lumarist {

namespace {

bool isUtf8(const QByteArray& bytes) {
    return QUtf8StringView(bytes).isValidUtf8();
}

// Valid UTF-8: every invalid byte sequence becomes U+FFFD, nothing else changes.
QByteArray validUtf8(const QByteArray& bytes) {
    return isUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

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
    // Through the C library's zone, read once: a date-time object asks the zone anew for every
    // entry, which costs two metadata calls each.
    const LocalTime t = localTime(secondsSinceEpoch);
    const auto two = [](QByteArray& out, int n) {
        out += char('0' + n / 10);
        out += char('0' + n % 10);
    };
    QByteArray text;
    text.reserve(25);
    if (t.year >= 0 && t.year <= 9999) {
        two(text, t.year / 100);
        two(text, t.year % 100);
    } else {
        text += QByteArray::number(t.year);
    }
    text += '-';
    two(text, t.month);
    text += '-';
    two(text, t.day);
    text += 'T';
    two(text, t.hour);
    text += ':';
    two(text, t.minute);
    text += ':';
    two(text, t.second);
    const int minutes = (t.utcOffset < 0 ? -t.utcOffset : t.utcOffset) / 60;
    text += t.utcOffset < 0 ? '-' : '+';
    two(text, minutes / 60);
    text += ':';
    two(text, minutes % 60);
    return text;
}

// Each record is appended piece by piece: joined with "+", every piece would first make a
// text of its own.
QByteArray csvRecords(const EntrySnapshot& entries) {
    QByteArray out = "name,kind,size,modified,attributes\r\n";
    const std::vector<std::size_t> order = entries.listingOrder();
    out.reserve(out.size() + qsizetype(order.size()) * 80);
    for (const std::size_t i : order) {
        const EntryRecord& record = entries.record(i);
        const QByteArray native = entries.name(i).toByteArray();
        out += csvField(validUtf8(native));
        out += ',';
        out += entryTypeName(record.type);
        out += ',';
        if (!record.unreadable()) {
            out += plainNumber(entries.entrySize(i));
            out += ',';
            out += isoDateTime(record.seconds);
        } else {
            out += ',';
        }
        out += ',';
        out += attributeLetters(record);
        out += "\r\n";
    }
    return out;
}

QByteArray jsonLines(const EntrySnapshot& entries) {
    QByteArray out;
    const std::vector<std::size_t> order = entries.listingOrder();
    out.reserve(qsizetype(order.size()) * 160);
    for (const std::size_t i : order) {
        const EntryRecord& record = entries.record(i);
        const QByteArray native = entries.name(i).toByteArray();
        const bool unreadable = record.unreadable();
        out += "{\"name\":";
        out += jsonString(validUtf8(native));
        if (!isUtf8(native)) {
            out += ",\"name_base64\":\"";
            out += native.toBase64();
            out += '"';
        }
        out += ",\"kind\":\"";
        out += entryTypeName(record.type);
        out += "\",\"size\":";
        out += unreadable ? QByteArray("null") : plainNumber(entries.entrySize(i));
        out += ",\"modified\":";
        if (unreadable) {
            out += "null";
        } else {
            out += '"';
            out += isoDateTime(record.seconds);
            out += "\",\"modified_ns\":";
            out += QByteArray::number(record.nanoseconds);
        }
        out += ",\"attributes\":\"";
        out += attributeLetters(record);
        out += "\"}\n";
    }
    return out;
}

}  // namespace lumarist
