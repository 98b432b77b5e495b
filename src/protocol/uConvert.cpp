/*
 * Converts numbers, booleans and colours to text and back. The readers report success through ok
 * and return 0 or false for a refused text, so callers must test ok and not the value.
 * StrToFloatOk first tries FastDecimal, then rebuilds the text with "." for std::from_chars.
 * FloatToStr, FloatToStrOk and FloatToStrComma share FloatToChars and differ in the separator they
 * pass; the first two read it from FormatSettings at each call.
 */
#include "uConvert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace skopra {

TFormatSettings FormatSettings;

int StrToIntOk(std::string_view text, bool& ok) {
    ok = false;
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return 0;
    // With only digits left after the sign, from_chars below can fail only by overflow, as for
    // "2147483648".
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return 0;
    int value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || p != text.data() + text.size())
        return 0;
    ok = true;
    return value;
}

int StrToIntTry(std::string_view text, bool& ok) {
    ok = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size())
        return 0;
    long long value = 0;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value, base);
    if (ec != std::errc() || p != text.data() + text.size())
        return 0;
    if (negative)
        value = -value;
    // Hexadecimal texts name 32-bit patterns ("$FFFFFFFF" is -1), as colours are stored.
    if (base == 16 && value >= 0 && value <= 0xFFFFFFFFLL)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // Decimal 2147483648 fails here, while "$80000000" has already wrapped to -2147483648.
    // "$100000000" is too wide to wrap and fails too.
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    ok = true;
    return static_cast<int>(value);
}

std::string NormalizeDecimal(std::string_view text) {
    std::string s(text);
    auto pos = s.find_first_of(",.");
    if (pos != std::string::npos)
        s[pos] = FormatSettings.DecimalSeparator;
    return s;
}

namespace {
// Plain decimals of at most 15 digits ("12,345", "-4", "0.5"): the mantissa and the power of ten
// are exact doubles, so one division gives the correctly rounded value, as the full reader would.
bool FastDecimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool mark = false;
    for (; p < end; ++p) {
        const unsigned d = unsigned(*p - '0');
        if (d < 10) {
            // May wrap on very long texts; the result is then discarded, because more than 15
            // digits are refused after the loop.
            mantissa = mantissa * 10 + d;
            ++digits;
            decimals += mark;
        } else if ((*p == ',' || *p == '.') && !mark) {
            mark = true;
        } else {
            return false;
        }
    }
    // Leading zeros count as digits too. decimals cannot exceed digits, so this limit also keeps
    // the Pow10 index in range.
    if (digits == 0 || digits > 15)
        return false;
    static constexpr double Pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // "12,345" gives mantissa 12345 and decimals 3, hence 12345 / 1000 = 12.345.
    value = double(mantissa) / Pow10[decimals];
    if (negative)
        value = -value;
    return true;
}
} // namespace

double StrToFloatOk(std::string_view text, bool& ok) {
    double fast;
    if (FastDecimal(text, fast)) {
        ok = true;
        return fast;
    }
    ok = false;
    // Normalise into a stack buffer: the decoder calls this for every number received.
    char buf[256];
    if (text.empty() || text.size() >= sizeof buf)
        return 0;
    std::size_t n = text.size();
    bool replaced = false;
    const char sep = FormatSettings.DecimalSeparator;
    std::size_t start = 0;
    while (start < n && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        // Only the first mark counts as decimal. With sep ',' the "." of "1.5e3" becomes ',' here
        // and '.' again below; in "1,2,3" a second mark remains and stops the reader.
        if (!replaced && (c == ',' || c == '.')) {
            c = sep;
            replaced = true;
        }
        // The reader below knows only "."; a "." that is not the locale's mark must fail.
        if (c == '.' && sep != '.')
            c = '\x01';
        else if (c == sep)
            c = '.';
        buf[i] = c;
    }
    const char* first = buf + start;
    const char* last = buf + n;
    // from_chars accepts no leading plus, so one is dropped. "+-5" keeps it and fails, instead of
    // being read as -5.
    if (first < last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double value = 0;
    auto [p, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // An out-of-range number is still consumed to its end, so "1e999" passes this test and reaches
    // the next branch, while "12x" stops here.
    if (p != last || first == last)
        return 0;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives an infinity, too small zero, as the C library's reading does.
        value = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (ec != std::errc()) {
        return 0;
    }
    ok = true;
    return value;
}

// No terminating zero is written; callers must use the returned length.
int FloatToChars(double value, char* buf, char sep) {
    if (std::isnan(value)) {
        std::memcpy(buf, "Nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(buf, value > 0 ? "+Inf" : "-Inf", 4);
        return 4;
    }
    // Round to 15 significant digits first; the exponent is that of the rounded value.
    char sci[40];
    int len = std::snprintf(sci, sizeof sci, "%.14e", value);
    // sci: [-]d.dddddddddddddde[+-]xx
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', len));
    int exponent = std::atoi(e + 1);
    bool negative = sci[0] == '-';
    const char* m = sci + (negative ? 1 : 0);
    char digits[16];
    int nd = 0;
    digits[nd++] = m[0];
    for (const char* p = m + 2; p < e; ++p)
        digits[nd++] = *p;
    // Trailing zeros are dropped but one digit stays. 1200 leaves "12" with exponent 3, and the
    // plain notation below pads it back to "1200".
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    int out = 0;
    if (negative)
        buf[out++] = '-';
    // Only zero has a leading 0 in this form. Writing to buf[0] replaces a sign already there, so
    // -0.0 gives "0".
    if (digits[0] == '0') { // the value is zero
        buf[0] = '0';
        return 1;
    }
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            buf[out++] = '0';
            buf[out++] = sep;
            for (int i = -1; i > exponent; --i)
                buf[out++] = '0';
            for (int i = 0; i < nd; ++i)
                buf[out++] = digits[i];
        } else {
            for (int i = 0; i <= exponent; ++i)
                buf[out++] = i < nd ? digits[i] : '0';
            if (nd > exponent + 1) {
                buf[out++] = sep;
                for (int i = exponent + 1; i < nd; ++i)
                    buf[out++] = digits[i];
            }
        }
    } else {
        buf[out++] = digits[0];
        if (nd > 1) {
            buf[out++] = sep;
            for (int i = 1; i < nd; ++i)
                buf[out++] = digits[i];
        }
        buf[out++] = 'E';
        if (exponent < 0)
            buf[out++] = '-';
        // to_chars adds neither a plus nor leading zeros, so 1.5e-7 becomes "1.5E-7" with a "."
        // separator.
        auto r = std::to_chars(buf + out, buf + out + 8, exponent < 0 ? -exponent : exponent);
        out = static_cast<int>(r.ptr - buf);
    }
    return out;
}

void FloatToStrOk(double value, std::string& text, bool& ok) {
    char buf[40];
    int n = FloatToChars(value, buf, FormatSettings.DecimalSeparator);
    text.assign(buf, n);
    ok = true;
}

std::string FloatToStr(double value) {
    char buf[40];
    return std::string(buf, FloatToChars(value, buf, FormatSettings.DecimalSeparator));
}

std::string FloatToStrComma(double value) {
    char buf[40];
    return std::string(buf, FloatToChars(value, buf, ','));
}

bool StrToBoolOk(std::string_view text, bool& ok) {
    ok = true;
    if (text.starts_with("true"))
        return true;
    if (!text.starts_with("false"))
        ok = false;
    return false;
}

std::string IntToHexStr(std::uint32_t value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "$%08X", value);
    return buf;
}

// Counts the steps of ten that bring |x| to 1 or across it: 1000 gives 3, 50 gives 2, 0.05 gives
// -2. The limit of 100 steps ends the loops for infinity (100) and zero (-100); a NaN fails both
// comparisons and gives 0.
int Exponent10(double x) {
    double a = std::fabs(x);
    int e = 0;
    if (a > 1) {
        while (a > 1 && e < 100) {
            a /= 10;
            ++e;
        }
    } else {
        while (a < 1 && e > -100) {
            a *= 10;
            --e;
        }
    }
    return e;
}

std::string Zeros(int n) { return std::string(n > 0 ? n : 0, '0'); }

// t is the share of a: 1 gives a, 0 gives b, and values outside that range are clamped.
TColor MixColor(TColor a, TColor b, double t) {
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    TColor result = 0;
    // Each 8-bit channel is mixed on its own and truncated: 255 and 0 at t = 0.5 give 127. Bits
    // above 23 are dropped.
    for (int shift = 0; shift <= 16; shift += 8) {
        double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        result |= static_cast<TColor>(static_cast<int>(ca * t + cb * (1 - t))) << shift;
    }
    return result;
}

} // namespace skopra
