// The behavior matrix of one candidate: header codes, membership mass of every
// input and output state, conditional and input-state probabilities, and the
// observation ratio.
#include "tests/reference/behavior_matrix.h"

#include <algorithm>

#include "mask_search/measure_formulas.h"

namespace mask_search::reference {

namespace {

std::size_t state_count(const SampledStates& sampled, std::size_t variable) {
  return static_cast<std::size_t>(sampled.state_counts[variable]);
}

std::int32_t state(const SampledStates& sampled, std::size_t variable, std::size_t s) {
  return sampled.state_lists[variable * sampled.stride + s];
}

std::int32_t pattern(const SampledStates& sampled, std::size_t window, std::size_t variable) {
  return sampled.patterns[variable * sampled.stride + window];
}

// Writes the state code of every state of the sampling variables first..last-1
// into header(1..n_states), the states in their numbering order (first variable
// most significant): each variable adds one decimal place, its digit the
// state's class less the variable's smallest class. The digit is formed in 64
// bits, since a difference of two classes can exceed 32 bits.
template <class Header>
void write_header_codes(const SampledStates& sampled, std::size_t first, std::size_t last, std::size_t n_states,
                        Header header) {
  std::size_t repeat = n_states;
  std::size_t blocks = 1;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t count = state_count(sampled, i);
    repeat /= count;
    std::size_t position = 0;
    for (std::size_t block = 0; block < blocks; ++block)
      for (std::size_t s = 0; s < count; ++s) {
        const std::int64_t digit = std::int64_t{state(sampled, i, s)} - std::int64_t{state(sampled, i, 0)};
        for (std::size_t r = 0; r < repeat; ++r) {
          float& code = header(++position);
          code = static_cast<float>(static_cast<double>(code) * 10.0 + static_cast<double>(digit));
        }
      }
    blocks *= count;
  }
}

// The 0-based number of the state that usable window u shows over the sampling
// variables first..last-1: Σ (s_i − 1)·c_(i+1)·…·c_last, from the positions s_i
// of its classes in the state lists. False if a class is in no list (it cannot
// be, as the lists were collected from these windows).
bool find_state_number(const SampledStates& sampled, std::size_t window, std::size_t first, std::size_t last,
                       std::size_t& number) {
  number = 0;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t count = state_count(sampled, i);
    std::size_t s = 0;
    while (s < count && state(sampled, i, s) != pattern(sampled, window, i)) ++s;
    if (s == count) return false;
    number = number * count + s;
  }
  return true;
}

// Adds every usable window's row membership to the cell of its input and output
// state, and counts it in the input-state vector.
//
// Each observation's row and column come from its state numbers, not from a
// lookup of its decimal code among the headers: a digit of 10 or more lets two
// states share one code, and a code of 2^24 or more may match no single-precision
// header, which would count an observation in another state's row or lose it.
// Where the codes are distinct and below 2^24 both ways find the same cell.
void add_observations(const SampledStates& sampled, const BehaviorMatrix& matrix) {
  const std::size_t entries = sampled.state_counts.size();
  for (std::size_t u = 0; u < sampled.usable; ++u) {
    std::size_t input_state = 0;
    std::size_t output_state = 0;
    if (!find_state_number(sampled, u, 0, sampled.n_in, input_state) ||
        !find_state_number(sampled, u, sampled.n_in, entries, output_state))
      continue;
    const std::size_t row = input_state + 1;
    const std::size_t column = output_state + 1;
    matrix.cell(row, column) = matrix.cell(row, column) + sampled.row_memberships[u];
    matrix.input_states[row] = matrix.input_states[row] + 1.0f;
  }
}

// Turns every row's mass into conditional probabilities of the output states,
// leaving the row's mass in the input-state vector.
void normalise_rows(const BehaviorMatrix& matrix) {
  for (std::size_t row = 1; row < matrix.rows; ++row) {
    double mass = 0.0;
    for (std::size_t column = 1; column < matrix.columns; ++column) mass += matrix.cell(row, column);
    matrix.input_states[row] = static_cast<float>(mass);
    for (std::size_t column = 1; column < matrix.columns; ++column)
      matrix.cell(row, column) = conditional_probability(matrix.cell(row, column), mass);
  }
}

// Turns the row masses into input-state probabilities; a vector without mass
// stays as it is.
void normalise_input_states(const BehaviorMatrix& matrix) {
  double total = 0.0;
  for (float element : matrix.input_states) total += element;
  for (float& element : matrix.input_states) element = input_probability(element, total);
}

}  // namespace

float observation_ratio(std::span<const float> observation_counts) {
  std::int64_t weighted = 0;
  for (std::size_t i = 1; i < observation_counts.size(); ++i) {
    const float c = observation_counts[i];
    if (0.9f < c && c < 1.1f)
      weighted += 1;
    else if (1.9f < c && c < 2.1f)
      weighted += 2;
    else if (2.9f < c && c < 3.1f)
      weighted += 3;
    else if (3.9f < c && c < 4.1f)
      weighted += 4;
    else if (c > 4.9f)
      weighted += 5;
  }
  return observation_ratio_of(weighted, static_cast<double>(observation_counts.size() - 1));
}

float fill_behavior_matrix(const SampledStates& sampled, const BehaviorMatrix& matrix) {
  std::fill(matrix.cells.begin(), matrix.cells.end(), 0.0f);
  std::fill(matrix.input_states.begin(), matrix.input_states.end(), 0.0f);

  const std::size_t entries = sampled.state_counts.size();
  write_header_codes(sampled, 0, sampled.n_in, matrix.rows - 1,
                     [&](std::size_t row) -> float& { return matrix.cell(row, 0); });
  write_header_codes(sampled, sampled.n_in, entries, matrix.columns - 1,
                     [&](std::size_t column) -> float& { return matrix.cell(0, column); });

  add_observations(sampled, matrix);
  // The ratio reads the observation counts, which the row masses then replace.
  const float ratio = observation_ratio(matrix.input_states);
  normalise_rows(matrix);
  normalise_input_states(matrix);
  return ratio;
}

}  // namespace mask_search::reference
