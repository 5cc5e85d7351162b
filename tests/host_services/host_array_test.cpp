/*
 * Checks the arrays that carry their own index bounds, with bytes and Longs as elements. The first
 * test shapes arrays and looks beneath the indices at the flat storage. The second runs a table of
 * bad indices and shapes and compares the error number that each raises. Its rows share two arrays
 * and run in order, so a row that changed either array would upset the checks after it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host_services/values/host_array.h"
#include "tests/support/error_number.h"

namespace {

using hs::ByteArray;
using hs::LongArray;
using hs::RuntimeError;

using testsupport::ErrorNumber;

TEST(HostArray, KeepsBoundsAndStoresTheFirstIndexFastest) {
    LongArray tables;
    EXPECT_FALSE(tables.IsDimensioned());
    // Without a shape there is no bound to report, so asking raises an error.
    EXPECT_EQ(ErrorNumber([&] { tables.UBound(); }), hs::kErrSubscript);
    tables.ReDim(0, 256, 0, 2);
    EXPECT_EQ(tables.Dims(), 2);
    EXPECT_EQ(tables.UBound(1), 256);
    EXPECT_EQ(tables.UBound(2), 2);
    tables(256, 1) = 7;
    tables(0, 2) = 9;
    // The first dimension runs from 0 to 256, so each step of the second index skips 257 elements:
    // (256, 1) lies at 513 and (0, 2) right after it at 514.
    EXPECT_EQ(tables.storage()[257 * 1 + 256], 7);
    EXPECT_EQ(tables.storage()[257 * 2], 9);

    ByteArray bytes = ByteArray::FromVector({10, 20, 30}, 1);
    EXPECT_EQ(bytes.LBound(), 1);
    EXPECT_EQ(bytes.UBound(), 3);
    EXPECT_EQ(bytes(3), 30);
    bytes.Erase();
    EXPECT_FALSE(bytes.IsDimensioned());
    EXPECT_EQ(bytes.size(), 0u);
}

TEST(HostArray, BadIndicesAndShapesRaiseTheEnginesErrors) {
    ByteArray one = ByteArray::OneDim(-2, 2);
    LongArray two;
    two.ReDim(1, 3, 1, 2);
    const struct {
        const char* what;
        std::function<void()> f;
        long error;
    } cases[] = {
        {"below lower bound", [&] { one(-3); }, hs::kErrSubscript},
        {"above upper bound", [&] { one(3); }, hs::kErrSubscript},
        {"one index into two dimensions", [&] { two(1); }, hs::kErrSubscript},
        {"two indices into one dimension", [&] { one(0, 0); }, hs::kErrSubscript},
        {"second index out of range", [&] { two(1, 3); }, hs::kErrSubscript},
        {"dimension 3", [&] { two.LBound(3); }, hs::kErrSubscript},
        {"upper below lower", [&] { one.ReDim(5, 4); }, hs::kErrSubscript},
        {"more elements than memory holds", [&] { two.ReDim(0, 0x7FFFFFFF, 0, 0x7FFFFFFF); }, hs::kErrOutOfMemory},
        {"a single dimension too long", [&] { one.ReDim(-0x7FFFFFFFL, 0x7FFFFFFFL); }, hs::kErrOutOfMemory},
        {"preserved, too long", [&] { one.ReDimPreserve(-2, 0x7FFFFFFFL); }, hs::kErrOutOfMemory},
        {"preserved, too many tables", [&] { two.ReDimPreserve(1, 3, 1, 0x7FFFFFFFL); }, hs::kErrOutOfMemory},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorNumber(c.f), c.error) << c.what;
    EXPECT_EQ(one.UBound(), 2) << "a failed ReDim leaves the array as it was";
    EXPECT_EQ(two.Count(2), 2);
}

}  // namespace
