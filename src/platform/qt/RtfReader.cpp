/*
 * Turns RTF bytes into the text and formatting of a QTextDocument; bytes without the RTF signature
 * are loaded as plain UTF-8 text. The reader goes over the bytes once, with a stack of group
 * states for the braces. Text waits in two buffers: bytes_ until it is decoded in the code page,
 * then pending_ until the character formatting changes or a paragraph ends. bytes_ must therefore
 * be flushed before the group, the code page or the formatting changes. Fonts and colours are
 * looked up when text is inserted, so their tables have to come before the text that uses them.
 */
#include "platform/qt/RtfReader.h"

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarist {
namespace {

// Groups deeper than this share the state of the deepest one kept; only their count is tracked,
// so a file of a million "{" costs no more memory than a file of two hundred.
constexpr int kMaxKeptDepth = 200;
// A control word is at most 32 letters; its parameter a signed 32-bit number. Longer words and
// larger numbers are read to their end and then cut or clamped.
constexpr int kMaxWordLength = 32;
constexpr qint64 kParameterLimit = 2147483647;

// Where the bytes of a group go: into the document, nowhere, into a font name, or, for the colour
// table, nowhere except that ";" ends an entry.
enum class Destination : quint8 { Text, Skip, FontTable, ColorTable };

struct CharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = -1;  // -1: the document's default font
    // 24 half-points are 12 points, the size in force until \fs sets another and again after
    // \plain.
    int halfPoints = 24;
    int colour = 0;  // 0: the automatic colour
    friend bool operator==(const CharProps&, const CharProps&) = default;
};

struct ParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;  // twips
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
};

// What "{" copies and "}" restores. Whatever must outlive a group, such as the tables and the code
// page, is a member of RtfReader instead.
struct GroupState {
    Destination destination = Destination::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 needs its sequences whole, which is one reason the caller gathers bytes before decoding.
// With any page but 65001 and 1252, each byte becomes the character of the same number.
QString decodeCodePage(const QByteArray& bytes, int codePage) {
    if (codePage == 65001) return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (codePage == 1252 && b >= 0x80 && b < 0xA0) {
            // For example 0x93 takes entry 19 of the table, 0x201C, the left double quotation
            // mark.
            text.append(QChar(kCp1252High[b - 0x80]));
        } else {
            text.append(QChar(b));
        }
    }
    return text;
}

// Characters that would break the document's own structure or mean nothing on screen: control
// characters other than tab, the document's frame markers, the object placeholder and halves of
// surrogate pairs that lost their other half.
QString sanitized(const QString& text, bool keepNewlines) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            // The low half is consumed here as well, or the next round would see it as a lone
            // surrogate.
            out.append(text.at(++i));
        } else if (c.isSurrogate() || u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC) {
            out.append(QChar::ReplacementCharacter);
        } else if (u < 0x20 && u != '\t' && !(keepNewlines && u == '\n')) {
            // In rich text a newline is dropped too: paragraphs are made with insertBlock and
            // \line arrives as U+2028, which passes this test.
            if (!keepNewlines) continue;  // rich text: stray control bytes are dropped
            out.append(QChar::ReplacementCharacter);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// -1 marks a character that is no hex digit; hexEscape stops on it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose content is not part of the text.
bool isSkippedDestination(std::string_view word) {
    // "fldinst" is here but the field's result is not, so a field shows its last result and not
    // its instruction.
    static constexpr std::string_view kSkipped[] = {
        "info",      "stylesheet", "pict",         "header",    "headerl",
        "headerr",   "headerf",    "footer",       "footerl",   "footerr",
        "footerf",   "footnote",   "object",       "objdata",   "fldinst",
        "themedata", "datastore",  "latentstyles", "listtable", "listoverridetable",
        "rsidtbl",   "generator",  "xmlnstbl",     "filetbl",   "revtbl",
        "pn",        "nonshppict", "xe",           "tc",        "colorschememapping",
        "template",  "userprops",  "docvar",       "private"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Control words that stand for one character; 0 for any other word.
char16_t symbolOf(std::string_view word) {
    static constexpr std::pair<std::string_view, char16_t> kSymbols[] = {
        {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", u' '},
        {"enspace", u' '},  {"qmspace", u' '}};
    for (const auto& [name, symbol] : kSymbols) {
        if (name == word) return symbol;
    }
    return 0;
}

// Reads one file once. It keeps pointers into the caller's bytes and a cursor on the caller's
// document, so both must outlive it.
class RtfReader {
public:
    RtfReader(const QByteArray& bytes, QTextDocument& document)
        : p_(bytes.constData()), end_(bytes.constData() + bytes.size()), cursor_(&document) {
        // The base state is never popped, so state() has something to return even outside all
        // groups. The stack holds min(depth_, kMaxKeptDepth) + 1 states.
        stack_.emplace_back();
    }

    void run() {
        while (p_ < end_ && !finished_) {
            const char c = *p_++;
            switch (c) {
                case '{':
                    openGroup();
                    break;
                case '}':
                    closeGroup();
                    break;
                case '\\':
                    controlSequence();
                    break;
                case '\r':
                case '\n':
                    break;  // line ends in the file are not text
                default:
                    textByte(static_cast<unsigned char>(c));
                    break;
            }
        }
        // A file that breaks off before its last "}" still shows the text read so far.
        flushText();
    }

private:
    GroupState& state() { return stack_.back(); }

    void openGroup() {
        // Bytes read before the brace belong to the outer group and are decoded with its
        // formatting.
        flushBytes();
        skipCount_ = 0;
        ++depth_;
        // The 201st open brace pushes nothing, and the brace that closes it pops nothing.
        if (depth_ <= kMaxKeptDepth) stack_.push_back(stack_.back());
    }

    void closeGroup() {
        // This must come before the pop, or the group's last bytes would take the formatting of
        // the group around it.
        flushBytes();
        skipCount_ = 0;
        if (depth_ == 0) return;  // a stray "}" closes nothing
        // Catches a font name that lacks its closing ";". When the ";" was there, the name is
        // already empty and nothing happens.
        if (state().destination == Destination::FontTable) commitFont();
        // Compared before depth_ goes down, so that the test matches the one openGroup made for
        // the same group.
        if (depth_ <= kMaxKeptDepth) stack_.pop_back();
        --depth_;
        if (depth_ == 0) finished_ = true;  // whatever follows the outer group is not text
    }

    // p_ stands just after the backslash. A backslash that is the last byte of the file means
    // nothing.
    void controlSequence() {
        if (p_ == end_) return;
        const char c = *p_;
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++p_;
        if (c == '\'') {
            // Taken before the skip check below, because textByte does the counting for an escape;
            // checking here too would count it twice.
            hexEscape();
            return;
        }
        if (consumedBySkip()) return;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                // `false`, since consumedBySkip has already been asked about this symbol.
                textByte(static_cast<unsigned char>(c), false);
                break;
            case '~':
                textChar(0x00A0);
                break;
            case '_':
                textChar(0x2011);
                break;
            case '*':
                flushBytes();
                // The whole group is dropped, even if its word is one that apply() knows: no
                // control word turns Skip back into another destination.
                state().destination = Destination::Skip;
                break;
            case '\r':
            case '\n':
                // A backslash before a line end acts as \par. Of a CR LF pair the CR makes the
                // paragraph and run() passes over the LF.
                paragraph();
                break;
            case '\t':
                textChar(u'\t');
                break;
            default:
                break;  // \- (optional hyphen), \: (index entry) and unknown symbols show nothing
        }
    }

    void hexEscape() {
        int value = 0;
        int digits = 0;
        while (digits < 2 && p_ < end_ && hexValue(*p_) >= 0) {
            value = value * 16 + hexValue(*p_++);
            ++digits;
        }
        if (digits == 0) return;  // a cut-off escape stands for nothing
        // \'e9 gives 14 * 16 + 9 = 233. The byte joins bytes_ like a literal one, so a UTF-8
        // character written as several escapes is decoded in one piece.
        textByte(static_cast<unsigned char>(value));
    }

    void controlWord() {
        std::string word;
        while (p_ < end_ && isLetter(*p_)) {
            if (word.size() < kMaxWordLength) word.push_back(*p_);
            ++p_;
        }
        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        // A minus without a digit after it is not part of the word and stays to be read as text.
        if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
            negative = true;
            ++p_;
        }
        while (p_ < end_ && isDigit(*p_)) {
            hasParameter = true;
            // Capped at each digit: the value never exceeds 2147483648 before the next
            // multiplication, so no run of digits overflows 64 bits.
            parameter = std::min(parameter * 10 + (*p_ - '0'), kParameterLimit + 1);
            ++p_;
        }
        // One space at most is taken; a second one is text.
        if (p_ < end_ && *p_ == ' ') ++p_;  // the delimiter belongs to the word
        parameter = std::min(parameter, kParameterLimit);
        if (negative) parameter = -parameter;
        // Handled before the skip check, since the raw bytes must be jumped over even in fallback
        // text or a skipped group. A missing or negative length counts as 0 and a length past the
        // end stops at the end.
        if (word == "bin") {
            // Raw bytes follow; they may hold braces and backslashes of any kind.
            p_ += std::min<qint64>(std::max<qint64>(parameter, 0), end_ - p_);
            return;
        }
        if (consumedBySkip()) return;
        // The bytes gathered so far still belong to the formatting and code page that this word
        // may change.
        flushBytes();
        apply(word, hasParameter, static_cast<int>(parameter));
    }

    // After \uN the next characters of the fallback text are dropped; a control word or escape
    // counts as one character, and a brace ends the fallback.
    bool consumedBySkip() {
        if (skipCount_ == 0) return false;
        --skipCount_;
        return true;
    }

    // The order of the branches matters: inside the font table \f defines a font, and elsewhere,
    // further down, it selects one. Formatting words in a skipped group still change its state,
    // but that goes when the group closes.
    void apply(std::string_view word, bool hasParameter, int parameter) {
        GroupState& s = state();
        // \b and \b1 switch bold on, \b0 switches it off.
        const bool on = !hasParameter || parameter != 0;
        const int value = hasParameter ? parameter : 0;
        if (isSkippedDestination(word)) {
            s.destination = Destination::Skip;
        } else if (word == "fonttbl") {
            if (s.destination != Destination::Skip) s.destination = Destination::FontTable;
        } else if (word == "colortbl") {
            if (s.destination != Destination::Skip) s.destination = Destination::ColorTable;
        } else if (s.destination == Destination::FontTable) {
            if (word == "f") {
                // Stores the previous name under its own number before definingFont_ moves on.
                commitFont();
                definingFont_ = value;
            }
        } else if (s.destination == Destination::ColorTable) {
            int* component = word == "red"     ? &red_
                             : word == "green" ? &green_
                             : word == "blue"  ? &blue_
                                               : nullptr;
            if (component != nullptr) {
                *component = std::clamp(value, 0, 255);
                // Set for zeros too: \red0\green0\blue0 is an explicit black, not the automatic
                // colour.
                colourGiven_ = true;
            }
        } else if (word == "ansi") {
            codePage_ = 1252;
        } else if (word == "ansicpg") {
            codePage_ = value;
        } else if (word == "deff") {
            defaultFont_ = value;
        } else if (word == "par" || word == "sect" || word == "page" || word == "row") {
            // \row ends a paragraph and \cell makes a tab, so a table comes out as one tabbed line
            // for each row.
            paragraph();
        } else if (word == "line") {
            // A line separator breaks the line but stays in the same paragraph, with its indents
            // and spacing.
            textChar(QChar::LineSeparator);
        } else if (word == "tab" || word == "cell") {
            textChar(u'\t');
        } else if (word == "b") {
            s.chars.bold = on;
        } else if (word == "i") {
            s.chars.italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                   word == "uldash" || word == "ulwave" || word == "ulth") {
            s.chars.underline = on;
        } else if (word == "ulnone") {
            s.chars.underline = false;
        } else if (word == "plain") {
            s.chars = CharProps{};
        } else if (word == "pard") {
            s.para = ParaProps{};
        } else if (word == "ql") {
            s.para.alignment = Qt::AlignLeft;
        } else if (word == "qc") {
            s.para.alignment = Qt::AlignHCenter;
        } else if (word == "qr") {
            s.para.alignment = Qt::AlignRight;
        } else if (word == "qj") {
            s.para.alignment = Qt::AlignJustify;
        } else if (word == "li" || word == "fi" || word == "sb" || word == "sa") {
            // Indents may be negative, as in a hanging first line; the spacings below are cut at
            // 0.
            const int twips = std::clamp(value, -31680, 31680);  // 22 inches either way
            if (word == "li") s.para.leftIndent = twips;
            if (word == "fi") s.para.firstIndent = twips;
            if (word == "sb") s.para.spaceBefore = std::max(twips, 0);
            if (word == "sa") s.para.spaceAfter = std::max(twips, 0);
        } else if (word == "fs") {
            // \fs20 is 10 points. A missing, zero or negative size falls back to 24 half-points.
            s.chars.halfPoints = value > 0 ? std::clamp(value, 2, 2000) : 24;
        } else if (word == "f") {
            s.chars.font = value;
        } else if (word == "cf") {
            s.chars.colour = std::max(value, 0);
        } else if (word == "uc") {
            s.unicodeSkip = std::clamp(value, 0, 255);
        } else if (word == "u") {
            const int unit = std::clamp(value, -32768, 65535);
            textChar(static_cast<char16_t>(unit < 0 ? unit + 65536 : unit));
            skipCount_ = s.unicodeSkip;
        } else if (const char16_t symbol = symbolOf(word)) {
            textChar(symbol);
        }
    }

    // A byte of text, literal or escaped: its meaning depends on the group it is in.
    void textByte(unsigned char b, bool countsForSkip = true) {
        if (countsForSkip && consumedBySkip()) return;
        switch (state().destination) {
            case Destination::Text:
                bytes_.append(static_cast<char>(b));
                break;
            case Destination::FontTable:
                if (b == ';') {
                    commitFont();
                } else {
                    // The space after a control word may leave blanks here; commitFont trims them.
                    fontName_.append(static_cast<char>(b));
                }
                break;
            case Destination::ColorTable:
                if (b == ';') commitColour();
                break;
            case Destination::Skip:
                break;
        }
    }

    void textChar(char16_t c) {
        if (state().destination != Destination::Text) return;
        // Earlier bytes go first, to keep the characters in order. `c` is already Unicode and must
        // not pass through the code page.
        flushBytes();
        appendText(QString(QChar(c)));
    }

    void flushBytes() {
        if (bytes_.isEmpty()) return;
        // bytes_ is emptied before the call, because appendText may reach flushText and so come
        // back here; the bytes would otherwise be added again.
        appendText(decodeCodePage(std::exchange(bytes_, {}), codePage_));
    }

    void appendText(const QString& text) {
        const CharProps& props = state().chars;
        // Only a real difference starts a new run: \b\b0 between two letters leaves them in one.
        if (!pending_.isEmpty() && !(props == pendingProps_)) flushText();
        pendingProps_ = props;
        pendingPara_ = state().para;
        pending_ += text;
    }

    void flushText() {
        flushBytes();
        if (pending_.isEmpty()) return;
        cursor_.insertText(sanitized(pending_, false), charFormat(pendingProps_));
        pending_.clear();
        applyParagraph(pendingPara_);
    }

    // The paragraph properties in force when a paragraph ends are its own; a last paragraph
    // without its \par takes those in force at its last text.
    void paragraph() {
        // Keeps the paragraphs of headers, footnotes and tables of fonts from adding empty lines
        // to the text.
        if (state().destination != Destination::Text) return;
        flushText();
        // Must come before insertBlock, while the cursor is still in the paragraph that is ending.
        // It overrides what flushText has just set.
        applyParagraph(state().para);
        cursor_.insertBlock();
    }

    void applyParagraph(const ParaProps& para) {
        QTextBlockFormat format;
        format.setAlignment(para.alignment);
        // Twips to the document's pixels at 96 per inch.
        format.setLeftMargin(para.leftIndent / 15.0);
        // 720 twips are 48 pixels; a negative value lets the first line hang out to the left.
        format.setTextIndent(para.firstIndent / 15.0);
        format.setTopMargin(para.spaceBefore / 15.0);
        format.setBottomMargin(para.spaceAfter / 15.0);
        cursor_.setBlockFormat(format);
    }

    QTextCharFormat charFormat(const CharProps& props) const {
        QTextCharFormat format;
        format.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(props.italic);
        format.setFontUnderline(props.underline);
        format.setFontPointSize(props.halfPoints / 2.0);
        // Text without \f uses the \deff font. A number that the table lacks sets no family,
        // leaving the choice to the document.
        const auto font = fonts_.find(props.font >= 0 ? props.font : defaultFont_);
        if (font != fonts_.end() && !font->second.isEmpty()) {
            format.setFontFamilies(QStringList{font->second});
        }
        // Entry 0, a number past the table and an entry without components set no foreground, so
        // that text follows the palette and keepTextReadable passes over it.
        if (props.colour > 0 && static_cast<size_t>(props.colour) < colours_.size() &&
            colours_[props.colour]) {
            format.setForeground(*colours_[props.colour]);
        }
        return format;
    }

    // An empty name stores nothing, so the several callers may overlap without harm. The name is
    // cleared in any case, even when the table is full.
    void commitFont() {
        const QString name = sanitized(decodeCodePage(fontName_, codePage_), false).trimmed();
        if (!name.isEmpty() && fonts_.size() < 4096) fonts_[definingFont_] = name;
        fontName_.clear();
    }

    void commitColour() {
        if (colours_.size() < 4096) {
            // "\colortbl;\red255;" gives an empty entry 0, the automatic colour, and pure red as
            // entry 1, which \cf1 selects.
            colours_.push_back(colourGiven_ ? std::optional<QColor>(QColor(red_, green_, blue_))
                                            : std::nullopt);
        }
        red_ = green_ = blue_ = 0;
        colourGiven_ = false;
    }

    // The next unread byte; it never passes end_.
    const char* p_;
    const char* end_;
    QTextCursor cursor_;
    std::vector<GroupState> stack_;
    // The true nesting, which may be greater than the number of states on stack_.
    int depth_ = 0;
    bool finished_ = false;
    int skipCount_ = 0;
    int codePage_ = 1252;

    QByteArray bytes_;  // text bytes waiting to be decoded in the code page
    QString pending_;   // decoded text waiting to be inserted with pendingProps_
    CharProps pendingProps_;
    ParaProps pendingPara_;

    int defaultFont_ = 0;
    int definingFont_ = 0;
    QByteArray fontName_;
    std::map<int, QString> fonts_;

    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourGiven_ = false;
    std::vector<std::optional<QColor>> colours_;
};

}  // namespace

bool isRichText(const QByteArray& bytes) {
    // The signature must be the very first bytes: a file with a blank or a byte order mark before
    // it loads as plain text.
    return bytes.startsWith("{\\rtf");
}

void loadRichText(QTextDocument& document, const QByteArray& bytes) {
    document.clear();
    if (!isRichText(bytes)) {
        QString text = QString::fromUtf8(bytes);
        // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        document.setPlainText(sanitized(text, true));
        return;
    }
    RtfReader(bytes, document).run();
}

}  // namespace lumarist
