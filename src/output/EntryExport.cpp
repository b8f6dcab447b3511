#include "output/EntryExport.h"

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

#include <QString>

#include <algorithm>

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

// The letters as attributeLetters gives them, added to the end of `out`.
void appendAttributeLetters(QByteArray& out, const EntryRecord& record) {
    if (!record.unreadable() && record.attributes != 0) out += attributeLetters(record);
}

// A name's text as a field: quoted, with its quotes doubled, when it holds a comma, a quote or
// a line end.
void appendCsvField(QByteArray& out, QByteArrayView text) {
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), special)) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The name as valid UTF-8: as it is when it is, with U+FFFD for what is not.
QByteArray validUtf8(QByteArrayView bytes) {
    return QUtf8StringView(bytes).isValidUtf8() ? bytes.toByteArray()
                                                : QString::fromUtf8(bytes).toUtf8();
}

// Appends the text as a JSON string; runs of bytes that need no escape go in at once.
void appendJsonString(QByteArray& out, QByteArrayView utf8) {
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
    // entry, which costs two metadata calls each. The text is made aside and added at once.
    const LocalTime t = localTime(secondsSinceEpoch);
    char buffer[48];
    char* at = buffer;
    const auto two = [&at](int n) {
        *at++ = char('0' + n / 10);
        *at++ = char('0' + n % 10);
    };
    if (t.year >= 0 && t.year <= 9999) {
        two(t.year / 100);
        two(t.year % 100);
    } else {
        const QByteArray year = QByteArray::number(t.year);  // 11 bytes at most
        at = std::copy(year.begin(), year.end(), at);
    }
    *at++ = '-';
    two(t.month);
    *at++ = '-';
    two(t.day);
    *at++ = 'T';
    two(t.hour);
    *at++ = ':';
    two(t.minute);
    *at++ = ':';
    two(t.second);
    const int minutes = (t.utcOffset < 0 ? -t.utcOffset : t.utcOffset) / 60;
    *at++ = t.utcOffset < 0 ? '-' : '+';
    two(minutes / 60);
    *at++ = ':';
    two(minutes % 60);
    text.append(buffer, at - buffer);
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
        const QByteArrayView native = entries.name(i);
        if (QUtf8StringView(native).isValidUtf8())
            appendCsvField(out, native);
        else
            appendCsvField(out, validUtf8(native));
        out += ',';
        out += entryTypeName(record.type);
        out += ',';
        if (!record.unreadable()) {
            appendPlainNumber(out, entries.entrySize(i));
            out += ',';
            appendIsoDateTime(out, record.seconds);
        } else {
            out += ',';
        }
        out += ',';
        appendAttributeLetters(out, record);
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
        const QByteArrayView native = entries.name(i);
        const bool unreadable = record.unreadable();
        out += "{\"name\":";
        if (QUtf8StringView(native).isValidUtf8()) {
            appendJsonString(out, native);
        } else {
            appendJsonString(out, validUtf8(native));
            out += ",\"name_base64\":\"";
            out += native.toByteArray().toBase64();
            out += '"';
        }
        out += ",\"kind\":\"";
        out += entryTypeName(record.type);
        out += "\",\"size\":";
        if (unreadable)
            out += "null";
        else
            appendPlainNumber(out, entries.entrySize(i));
        out += ",\"modified\":";
        if (unreadable) {
            out += "null";
        } else {
            out += '"';
            appendIsoDateTime(out, record.seconds);
            out += "\",\"modified_ns\":";
            appendPlainNumber(out, ByteCount(record.nanoseconds));
        }
        out += ",\"attributes\":\"";
        appendAttributeLetters(out, record);
        out += "\"}\n";
    }
    return out;
}

}  // namespace lumarist
