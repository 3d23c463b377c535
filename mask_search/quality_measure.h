// The entropy, uncertainty reduction and quality of one candidate mask, from
// its filled behavior matrix.
#ifndef TOOLBOX_QUALITY_MEASURE_H
#define TOOLBOX_QUALITY_MEASURE_H

#include <cstddef>

#include "mask_search/behavior_matrix.h"
#include "mask_search/search_types.h"

namespace mask_search {

// Base-2 logarithms are log10(x) / log2_divisor: this single-precision constant,
// not the exact log10 2, so that log2 2 comes out just below 1.
inline constexpr float log2_divisor = 0.30103f;

// The terms of a candidate's complexity, span·P·N / M, by which the
// complexity-weighted quality divides the uncertainty reduction.
struct ComplexityTerms {
  std::size_t variables = 0;  // N, columns of the mask
  std::size_t entries = 0;    // P, sampling variables of the candidate
  std::size_t depth = 0;      // M, rows of the mask
  std::size_t span = 0;       // rows from the candidate's top-most row to the last row
};

// H: entropy of the output states given the input states, in bits; U: 1 − H/Hmax
// (1 with a single output state); Q: U weighted by the observation ratio, or with
// `quality_switch` 0 by the mask's complexity, M / (span·P·N).
Measures measure_quality(const BehaviorMatrix& matrix, const ComplexityTerms& terms, int quality_switch,
                         float observation_ratio);

}  // namespace mask_search

#endif
