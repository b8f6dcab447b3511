#include "transforms/SavedListing.h"

#include "listing/ListingText.h"
#include "platform/CellWidth.h"
#include "platform/NativeName.h"
#include "platform/Processors.h"
#include "platform/SideBySide.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lumarist {

namespace {

// The lines of a text one at a time, without their line ends (LF or CR LF). Nothing is split
// ahead of need: a file that is no listing is refused after its first lines.
class LineReader {
public:
    explicit LineReader(const QByteArray& text) : text_(text) {}
    // The next line; false at the end, or when no line end comes within `longest` bytes.
    bool next(QByteArrayView& line, qsizetype longest = -1) {
        if (at_ >= text_.size()) return false;
        const QByteArrayView rest = QByteArrayView(text_).sliced(at_);
        const QByteArrayView window =
            longest >= 0 && rest.size() > longest + 1 ? rest.first(longest + 1) : rest;
        qsizetype end = window.indexOf('\n');
        if (end < 0 && window.size() < rest.size()) return false;
        end = end < 0 ? text_.size() : at_ + end;
        line = QByteArrayView(text_).sliced(at_, end - at_);
        if (line.endsWith('\r')) line.chop(1);
        at_ = end + 1;
        return true;
    }

    bool atEnd() const { return at_ >= text_.size(); }
    qsizetype at() const { return at_; }

private:
    const QByteArray& text_;
    qsizetype at_ = 0;
};

// Bytes of the listing's own, handed out without a copy.
QByteArray viewOf(QByteArrayView bytes) {
    return bytes.isEmpty() ? QByteArray() : QByteArray::fromRawData(bytes.data(), bytes.size());
}

bool isSeparator(QByteArrayView line) {
    if (line.isEmpty()) return false;
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '='; });
}

qsizetype endWithoutTrailingBlanks(QByteArrayView text) {
    // A name field's fill and the empty attribute field: eight blanks at a time.
    constexpr quint64 kBlanks = 0x2020202020202020ULL;
    qsizetype end = text.size();
    for (quint64 word; end >= 8; end -= 8) {
        std::memcpy(&word, text.data() + end - 8, sizeof word);
        if (word != kBlanks) break;
    }
    while (end > 0 && text[end - 1] == ' ') --end;
    return end;
}

QByteArrayView withoutTrailingBlanks(QByteArrayView text) {
    return text.first(endWithoutTrailingBlanks(text));
}

QByteArray withoutLeadingBlanks(const QByteArray& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.mid(start);
}

// A column heading: the start of "Name", then blanks and the rest of the full form.
bool isColumnHeading(const QByteArray& line) {
    if (line.isEmpty()) return false;
    const QByteArrayView trimmed = withoutTrailingBlanks(line);
    return QByteArrayView("Name").startsWith(trimmed) || line.startsWith("Name ");
}

qsizetype characters(QByteArrayView text) {
    return characterCount(QByteArray::fromRawData(text.data(), text.size()));
}

// The name field's text without its fill. A name is filled to NameWidth; a longer one is not.
QByteArrayView nameFromField(QByteArrayView field, int nameWidth) {
    // No more characters than bytes: only a field longer in bytes can be a long name.
    if (nameWidth > 0 && field.size() > nameWidth && characters(field) > nameWidth) return field;
    return withoutTrailingBlanks(field);
}

bool endsWithFolderMark(QByteArrayView shown) {
    return shown.endsWith(QByteArrayView(kFolderMark));
}

// A line is read as UTF-16 code units; a line of ASCII alone is read from its bytes, which are
// the same units.
char16_t unit(QStringView s, qsizetype at) {
    return s[at].unicode();
}

char16_t unit(QByteArrayView s, qsizetype at) {
    return static_cast<unsigned char>(s[at]);
}

qsizetype lastBlank(QStringView s) {
    return s.lastIndexOf(u' ');
}

qsizetype lastBlank(QByteArrayView s) {
    return s.lastIndexOf(' ');
}

qsizetype blankCount(QStringView s) {
    return s.count(u' ');
}

qsizetype blankCount(QByteArrayView s) {
    return s.count(' ');
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isSeparatorChar(char16_t c) {
    return !isDigit(c) && c != u' ';
}

template <typename View>
int twoDigits(View s, qsizetype at) {
    return (unit(s, at) - '0') * 10 + (unit(s, at + 1) - '0');
}

template <typename View>
bool digitsAt(View s, qsizetype at, qsizetype count) {
    for (qsizetype i = at; i < at + count; ++i)
        if (!isDigit(unit(s, i))) return false;
    return true;
}

constexpr qsizetype kRegionalCore = 17;  // "mm/dd/yy hh:mm:ss"
constexpr qsizetype kIsoCore = 19;       // "yyyy-mm-dd hh:mm:ss"

// The date and time at `at`, without the AM/PM word: its length, or 0.
template <typename View>
qsizetype dateCoreAt(View s, qsizetype at, WallClock& clock) {
    const auto is = [&s](qsizetype i, char16_t c) { return unit(s, i) == c; };
    if (at + kIsoCore <= s.size() && digitsAt(s, at, 4) && is(at + 4, u'-') &&
        digitsAt(s, at + 5, 2) && is(at + 7, u'-') && digitsAt(s, at + 8, 2) && is(at + 10, u' ') &&
        digitsAt(s, at + 11, 2) && is(at + 13, u':') && digitsAt(s, at + 14, 2) &&
        is(at + 16, u':') && digitsAt(s, at + 17, 2)) {
        clock = {twoDigits(s, at) * 100 + twoDigits(s, at + 2),
                 twoDigits(s, at + 5),
                 twoDigits(s, at + 8),
                 twoDigits(s, at + 11),
                 twoDigits(s, at + 14),
                 twoDigits(s, at + 17),
                 false};
        return kIsoCore;
    }
    if (at + kRegionalCore > s.size()) return 0;
    const char16_t date = unit(s, at + 2);
    const char16_t time = unit(s, at + 11);
    if (!digitsAt(s, at, 2) || !isSeparatorChar(date) || !digitsAt(s, at + 3, 2) ||
        !is(at + 5, date) || !digitsAt(s, at + 6, 2) || !is(at + 8, u' ') ||
        !digitsAt(s, at + 9, 2) || !isSeparatorChar(time) || !digitsAt(s, at + 12, 2) ||
        !is(at + 14, time) || !digitsAt(s, at + 15, 2))
        return 0;
    clock = {twoDigits(s, at + 6),
             twoDigits(s, at),
             twoDigits(s, at + 3),
             twoDigits(s, at + 9),
             twoDigits(s, at + 12),
             twoDigits(s, at + 15),
             true};
    return kRegionalCore;
}

bool isAttributeLetter(char16_t c) {
    switch (c) {
        case u'R':
        case u'H':
        case u'S':
        case u'V':
        case u'F':
        case u'A':
        case u'L':
        case u'C':
            return true;
        default:
            return false;
    }
}

// The attribute field after the date, as a line with or without its trailing blanks ends:
// nothing, or blanks and the letters of one code. Sets how many letters end the line.
template <typename View>
bool attributeTail(View rest, qsizetype& letters) {
    if (rest.isEmpty()) {
        letters = 0;
        return true;
    }
    if (unit(rest, 0) != u' ') return false;
    qsizetype start = 0;
    while (start < rest.size() && unit(rest, start) == u' ') ++start;
    const qsizetype code = rest.size() - start;
    if (code > 4) return false;
    for (qsizetype i = start; i < rest.size(); ++i)
        if (!isAttributeLetter(unit(rest, i))) return false;
    letters = code;
    return true;
}

bool plausible(const WallClock& c) {
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour <= 23 &&
           c.minute <= 59 && c.second <= 60;
}

// The AM/PM words by their text, so that a line looks up the few words its end allows instead
// of trying every locale's; the words of ASCII alone by their bytes too, for the lines of ASCII.
struct DayHalfIndex {
    struct ViewHash {
        std::size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    std::unordered_map<QStringView, bool, ViewHash> afterNoon;  // views of dayHalfWords()
    qsizetype longest = 0;
    std::vector<QByteArray> asciiWords;
    std::unordered_map<std::string_view, bool> asciiAfterNoon;  // views of asciiWords
    qsizetype longestAscii = 0;
};

const DayHalfIndex& dayHalfIndex() {
    static const DayHalfIndex index = [] {
        DayHalfIndex made;
        const std::vector<DayHalfWord>& words = dayHalfWords();
        for (const DayHalfWord& word : words) {
            made.afterNoon.emplace(QStringView(word.word), word.afterNoon);  // the first one holds
            made.longest = std::max(made.longest, word.word.size());
        }
        made.asciiWords.reserve(words.size());
        for (const DayHalfWord& word : words) {
            if (!std::all_of(word.word.begin(), word.word.end(),
                             [](QChar c) { return c.unicode() < 0x80; }))
                continue;
            const QByteArray& bytes = made.asciiWords.emplace_back(word.word.toLatin1());
            made.asciiAfterNoon.emplace(std::string_view(bytes.constData(), bytes.size()),
                                        word.afterNoon);
            made.longestAscii = std::max(made.longestAscii, bytes.size());
        }
        return made;
    }();
    return index;
}

qsizetype longestDayHalfWord(const DayHalfIndex& index, QStringView) {
    return index.longest;
}

qsizetype longestDayHalfWord(const DayHalfIndex& index, QByteArrayView) {
    return index.longestAscii;
}

std::optional<bool> dayHalfAfterNoon(const DayHalfIndex& index, QStringView word) {
    const auto found = index.afterNoon.find(word);
    return found == index.afterNoon.end() ? std::nullopt : std::optional(found->second);
}

std::optional<bool> dayHalfAfterNoon(const DayHalfIndex& index, QByteArrayView word) {
    const auto found = index.asciiAfterNoon.find(std::string_view(word.data(), word.size()));
    return found == index.asciiAfterNoon.end() ? std::nullopt : std::optional(found->second);
}

// The AM/PM word that follows the date's blank in `rest` with an attribute field after it, the
// longest such when there are several; nothing when no locale's word does. A field is nothing,
// or blanks and a code, so the word can only end at the end or within the blanks before the
// code.
template <typename View>
std::optional<std::pair<qsizetype, bool>> dayHalfWordIn(View rest) {
    const DayHalfIndex& index = dayHalfIndex();
    const qsizetype longest = longestDayHalfWord(index, rest);
    const qsizetype length = rest.size();
    qsizetype codeStart = length;
    while (codeStart > 1 && isAttributeLetter(unit(rest, codeStart - 1))) --codeStart;
    qsizetype blanksStart = codeStart;
    if (length - codeStart <= 4)
        while (blanksStart > 1 && unit(rest, blanksStart - 1) == u' ') --blanksStart;
    // Where the field after the word starts: the longest word first.
    const auto wordEndingAt = [&](qsizetype end) -> std::optional<std::pair<qsizetype, bool>> {
        const qsizetype size = end - 1;
        if (size > longest) return std::nullopt;
        const std::optional<bool> afterNoon = dayHalfAfterNoon(index, rest.sliced(1, size));
        if (!afterNoon) return std::nullopt;
        return std::pair(size, *afterNoon);
    };
    if (const auto word = wordEndingAt(length)) return word;
    for (qsizetype end = codeStart - 1; end >= blanksStart; --end)
        if (const auto word = wordEndingAt(end)) return word;
    return std::nullopt;
}

// Reads what follows the date and time: the AM/PM word of any locale, or none (ISO dates and the
// 24-hour clock), then the attribute field. False when the rest is no attribute field.
template <typename View>
bool readDayHalf(View rest, WallClock& clock, bool& readable, qsizetype& letters) {
    const bool twelveHour = clock.twoDigitYear;
    const bool blankFirst = !rest.isEmpty() && unit(rest, 0) == u' ';
    if (twelveHour && blankFirst) {
        if (const auto word = dayHalfWordIn(rest)) {
            const bool read = attributeTail(rest.sliced(1 + word->first), letters);
            Q_ASSERT(read);
            Q_UNUSED(read);
            readable = clock.hour >= 1 && clock.hour <= 12;
            if (readable) clock.hour = clock.hour % 12 + (word->second ? 12 : 0);
            readable = readable && plausible(clock);
            return true;
        }
    }
    if (attributeTail(rest, letters)) {
        readable = plausible(clock);
        return true;
    }
    // A word of no locale known here, a short one: the attribute field may still follow it.
    if (!blankFirst) return false;
    const qsizetype last = lastBlank(rest);
    View word = rest;
    if (last > 0 && attributeTail(rest.sliced(last), letters))
        word = rest.first(last);
    else
        letters = 0;
    word = word.trimmed();
    if (word.isEmpty() || word.size() > 24 || blankCount(word) > 3) return false;
    readable = false;
    return true;
}

// The size before the date: digits, grouped by threes behind one separator character, or not.
template <typename View>
bool readSize(View size, ByteCount& value) {
    if (size.isEmpty() || !isDigit(unit(size, 0)) || !isDigit(unit(size, size.size() - 1)))
        return false;
    value = 0;
    qsizetype digits = 0;
    char16_t separator = 0;
    qsizetype group = 0;
    for (qsizetype i = 0; i < size.size(); ++i) {
        const char16_t c = unit(size, i);
        if (isDigit(c)) {
            value = value * 10 + (c - '0');
            ++group;
            if (++digits > 36) return false;
            continue;
        }
        if (separator == 0) {
            if (group > 3) return false;
            separator = c;
        } else if (c != separator || group != 3) {
            return false;
        }
        group = 0;
    }
    return separator == 0 || group == 3;
}

// How many bytes the UTF-8 form of `text` takes.
qsizetype utf8Length(QStringView text) {
    qsizetype length = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        length += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;  // a pair takes 4
    }
    return length;
}

// Takes size, date and attributes from the end of a full entry line, given without its trailing
// blanks as `s`; `bytes` gives the line's bytes of a span of `s`. The date is looked for from
// the right, so a name holding something like a date does not mislead it.
template <typename View, typename Bytes>
bool readFactsIn(View s, const Bytes& bytes, SavedEntry& entry, int nameWidth) {
    // The AM/PM word and the attribute field: a few dozen characters at most.
    const qsizetype lowest = std::max<qsizetype>(2, s.size() - kIsoCore - 64);
    for (qsizetype at = s.size() - kRegionalCore; at >= lowest; --at) {
        if (unit(s, at - 1) != u' ') continue;
        WallClock clock;
        const qsizetype core = dateCoreAt(s, at, clock);
        if (core == 0) continue;
        bool readable = false;
        qsizetype letters = 0;
        if (!readDayHalf(s.sliced(at + core), clock, readable, letters)) continue;
        const qsizetype sizeEnd = at - 1;
        const qsizetype sizeStart = lastBlank(s.first(sizeEnd)) + 1;
        ByteCount value = 0;
        if (sizeStart == 0 || !readSize(s.sliced(sizeStart, sizeEnd - sizeStart), value)) continue;
        // The size is right-aligned in 15 columns: the blanks in front of it belong to it.
        qsizetype fieldEnd = sizeStart - 1;
        const qsizetype pad = 15 - (sizeEnd - sizeStart);
        for (qsizetype i = 0; i < pad && fieldEnd > 0 && unit(s, fieldEnd - 1) == u' '; ++i)
            --fieldEnd;
        const QByteArrayView shown = nameFromField(bytes(0, fieldEnd), nameWidth);
        entry.shown = viewOf(shown);
        entry.size = viewOf(bytes(sizeStart, sizeEnd));
        entry.sizeValue = value;
        qsizetype dateEnd = s.size() - letters;
        while (dateEnd > at && unit(s, dateEnd - 1) == u' ') --dateEnd;
        entry.date = viewOf(bytes(at, dateEnd));
        entry.wallClock = clock;
        entry.dateForm = readable ? SavedDate::WallClock : SavedDate::Unreadable;
        // The letters end the line, and are ASCII.
        const QByteArrayView line = bytes(0, s.size());
        entry.attributes = viewOf(line.last(letters));
        entry.hasFacts = true;
        entry.folder = endsWithFolderMark(shown);
        if (entry.folder) entry.type = EntryType::Folder;
        return true;
    }
    return false;
}

bool readFacts(QByteArrayView line, bool ascii, SavedEntry& entry, int nameWidth) {
    if (ascii) {
        const auto bytes = [line](qsizetype from, qsizetype to) {
            return line.sliced(from, to - from);
        };
        return readFactsIn(line, bytes, entry, nameWidth);
    }
    // The line passed the display rule, so it is UTF-8 and `text` holds it exactly; each field
    // is found in the text and taken from the line's bytes.
    const QString text = QString::fromUtf8(line);
    const QStringView s(text);
    const auto bytes = [line, s](qsizetype from, qsizetype to) {
        const qsizetype start = utf8Length(s.first(from));
        return line.sliced(start, utf8Length(s.sliced(from, to - from)));
    };
    return readFactsIn(s, bytes, entry, nameWidth);
}

// Where the reason of an unreadable folder's line ("NAME <FOLDER> - " and the system's words for
// what failed, in the saving run's language) begins; -1 when the line has none. A reason holds
// no folder mark: a line that does is the entry of a folder whose name holds the mark's text.
qsizetype reasonAt(QByteArrayView trimmed) {
    static constexpr char kReasonMark[] = " <FOLDER> - ";
    if (!trimmed.contains('<')) return -1;  // most lines: found at once, without the search
    const qsizetype mark = trimmed.lastIndexOf(QByteArrayView(kReasonMark));
    if (mark <= 0) return -1;
    const qsizetype at = mark + qsizetype(sizeof(kReasonMark) - 1);
    if (at >= trimmed.size() || trimmed[at] == ' ') return -1;
    if (trimmed.sliced(at).contains(QByteArrayView(kFolderMark))) return -1;
    return at;
}

// An entry's line, which passed the display rule; `ascii` when it is printable ASCII alone.
// Read into `entry`, made in its place in the listing.
void readEntry(QByteArrayView line, bool ascii, const SavedListing& listing, SavedEntry& entry) {
    entry.line = viewOf(line);
    const QByteArrayView trimmed = withoutTrailingBlanks(line);
    const qsizetype reason = reasonAt(trimmed);
    // Under a cut every entry line is longer than the cut, except the short lines of unreadable
    // folders; a line that lost its trailing blanks may look shorter than it was.
    const qsizetype length = listing.cutLength > 0 ? characters(line) : 0;
    entry.cut = listing.cutLength > 0 && (length >= listing.cutLength || reason < 0);

    const auto unreadable = [&] {
        entry.denied = true;
        entry.folder = true;
        entry.reason = viewOf(trimmed.sliced(reason));
        entry.shown = viewOf(trimmed.first(reason - 3));  // the name and its folder mark
    };
    // A denial is always written in the same words; another reason could be words a full line
    // ends in, so the line is read as an entry's first.
    if (!entry.cut && reason >= 0 && trimmed.endsWith(QByteArrayView(kDeniedMark)))
        return unreadable();
    if (!entry.cut && !listing.namesOnly && readFacts(trimmed, ascii, entry, listing.nameWidth))
        return;
    if (!entry.cut && reason >= 0) return unreadable();
    if (!entry.cut && !listing.namesOnly && listing.nameWidth > 0) {
        // A full listing's line that is no entry line of ours: keep it whole as a name.
        entry.shown = viewOf(trimmed);
        entry.folder = endsWithFolderMark(trimmed);
        return;
    }
    // Names only, or a line cut short. The name field is whole when the line goes on past it
    // with the blank that ends it.
    QByteArrayView shown = line;
    const int width = listing.nameWidth;
    if (entry.cut && width > 0 && length > width) {
        const qsizetype field = bytesWithinCharacters(line, width);
        if (field < line.size() && line[field] == ' ') shown = line.first(field);
    }
    shown = withoutTrailingBlanks(shown);
    entry.shown = viewOf(shown);
    entry.folder = shown.contains(QByteArrayView(kFolderMark));
}

// The layout the column heading and the separator line tell. False when they are none of ours.
bool readLayout(const QByteArray& columns, qsizetype separatorLength, SavedListing& listing) {
    const qsizetype bytes = columns.indexOf("Bytes");
    if (bytes >= 0) {
        // "Name", NameWidth - 3 blanks and 10 more put "Bytes" at NameWidth + 11.
        listing.nameWidth = static_cast<int>(bytes - 11);
        if (listing.nameWidth < 1 || !columns.startsWith("Name")) return false;
        if (separatorLength < listing.nameWidth + 48)
            listing.cutLength = static_cast<int>(separatorLength);
        return true;
    }
    // A cut shortens both lines alike: the separator is never the shorter.
    if (columns.size() > separatorLength) return false;
    // No "Bytes": names only, or a full heading cut before it. A names-only heading is "Name"
    // and NameWidth - 3 blanks, the separator NameWidth + 48 long unless a cut shortened it.
    if (withoutTrailingBlanks(columns).size() > 4) return false;
    const qsizetype columnsLength = columns.size();
    if (columnsLength > 4 && columnsLength < separatorLength) {
        listing.namesOnly = true;
        listing.nameWidth = static_cast<int>(columnsLength - 1);
        if (separatorLength < listing.nameWidth + 48)
            listing.cutLength = static_cast<int>(separatorLength);
    } else if (columnsLength == 4 && separatorLength >= 88) {
        // Names only, the heading's blanks lost: the narrowest name field is 40.
        listing.namesOnly = true;
        listing.nameWidth = static_cast<int>(separatorLength - 48);
    } else {
        // Both cut to the same length before anything tells the layout.
        listing.cutLength = static_cast<int>(separatorLength);
    }
    return true;
}

// Whether every byte of `line` is printable ASCII, which the display rule leaves as it is:
// eight bytes at a time.
bool isPrintableAscii(QByteArrayView line) {
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    const char* at = line.data();
    qsizetype left = line.size();
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        // A byte of 0x80 or more, one below 0x20 (ASCII bytes only, once the first is ruled
        // out), or 0x7F: each sets the high bit of its byte.
        const quint64 below = (word - 0x20 * kOnes) & ~word;
        const quint64 del = word ^ (0x7F * kOnes);
        const quint64 isDel = (del - kOnes) & ~del;
        if (((word | below | isDel) & kHighBits) != 0) return false;
    }
    for (; left > 0; ++at, --left) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// The lines of [from, to), which starts at a line's start, up to the first empty one (LF or CR
// LF): where they end, how many there are (a last one without its line end included), and
// whether an empty line ended them.
struct LinesScan {
    qsizetype end = 0;
    std::size_t lines = 0;
    bool emptyLine = false;
};

LinesScan scanLines(QByteArrayView text, qsizetype from, qsizetype to) {
    const char* const data = text.data();
    LinesScan scan{to, 0, false};
    for (qsizetype at = from; at < to; ++scan.lines) {
        if (data[at] == '\n' || (data[at] == '\r' && at + 1 < text.size() && data[at + 1] == '\n'))
            return {at, scan.lines, true};
        const void* end = std::memchr(data + at, '\n', std::size_t(to - at));
        if (end == nullptr) {
            ++scan.lines;
            break;
        }
        at = static_cast<const char*>(end) - data + 1;
    }
    return scan;
}

// Reads the entry lines of [from, to) into `out`, one after the other; the lines the display
// rule changes are kept in `shownLines`. How many it read: a last line that is empty ends them.
std::size_t readEntryLines(QByteArrayView text, qsizetype from, qsizetype to,
                           const SavedListing& listing, SavedEntry* out,
                           std::vector<QByteArray>& shownLines) {
    std::size_t count = 0;
    for (qsizetype at = from; at < to;) {
        const void* found = std::memchr(text.data() + at, '\n', std::size_t(to - at));
        const qsizetype end = found != nullptr ? static_cast<const char*>(found) - text.data() : to;
        QByteArrayView line = text.sliced(at, end - at);
        if (line.endsWith('\r')) line.chop(1);
        at = end + 1;
        if (line.isEmpty()) break;
        if (isPrintableAscii(line)) {
            readEntry(line, true, listing, out[count++]);
            continue;
        }
        QByteArray shown = displayName(QByteArray::fromRawData(line.data(), line.size()));
        if (shown != line) line = shownLines.emplace_back(std::move(shown));
        readEntry(line, isPrintableAscii(line), listing, out[count++]);
    }
    return count;
}

// The entries of a large listing are read in parts at once, a part of at least this many bytes
// to each processor, at most this many parts.
constexpr qsizetype kBytesPerPart = qsizetype(1) << 20;
constexpr int kMostParts = 8;

// Reads the entries' lines from `from` up to the first empty line into `listing`, in parts of
// the text that begin at a line's start: first each part's lines are counted, so that each part
// knows where its entries go, then the parts are read, all at once. The entries stay in the
// order of the lines.
void readEntries(SavedListing& listing, qsizetype from) {
    const QByteArrayView text(listing.text);
    const qsizetype to = text.size();
    const qsizetype most = (to - from) / kBytesPerPart;
    const std::size_t parts =
        most < 2 ? 1
                 : std::size_t(std::min<qsizetype>(most, std::min(kMostParts, usableProcessors())));
    std::vector<qsizetype> starts{from};
    for (std::size_t k = 1; k < parts; ++k) {
        const qsizetype at =
            std::max(starts.back(), from + (to - from) / qsizetype(parts) * qsizetype(k));
        const void* end = std::memchr(text.data() + at, '\n', std::size_t(to - at));
        starts.push_back(end != nullptr ? static_cast<const char*>(end) - text.data() + 1 : to);
    }
    starts.push_back(to);
    std::vector<LinesScan> scans(parts);
    sideBySide(parts, [&](std::size_t k) { scans[k] = scanLines(text, starts[k], starts[k + 1]); });
    // The entries end at the first part's empty line; the parts after it hold none.
    std::size_t used = 0;
    std::vector<std::size_t> firsts{0};
    while (used < parts) {
        firsts.push_back(firsts.back() + scans[used].lines);
        if (scans[used++].emptyLine) break;
    }
    listing.entries.resize(firsts.back());

    std::vector<std::vector<QByteArray>> shown(used);
    std::vector<std::size_t> read(used, 0);
    dayHalfIndex();  // made once, before the parts ask for it
    sideBySide(used, [&](std::size_t k) {
        read[k] = readEntryLines(text, starts[k], scans[k].end, listing,
                                 listing.entries.data() + firsts[k], shown[k]);
    });
    for (std::vector<QByteArray>& lines : shown)
        for (QByteArray& line : lines) listing.shownLines.push_back(std::move(line));
    // Only the last part can end early, at an empty last line without its line end.
    listing.entries.resize(firsts[used - 1] + read.back());
}

bool isIsoHeading(QByteArrayView line) {
    const qsizetype dash = line.lastIndexOf(QByteArrayView(" -- "));
    if (dash < 0) return false;
    const QString date = QString::fromUtf8(line.sliced(dash + 4));
    WallClock clock;
    return date.size() == kIsoCore && dateCoreAt(QStringView(date), 0, clock) == kIsoCore &&
           !clock.twoDigitYear;
}

// The longest line a head block can hold: a heading with a path of PATH_MAX bytes, each shown as
// up to three, and the date; the column heading and the separator are far shorter.
constexpr qsizetype kLongestHeadLine = 3 * 4096 + 1024;

// The first heading line: "Folder " and the path, or as much of it as a cut left.
bool isHeading(const QByteArray& line) {
    const QByteArray text = withoutLeadingBlanks(line);
    return !text.isEmpty() &&
           (text.startsWith("Folder ") || QByteArrayView("Folder").startsWith(text));
}

std::optional<SavedListing> readTextListing(const QByteArray& text) {
    LineReader reader(text);
    // The head block: one or two heading lines, an empty line, the column heading, the
    // separator line. Nothing past its five lines is looked at before it is found.
    std::vector<QByteArray> head;
    std::size_t separator = 0;
    QByteArrayView line;
    while (head.size() < 5 && reader.next(line, kLongestHeadLine + 1)) {
        if (line.size() > kLongestHeadLine) return std::nullopt;
        head.push_back(displayName(line.toByteArray()));
        const std::size_t i = head.size() - 1;
        if (i >= 3 && isSeparator(head[i]) && isColumnHeading(head[i - 1]) &&
            head[i - 2].isEmpty() && isHeading(head[0]) && (i == 3 || !head[1].isEmpty())) {
            separator = i;
            break;
        }
    }
    if (separator == 0) return std::nullopt;

    SavedListing listing;
    for (std::size_t i = 0; i + 2 < separator; ++i)
        listing.heading.push_back(withoutLeadingBlanks(head[i]));
    if (!readLayout(head[separator - 1], head[separator].size(), listing)) return std::nullopt;
    listing.isoDates = isIsoHeading(withoutTrailingBlanks(head[separator - 3]));

    // The entries' texts are views of the text, held here so that they live as long as the
    // listing; a text that holds no bytes of its own is copied once.
    listing.text = text;
    if (listing.text.capacity() == 0 && !listing.text.isEmpty())
        listing.text = QByteArray(text.constData(), text.size());
    const qsizetype start = std::min(reader.at(), listing.text.size());
    readEntries(listing, start);
    return listing;
}

std::optional<EntryType> kindNamed(const QString& name) {
    for (const EntryType type : {EntryType::Folder, EntryType::File, EntryType::Link,
                                 EntryType::Special, EntryType::Denied, EntryType::Failed}) {
        if (name == QLatin1String(entryTypeName(type))) return type;
    }
    return std::nullopt;
}

// One record of the JSON Lines export; nothing when it is not one.
// A path of a tree's record: names joined by single "/", none of them "." or "..".
bool isTreePath(const QByteArray& path) {
    if (path.startsWith('/') || path.endsWith('/')) return false;
    for (const QByteArray& part : path.split('/'))
        if (part.isEmpty() || part == "." || part == "..") return false;
    return true;
}

// "sha256": 64 hexadecimal digits; nothing when it is not that.
std::optional<QByteArray> contentHash(const QJsonValue& value) {
    const QString text = value.toString();
    if (text.size() != 64) return std::nullopt;
    for (const QChar c : text)
        if (!QStringView(u"0123456789abcdef").contains(c)) return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

std::optional<SavedEntry> readRecord(QByteArrayView line, const SavedListing& listing) {
    const QLatin1String nameKey(listing.tree ? "path" : "name");
    const QLatin1String bytesKey(listing.tree ? "path_base64" : "name_base64");
    // A record's text is UTF-8; raw name bytes that are not travel in "name_base64".
    if (!QUtf8StringView(line).isValidUtf8()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject record = document.object();
    const QJsonValue name = record.value(nameKey);
    const QJsonValue kind = record.value(QLatin1String("kind"));
    const QJsonValue size = record.value(QLatin1String("size"));
    const QJsonValue modified = record.value(QLatin1String("modified"));
    const QJsonValue attributes = record.value(QLatin1String("attributes"));
    if (!name.isString() || !kind.isString() || !attributes.isString()) return std::nullopt;
    const std::optional<EntryType> type = kindNamed(kind.toString());
    if (!type) return std::nullopt;

    SavedEntry entry;
    entry.type = *type;
    const QString text = name.toString();
    // "\udc80" and the like name no text: a name that was not UTF-8 is only read from its bytes.
    if (text.isEmpty() || !text.isValidUtf16()) return std::nullopt;
    if (record.contains(bytesKey)) {
        const auto decoded = QByteArray::fromBase64Encoding(
            record.value(bytesKey).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
        entry.native = decoded.decoded;
    } else {
        entry.native = text.toUtf8();
    }
    if (entry.native.contains('\0')) return std::nullopt;
    if (listing.tree ? !isTreePath(entry.native) : entry.native.contains('/')) return std::nullopt;
    entry.folder = *type == EntryType::Folder;
    entry.shown = displayName(entry.native) + (entry.folder ? kFolderMark : "");
    entry.line = entry.shown;
    entry.denied = *type == EntryType::Denied || *type == EntryType::Failed;
    const QString letters = attributes.toString();
    if (letters.size() > 4) return std::nullopt;
    for (const QChar c : letters)
        if (!QStringView(u"RHSVFALC").contains(c)) return std::nullopt;
    entry.attributes = letters.toLatin1();
    if (entry.denied)
        return size.isNull() && modified.isNull() ? std::optional(entry) : std::nullopt;

    if (!size.isDouble() || size.toDouble() < 0 || !modified.isString()) return std::nullopt;
    // A double holds every whole number below 2^53 exactly; larger ones are read from the text.
    const qsizetype sizeAt = line.indexOf("\"size\":");
    if (sizeAt < 0) return std::nullopt;
    bool ok = false;
    QByteArray digits;
    for (qsizetype i = sizeAt + 7; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        digits += line[i];
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok) return std::nullopt;
    entry.sizeValue = value;
    entry.size = digits;
    const QDateTime time = QDateTime::fromString(modified.toString(), Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
    entry.seconds = time.toSecsSinceEpoch();
    entry.date = modified.toString().toUtf8();
    entry.dateForm = SavedDate::Exact;
    const QJsonValue nanoseconds = record.value(QLatin1String("modified_ns"));
    if (!nanoseconds.isUndefined()) {
        const double ns = nanoseconds.toDouble(-1);
        if (ns < 0 || ns > 999'999'999 || ns != static_cast<int>(ns)) return std::nullopt;
        entry.nanoseconds = static_cast<int>(ns);
        entry.hasNanoseconds = true;
    }
    entry.hasFacts = true;
    if (listing.hashes && *type == EntryType::File) {
        const QJsonValue hash = record.value(QLatin1String("sha256"));
        if (hash.isNull() && record.value(QLatin1String("content_error")).isString()) {
            entry.denied = true;  // its content could not be read then
        } else {
            const std::optional<QByteArray> bytes = contentHash(hash);
            if (!bytes) return std::nullopt;
            entry.sha256 = *bytes;
        }
    }
    return entry;
}

// The first line of a whole tree's record; false when the text starts with no such line.
bool readTreeHeading(QByteArrayView line, SavedListing& listing) {
    if (!line.startsWith("{\"record\":")) return false;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    const QJsonObject heading = document.object();
    const QString content = heading.value(QLatin1String("content")).toString();
    if (heading.value(QLatin1String("record")).toString() != QLatin1String("tree") ||
        (content != QLatin1String("sha256") && content != QLatin1String("none")))
        return false;
    listing.tree = true;
    listing.hashes = content == QLatin1String("sha256");
    return true;
}

// A record's name is at most NAME_MAX bytes, each written as up to six characters, and twice
// for a name that is not UTF-8; the other fields are short.
constexpr qsizetype kLongestRecord = 16 * 1024;
// A path of a tree holds any number of names: a tree deeper than PATH_MAX is still recorded.
constexpr qsizetype kLongestTreeRecord = qsizetype(16) << 20;

std::optional<SavedListing> readRecords(const QByteArray& text) {
    SavedListing listing;
    listing.exact = true;
    LineReader reader(text);
    QByteArrayView line;
    QSet<QByteArray> names;
    bool first = true;
    while (reader.next(line, listing.tree ? kLongestTreeRecord : kLongestRecord)) {
        if (line.isEmpty()) continue;
        if (std::exchange(first, false) && line.startsWith("{\"record\":")) {
            if (!readTreeHeading(line, listing)) return std::nullopt;
            continue;
        }
        std::optional<SavedEntry> entry = readRecord(line, listing);
        // A folder holds each name once: a record twice is no export of one folder.
        if (!entry || names.contains(entry->native)) return std::nullopt;
        names.insert(entry->native);
        listing.entries.push_back(std::move(*entry));
    }
    if (!reader.atEnd()) return std::nullopt;  // a line longer than any record
    return listing;
}

}  // namespace

const std::vector<DayHalfWord>& dayHalfWords() {
    static const std::vector<DayHalfWord> words = [] {
        std::vector<DayHalfWord> all{{QStringLiteral("AM"), false}, {QStringLiteral("PM"), true}};
        QSet<QString> before, after;
        for (const QLocale& locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            // The listing writes a word as the display rule shows it.
            const auto shown = [](const QString& word) {
                return QString::fromUtf8(displayName(word.toUtf8()));
            };
            if (!locale.amText().isEmpty()) before.insert(shown(locale.amText()));
            if (!locale.pmText().isEmpty()) after.insert(shown(locale.pmText()));
        }
        // A word that is before noon in one locale and after it in another tells nothing.
        for (const QString& word : before)
            if (!after.contains(word)) all.push_back({word, false});
        for (const QString& word : after)
            if (!before.contains(word)) all.push_back({word, true});
        std::stable_sort(all.begin(), all.end(), [](const DayHalfWord& a, const DayHalfWord& b) {
            return a.word.size() > b.word.size();
        });
        return all;
    }();
    return words;
}

std::optional<SavedListing> readSavedListing(const QByteArray& text) {
    if (text.startsWith('{')) return readRecords(text);
    return readTextListing(text);
}

}  // namespace lumarist
