#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr std::string_view kInfinityText = "\u221E";
constexpr std::string_view kUndefinedText = "indefinido";

constexpr int kSignificantDigits = 15;
constexpr double kPlainLimit = 1e15;  // whole numbers below this are written digit by digit
constexpr int kSmallestPlainExponent = -5;

// Writes the decimal digits of a whole number; returns the end.
char* WriteDigits(char* out, std::uint64_t n) {
    char tmp[24];
    char* p = tmp + sizeof tmp;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    const auto len = static_cast<std::size_t>(tmp + sizeof tmp - p);
    std::memcpy(out, p, len);
    return out + len;
}

// The significant digits of |x| rounded to at most 15, without trailing zeros, and the decimal
// exponent of the first digit: |x| = 0.d1d2d3... x 10^(exponent + 1).
struct Decimal {
    char digits[kSignificantDigits + 2];
    int count = 0;
    int exponent = 0;
};

// Rounds a positive, finite magnitude to 15 significant digits.
void RoundTo15Digits(double magnitude, Decimal& d) {
    char buf[64];
    // The shortest text that reads back to the value. When it has at most 15 digits it is also
    // the nearest 15-digit decimal: decimals of 15 digits lie much further apart than doubles.
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    char all[24];
    int count = 0;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p != '.') all[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
    // Below the normal range doubles lie further apart than 15-digit decimals, so a short text
    // need not be the nearest one.
    const bool subnormal = magnitude < std::numeric_limits<double>::min();
    if (count > kSignificantDigits || subnormal) {
        // Rounding 16 or 17 digits is exact unless they stand exactly on a 15-digit midpoint
        // (a 5 followed by nothing or by 0): there the true value may lie on either side, and
        // only the exact conversion knows which.
        const bool midpoint =
            count > kSignificantDigits && all[kSignificantDigits] == '5' &&
            (count == kSignificantDigits + 1 || all[kSignificantDigits + 1] == '0');
        if (midpoint || count <= kSignificantDigits) {
            res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                kSignificantDigits - 1);
            count = 0;
            for (p = buf; *p != 'e'; ++p) {
                if (*p != '.') all[count++] = *p;
            }
            std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
        } else {
            const bool up = all[kSignificantDigits] >= '5';
            count = kSignificantDigits;
            if (up) {
                int i = kSignificantDigits - 1;
                while (i >= 0 && all[i] == '9') all[i--] = '0';
                if (i >= 0) {
                    ++all[i];
                } else {  // 999...9 rounded up to 1000...0
                    all[0] = '1';
                    ++exponent;
                }
            }
        }
    }
    while (count > 1 && all[count - 1] == '0') --count;
    std::memcpy(d.digits, all, static_cast<std::size_t>(count));
    d.count = count;
    d.exponent = exponent;
}

// Lays out sign, digits and point; returns the end. out must hold 32 characters.
char* WriteNumber(char* out, double x) {
    *out++ = std::signbit(x) && x != 0 ? '-' : ' ';
    // Only a demand grown past the largest double, or arithmetic on it, gets here. The texts
    // are no numbers a reader could mistake for a value, and they read back as what they are.
    if (std::isnan(x)) {
        out[-1] = ' ';
        std::memcpy(out, kUndefinedText.data(), kUndefinedText.size());
        return out + kUndefinedText.size();
    }
    double magnitude = std::fabs(x);
    if (std::isinf(magnitude)) {
        std::memcpy(out, kInfinityText.data(), kInfinityText.size());
        return out + kInfinityText.size();
    }
    if (magnitude < kPlainLimit && magnitude == std::floor(magnitude)) {
        return WriteDigits(out, static_cast<std::uint64_t>(magnitude));
    }
    Decimal d;
    RoundTo15Digits(magnitude, d);
    if (d.exponent >= kSignificantDigits || d.exponent < kSmallestPlainExponent) {
        *out++ = d.digits[0];
        if (d.count > 1) {
            *out++ = '.';
            std::memcpy(out, d.digits + 1, static_cast<std::size_t>(d.count - 1));
            out += d.count - 1;
        }
        *out++ = 'E';
        *out++ = d.exponent < 0 ? '-' : '+';
        int e = std::abs(d.exponent);
        if (e < 10) *out++ = '0';
        return WriteDigits(out, static_cast<std::uint64_t>(e));
    }
    if (d.exponent < 0) {  // .000ddd
        *out++ = '.';
        for (int i = -1; i > d.exponent; --i) *out++ = '0';
        std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
        return out + d.count;
    }
    const int whole = d.exponent + 1;
    for (int i = 0; i < whole; ++i) *out++ = i < d.count ? d.digits[i] : '0';
    if (d.count > whole) {
        *out++ = '.';
        std::memcpy(out, d.digits + whole, static_cast<std::size_t>(d.count - whole));
        out += d.count - whole;
    }
    return out;
}

}  // namespace

NumberText FormatNumber(double x) {
    NumberText text;
    text.size = static_cast<std::size_t>(WriteNumber(text.data, x) - text.data);
    return text;
}

std::string TextFromNumber(double x) {
    return std::string(FormatNumber(x).View());
}

double NumberFromText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    const std::size_t start = i;
    const bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    if (text.substr(i, kInfinityText.size()) == kInfinityText) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (!negative && text.substr(i, kUndefinedText.size()) == kUndefinedText) {
        return std::numeric_limits<double>::quiet_NaN();
    }

    // Whole numbers of up to 15 digits, the common case, are read directly.
    std::uint64_t whole = 0;
    const std::size_t digits_start = i;
    while (i < n && i - digits_start < 15 && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    const bool ends_here = i == n || (!(text[i] >= '0' && text[i] <= '9') && text[i] != '.' &&
                                      text[i] != 'E' && text[i] != 'e');
    if (i > digits_start && ends_here) {
        const double value = static_cast<double>(whole);
        return negative ? -value : value;
    }

    // Otherwise find the extent of the number and let from_chars read it exactly.
    i = digits_start;
    std::size_t mantissa_digits = 0;
    // Decimal exponent of the first significant digit, to tell overflow from underflow.
    long long magnitude = -1;
    bool significant = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        significant = significant || text[i] != '0';
        if (significant) ++magnitude;
        ++mantissa_digits;
        ++i;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (!significant) {
                significant = text[i] != '0';
                --magnitude;
            }
            ++mantissa_digits;
            ++i;
        }
    }
    if (mantissa_digits == 0) return 0;
    long long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        const bool exponent_negative = j < n && text[j] == '-';
        if (j < n && (text[j] == '-' || text[j] == '+')) ++j;
        if (j < n && text[j] >= '0' && text[j] <= '9') {
            while (j < n && text[j] >= '0' && text[j] <= '9') {
                if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (exponent_negative) exponent = -exponent;
            i = j;
        }
    }
    const std::string_view number = text.substr(start, i - start);
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        const bool too_large = significant && magnitude + exponent > 0;
        value = too_large ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
    }
    return value;
}

std::string IntegerText(long long n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}
