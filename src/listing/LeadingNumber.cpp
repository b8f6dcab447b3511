#include "listing/LeadingNumber.h"

#include "listing/ListingText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lumarist {

namespace {

// The text with the characters that reading skips taken out, as Latin-1 for the digit scan;
// anything outside Latin-1 cannot be part of a number, so it only needs to stop the reading.
std::string readableText(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n') continue;
        out.push_back(u < 0x80 ? static_cast<char>(u) : '\x7f');
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// &H or &O: the whole number in that base, as far as its digits go.
double radixNumber(const std::string& s, int base) {
    double value = 0;
    for (std::size_t i = 2; i < s.size() && digitValue(s[i]) < base; ++i)
        value = value * base + digitValue(s[i]);
    return value;
}

// Adds without leaving a range far wider than any exponent that still means something, so a
// thousand-digit exponent cannot overflow.
qint64 saturatedAdd(qint64 a, qint64 b) {
    constexpr qint64 kLimit = qint64(1) << 60;
    const qint64 sum = a + b;  // both operands stay within ±2^60, so this cannot overflow
    return sum > kLimit ? kLimit : (sum < -kLimit ? -kLimit : sum);
}

double decimalNumber(const std::string& s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    // The value is digits × 10^scale; digits keeps every digit of the mantissa, without the
    // point and without leading zeros.
    std::string digits;
    qint64 scale = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            sawDigit = true;
            if (!digits.empty() || s[i] != '0') digits.push_back(s[i]);
            if (sawPoint) --scale;
        } else if (s[i] == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit) return 0;

    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
        qint64 exponent = 0;
        for (; j < s.size() && isDigit(s[j]); ++j)
            exponent = saturatedAdd(std::min<qint64>(exponent, qint64(1) << 55) * 10, s[j] - '0');
        scale = saturatedAdd(scale, negativeExponent ? -exponent : exponent);
    }

    const double zero = negative ? -0.0 : 0.0;
    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        scale = saturatedAdd(scale, 1);
    }
    if (digits.empty()) return zero;

    // Decimal digits before the point of the value; far outside a double's range either way
    // there is nothing left to convert.
    const qint64 magnitude = saturatedAdd(scale, static_cast<qint64>(digits.size()));
    if (magnitude > 400) return infinity;
    if (magnitude < -400) return zero;

    // The C++ conversion is the only one that is exact and ignores the locale's decimal point.
    std::string number = negative ? "-" : "";
    number += digits;
    number += 'e';
    number += std::to_string(scale);
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) return magnitude > 0 ? infinity : zero;
    return value;
}

}  // namespace

double LeadingNumber(const QString& text) {
    const std::string s = readableText(text);
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return radixNumber(s, 16);
        if (s[1] == 'O' || s[1] == 'o') return radixNumber(s, 8);
        return 0;
    }
    return decimalNumber(s);
}

int clampedWhole(double value, WholeRange range) {
    if (std::isnan(value)) value = 0;
    if (value < static_cast<double>(range.low)) value = static_cast<double>(range.low);
    if (value > static_cast<double>(range.high)) value = static_cast<double>(range.high);
    return static_cast<int>(roundHalfEven(value));
}

std::optional<int> roundedWithin(double value, WholeRange range) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = roundHalfEven(value);
    if (rounded < static_cast<double>(range.low) || rounded > static_cast<double>(range.high))
        return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<int> promptedValue(const QString& answer, WholeRange range) {
    if (answer.isEmpty()) return std::nullopt;
    return clampedWhole(LeadingNumber(answer), range);
}

}  // namespace lumarist
