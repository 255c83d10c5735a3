#include "number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <ostream>
#include <random>

namespace {

struct TextCase {
    double value;
    const char* text;
};

// Test listings name each case by its value or text rather than by a dump of its bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << std::setprecision(17) << c.value;
}

class TextFromNumberTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFromNumberTest, WritesTheGamesNumberText) {
    EXPECT_EQ(TextFromNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, TextFromNumberTest,
    ::testing::Values(TextCase{0, " 0"}, TextCase{5, " 5"}, TextCase{57, " 57"}, TextCase{-3, "-3"},
                      TextCase{0.5, " .5"}, TextCase{-0.25, "-.25"}, TextCase{12.34, " 12.34"},
                      TextCase{0.1 + 0.2, " .3"}, TextCase{2.0 / 3.0, " .666666666666667"},
                      TextCase{-0.0, " 0"}, TextCase{1125.8, " 1125.8"}, TextCase{0.8, " .8"},
                      TextCase{100, " 100"}, TextCase{999999999999999, " 999999999999999"},
                      TextCase{0.001, " .001"}, TextCase{16.3629730594176, " 16.3629730594176"},
                      // 15 significant digits, rounded: 16 nines round up across the point.
                      TextCase{99.99999999999999, " 100"}, TextCase{1e15, " 1E+15"},
                      TextCase{-1.5e16, "-1.5E+16"}, TextCase{1.25e-7, " 1.25E-07"},
                      TextCase{0.00001, " .00001"},
                      // The smallest double: its shortest text " 5E-324" is not its rounding.
                      TextCase{4.9406564584124654e-324, " 4.94065645841247E-324"},
                      // No cost past the largest double, or undefined, shows as a number.
                      TextCase{std::numeric_limits<double>::infinity(), " \u221E"},
                      TextCase{-std::numeric_limits<double>::infinity(), "-\u221E"},
                      TextCase{std::numeric_limits<double>::quiet_NaN(), " indefinido"}));

struct ReadCase {
    const char* text;
    double value;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << '[' << c.text << ']';
}

class NumberFromTextTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NumberFromTextTest, ReadsTheNumberTheTextBeginsWith) {
    EXPECT_EQ(NumberFromText(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Examples, NumberFromTextTest,
    ::testing::Values(ReadCase{" 5", 5}, ReadCase{"5", 5}, ReadCase{"5 ", 5}, ReadCase{" .5", 0.5},
                      ReadCase{"-3", -3}, ReadCase{" 11.2", 11.2}, ReadCase{"12abc", 12},
                      ReadCase{"", 0}, ReadCase{"abc", 0}, ReadCase{"   ", 0}, ReadCase{"-", 0},
                      ReadCase{".", 0}, ReadCase{" 1.0", 1}, ReadCase{"1 ", 1},
                      ReadCase{" 1.5E+16", 1.5e16}, ReadCase{"2e3x", 2000}, ReadCase{"7E", 7},
                      ReadCase{"7E-", 7}, ReadCase{"1.2.3", 1.2}, ReadCase{"3-4", 3},
                      ReadCase{"1e-400", 0},
                      ReadCase{"12345678901234567890", 12345678901234567890.0}));

TEST(NumberFromTextTest, NumberTooLargeForADoubleReadsAsInfinity) {
    EXPECT_EQ(NumberFromText("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumberFromText(" \u221E"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumberFromText("-\u221E"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(NumberFromText(" indefinido")));
    EXPECT_EQ(NumberFromText("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumberFromText(std::string(400, '9')), std::numeric_limits<double>::infinity());
}

TEST(IntegerTextTest, HasNoSignBlank) {
    EXPECT_EQ(IntegerText(5), "5");
    EXPECT_EQ(IntegerText(-5), "-5");
    EXPECT_EQ(IntegerText(0), "0");
}

// Every cell value must come back from its text: whole numbers exactly, others as their
// 15-digit rounding, the exponent form included.
TEST(NumberTextRoundTripTest, ValuesComeBackFromTheirText) {
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> exponent(-12, 22);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1);
        const std::string text = TextFromNumber(x);
        const double back = NumberFromText(text);
        // The text holds 15 significant digits, so it differs from x by at most half a unit
        // in the 15th digit, and reading it again gives the same text.
        EXPECT_LE(std::fabs(back - x), std::fabs(x) * 5.1e-15) << text;
        EXPECT_EQ(TextFromNumber(back), text);
    }
    for (double whole : {1.0, 42.0, 123456789012345.0, 999999999999999.0, -77.0}) {
        EXPECT_EQ(NumberFromText(TextFromNumber(whole)), whole);
    }
    EXPECT_EQ(NumberFromText(TextFromNumber(1e300)), 1e300);
    EXPECT_EQ(NumberFromText(TextFromNumber(-2.5e-300)), -2.5e-300);
}

// Against the exact conversion: rounding the shortest digits must agree with rounding the
// binary value itself, also next to 15-digit midpoints.
TEST(NumberTextRoundTripTest, FifteenDigitRoundingAgreesWithExactConversion) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> bits(0x3CB0000000000000ULL, 0x44B0000000000000ULL);
    for (int i = 0; i < 50000; ++i) {
        double x = 0;
        const std::uint64_t b = bits(random);
        std::memcpy(&x, &b, sizeof x);
        char exact[64];
        std::snprintf(exact, sizeof exact, "%.14e", x);
        EXPECT_EQ(NumberFromText(TextFromNumber(x)), NumberFromText(exact)) << exact;
    }
}

// A comma-decimal locale must change nothing in either direction.
TEST(NumberTextLocaleTest, DecimalPointIsAPointUnderACommaLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "the pt_BR.UTF-8 locale is missing: run scripts/install-deps.sh";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(TextFromNumber(1125.8), " 1125.8");
    EXPECT_EQ(TextFromNumber(2.0 / 3.0), " .666666666666667");
    EXPECT_EQ(NumberFromText(" 11.2"), 11.2);
    EXPECT_EQ(NumberFromText(" 11,2"), 11);
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
