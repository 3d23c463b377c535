// Conversion of host doubles to 32-bit whole numbers, defined for every double.
#ifndef TOOLBOX_INT_CONVERSION_H
#define TOOLBOX_INT_CONVERSION_H

#include <cstdint>
#include <limits>

namespace common {

// Truncates toward zero (2.9 gives 2, -2.9 gives -2). NaN gives 0; values past
// the 32-bit range, infinities included, saturate at its ends.
constexpr std::int32_t truncate_to_int32(double value) noexcept {
  constexpr double top = std::numeric_limits<std::int32_t>::max();
  constexpr double bottom = std::numeric_limits<std::int32_t>::min();
  if (value != value) return 0;
  if (value >= top) return std::numeric_limits<std::int32_t>::max();
  if (value <= bottom) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The largest whole number that every double up to it holds exactly: 2^53.
inline constexpr std::uint64_t exact_whole_limit = std::uint64_t{1} << 53;

// Reads a whole number from 0 to min(most, 2^53) held exactly in a double:
// false, with `out` unchanged, for NaN, infinities, fractions, negatives
// (-0 reads as 0) and values past the limit.
constexpr bool read_whole_number(double value, std::uint64_t most, std::uint64_t& out) noexcept {
  const std::uint64_t limit = most < exact_whole_limit ? most : exact_whole_limit;
  if (!(value >= 0.0 && value <= static_cast<double>(limit))) return false;
  const auto whole = static_cast<std::uint64_t>(value);
  if (static_cast<double>(whole) != value) return false;
  out = whole;
  return true;
}

}  // namespace common

#endif
