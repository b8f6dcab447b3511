/*
 * Checks how a number is read from the start of a text and the two ways of turning a double into a
 * whole number within a range. LeadingNumber yields 0 where no number begins the text and a signed
 * infinity beyond a double's range. promptedValue starts from text and pulls the number into the
 * range, while roundedWithin starts from a double and yields no value if the rounded result falls
 * outside. Each test runs a table of inputs with their expected results.
 */
#include "listing/LeadingNumber.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumarist {
namespace {

// Infinity equals itself, so EXPECT_EQ can check an overflowing result; it is also an input that
// roundedWithin must refuse.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(LeadingNumberTest, ReadsTheNumberTheTextBeginsWith) {
    struct Case {
        QString text;
        double value;
    };
    // Some values worked out: ten F digits are 16^10 - 1 = 1099511627775, which needs more than 32
    // bits. "0.", 500 zeros and "25E501" is 25 * 10^-502 * 10^501 = 2.5, so the range may be
    // judged only after the exponent is applied. 300 F digits come to about 2^1200, past the
    // largest double.
    const Case cases[] = {
        // Where reading stops.
        {"45abc", 45},
        {"1,000", 1},
        {"80x", 80},
        {"1.2.3", 1.2},
        {"abc", 0},
        {"", 0},
        {"--1", 0},
        {"+-1", 0},
        {".", 0},
        {"-", 0},
        {"x45", 0},
        // Blanks, tabs and line feeds vanish anywhere; other white space stops the reading.
        {"4 5", 45},
        {" \t-\n4 .\t5 ", -4.5},
        {"6 0", 60},
        {"\r5", 0},
        {"5\r5", 5},
        {QStringLiteral("5\u00a05"), 5},
        // Sign, point, exponent.
        {"7.5", 7.5},
        {"+2", 2},
        {"-3.25", -3.25},
        {".5", 0.5},
        {"5.", 5},
        {"44.5", 44.5},
        {"0.1", 0.1},
        {"1D2", 100},
        {"1d-2", 0.01},
        {"2e+3", 2000},
        {"2E3", 2000},
        {"1E", 1},
        {"1E+", 1},
        {"1e-x", 1},
        {"E5", 0},
        {".E5", 0},
        {"1 E 2", 100},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // Hexadecimal and octal whole numbers, only at the very start.
        {"&H10", 16},
        {"&h1f", 31},
        {"&HfFz", 255},
        {"&O17", 15},
        {"&o8", 0},
        {"&H", 0},
        {"&", 0},
        {"&B1", 0},
        {"-&H10", 0},
        {"& H 1 0", 16},
        {"&H.5", 0},
        {"&HFFFFFFFFFF", 1099511627775.0},
        // Beyond a double's range.
        {"1E400", kInfinity},
        {"-1D400", -kInfinity},
        {"1E-400", 0},
        {"1e99999999999999999999", kInfinity},
        {"1E308", 1e308},
        {"1.8E308", kInfinity},
        {"4.9E-324", 4.9e-324},
        // A long mantissa whose exponent brings it back into range.
        {"1" + QString(500, '0') + "E-500", 1},
        {"0." + QString(500, '0') + "25E501", 2.5},
        {"&H" + QString(300, 'F'), kInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The comparison has no tolerance: 0.1 must be the very double of the literal. A negative
        // zero would still pass as 0.
        EXPECT_EQ(LeadingNumber(c.text), c.value);
    }
}

TEST(LeadingNumberTest, PromptAnswersAreClampedThenRoundedHalfToEven) {
    struct Case {
        QString answer;
        WholeRange range;
        // Holds nullopt only for an answer without characters; a single blank reads as 0 and is
        // clamped like any number.
        std::optional<int> value;
    };
    // A half goes to the even neighbour: 44.5 gives 44, 45.5 gives 46. "abc" reads as 0 and so
    // ends at the lower bound, 40 or 1.
    const Case cases[] = {
        {"39", kNameWidthRange, 40},         {"250", kNameWidthRange, 200},
        {"abc", kNameWidthRange, 40},        {"6 0", kNameWidthRange, 60},
        {"45.5", kNameWidthRange, 46},       {"44.5", kNameWidthRange, 44},
        {"40.5", kNameWidthRange, 40},       {"41.5", kNameWidthRange, 42},
        {"199.5", kNameWidthRange, 200},     {"39.9", kNameWidthRange, 40},
        {"1E400", kNameWidthRange, 200},     {"-1E400", kNameWidthRange, 40},
        {" ", kNameWidthRange, 40},          {"", kNameWidthRange, std::nullopt},
        {"0", kCutLengthRange, 1},           {"-5", kCutLengthRange, 1},
        {"40000", kCutLengthRange, 32000},   {"80x", kCutLengthRange, 80},
        {"1,000", kCutLengthRange, 1},       {"1.5", kCutLengthRange, 2},
        {"&H7D00", kCutLengthRange, 32000},  {"1E400", kCutLengthRange, 32000},
        {"", kCutLengthRange, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        EXPECT_EQ(promptedValue(c.answer, c.range), c.value);
    }
    // NaN compares false with both bounds, so it needs an outcome of its own: the lower bound.
    EXPECT_EQ(clampedWhole(std::numeric_limits<double>::quiet_NaN(), kCutLengthRange), 1);
}

TEST(LeadingNumberTest, RoundingWithinATypeRefusesWhatDoesNotFit) {
    struct Case {
        double value;
        WholeRange range;
        std::optional<int> rounded;
    };
    // Rounding comes before the range check: 2147483647.5 goes to the even 2147483648 and is
    // refused, while -2147483648.5 goes to the even -2147483648 and still fits.
    const Case cases[] = {
        {60.5, kInt32Range, 60},
        {61.5, kInt32Range, 62},
        {-2.5, kInt32Range, -2},
        {2147483647.4, kInt32Range, 2147483647},
        {2147483647.5, kInt32Range, std::nullopt},
        {-2147483648.5, kInt32Range, -2147483648},
        {-2147483649.0, kInt32Range, std::nullopt},
        {32767.5, kInt16Range, std::nullopt},
        {-32768.5, kInt16Range, -32768},
        {40000, kInt16Range, std::nullopt},
        {kInfinity, kInt32Range, std::nullopt},
        {-kInfinity, kInt16Range, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), kInt32Range, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundedWithin(c.value, c.range), c.rounded);
    }
}

}  // namespace
}  // namespace lumarist
