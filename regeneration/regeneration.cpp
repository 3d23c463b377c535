// Regeneration of real values from qualitative triples (regeneration/regeneration.h).
#include "regeneration/regeneration.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/work_memory.h"

namespace regeneration {

toolbox::Fault check_landmarks(std::span<const double> to) {
  for (std::size_t k = 0; k + 1 < to.size(); ++k) {
    // A lower landmark of a column after the first must equal the upper one before it.
    if (k % 2 == 0 && k != 0 && to[k] != to[k - 1]) return {"ERROR: Some landmarks are not consecutive."};
    if (to[k + 1] < to[k] || std::isnan(to[k]) || std::isnan(to[k + 1]))
      return {"ERROR: Some landmarks are the same or are in reverse order."};
  }
  return toolbox::no_fault;
}

toolbox::Fault check_from_classes(std::int32_t miss_code, std::span<const std::int32_t> from) {
  if (std::ranges::find(from, miss_code) != from.end())
    return {"ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent."};
  return toolbox::no_fault;
}

void build_class_shapes(std::span<ClassShape> table, std::span<const double> to, Shape shape) {
  const std::size_t n = table.size();
  for (std::size_t j = 0; j < n; ++j) {
    const double lower = to[2 * j];
    const double upper = to[2 * j + 1];
    const double width = upper - lower;
    const bool first = j == 0;
    const bool end = first || j == n - 1;
    const double center = first ? lower : end ? upper : (lower + upper) * 0.5;
    const double half_width = end ? width : center - lower;
    const double spread =
        shape == Shape::bell ? std::log(0.5) / (half_width * half_width) : (end ? width + width : upper - lower);
    table[j] = {center, spread};
  }
}

toolbox::Fault check_class(std::int32_t class_code, std::span<const std::int32_t> from, std::int32_t miss_code) {
  if (class_code == miss_code || std::ranges::find(from, class_code) != from.end()) return toolbox::no_fault;
  return {"ERROR: The class matrix has invalid values."};
}

void regenerate_one(std::span<const ClassShape> table, std::span<const std::int32_t> from, std::span<double> output,
                    const Samples& samples, std::size_t i, Shape shape) {
  const auto column = std::ranges::find(from, samples.classes[i]);
  if (column == from.end()) return;
  const ClassShape& entry = table[static_cast<std::size_t>(column - from.begin())];
  const double u = samples.memberships[i];
  const double distance = shape == Shape::bell ? std::sqrt(std::log(u) / entry.spread) : entry.spread * (1.0 - u);
  const std::int32_t side = samples.sides[i];
  output[i] = side < 0 ? entry.center - distance : side == 0 ? entry.center : entry.center + distance;
}

toolbox::Fault regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                                  toolbox::MissingData missing, Shape shape) {
  // The table is 2n doubles from the host, holding one ClassShape per column.
  static_assert(sizeof(ClassShape) == 2 * sizeof(double) && alignof(ClassShape) == alignof(double));
  const std::size_t n = classes.from.size();
  void* block = host::obtain_block(2 * n, sizeof(double));
  ClassShape* entries = static_cast<ClassShape*>(block);
  for (std::size_t j = 0; j < n; ++j) std::construct_at(entries + j);
  const std::span<ClassShape> table(entries, n);
  build_class_shapes(table, classes.to, shape);

  const bool missing_in_use = !toolbox::miss_value_is_zero(missing.value);
  for (std::size_t i = 0; i < samples.classes.size(); ++i) {
    if (auto fault = check_class(samples.classes[i], classes.from, missing.code)) return fault;
    if (auto fault = toolbox::check_membership(samples.memberships[i])) return fault;
    if (auto fault = toolbox::check_side(samples.sides[i])) return fault;
    if (missing_in_use && samples.classes[i] == missing.code)
      output[i] = missing.value;
    else
      regenerate_one(table, classes.from, output, samples, i, shape);
  }

  host::release_block(block);
  return toolbox::no_fault;
}

}  // namespace regeneration
