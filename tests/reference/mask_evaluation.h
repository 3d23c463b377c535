// Evaluation of one candidate mask: sampling the data through it, its states,
// its behavior matrix and its three measures. The plain evaluation: the search
// measures by evaluate_sparse, and the tests hold this one as its reference.
#ifndef TOOLBOX_REFERENCE_MASK_EVALUATION_H
#define TOOLBOX_REFERENCE_MASK_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/fault.h"
#include "mask_search/search_types.h"

namespace mask_search::reference {

// The work blocks of one complexity level, shared by all its candidates; sized
// by the number of windows W = R - M + 1 and the mask entries P = k + n_out.
struct LevelStorage {
  std::span<std::int32_t> patterns;            // W·P: class read by each sampling variable per usable window
  std::span<std::int32_t> state_lists;         // W·P: the sorted states of each sampling variable
  std::span<std::int32_t> state_counts;        // P
  std::span<std::int32_t> rows_and_variables;  // 2·P: mask row and variable of each sampling variable
  std::span<float> row_memberships;            // W: membership of each usable window
};

// Obtains the five blocks zero-filled from the host, in the order above.
LevelStorage obtain_level_storage(std::size_t windows, std::size_t entries);
// Releases what obtain_level_storage obtained, in the same order.
void release_level_storage(LevelStorage& storage);

// The fault of a candidate whose dense behavior matrix cannot be held: its
// state counts multiply past 32 bits, or it would exceed max_behavior_cells.
inline constexpr host::Fault behavior_matrix_too_large{"behaviorMatrixTooLarge",
                                                       "Behavior matrix too large; lower MAXCOMP or use fewer classes"};

// The measures of one candidate, or the fault that kept it from being measured
// (its behavior matrix too large to hold: behavior_matrix_too_large).
struct Evaluation {
  Measures measures;
  host::Fault fault;
};

// Measures `candidate`: its first `n_in` mask positions are the inputs, in
// increasing order, the rest the outputs. `quality_switch` 0 selects the
// complexity-weighted quality, any other value the observation-weighted one.
// `storage` is a non-empty obtain_level_storage(R − M + 1, candidate size).
// Obtains and releases the candidate's behavior matrix and input-state vector.
Evaluation evaluate_mask(const SearchData& data, std::span<const std::int32_t> candidate, std::size_t n_in,
                         const LevelStorage& storage, int quality_switch);

// The most cells a behavior matrix may have: 2^28 floats, 1 GiB.
inline constexpr std::int64_t max_behavior_cells = std::int64_t{1} << 28;

// The steps of one evaluation, in the order evaluate_mask takes them. Every
// window count and row below is 0-based; mask rows, variables and positions are
// 1-based, as the user writes them. `rows_and_variables` holds, for sampling
// variable j, its mask row at 2j and its variable at 2j + 1. Patterns and state
// lists are stored column by column with W = R − M + 1 rows, one column per
// sampling variable.

// The mask row and variable of every candidate position.
void locate_sampling_variables(std::span<const std::int32_t> candidate, std::size_t variables,
                               std::span<std::int32_t> rows_and_variables);
// Whether window t reads the missing-data value in some sampling variable.
bool window_excluded(const SearchData& data, std::span<const std::int32_t> rows_and_variables, std::size_t window);
// Fills the pattern matrix and the row memberships of the usable windows, those
// not excluded, in window order, testing each window once; returns their number Wu.
std::size_t sample_patterns(const SearchData& data, std::span<const std::int32_t> rows_and_variables,
                            std::span<std::int32_t> patterns, std::span<float> row_memberships);
// The mask span: the rows from the candidate's top-most mask row to the last.
std::size_t mask_span(const SearchData& data, std::span<const std::int32_t> rows_and_variables);
// Builds the ascending list of distinct classes of every sampling variable over
// the first `usable` rows of the patterns, and its length; with no usable
// window every variable has one state.
void collect_states(std::span<const std::int32_t> patterns, std::size_t stride, std::size_t usable,
                    std::span<std::int32_t> state_lists, std::span<std::int32_t> state_counts);
// Puts distinct values in ascending order by exchanges.
void sort_states(std::span<std::int32_t> states);

}  // namespace mask_search::reference

#endif
