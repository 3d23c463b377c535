// The plain regeneration, sample by sample with a linear search of the class
// list, as the reference of regenerate_samples in the tests and the benchmark.
#ifndef TOOLBOX_TESTS_REGENERATION_REFERENCE_H
#define TOOLBOX_TESTS_REGENERATION_REFERENCE_H

#include <cstddef>
#include <span>
#include <vector>

#include "common/sample_values.h"
#include "regeneration/regeneration.h"

namespace regeneration_reference {

struct Result {
  host::Fault fault;
  std::size_t written = 0;  // the samples before the faulty one, or all of them
};

// Checks and regenerates every sample in order into `output`, which must hold
// zeros: a class in no column leaves its 0.
inline Result regenerate_samples(const regeneration::Samples& samples, const regeneration::ClassList& classes,
                                 std::span<double> output, common::MissingData missing, regeneration::Shape shape) {
  std::vector<regeneration::ClassShape> table(classes.from.size());
  regeneration::build_class_shapes(table, classes.to, shape);
  const bool missing_in_use = !common::miss_value_is_zero(missing.value);
  for (std::size_t i = 0; i < samples.classes.size(); ++i) {
    if (auto fault = regeneration::check_class(samples.classes[i], classes.from, missing.code)) return {fault, i};
    if (auto fault = common::check_membership(samples.memberships[i])) return {fault, i};
    if (auto fault = common::check_side(samples.sides[i])) return {fault, i};
    if (missing_in_use && samples.classes[i] == missing.code)
      output[i] = missing.value;
    else
      regeneration::regenerate_one(table, classes.from, output, samples, i, shape);
  }
  return {host::no_fault, samples.classes.size()};
}

}  // namespace regeneration_reference

#endif
