// Evaluation of one candidate mask: sampling the data through it, its states,
// its behavior matrix and its three measures.
#ifndef TOOLBOX_MASK_EVALUATION_H
#define TOOLBOX_MASK_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fault.h"
#include "mask_search/search_types.h"

namespace mask_search {

// The work blocks of one complexity level, shared by all its candidates; sized
// by the number of windows W = R - M + 1 and the mask entries P = k + nout.
struct LevelStorage {
  std::span<std::int32_t> patterns;            // W·P: class read by each sampling variable per usable window
  std::span<std::int32_t> state_lists;         // W·P: the sorted states of each sampling variable
  std::span<std::int32_t> state_counts;        // P
  std::span<std::int32_t> rows_and_variables;  // 2·P: mask row and variable of each sampling variable
  std::span<float> row_memberships;            // W: membership of each usable window
};

// Obtains the five blocks zero-filled from the host, in the order above; null
// spans throughout when the host has none to give.
LevelStorage obtain_level_storage(std::size_t windows, std::size_t entries);
// Releases what obtain_level_storage obtained, in the same order.
void release_level_storage(LevelStorage& storage);

// The measures of one candidate, or the fault that kept it from being measured
// (its behavior matrix too large to hold).
struct Evaluation {
  Measures measures;
  toolbox::Fault fault;
};

// Measures `candidate`: its first `inputs` mask positions are the inputs, in
// increasing order, the rest the outputs. `quality_switch` 0 selects the
// complexity-weighted quality, any other value the observation-weighted one.
Evaluation evaluate_mask(const SearchData& data, std::span<const std::int32_t> candidate, std::size_t inputs,
                         const LevelStorage& storage, int quality_switch);

}  // namespace mask_search

#endif
