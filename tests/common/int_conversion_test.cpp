/*
 * Checks that truncate_to_int32 has a set result even where a plain cast would be undefined:
 * fractions are dropped toward zero, NaN gives 0, and values out of range stop at the nearer
 * limit. One parameterised test body runs once for each Case in the table at the end.
 */
#include "common/int_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>

#include "tests/test_support.h"

namespace {

using common::truncate_to_int32;

struct Case {
  double value;
  std::int32_t expected;
};

// Names each case in the test list by what it converts.
void PrintTo(const Case& c, std::ostream* os) { *os << std::setprecision(17) << c.value << " gives " << c.expected; }

class TruncateToInt32 : public ::testing::TestWithParam<Case> {};

TEST_P(TruncateToInt32, IsDefinedForEveryDouble) {
  EXPECT_EQ(truncate_to_int32(GetParam().value), GetParam().expected) << GetParam().value;
}

constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
using testing_support::inf;

// -2147483648.9 truncates into range, while -2147483649.0 has to be clamped. 16777217 is 2^24 + 1,
// which a float cannot hold, so a detour through float would give 16777216.
INSTANTIATE_TEST_SUITE_P(Values, TruncateToInt32,
                         ::testing::Values(Case{2.9, 2}, Case{-2.9, -2}, Case{-0.5, 0}, Case{-0.0, 0}, Case{0.7, 0},
                                           Case{std::nan(""), 0}, Case{inf, top}, Case{-inf, bottom},
                                           Case{2147483647.0, top}, Case{2147483647.9, top}, Case{2147483648.0, top},
                                           Case{1e300, top}, Case{-2147483648.0, bottom}, Case{-2147483648.9, bottom},
                                           Case{-2147483649.0, bottom}, Case{-1e300, bottom},
                                           Case{16777217.0, 16777217}));

}  // namespace
