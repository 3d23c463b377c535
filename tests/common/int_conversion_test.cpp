/*
 * Checks two ways of turning a double into an integer, each through a table of cases fed to one
 * parameterized test body. The first must give a 32-bit result for whatever double it gets, NaN
 * and infinities included. The second either stores an exact whole number and returns true, or
 * returns false. Each case type has its own PrintTo overload, which GoogleTest finds by
 * argument-dependent lookup.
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

// 2147483647.9 loses its fraction and still fits, while 2147483648.0 and above stay at the top
// instead of wrapping. 16777217 is 2^24 + 1, which a float cannot hold, so a detour through float
// would show up as 16777216.
INSTANTIATE_TEST_SUITE_P(Values, TruncateToInt32,
                         ::testing::Values(Case{2.9, 2}, Case{-2.9, -2}, Case{-0.5, 0}, Case{-0.0, 0}, Case{0.7, 0},
                                           Case{std::nan(""), 0}, Case{inf, top}, Case{-inf, bottom},
                                           Case{2147483647.0, top}, Case{2147483647.9, top}, Case{2147483648.0, top},
                                           Case{1e300, top}, Case{-2147483648.0, bottom}, Case{-2147483648.9, bottom},
                                           Case{-2147483649.0, bottom}, Case{-1e300, bottom},
                                           Case{16777217.0, 16777217}));

// A whole number read from a double: the value, or nothing (-1 here).
struct WholeCase {
  double value;
  std::uint64_t most;
  std::int64_t expected;
};

void PrintTo(const WholeCase& c, std::ostream* os) {
  *os << std::setprecision(17) << c.value << " up to " << c.most << " gives " << c.expected;
}

class ReadWholeNumber : public ::testing::TestWithParam<WholeCase> {};

TEST_P(ReadWholeNumber, ReadsOnlyExactWholeNumbersInRange) {
  const WholeCase& c = GetParam();
  // No case expects 77, so finding it afterwards shows that a refused value left the output
  // untouched.
  std::uint64_t out = 77;
  const bool read = common::read_whole_number(c.value, c.most, out);
  EXPECT_EQ(read, c.expected >= 0);
  EXPECT_EQ(out, read ? static_cast<std::uint64_t>(c.expected) : 77u);
}

constexpr std::uint64_t limit = common::exact_whole_limit;

INSTANTIATE_TEST_SUITE_P(Values, ReadWholeNumber,
                         ::testing::Values(WholeCase{0.0, 5, 0}, WholeCase{-0.0, 5, 0}, WholeCase{5.0, 5, 5},
                                           WholeCase{6.0, 5, -1}, WholeCase{2.5, 5, -1}, WholeCase{-1.0, 5, -1},
                                           WholeCase{std::nan(""), 5, -1}, WholeCase{inf, UINT64_MAX, -1},
                                           WholeCase{-inf, UINT64_MAX, -1},
                                           WholeCase{9007199254740992.0, UINT64_MAX, static_cast<std::int64_t>(limit)},
                                           WholeCase{9007199254740994.0, UINT64_MAX, -1},
                                           WholeCase{1e300, UINT64_MAX, -1},
                                           WholeCase{18446744073709551616.0, UINT64_MAX, -1},
                                           WholeCase{4294967295.0, 0xFFFF'FFFFu, 4294967295}));

}  // namespace
