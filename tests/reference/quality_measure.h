// The entropy, uncertainty reduction and quality of one candidate mask, from
// its filled behavior matrix.
#ifndef TOOLBOX_REFERENCE_QUALITY_MEASURE_H
#define TOOLBOX_REFERENCE_QUALITY_MEASURE_H

#include "mask_search/measure_formulas.h"
#include "mask_search/search_types.h"
#include "tests/reference/behavior_matrix.h"

namespace mask_search::reference {

// H: entropy of the output states given the input states, in bits; U: 1 − H/Hmax
// (1 with a single output state); Q: U weighted by the observation ratio, or with
// `quality_switch` 0 by the mask's complexity, M / (span·P·N).
Measures measure_quality(const BehaviorMatrix& matrix, const ComplexityTerms& terms, int quality_switch,
                         float observation_ratio);

}  // namespace mask_search::reference

#endif
