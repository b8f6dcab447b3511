#include "output/EntryExport.h"

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "platform/SideBySide.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lumarist {

bool isUtf8(const QByteArray& bytes) {
    return QUtf8StringView(bytes).isValidUtf8();
}

// Valid UTF-8: every invalid byte sequence becomes U+FFFD, nothing else changes.
QByteArray validUtf8(const QByteArray& bytes) {
    return isUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
}

namespace {

QByteArray attributeLetters(const EntryRecord& record) {
    if (record.unreadable()) return {};
    return AttributeCode(record.attributes).trimmed();
}

// The name as valid UTF-8: as it is when it is, with U+FFFD for what is not.
QByteArray validUtf8(QByteArrayView bytes) {
    return QUtf8StringView(bytes).isValidUtf8() ? bytes.toByteArray()
                                                : QString::fromUtf8(bytes).toUtf8();
}

// Writes a record's fields through a pointer, into room made for them ahead (RecordText::room):
// an addition of the byte array's own, with its checks and its growth, costs more than a short
// field.
class Fields {
public:
    explicit Fields(char* at) : at_(at) {}
    char* end() const { return at_; }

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
    // With the offset from UTC the listing found for the moment, the zone is not asked again.
    void isoDateTime(qint64 secondsSinceEpoch, std::optional<int> utcOffset = std::nullopt) {
        // Through the C library's zone, read once: a date-time object asks the zone anew for
        // every entry, which costs two metadata calls each.
        const LocalTime t = utcOffset ? localTimeAtOffset(secondsSinceEpoch, *utcOffset)
                                      : localTime(secondsSinceEpoch);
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
    // A name's text as a CSV field: quoted, with its quotes doubled, when it holds a comma, a
    // quote or a line end. At most twice its length and two.
    void csvField(QByteArrayView text) {
        const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
        if (std::none_of(text.begin(), text.end(), special)) {
            put(text);
            return;
        }
        put('"');
        for (const char c : text) {
            if (c == '"') put('"');
            put(c);
        }
        put('"');
    }
    // The text as a JSON string, quotes included; runs of bytes that need no escape go in at
    // once. At most six times its length and two.
    void jsonString(QByteArrayView utf8) {
        put('"');
        const char* const data = utf8.constData();
        qsizetype plain = 0;  // the start of the run not yet written
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            // Eight bytes that need no escape are passed over at once.
            while (i + 8 <= utf8.size() && plainWord(data + i)) i += 8;
            if (i == utf8.size()) break;
            const auto u = static_cast<unsigned char>(data[i]);
            if (u >= 0x20 && u != 0x7F && u != '"' && u != '\\') continue;
            put(QByteArrayView(data + plain, i - plain));
            plain = i + 1;
            switch (u) {
                case '"':
                    put("\\\"");
                    break;
                case '\\':
                    put("\\\\");
                    break;
                case '\n':
                    put("\\n");
                    break;
                case '\r':
                    put("\\r");
                    break;
                case '\t':
                    put("\\t");
                    break;
                default:
                    put("\\u00");
                    put("0123456789abcdef"[u >> 4]);
                    put("0123456789abcdef"[u & 0xF]);
            }
        }
        put(QByteArrayView(data + plain, utf8.size() - plain));
        put('"');
    }

private:
    void two(int n) {
        static constexpr std::array<char, 200> kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[2 * i] = char('0' + i / 10);
                pairs[2 * i + 1] = char('0' + i % 10);
            }
            return pairs;
        }();
        if (n < 0 || n > 99) {  // not a field's two digits: as it always came out
            put(char('0' + n / 10));
            put(char('0' + n % 10));
            return;
        }
        std::memcpy(at_, kPairs.data() + 2 * n, 2);
        at_ += 2;
    }
    // Whether none of the eight bytes needs an escape in a JSON string: none below 0x20 (its
    // subtraction borrows into its top bit), none is 0x7F, a quote or a backslash.
    static bool plainWord(const char* bytes) {
        constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kTops) != 0; };
        return ((word - 0x20 * kOnes) & ~word & kTops) == 0 && !hasZero(word ^ (0x7F * kOnes)) &&
               !hasZero(word ^ ('"' * kOnes)) && !hasZero(word ^ ('\\' * kOnes));
    }
    char* at_;
};

// The records' text, grown ahead of each record by the most it can take.
class RecordText {
public:
    explicit RecordText(qsizetype expected) {
        text_.resize(std::max<qsizetype>(expected, 4096));
        at_ = text_.data();
    }
    // Room for `bytes` more, where Fields writes; `wrote` says where it ended.
    char* room(qsizetype bytes) {
        const qsizetype used = at_ - text_.data();
        if (text_.size() - used < bytes) {
            text_.resize(std::max(2 * text_.size(), used + bytes));
            at_ = text_.data() + used;
        }
        return at_;
    }
    void wrote(const Fields& fields) { at_ = fields.end(); }
    QByteArray take() {
        text_.truncate(at_ - text_.data());
        return std::move(text_);
    }

private:
    QByteArray text_;
    char* at_;
};

// The most a record's fields take beside its name: a kind, a 39-digit size, a date with an
// 11-character year, nanoseconds, the attribute letters and the keys around them.
constexpr qsizetype kRecordRoom = 512;

// The kinds' names, made once.
QByteArrayView kindName(EntryType type) {
    static const QByteArray names[] = {
        entryTypeName(EntryType::Folder), entryTypeName(EntryType::File),
        entryTypeName(EntryType::Link),   entryTypeName(EntryType::Special),
        entryTypeName(EntryType::Denied), entryTypeName(EntryType::Failed),
        entryTypeName(EntryType::Absent)};
    return names[static_cast<std::size_t>(type)];
}

}  // namespace

QByteArray jsonString(const QByteArray& utf8) {
    RecordText text(6 * utf8.size() + 2);
    Fields fields(text.room(6 * utf8.size() + 2));
    fields.jsonString(utf8);
    text.wrote(fields);
    return text.take();
}

QByteArray isoDateTime(qint64 secondsSinceEpoch) {
    RecordText text(kRecordRoom);
    Fields fields(text.room(kRecordRoom));
    fields.isoDateTime(secondsSinceEpoch);
    text.wrote(fields);
    return text.take();
}

namespace {

// The CSV records of the entries at places [begin, end) of the listing's order, after the header
// record at the start.
QByteArray csvRange(const EntrySnapshot& entries, const std::vector<std::size_t>& order,
                    std::size_t begin, std::size_t end) {
    RecordText text(qsizetype(end - begin) * 80 + 64);
    if (begin == 0) {
        const QByteArrayView header = "name,kind,size,modified,attributes\r\n";
        Fields head(text.room(header.size()));
        head.put(header);
        text.wrote(head);
    }
    QByteArray valid;  // a name that is not UTF-8, made so
    for (std::size_t k = begin; k < end; ++k) {
        entries.prefetchAhead(order, k);
        const std::size_t i = order[k];
        const EntryRecord& record = entries.record(i);
        QByteArrayView name = entries.name(i);
        if (!QUtf8StringView(name).isValidUtf8()) name = valid = validUtf8(name);
        Fields fields(text.room(kRecordRoom + 2 * name.size()));
        fields.csvField(name);
        fields.put(',');
        fields.put(kindName(record.type));
        fields.put(',');
        if (!record.unreadable()) {
            fields.number(entries.entrySize(i));
            fields.put(',');
            fields.isoDateTime(record.seconds, entries.utcOffset(i));
        } else {
            fields.put(',');
        }
        fields.put(',');
        if (!record.unreadable() && record.attributes != 0) fields.put(attributeLetters(record));
        fields.put("\r\n");
        text.wrote(fields);
    }
    return text.take();
}

// The JSON Lines of the entries at places [begin, end) of the listing's order.
QByteArray jsonRange(const EntrySnapshot& entries, const std::vector<std::size_t>& order,
                     std::size_t begin, std::size_t end) {
    RecordText text(qsizetype(end - begin) * 160);
    QByteArray valid, base64;  // a name that is not UTF-8: made so, and its bytes as they are
    for (std::size_t k = begin; k < end; ++k) {
        entries.prefetchAhead(order, k);
        const std::size_t i = order[k];
        const EntryRecord& record = entries.record(i);
        const QByteArrayView native = entries.name(i);
        const bool unreadable = record.unreadable();
        const bool utf8 = QUtf8StringView(native).isValidUtf8();
        if (!utf8) {
            valid = validUtf8(native);
            base64 = native.toByteArray().toBase64();
        }
        const QByteArrayView name = utf8 ? native : QByteArrayView(valid);
        Fields fields(text.room(kRecordRoom + 6 * name.size() + (utf8 ? 0 : base64.size())));
        fields.put("{\"name\":");
        fields.jsonString(name);
        if (!utf8) {
            fields.put(",\"name_base64\":\"");
            fields.put(base64);
            fields.put('"');
        }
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
            fields.isoDateTime(record.seconds, entries.utcOffset(i));
            fields.put("\",\"modified_ns\":");
            fields.number(ByteCount(record.nanoseconds));
        }
        fields.put(",\"attributes\":\"");
        if (!unreadable && record.attributes != 0) fields.put(attributeLetters(record));
        fields.put("\"}\n");
        text.wrote(fields);
    }
    return text.take();
}

// The fewest entries worth a part of their own: fewer are made sooner than a thread starts.
constexpr std::size_t kPartEntries = 8192;

// The records in up to `parts` parts of the listing's order, made side by side.
template <typename Range>
std::vector<QByteArray> inParts(const EntrySnapshot& entries, std::size_t parts,
                                const Range& range) {
    const std::vector<std::size_t> order = entries.listingOrder();
    const std::size_t count =
        std::clamp<std::size_t>(order.size() / kPartEntries, 1, std::max<std::size_t>(parts, 1));
    std::vector<QByteArray> made(count);
    sideBySide(count, [&](std::size_t part) {
        made[part] =
            range(entries, order, order.size() * part / count, order.size() * (part + 1) / count);
    });
    return made;
}

}  // namespace

std::vector<QByteArray> csvRecordParts(const EntrySnapshot& entries, std::size_t parts) {
    return inParts(entries, parts, csvRange);
}

std::vector<QByteArray> jsonLineParts(const EntrySnapshot& entries, std::size_t parts) {
    return inParts(entries, parts, jsonRange);
}

QByteArray csvRecords(const EntrySnapshot& entries) {
    return csvRecordParts(entries, 1).front();
}

QByteArray jsonLines(const EntrySnapshot& entries) {
    return jsonLineParts(entries, 1).front();
}

}  // namespace lumarist
