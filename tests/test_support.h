// What the C++ tests compare with: the bits of a number, so that -0 and +0
// differ and nothing is compared within a tolerance, and the special values.
#ifndef TOOLBOX_TESTS_TEST_SUPPORT_H
#define TOOLBOX_TESTS_TEST_SUPPORT_H

#include <bit>
#include <cstdint>
#include <limits>

namespace testing_support {

inline std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
inline std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

}  // namespace testing_support

#endif
