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

}  // namespace common

#endif
