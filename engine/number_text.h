#pragma once

#include <string>
#include <string_view>

// The number-text rules shared by the board, the captions, the log and the parameters file.
// Every text uses "." as decimal point, whatever the locale.

// A blank before a number that is not negative, "-" before a negative one; at most 15 significant
// digits; no zero before the point and no trailing zeros after it (0.5 gives " .5").
// Magnitudes of 1e15 and above, or below 1e-5, take an exponent form such as " 1.5E+16".
// Infinity is " ∞" or "-∞", and a value that is no number " indefinido".
std::string TextFromNumber(double x);

// TextFromNumber without an allocation, for the board's hot paths.
struct NumberText {
    char data[32];
    std::size_t size;
    std::string_view View() const { return {data, size}; }
};
NumberText FormatNumber(double x);

// Reads the number that the text begins with, after leading blanks: an optional minus sign,
// digits with at most one ".", and an optional exponent (E, an optional sign, digits).
// Reading stops at the first character that cannot continue the number; a text that does not
// begin with a number gives 0. A number too large for a double gives plus or minus infinity,
// and so do "∞" and "-∞"; "indefinido" gives a value that is no number.
double NumberFromText(std::string_view text);

// The decimal digits of n, with "-" when negative and no blank: 5 gives "5".
std::string IntegerText(long long n);
