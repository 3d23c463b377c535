// The plain regeneration (tests/reference/regeneration_reference.h).
#include "tests/reference/regeneration_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace regeneration::reference {

void regenerate_one(std::span<const ClassShape> table, std::span<const std::int32_t> from, std::span<double> output,
                    const Samples& samples, std::size_t i, Shape shape) {
  const auto column = std::find(from.begin(), from.end(), samples.classes[i]);
  if (column == from.end()) return;
  const ClassShape& entry = table[static_cast<std::size_t>(column - from.begin())];
  const double u = samples.memberships[i];
  // With half width 5 the bell's spread is -ln 2 / 25 and the triangle's is 10, so u = 0.5 lies 5
  // from the center in both shapes, and u = 0.8 about 2.84 or 2. A u above 1 would put a negative
  // number under the bell's root.
  const double distance = shape == Shape::bell ? std::sqrt(std::log(u) / entry.spread) : entry.spread * (1.0 - u);
  const std::int32_t side = samples.sides[i];
  output[i] = side < 0 ? entry.center - distance : side == 0 ? entry.center : entry.center + distance;
}

Result regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                          common::MissingData missing, Shape shape) {
  std::vector<ClassShape> table(classes.from.size());
  build_class_shapes(table, classes.to, shape);
  // When the missing value counts as zero, missing samples take the ordinary path, where a code in
  // no column keeps the output's 0.
  const bool missing_in_use = !common::miss_value_is_zero(missing.value);
  for (std::size_t i = 0; i < samples.classes.size(); ++i) {
    // The checks come before the missing-data test, so a missing sample with a bad membership or
    // side is still a fault.
    if (auto fault = check_class(samples.classes[i], classes.from, missing.code)) return {fault, i};
    if (auto fault = common::check_membership(samples.memberships[i])) return {fault, i};
    if (auto fault = common::check_side(samples.sides[i])) return {fault, i};
    if (missing_in_use && samples.classes[i] == missing.code)
      output[i] = missing.value;
    else
      regenerate_one(table, classes.from, output, samples, i, shape);
  }
  return {host::no_fault, samples.classes.size()};
}

}  // namespace regeneration::reference
