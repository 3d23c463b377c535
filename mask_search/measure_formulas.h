// The scalar formulas of the measures of one candidate mask, in the precision
// and order of operations that the results depend on bit for bit. Every
// evaluation of the search builds its sums from these.
#ifndef TOOLBOX_MEASURE_FORMULAS_H
#define TOOLBOX_MEASURE_FORMULAS_H

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace mask_search {

// Base-2 logarithms are log10(x) / log2_divisor: this single-precision constant,
// not the exact log10 2, so that log2 2 comes out just below 1.
inline constexpr float log2_divisor = 0.30103f;

inline double log2_of(double x) { return std::log10(x) / static_cast<double>(log2_divisor); }

// The terms of a candidate's complexity, span·P·N / M, by which the
// complexity-weighted quality divides the uncertainty reduction.
struct ComplexityTerms {
  std::size_t variables = 0;  // N, columns of the mask
  std::size_t entries = 0;    // P, sampling variables of the candidate
  std::size_t depth = 0;      // M, rows of the mask
  std::size_t span = 0;       // rows from the candidate's top-most row to the last row
};

// The most observations of one input state that count in the observation ratio.
inline constexpr std::int64_t fully_observed = 5;

// The observation ratio: the weighted count of observed input states (each
// weighs its observations, up to fully_observed) over fully_observed per input
// state, formed in double and stored in single precision.
inline float observation_ratio_of(std::int64_t weighted, double n_in_states) {
  return static_cast<float>(static_cast<double>(weighted) / (static_cast<double>(fully_observed) * n_in_states));
}

// q_ij: a cell of mass over its row's mass as summed, stored in single
// precision; a row of no mass keeps its cells.
inline float conditional_probability(float cell, double row_mass) {
  return row_mass == 0.0 ? cell : static_cast<float>(cell / row_mass);
}

// p_i: a row's mass, stored in single precision, over the total of all rows;
// with no total the mass stays as it is.
inline float input_probability(float row_mass, double total) {
  return total == 0.0 ? row_mass : static_cast<float>(row_mass / total);
}

// One term of a row's entropy sum, s + q·log2 q in double. A cell of 0 adds
// nothing; one of 1 adds +0, which changes no such sum, so its logarithm is skipped.
inline double add_entropy_term(double s, double q) {
  if (q == 0.0 || q == 1.0) return s;
  return s + q * std::log10(q) / static_cast<double>(log2_divisor);
}

// The running entropy after a row: h + s·p_i, the product in double, the sum
// stored in single precision.
inline float add_row_entropy(float h, double s, float p) { return static_cast<float>(h + s * static_cast<double>(p)); }

// U = 1 − H/Hmax, with Hmax = log2 of the output states; 1 with a single output state.
inline float uncertainty_reduction(float entropy, double n_out_states) {
  const double largest_entropy = log2_of(n_out_states);
  if (largest_entropy == 0.0) return 1.0f;
  return static_cast<float>(1.0 - entropy / largest_entropy);
}

// Q: U weighted by the observation ratio, or with `quality_switch` 0 by the
// mask's complexity, M / (span·P·N), whose product is formed in 64 bits (the
// same number wherever 32 bits hold it, and no overflow).
inline float quality_of(float reduction, const ComplexityTerms& terms, int quality_switch, float observation_ratio) {
  if (quality_switch != 0) return observation_ratio * reduction;
  const std::int64_t complexity = static_cast<std::int64_t>(terms.span) * static_cast<std::int64_t>(terms.entries) *
                                  static_cast<std::int64_t>(terms.variables);
  return static_cast<float>(reduction / (static_cast<double>(complexity) / static_cast<double>(terms.depth)));
}

}  // namespace mask_search

#endif
