// The behavior matrix of one candidate mask: how the membership mass of the
// usable windows of each input state spreads over the output states.
#ifndef TOOLBOX_REFERENCE_BEHAVIOR_MATRIX_H
#define TOOLBOX_REFERENCE_BEHAVIOR_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace mask_search::reference {

// The usable windows of one candidate as sampled through it, and the states of
// its sampling variables. Patterns and state lists are stored column by column
// with `stride` rows: column j holds sampling variable j (0-based).
struct SampledStates {
  std::span<const std::int32_t> patterns;      // (u, j): class read by sampling variable j in usable window u
  std::span<const float> row_memberships;      // one per usable window
  std::span<const std::int32_t> state_lists;   // column j: the c_j distinct classes of variable j, ascending
  std::span<const std::int32_t> state_counts;  // c_j, one per sampling variable (at least 1)
  std::size_t stride = 0;                      // rows of the pattern and state-list storage
  std::size_t usable = 0;                      // Wu, usable windows
  std::size_t n_in = 0;                        // k: variables 0..k-1 are the inputs, the rest the outputs
};

// The behavior matrix, (n_in_states + 1) × (n_out_states + 1) cells column by
// column with the state codes in row 0 and column 0, and the input-state vector
// of n_in_states + 1 elements (element 0 belongs to the header row).
struct BehaviorMatrix {
  std::span<float> cells;
  std::span<float> input_states;
  std::size_t rows = 0;     // n_in_states + 1
  std::size_t columns = 0;  // n_out_states + 1

  // 0-based row and column, headers included.
  float& cell(std::size_t row, std::size_t column) const { return cells[column * rows + row]; }
};

// Fills the matrix and the vector: header codes, membership mass per input and
// output state, rows normalised into conditional probabilities and the vector
// into input-state probabilities. Returns the observation ratio, the weighted
// share of input states observed (5 or more observations weigh fully).
float fill_behavior_matrix(const SampledStates& sampled, const BehaviorMatrix& matrix);

// The observation ratio of a vector that holds the observation count of each
// input state in elements 1..n_in_states.
float observation_ratio(std::span<const float> observation_counts);

}  // namespace mask_search::reference

#endif
