/*
 * Pins down the numeric, text and time helpers with tables of inputs and expected results. Checked
 * conversions round a half to the even neighbour first and test the range afterwards, so a value
 * just past a limit may still fit. Failures arrive as RuntimeError, and where the number matters
 * the tests catch it and read it. The clock tests swap a process-wide time source, which has to be
 * put back before later code asks for the time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "host_services/values/runtime_error.h"
#include "host_services/values/values.h"

namespace {

using hs::RuntimeError;

// nullopt: the conversion must raise overflow (error 6).
struct IntCase {
    // Both expectations belong to the same input, since a value may overflow the narrow conversion
    // and still fit the wide one: 32767.5 rounds to 32768, which CInt refuses and CLng returns.
    double input;
    std::optional<int> integer;
    std::optional<long> lng;
};

// The limits are tested after rounding. -32768.5 goes to the even -32768 and fits, while
// 2147483647.5 goes to 2147483648 and overflows even CLng. Infinity and NaN have no integer form
// and raise overflow as well.
TEST(CheckedConversions, RoundHalfToEvenAndRaiseOverflowOutOfRange) {
    const IntCase cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 2},
        {2.5, 2, 2},
        {-0.5, 0, 0},
        {-1.5, -2, -2},
        {-2.5, -2, -2},
        {2.4999, 2, 2},
        {2.5001, 3, 3},
        {32767.0, 32767, 32767},
        {32767.4, 32767, 32767},
        {32767.5, std::nullopt, 32768},
        {-32768.0, -32768, -32768},
        {-32768.5, -32768, -32768},
        {-32769.0, std::nullopt, -32769},
        {2147483647.0, std::nullopt, 2147483647},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, -2147483647L - 1},
        {-2147483649.0, std::nullopt, std::nullopt},
        {INFINITY, std::nullopt, std::nullopt},
        {NAN, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.integer) {
            EXPECT_EQ(hs::CInt(c.input), *c.integer);
        } else {
            // EXPECT_THROW would only prove the type of the exception; catching it by hand lets
            // the error number be compared too. ADD_FAILURE does not leave the test, so the
            // remaining rows still run.
            try {
                hs::CInt(c.input);
                ADD_FAILURE() << "CInt did not raise";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.Number(), hs::kErrOverflow);
            }
        }
        if (c.lng) {
            EXPECT_EQ(hs::CLng(c.input), *c.lng);
        } else {
            try {
                hs::CLng(c.input);
                ADD_FAILURE() << "CLng did not raise";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.Number(), hs::kErrOverflow);
            }
        }
    }
}

// Integer arguments have nothing to round, so only the range counts: 32767 passes and 32768
// raises, and likewise at the limits of CLng.
TEST(CheckedConversions, IntegersConvertExactlyOrOverflow) {
    EXPECT_EQ(hs::CInt(std::int64_t{-32768}), -32768);
    EXPECT_EQ(hs::CInt(std::int64_t{32767}), 32767);
    EXPECT_THROW(hs::CInt(std::int64_t{32768}), RuntimeError);
    EXPECT_THROW(hs::CInt(std::int32_t{40000}), RuntimeError);
    EXPECT_EQ(hs::CLng(std::int64_t{-2147483648LL}), INT32_MIN);
    EXPECT_THROW(hs::CLng(std::int64_t{2147483648LL}), RuntimeError);
}

// what() carries the description alone, without number or source, so a caller that needs those
// must catch RuntimeError itself.
TEST(RuntimeErrors, CarryNumberSourceAndDescription) {
    try {
        hs::RaiseError(53, "ReadGifFile", "End of File");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 53);
        EXPECT_EQ(e.Source(), "ReadGifFile");
        EXPECT_EQ(e.Description(), "End of File");
        EXPECT_STREQ(e.what(), "End of File");
    }
}

// Parsing stops at the first character that cannot continue the number, and text without a leading
// number gives 0. An exponent counts only when digits follow it, so "1e+" is 1, and D works like
// E: "3d2" is 300. Too small a value becomes 0, but too large a one raises.
TEST(Values, ValTakesTheLeadingNumber) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},          {"abc", 0},         {"12abc", 12},     {"  12", 12},     {"\t 7x", 7},
        {"-3", -3},       {"+4", 4},          {"1.5", 1.5},      {".5", 0.5},      {"1.", 1},
        {"1.2.3", 1.2},   {" 1.5e1x", 15},    {"2E-1", 0.2},     {"1e", 1},        {"1e+", 1},
        {"3d2", 300},     {"-", 0},           {".", 0},
        {"0011", 11},     {"1e-400", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(hs::Val(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_THROW(hs::Val("1e400"), RuntimeError);
}

// Positive numbers get no leading space, negative zero loses its sign, and the exponent form is
// used for 1e21 but not yet for 1e10.
TEST(Values, StrIsTheShortestDecimalText) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {11, "11"}, {-3, "-3"}, {0.5, "0.5"}, {0.1, "0.1"},
        {123456789, "123456789"}, {2.25, "2.25"}, {1e10, "10000000000"}, {0.0001, "0.0001"},
        {1e21, "1e+21"},
    };
    for (const auto& c : cases) EXPECT_EQ(hs::Str(c.value), c.expected) << c.value;
    // Whatever text Str gives reads back as the same number.
    for (double v : {1.0 / 3.0, 1e21, 6.02e-23}) EXPECT_EQ(hs::Val(hs::Str(v)), v) << hs::Str(v);
}

// The sign does not count towards the two digits: -5 becomes "-05", not "-5".
TEST(Values, Format00PadsButNeverCuts) {
    const struct {
        long value;
        const char* expected;
    } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {2024, "2024"}, {-5, "-05"}, {-12, "-12"}};
    for (const auto& c : cases) EXPECT_EQ(hs::Format00(c.value), c.expected) << c.value;
}

TEST(Values, NowComesFromTheReplaceableSource) {
    hs::SetNowSource([] { return hs::DateTime{2031, 12, 25, 23, 59, 58}; });
    const hs::DateTime t = hs::Now();
    EXPECT_EQ(hs::Year(t), 2031);
    EXPECT_EQ(hs::Month(t), 12);
    EXPECT_EQ(hs::Day(t), 25);
    EXPECT_EQ(hs::Hour(t), 23);
    EXPECT_EQ(hs::Minute(t), 59);
    EXPECT_EQ(hs::Second(t), 58);
    // A null source brings back the real clock. Without this the fixed 2031 date would stay in
    // force for whatever runs later in the process.
    hs::SetNowSource(nullptr);
    const hs::DateTime real = hs::Now();
    EXPECT_GE(real.year, 2024);
    EXPECT_TRUE(real.month >= 1 && real.month <= 12 && real.day >= 1 && real.day <= 31);
    // The bound of 61 admits a second of 60, which a leap second can produce.
    EXPECT_TRUE(real.hour < 24 && real.minute < 60 && real.second < 61);
}

}  // namespace
