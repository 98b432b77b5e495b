/*
 * Pins down how numbers, booleans, colours and exponents are turned into text and back, largely
 * through tables of input and expected result. The float conversions depend on the global
 * FormatSettings.DecimalSeparator, so each float test sets it through a guard that puts the old
 * one back. Readers report success through an ok flag besides their return value, and both are
 * checked.
 */
#include "uConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace skopra;

namespace {
// Sets the separator to the given character, comma or not, for the life of the object. The
// initializer of saved runs before the constructor body and so still sees the old separator, which
// the destructor restores even when a test returns early.
struct DecimalComma {
    char saved = FormatSettings.DecimalSeparator;
    explicit DecimalComma(char c) { FormatSettings.DecimalSeparator = c; }
    ~DecimalComma() { FormatSettings.DecimalSeparator = saved; }
};
} // namespace

// At most 15 significant digits are written, without trailing zeros: 0.1 + 0.2 gives "0.3".
// Exponent form starts at 1E15 and is in use at 1E-6, while 0.00001 is still written out. Negative
// zero loses its sign.
TEST(FloatToStr, GeneralConversionTable) {
    DecimalComma dot('.');
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {12.50, "12.5"},
        {-4, "-4"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {-2.5e20, "-2.5E20"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {9.9999999999999999e14, "1E15"},
        {1.5e-7, "1.5E-7"},
        {1e100, "1E100"},
        {std::nan(""), "Nan"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << "value " << c.value;
}

TEST(FloatToStr, UsesLocaleSeparatorAndCommaForFiles) {
    DecimalComma comma(',');
    EXPECT_EQ(FloatToStr(12.3), "12,3");
    EXPECT_EQ(FloatToStr(-2.5e20), "-2,5E20");
    // Changed behind the guard's back, which does no harm: it restores the separator saved at
    // construction. With a point now set, the comma below can only come from FloatToStrComma
    // itself.
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStrComma(12.3), "12,3");
    std::string text;
    bool ok = false;
    FloatToStrOk(0.25, text, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "0.25");
}

// One decimal mark of either kind is accepted whatever the separator is. Two are refused, so
// "1.234,5" is not read as a number with a thousands mark. Too large a number such as 1e999
// succeeds as infinity.
TEST(StrToFloatOk, ReadsEitherDecimalMark) {
    for (char sep : {'.', ','}) {
        DecimalComma locale(sep);
        const struct {
            const char* text;
            bool ok;
            double value;
        } cases[] = {
            {"12,3", true, 12.3}, {"12.3", true, 12.3}, {"-4", true, -4},   {"1E3", true, 1000},
            {"", false, 0},       {"1,2,3", false, 0},  {"1.234,5", false, 0}, {"abc", false, 0},
            {"12a", false, 0},    {"+2", true, 2},      {"Nan", true, NAN}, {"1e999", true, INFINITY},
            {".5", true, 0.5},    {"-", false, 0},      {"-0,001", true, -0.001},
            {"1234567890123456,5", true, 1234567890123456.5}, {"0,1234567890123456789", true, 0.1234567890123456789},
        };
        for (const auto& c : cases) {
            // Starts as the opposite of the expected flag, so a reader that forgets to set it is
            // caught.
            bool ok = !c.ok;
            const double v = StrToFloatOk(c.text, ok);
            EXPECT_EQ(ok, c.ok) << c.text << " sep " << sep;
            // NaN is unequal even to itself and needs its own check.
            if (c.ok && std::isnan(c.value))
                EXPECT_TRUE(std::isnan(v));
            else if (c.ok)
                EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            else
                EXPECT_EQ(v, 0) << c.text;
        }
    }
}

TEST(StrToFloatOk, ReadsBackEveryWrittenNumber) {
    DecimalComma comma(',');
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, 12.3, -2.5e20, 1e-6, 1.0 / 3, 123456789012345.0, inf, -inf}) {
        bool ok = false;
        const double back = StrToFloatOk(FloatToStr(v), ok);
        ASSERT_TRUE(ok) << FloatToStr(v);
        // Compares texts, not doubles: 1.0 / 3 comes back as 0.333333333333333, a slightly
        // different number that is written the same way.
        EXPECT_EQ(FloatToStr(back), FloatToStr(v)); // 15 digits survive the round trip
    }
}

// Stricter than the float reader: a plus sign, a trailing blank, a hexadecimal prefix and a number
// too large for int all fail, and failure returns 0.
TEST(StrToIntOk, AcceptsOnlyOptionalMinusAndDigits) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},  {"007", true, 7},  {"-5", true, -5}, {"-", false, 0},          {"", false, 0},
        {"+5", false, 0}, {"5 ", false, 0}, {"$1F", false, 0}, {"99999999999", false, 0}, {"12a", false, 0},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToIntOk(c.text, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StrToIntTry, ReadsHexadecimalColours) {
    bool ok = false;
    EXPECT_EQ(StrToIntTry("$00FF0000", ok), 0x00FF0000);
    EXPECT_TRUE(ok);
    // All 32 bits set are taken as a bit pattern and become -1 instead of failing as an overflow.
    EXPECT_EQ(StrToIntTry("$FFFFFFFF", ok), -1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToIntTry("-12", ok), -12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToIntTry("$", ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToIntTry("12a", ok), 0);
    EXPECT_FALSE(ok);
}

TEST(Helpers, BoolHexZerosExponentMix) {
    bool ok = false;
    EXPECT_TRUE(StrToBoolOk("true", ok));
    EXPECT_TRUE(ok);
    // Text after "true" does not matter, but upper case does: "TRUE" fails and returns false.
    EXPECT_TRUE(StrToBoolOk("trueish", ok));
    EXPECT_FALSE(StrToBoolOk("false", ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(StrToBoolOk("TRUE", ok));
    EXPECT_FALSE(ok);
    EXPECT_STREQ(BoolToStr(true), "true");

    EXPECT_EQ(IntToHexStr(0xC0C0C0), "$00C0C0C0");
    EXPECT_EQ(IntToHexStr(0xFFFFFFFF), "$FFFFFFFF");
    EXPECT_EQ(Zeros(3), "000");
    EXPECT_EQ(Zeros(0), "");

    // The power of ten is rounded away from zero and the sign of x ignored: 11 gives 2, -250 gives
    // 3, 0.5 gives -1. Zero ends at -100 and 1e300 at 100.
    const struct {
        double x;
        int e;
    } exps[] = {{5, 1}, {10, 1}, {11, 2}, {1, 0}, {0.5, -1}, {0.01, -2}, {-250, 3}, {0, -100}, {1e300, 100}};
    for (const auto& c : exps)
        EXPECT_EQ(Exponent10(c.x), c.e) << c.x;

    EXPECT_EQ(MixColor(0xFFFFFF, 0x000000, 1), 0xFFFFFFu);
    EXPECT_EQ(MixColor(0xFFFFFF, 0x000000, 0), 0u);
    // A share above 1 counts as 1 and yields the first colour.
    EXPECT_EQ(MixColor(0xFFFFFF, 0x000000, 2), 0xFFFFFFu);
    // Each colour byte is mixed by itself and cut, not rounded: 255 * 0.5 = 127.5 becomes 0x7F.
    EXPECT_EQ(MixColor(0x0000FF, 0xFF0000, 0.5), 0x7F007Fu);
}
