#include "output/EntryExport.h"

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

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

// A record's fields, made aside and added to the text at once: each addition of the text's own
// costs more than a short field. Room for the longest: a kind, a 39-digit size, a date with an
// 11-character year, nanoseconds, four letters and the keys around them.
class Fields {
public:
    void put(char c) { *at_++ = c; }
    void put(QByteArrayView text) {
        std::memcpy(at_, text.data(), std::size_t(text.size()));
        at_ += text.size();
    }
    void number(ByteCount value) {
        if (value < 0 || value > ByteCount(std::numeric_limits<std::uint64_t>::max())) {
            put(plainNumber(value));
            return;
        }
        char digits[20];
        char* end = digits + sizeof digits;
        char* first = end;
        auto small = static_cast<std::uint64_t>(value);
        do {
            *--first = char('0' + small % 10);
            small /= 10;
        } while (small != 0);
        put(QByteArrayView(first, end - first));
    }
    // The local time as ISO 8601 with its offset: "2023-11-14T22:13:20+00:00".
    void isoDateTime(qint64 secondsSinceEpoch) {
        // Through the C library's zone, read once: a date-time object asks the zone anew for
        // every entry, which costs two metadata calls each.
        const LocalTime t = localTime(secondsSinceEpoch);
        if (t.year >= 0 && t.year <= 9999) {
            two(t.year / 100);
            two(t.year % 100);
        } else {
            put(QByteArray::number(t.year));  // 11 bytes at most
        }
        put('-');
        two(t.month);
        put('-');
        two(t.day);
        put('T');
        two(t.hour);
        put(':');
        two(t.minute);
        put(':');
        two(t.second);
        const int minutes = (t.utcOffset < 0 ? -t.utcOffset : t.utcOffset) / 60;
        put(t.utcOffset < 0 ? '-' : '+');
        two(minutes / 60);
        put(':');
        two(minutes % 60);
    }
    void appendTo(QByteArray& out) const { out.append(buffer_, at_ - buffer_); }

private:
    void two(int n) {
        put(char('0' + n / 10));
        put(char('0' + n % 10));
    }
    char buffer_[256];
    char* at_ = buffer_;
};

// The kinds' names, made once.
QByteArrayView kindName(EntryType type) {
    static const QByteArray names[] = {
        entryTypeName(EntryType::Folder), entryTypeName(EntryType::File),
        entryTypeName(EntryType::Link),   entryTypeName(EntryType::Special),
        entryTypeName(EntryType::Denied), entryTypeName(EntryType::Failed),
        entryTypeName(EntryType::Absent)};
    return names[static_cast<std::size_t>(type)];
}

void appendIsoDateTime(QByteArray& text, qint64 secondsSinceEpoch) {
    Fields fields;
    fields.isoDateTime(secondsSinceEpoch);
    fields.appendTo(text);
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
        Fields fields;
        fields.put(',');
        fields.put(kindName(record.type));
        fields.put(',');
        if (!record.unreadable()) {
            fields.number(entries.entrySize(i));
            fields.put(',');
            fields.isoDateTime(record.seconds);
        } else {
            fields.put(',');
        }
        fields.put(',');
        if (!record.unreadable() && record.attributes != 0) fields.put(attributeLetters(record));
        fields.put("\r\n");
        fields.appendTo(out);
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
        Fields fields;
        fields.put(",\"kind\":\"");
        fields.put(kindName(record.type));
        fields.put("\",\"size\":");
        if (unreadable)
            fields.put("null");
        else
            fields.number(entries.entrySize(i));
        fields.put(",\"modified\":");
        if (unreadable) {
            fields.put("null");
        } else {
            fields.put('"');
            fields.isoDateTime(record.seconds);
            fields.put("\",\"modified_ns\":");
            fields.number(ByteCount(record.nanoseconds));
        }
        fields.put(",\"attributes\":\"");
        if (!unreadable && record.attributes != 0) fields.put(attributeLetters(record));
        fields.put("\"}\n");
        fields.appendTo(out);
    }
    return out;
}

}  // namespace lumarist
