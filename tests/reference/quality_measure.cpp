// Entropy, uncertainty reduction and quality of a filled behavior matrix.
#include "tests/reference/quality_measure.h"

namespace mask_search::reference {

namespace {

// −Σ_i p_i Σ_j q_ij log2 q_ij: each row's sum in double, the running total in
// single precision.
float conditional_entropy(const BehaviorMatrix& matrix) {
  float h = 0.0f;
  for (std::size_t row = 1; row < matrix.rows; ++row) {
    double s = 0.0;
    for (std::size_t column = 1; column < matrix.columns; ++column) s = add_entropy_term(s, matrix.cell(row, column));
    h = add_row_entropy(h, s, matrix.input_states[row]);
  }
  // A fully determined behaviour negates a zero sum: H is then −0, equal to 0.
  return -h;
}

}  // namespace

Measures measure_quality(const BehaviorMatrix& matrix, const ComplexityTerms& terms, int quality_switch,
                         float observation_ratio) {
  Measures measures;
  measures.entropy = conditional_entropy(matrix);
  measures.reduction = uncertainty_reduction(measures.entropy, static_cast<double>(matrix.columns - 1));
  measures.quality = quality_of(measures.reduction, terms, quality_switch, observation_ratio);
  return measures;
}

}  // namespace mask_search::reference
