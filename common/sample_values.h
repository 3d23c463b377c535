// The host-free half of the argument helpers: the missing-data value and code,
// the conversion of host doubles to class, side and mask codes, and the checks
// of single memberships and sides. The computations use these without the host,
// and common/sample_values.cpp defines them without it.
#ifndef TOOLBOX_SAMPLE_VALUES_H
#define TOOLBOX_SAMPLE_VALUES_H

#include <cstdint>
#include <span>

#include "host/fault.h"

namespace common {

// The global `miss_data`: its value, and its code (the value truncated toward
// zero) with which converted classes are compared.
struct MissingData {
  double value = 0.0;
  std::int32_t code = 0;
};

// Whether a missing-data value counts as zero: 0, -0 and NaN do.
bool miss_value_is_zero(double value) noexcept;

// Truncates every source element toward zero into the destination (of the same
// length). With `honour_missing`, an element equal to a non-zero missing-data
// value, or NaN, receives the missing-data code; otherwise NaN gives 0.
void doubles_to_ints(std::span<std::int32_t> destination, std::span<const double> source, bool honour_missing,
                     MissingData missing) noexcept;

// A membership passes from 0.5 to 1, both ends included; NaN fails.
constexpr bool membership_is_valid(double membership) noexcept { return membership >= 0.5 && membership <= 1.0; }
host::Fault check_membership(double membership) noexcept;
// A side code passes when it is -1, 0 or 1.
constexpr bool side_is_valid(std::int32_t side) noexcept { return side >= -1 && side <= 1; }
host::Fault check_side(std::int32_t side) noexcept;

}  // namespace common

#endif
