// Reads arbitrary answers as numbers and checks what must hold for every one of them.
#include "listing/LeadingNumber.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumarist;

namespace {

void require(bool condition, const char* what, const QString& text) {
    if (condition) return;
    std::fprintf(stderr, "LeadingNumber: %s for \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

QString withoutBlanks(QString text) {
    return text.remove(u' ').remove(u'\t').remove(u'\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double value = LeadingNumber(text);
    require(!std::isnan(value), "NaN", text);

    // Blanks, tabs and line feeds never change the value, and neither does anything after a
    // character that cannot continue a number.
    const QString bare = withoutBlanks(text);
    require(LeadingNumber(bare) == value, "blanks changed the value", text);
    require(LeadingNumber(text + u'x') == value, "a trailing x changed the value", text);
    require(LeadingNumber(text + u'x' + text) == value, "text after x changed the value", text);

    // A sign in front of a number negates it.
    if (!bare.isEmpty() && (bare[0].isDigit() || bare[0] == u'.') && bare[0].unicode() < 0x80)
        require(LeadingNumber(u'-' + text) == -value, "the sign was not applied", text);

    // Plain decimals and short hexadecimal numbers read as an independent conversion reads them.
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,15}(\\.[0-9]{1,15})?$"));
    if (plain.match(bare).hasMatch())
        require(value == QLocale::c().toDouble(bare), "plain decimal misread", text);
    static const QRegularExpression hex(QStringLiteral("^&[Hh]([0-9A-Fa-f]{1,12})$"));
    const QRegularExpressionMatch hexMatch = hex.match(bare);
    if (hexMatch.hasMatch())
        require(value == static_cast<double>(hexMatch.captured(1).toLongLong(nullptr, 16)),
                "hexadecimal misread", text);

    // The prompts always land inside their ranges; the command line's rounding either fits its
    // type or is refused.
    for (const WholeRange range : {kNameWidthRange, kCutLengthRange}) {
        const int clamped = clampedWhole(value, range);
        require(clamped >= range.low && clamped <= range.high, "clamped value out of range", text);
        require(promptedValue(text, range).has_value() == !text.isEmpty(),
                "empty answer not told apart", text);
    }
    for (const WholeRange range : {kInt32Range, kInt16Range}) {
        const std::optional<int> rounded = roundedWithin(value, range);
        if (rounded) {
            require(*rounded >= range.low && *rounded <= range.high, "rounded out of range", text);
            require(std::fabs(*rounded - value) <= 0.5, "rounded too far", text);
        }
    }
    return 0;
}
