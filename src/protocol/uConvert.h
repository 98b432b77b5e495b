#pragma once
// Conversions between numbers and texts used throughout the program. "Current locale" means
// the process-wide FormatSettings below, set once at start-up.

#include <cstdint>
#include <string>
#include <string_view>

namespace skopra {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = '\'';
};
extern TFormatSettings FormatSettings;

using TColor = std::uint32_t; // $BBGGRR

// An optional "-" followed only by digits; 0 and Ok false otherwise (a lone "-" too).
int StrToIntOk(std::string_view text, bool& ok);
// Decimal, or "$" followed by hexadecimal digits.
int StrToIntTry(std::string_view text, bool& ok);
// Replaces the first "," or "." by the current decimal separator.
std::string NormalizeDecimal(std::string_view text);
// Reads "12,3" and "12.3" alike; "1,2,3", "1.234,5" and "" are unreadable.
double StrToFloatOk(std::string_view text, bool& ok);

// 15 significant digits, plain notation for exponents -5..14, else mantissa "E" exponent;
// "Nan", "+Inf", "-Inf" for the special values.
void FloatToStrOk(double value, std::string& text, bool& ok);
std::string FloatToStr(double value);
// As FloatToStr, with a decimal comma whatever the locale (project files).
std::string FloatToStrComma(double value);
// Writes into buf (at least 32 bytes) without allocating; returns the length.
int FloatToChars(double value, char* buf, char decimalSeparator);

bool StrToBoolOk(std::string_view text, bool& ok);
inline const char* BoolToStr(bool value) { return value ? "true" : "false"; }

std::string IntToHexStr(std::uint32_t value); // "$" and 8 upper-case hex digits
int Exponent10(double x);
std::string Zeros(int n);
TColor MixColor(TColor a, TColor b, double t);

} // namespace skopra
