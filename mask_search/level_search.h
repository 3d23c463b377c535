// The complexity-level search: every mask of k candidate inputs and all outputs,
// for k = 1 .. L, each level's best mask and the best level overall.
#ifndef TOOLBOX_LEVEL_SEARCH_H
#define TOOLBOX_LEVEL_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fault.h"
#include "mask_search/report_file.h"
#include "mask_search/search_types.h"

namespace mask_search {

// The mask positions of the candidate inputs and of the outputs, each in increasing order.
struct MaskLists {
  std::span<const std::int32_t> input_list;   // nin >= 1
  std::span<const std::int32_t> output_list;  // nout >= 1
};

// Storage of the search's results, provided zero-filled by the caller and sized
// by max_complexity; the first L slots of each level table are used.
struct LevelResults {
  std::span<float> level_entropy;       // max_complexity
  std::span<float> level_reduction;     // max_complexity
  std::span<float> level_quality;       // max_complexity
  std::span<std::int32_t> level_masks;  // max_complexity × max_complexity; column k - 1 holds level k's best mask
  std::span<std::int32_t> candidate;    // max_complexity; holds the best mask when the search ends
};

struct LevelSearchResult {
  std::size_t best_level = 1;
  toolbox::Fault fault;  // an evaluation's fault, which ends the search
};

// L = min(max_complexity - nout, nin); 0 when max_complexity does not exceed nout.
std::size_t level_count(std::size_t max_complexity, std::size_t nin, std::size_t nout);

// Advances `inputs` (k positions taken from `input_list`, in increasing order) to
// the next choice of k inputs in lexicographic order of their list indices; false
// when the level is exhausted.
bool next_combination(std::span<std::int32_t> inputs, std::span<const std::int32_t> input_list);

// Searches every level (1 <= max_complexity - nout is the caller's to ensure). With
// report switch 1 the header, a line per candidate and a summary per level go to
// `report`. On return `results.candidate` starts with the best level's mask: its
// best_level inputs, then the outputs (all 0 when no level found a mask of quality
// above 0). An evaluation's fault stops the search with every level block released.
LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity,
                                           const MaskLists& lists, int report_switch, ReportFile& report,
                                           int quality_switch, const LevelResults& results);

}  // namespace mask_search

#endif
