// Entropy, uncertainty reduction and quality of a filled behavior matrix.
#include "mask_search/quality_measure.h"

#include <cmath>
#include <cstdint>

namespace mask_search {

namespace {

double log2_of(double x) { return std::log10(x) / static_cast<double>(log2_divisor); }

// −Σ_i p_i Σ_j q_ij log2 q_ij: each row's sum in double, the running total in
// single precision.
float conditional_entropy(const BehaviorMatrix& matrix) {
  float h = 0.0f;
  for (std::size_t row = 1; row < matrix.rows; ++row) {
    double s = 0.0;
    for (std::size_t column = 1; column < matrix.columns; ++column) {
      const double q = matrix.cell(row, column);
      if (q != 0.0) s = s + q * std::log10(q) / static_cast<double>(log2_divisor);
    }
    h = static_cast<float>(h + s * static_cast<double>(matrix.input_states[row]));
  }
  // A fully determined behaviour negates a zero sum: H is then −0, equal to 0.
  return -h;
}

float uncertainty_reduction(float entropy, std::size_t n_out_states) {
  const double largest_entropy = log2_of(static_cast<double>(n_out_states));
  if (largest_entropy == 0.0) return 1.0f;
  return static_cast<float>(1.0 - entropy / largest_entropy);
}

float quality(float reduction, const ComplexityTerms& terms, int quality_switch, float observation_ratio) {
  if (quality_switch != 0) return observation_ratio * reduction;
  // span·P·N in 64 bits: the same number wherever 32 bits hold it, and no overflow.
  const std::int64_t complexity = static_cast<std::int64_t>(terms.span) * static_cast<std::int64_t>(terms.entries) *
                                  static_cast<std::int64_t>(terms.variables);
  return static_cast<float>(reduction / (static_cast<double>(complexity) / static_cast<double>(terms.depth)));
}

}  // namespace

Measures measure_quality(const BehaviorMatrix& matrix, const ComplexityTerms& terms, int quality_switch,
                         float observation_ratio) {
  Measures measures;
  measures.entropy = conditional_entropy(matrix);
  measures.reduction = uncertainty_reduction(measures.entropy, matrix.columns - 1);
  measures.quality = quality(measures.reduction, terms, quality_switch, observation_ratio);
  return measures;
}

}  // namespace mask_search
