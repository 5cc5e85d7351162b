/*
 * Fixes how a Variant converts, refuses to convert and compares. One table runs values through the
 * numeric, boolean and string conversions, folding raised errors into the same number as results.
 * Further tests cover arrays and pictures, which answer only to their own accessor, and equality,
 * which looks at the value for numbers but keeps strings, empties and pictures apart from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "host_services/values/runtime_error.h"
#include "host_services/values/variant.h"

namespace {

using hs::RuntimeError;
using hs::Variant;

// Gives the number of the RuntimeError that f raises, or 0 when it finishes normally. Exceptions
// of other types pass through and fail the test.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

TEST(Variant, ConversionsFollowTheEngine) {
    // {value, ToInteger or error, ToLong or error, ToBool, ToString}
    struct Case {
        Variant v;
        long integerOrError;  // > 32767 stands for "raises error (value - 100000)"
        long longOrError;
        bool asBool;
        std::string text;
    };
    // The offset keeps errors clear of real results, the largest of which in this table is 70000.
    // A plain error number could be mistaken for a converted value.
    constexpr long kOverflow = 100000 + hs::kErrOverflow;
    constexpr long kMismatch = 100000 + hs::kErrTypeMismatch;
    const Case cases[] = {
        {Variant(), 0, 0, false, ""},
        {Variant::Integer(-7), -7, -7, true, "-7"},
        {Variant::Long(70000), kOverflow, 70000, true, "70000"},
        {Variant::Boolean(true), -1, -1, true, "True"},
        {Variant::Boolean(false), 0, 0, false, "False"},
        {Variant::Double(2.5), 2, 2, true, "2.5"},
        {Variant::Double(3.5), 4, 4, true, "3.5"},
        {Variant::Double(1e10), kOverflow, kOverflow, true, "10000000000"},
        {Variant::Single(0.25f), 0, 0, true, "0.25"},
        {Variant::String(" 42 "), 42, 42, true, " 42 "},
        {Variant::String("True"), -1, -1, true, "True"},
        {Variant::String("12abc"), kMismatch, kMismatch, true, "12abc"},
        {Variant::String(""), kMismatch, kMismatch, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The lambda stores the result, and a raised error then overwrites it. For Long(70000),
        // ToInteger raises and got becomes kOverflow; ToLong succeeds and got becomes 70000.
        long got = 0;
        if (long e = ErrorOf([&] { got = c.v.ToInteger(); })) got = 100000 + e;
        EXPECT_EQ(got, c.integerOrError);
        if (long e = ErrorOf([&] { got = c.v.ToLong(); })) got = 100000 + e;
        EXPECT_EQ(got, c.longOrError);
        // Strings that are not numbers are left out here, so the asBool value in their rows is
        // never looked at.
        if (c.integerOrError != kMismatch) {
            EXPECT_EQ(c.v.ToBool(), c.asBool);
        }
        // A string comes back exactly as stored: " 42 " keeps its spaces although it converts to
        // 42.
        EXPECT_EQ(c.v.ToString(), c.text);
    }
}

TEST(Variant, ArraysAndPicturesAreNotNumbers) {
    // The second argument is the lower bound, so the three bytes have indices 1 to 3 and index 3
    // is the last one.
    Variant bytes = Variant::Bytes(hs::ByteArray::FromVector({1, 2, 3}, 1));
    EXPECT_EQ(bytes.AsBytes().LBound(), 1);
    EXPECT_EQ(bytes.AsBytes()(3), 3);
    EXPECT_EQ(ErrorOf([&] { bytes.ToLong(); }), hs::kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { bytes.ToString(); }), hs::kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { bytes.AsPicture(); }), hs::kErrTypeMismatch);
    // A null picture is still a picture: AsPicture returns null instead of raising, while AsBytes
    // is a type mismatch.
    const Variant nothing = Variant::Picture(nullptr);
    EXPECT_EQ(nothing.AsPicture(), nullptr);
    EXPECT_EQ(ErrorOf([&] { nothing.AsBytes(); }), hs::kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { Variant::Long(5).AsBytes(); }), hs::kErrTypeMismatch);
}

// True equals -1, the number it converts to. A string never matches a number here, even "1"
// against 1, and an empty Variant equals another empty one but not 0. Arrays do not compare equal
// even to themselves, so equality cannot be used to tell whether an array has changed.
TEST(Variant, EqualityComparesNumbersAcrossTheirTypes) {
    const Variant bytes = Variant::Bytes(hs::ByteArray::FromVector({1}));
    const struct {
        Variant a, b;
        bool equal;
    } cases[] = {
        {Variant::Integer(50), Variant::Integer(50), true},
        {Variant::Long(0), Variant::Integer(0), true},
        {Variant::Integer(0), Variant::Long(0), true},
        {Variant::Boolean(true), Variant::Boolean(true), true},
        {Variant::Boolean(true), Variant::Integer(-1), true},
        {Variant::Boolean(false), Variant::Boolean(true), false},
        {Variant::Long(1), Variant::Double(1.0), true},
        {Variant::Long(1), Variant::Double(1.5), false},
        {Variant::Long(INT32_MIN + 15), Variant::Long(INT32_MIN + 15), true},
        {Variant::Long(51), Variant::Integer(50), false},
        {Variant::String("a"), Variant::String("a"), true},
        {Variant::String("1"), Variant::Long(1), false},
        {Variant(), Variant(), true},
        {Variant(), Variant::Long(0), false},
        {Variant::Picture(nullptr), Variant::Picture(nullptr), true},
        {Variant::Picture(nullptr), Variant(), false},
        {bytes, bytes, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "row " << i;
}

}  // namespace
