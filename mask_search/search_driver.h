// The search driver: one mask search from the host's matrices to the five outputs,
// with the report file opened before the search and closed after it.
#ifndef TOOLBOX_SEARCH_DRIVER_H
#define TOOLBOX_SEARCH_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fault.h"
#include "mask_search/report_file.h"

namespace mask_search {

// Rows and columns of a mask (M × N).
struct MaskShape {
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// How many entries of the mask candidate matrix truncate to a negative (inputs)
// and to a positive whole number (outputs).
struct MaskCounts {
  std::size_t inputs = 0;
  std::size_t outputs = 0;
};

// The host's matrices (column by column) and the first elements of its globals.
struct HostData {
  std::span<const double> classes;      // R × N
  std::span<const double> memberships;  // R × N
  std::span<const double> mask;         // M × N mask candidate matrix
  std::size_t recordings = 0;           // R
  MaskShape mask_shape;                 // M × N
  double qualms = 0.0;
  double repo = 0.0;
  double miss_data = 0.0;
};

// The call-long work blocks, zero-filled, sized as the gateway obtained them.
struct WorkStorage {
  std::span<std::int32_t> classes;      // R·N
  std::span<float> memberships;         // R·N
  std::span<std::int32_t> input_list;   // nin
  std::span<std::int32_t> output_list;  // nout
  std::span<std::int32_t> candidate;    // max_complexity
  std::span<float> level_entropy;       // max_complexity
  std::span<float> level_reduction;     // max_complexity
  std::span<float> level_quality;       // max_complexity
  std::span<std::int32_t> level_masks;  // max_complexity · max_complexity
};

// The data of the five outputs, zero-filled, with L = max_complexity - nout.
struct SearchOutputs {
  std::span<double> best_mask;        // M × N
  std::span<double> level_entropy;    // L
  std::span<double> level_reduction;  // L
  std::span<double> level_quality;    // L
  std::span<double> level_masks;      // M × (L·N)
};

struct SearchResult {
  toolbox::Fault fault;  // the outputs are not filled when set
  ReportTrouble report_trouble = ReportTrouble::none;
};

// Visits every entry of the mask candidate matrix (column by column, M × N).
MaskCounts count_mask_entries(std::span<const double> mask, MaskShape shape);

// Fills the input and output lists with the mask positions (row - 1)·N + column of
// the negative and positive entries, scanning rows first; each list must have room
// for exactly its count.
void build_mask_lists(std::span<const double> mask, MaskShape shape, std::span<std::int32_t> input_list,
                      std::span<std::int32_t> output_list);

// Writes a mask given as positions (its first `inputs` the inputs, the rest the
// outputs) into the M × N block at column `first_column` of the column-major matrix
// `out` of M rows: input i as -i, output o as o. Positions 0 name no entry and are skipped.
void place_mask(std::span<const std::int32_t> positions, std::size_t inputs, MaskShape shape,
                std::size_t first_column, std::span<double> out);

// Runs the whole search with max_complexity (nout < max_complexity <= nin + nout).
SearchResult run_mask_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                             const SearchOutputs& outputs);

}  // namespace mask_search

#endif
