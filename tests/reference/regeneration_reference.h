// The plain regeneration, sample by sample with a linear search of the class
// list, as the reference of regenerate_samples in the tests and the benchmark.
#ifndef TOOLBOX_REFERENCE_REGENERATION_REFERENCE_H
#define TOOLBOX_REFERENCE_REGENERATION_REFERENCE_H

#include <cstddef>
#include <span>

#include "common/sample_values.h"
#include "host/fault.h"
#include "regeneration/regeneration.h"

namespace regeneration::reference {

struct Result {
  host::Fault fault;
  std::size_t written = 0;  // the samples before the faulty one, or all of them
};

// Writes the value of sample i from the first class column of its class; a
// class in no column leaves output[i] as it was.
void regenerate_one(std::span<const ClassShape> table, std::span<const std::int32_t> from, std::span<double> output,
                    const Samples& samples, std::size_t i, Shape shape);

// Checks and regenerates every sample in order into `output`, which must hold
// zeros: a class in no column leaves its 0.
Result regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                          common::MissingData missing, Shape shape);

}  // namespace regeneration::reference

#endif
