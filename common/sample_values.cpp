// The host-free half of the argument helpers (common/sample_values.h): the
// computations link it without any host.
#include "common/sample_values.h"

#include <cmath>

#include "common/int_conversion.h"
#include "common/shared_faults.h"

namespace common {

// Turns host doubles into integer codes and checks single memberships and sides, handing back a
// fault value instead of raising it. This zero test tells doubles_to_ints whether to compare
// elements with the missing value at all.
bool miss_value_is_zero(double value) noexcept { return value == 0.0 || std::isnan(value); }

void doubles_to_ints(std::span<std::int32_t> destination, std::span<const double> source, bool honour_missing,
                     MissingData missing) noexcept {
  const bool missing_in_use = honour_missing && !miss_value_is_zero(missing.value);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const double value = source[i];
    // The comparison uses the untruncated value: with 9.5 as missing value, 9.5 and NaN receive
    // the code, while 9.2 is simply truncated.
    const bool is_missing = honour_missing && ((missing_in_use && value == missing.value) || std::isnan(value));
    destination[i] = is_missing ? missing.code : truncate_to_int32(value);
  }
}

host::Fault check_membership(double membership) noexcept {
  if (membership_is_valid(membership)) return host::no_fault;
  return faults::invalid_membership;
}

host::Fault check_side(std::int32_t side) noexcept {
  if (side_is_valid(side)) return host::no_fault;
  return faults::invalid_side;
}

}  // namespace common
