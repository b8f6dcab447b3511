#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace lumarist {

// The number a typed answer begins with. Blanks, tabs and line feeds are ignored wherever they
// stand; then an optional sign, decimal digits with at most one "." and an optional exponent
// (E or D, either case, an optional sign, digits), or "&H" / "&O" followed by a hexadecimal or
// octal whole number. Reading stops at the first character that does not fit; a text that does
// not begin with a number is 0. A value beyond a double's range reads as infinite (1E400) or
// as zero (1E-400); the result is never NaN.
double LeadingNumber(const QString& text);

// A closed range of whole numbers.
struct WholeRange {
    qint64 low;
    qint64 high;
};

inline constexpr WholeRange kNameWidthRange{40, 200};
inline constexpr WholeRange kCutLengthRange{1, 32000};
inline constexpr WholeRange kInt32Range{-2147483648LL, 2147483647LL};
inline constexpr WholeRange kInt16Range{-32768, 32767};

// Brought to the nearer bound when outside the range, then rounded half to even: the value
// prompts' order. Never fails; infinities go to the bounds. The range must fit an int.
int clampedWhole(double value, WholeRange range);

// Rounded half to even; nothing when the rounded value lies outside the range (the range of
// the integer type it must be stored in) or the value is not finite.
std::optional<int> roundedWithin(double value, WholeRange range);

// The value of an answer to a value prompt: nothing for an empty answer (which is also what
// Cancel gives), otherwise LeadingNumber of the answer by clampedWhole.
std::optional<int> promptedValue(const QString& answer, WholeRange range);

}  // namespace lumarist
