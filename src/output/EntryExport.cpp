#include "output/EntryExport.h"

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

#include <QString>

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

// Appends the text as a JSON string; runs of bytes that need no escape go in at once.
void appendJsonString(QByteArray& out, const QByteArray& utf8) {
    out += '"';
    const char* const data = utf8.constData();
    qsizetype plain = 0;  // the start of the run not yet appended
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        if (u >= 0x20 && u != 0x7F && u != '"' && u != '\\') continue;
        out.append(data + plain, i - plain);
        plain = i + 1;
        switch (u) {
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
                out += "\\u00";
                out += "0123456789abcdef"[u >> 4];
                out += "0123456789abcdef"[u & 0xF];
        }
    }
    out.append(data + plain, utf8.size() - plain);
    out += '"';
}

void appendIsoDateTime(QByteArray& text, qint64 secondsSinceEpoch) {
    // Through the C library's zone, read once: a date-time object asks the zone anew for every
    // entry, which costs two metadata calls each.
    const LocalTime t = localTime(secondsSinceEpoch);
    const auto two = [&text](int n) {
        const char digits[2] = {char('0' + n / 10), char('0' + n % 10)};
        text.append(digits, 2);
    };
    if (t.year >= 0 && t.year <= 9999) {
        two(t.year / 100);
        two(t.year % 100);
    } else {
        text += QByteArray::number(t.year);
    }
    text += '-';
    two(t.month);
    text += '-';
    two(t.day);
    text += 'T';
    two(t.hour);
    text += ':';
    two(t.minute);
    text += ':';
    two(t.second);
    const int minutes = (t.utcOffset < 0 ? -t.utcOffset : t.utcOffset) / 60;
    text += t.utcOffset < 0 ? '-' : '+';
    two(minutes / 60);
    text += ':';
    two(minutes % 60);
}

}  // namespace

QByteArray jsonString(const QByteArray& utf8) {
    QByteArray out;
    appendJsonString(out, utf8);
    return out;
}

QByteArray isoDateTime(qint64 secondsSinceEpoch) {
    QByteArray text;
    appendIsoDateTime(text, secondsSinceEpoch);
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
            appendIsoDateTime(out, record.seconds);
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
        appendJsonString(out, validUtf8(native));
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
            appendIsoDateTime(out, record.seconds);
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
