// The search driver: one mask search from the host's matrices to the five outputs,
// with the report file opened before the search and closed after it.
#ifndef TOOLBOX_SEARCH_DRIVER_H
#define TOOLBOX_SEARCH_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mask_search/level_search.h"
#include "mask_search/report_file.h"

namespace mask_search {

// Rows and columns of a mask (M × N).
struct MaskDimensions {
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// How many entries of the mask candidate matrix truncate to a negative (inputs)
// and to a positive whole number (outputs).
struct CandidateCounts {
  std::size_t n_in = 0;
  std::size_t n_out = 0;
};

// What the report switch asks of REPORT.DAT: nothing, the file created (or kept)
// with nothing written, or the whole report appended.
enum class ReportMode { none, create_only, write };

// The report switch, the global repo truncated toward zero: 0 leaves the file
// alone, 1 writes the report, any other value only creates the file.
ReportMode report_mode(std::int32_t report_switch) noexcept;

// The host's matrices (column by column) and the globals the search reads, as
// the gateway has truncated them.
struct HostData {
  std::span<const double> classes;            // R × N
  std::span<const double> memberships;        // R × N
  std::span<const double> mask;               // M × N mask candidate matrix
  std::size_t recordings = 0;                 // R
  MaskDimensions mask_dimensions;             // M × N
  std::int32_t quality_switch = 0;            // qualms
  ReportMode report_mode = ReportMode::none;  // from repo
  double miss_data = 0.0;
};

// The call-long work blocks, sized as the gateway obtained them: the data's
// of any content, which the driver writes first, the others zero-filled.
struct WorkStorage {
  std::span<std::int32_t> classes;      // R·N
  std::span<float> memberships;         // R·N
  std::span<std::int32_t> input_list;   // n_in
  std::span<std::int32_t> output_list;  // n_out
  std::span<std::int32_t> candidate;    // max_complexity
  std::span<float> level_entropy;       // max_complexity
  std::span<float> level_reduction;     // max_complexity
  std::span<float> level_quality;       // max_complexity
  std::span<std::int32_t> level_masks;  // max_complexity · max_complexity
};

// The data of the five outputs, zero-filled, with L = max_complexity - n_out.
struct SearchOutputs {
  std::span<double> best_mask;        // M × N
  std::span<double> level_entropy;    // L
  std::span<double> level_reduction;  // L
  std::span<double> level_quality;    // L
  std::span<double> level_masks;      // M × (L·N)
};

struct SearchResult {
  bool interrupted = false;  // the user stopped the search: the outputs are not filled
  ReportTrouble report_trouble = ReportTrouble::none;
};

// How much memory a search needs and how many threads it may use.
struct SearchPlan {
  std::size_t threads = 0;         // the most threads, up to control.threads, that fit; 0: not even one
  std::uint64_t needed_bytes = 0;  // the memory of the call on one thread
};

// Visits every entry of the mask candidate matrix (column by column, M × N).
CandidateCounts count_mask_entries(std::span<const double> mask, MaskDimensions dimensions);

// Fills the input and output lists with the mask positions (row - 1)·N + column of
// the negative and positive entries, scanning rows first; each list must have room
// for exactly its count.
void build_mask_lists(std::span<const double> mask, MaskDimensions dimensions, std::span<std::int32_t> input_list,
                      std::span<std::int32_t> output_list);

// Writes a mask given as positions (its first `n_in` the inputs, the rest the
// outputs) into the M × N block at column `first_column` of the column-major matrix
// `out` of M rows: input i as -i, output o as o. Positions 0 name no entry and are skipped.
void place_mask(std::span<const std::int32_t> positions, std::size_t n_in, MaskDimensions dimensions,
                std::size_t first_column, std::span<double> out);

// The plan of the search that run_mask_search would run on `host_data`, before
// anything is obtained: the call holds `call_bytes` of its own (the gateway's
// blocks and outputs), and the search its work memory (search_work_bytes, with
// every column's distinct classes bounded by its class range). The threads
// are the most, up to control.threads, whose memory fits
// control.memory_budget_bytes; where that budget is unknown (the largest
// value), more threads than one take at most 1 GiB more than one.
SearchPlan plan_search(const HostData& host_data, std::size_t max_complexity, std::uint64_t call_bytes,
                       const SearchControl& control);

// Runs the whole search with max_complexity (n_out < max_complexity <= n_in + n_out).
// REPORT.DAT is opened once every block of the search is held, so that a
// call that cannot get its memory leaves it as it was. An interrupt ends the
// search with REPORT.DAT holding the levels told in full, and the header, and
// no line of the level under way; a file that the call created and wrote
// nothing to is removed.
// `also_told`, when given, is told every record of the search as the report
// is (its progress).
// Fills the five outputs from the level results in `work` (its lists, level
// tables and, in `candidate`, the best mask of best_level), as run_mask_search does.
void fill_search_outputs(const WorkStorage& work, std::size_t best_level, MaskDimensions dimensions,
                         const SearchOutputs& outputs);

// Tells REPORT.DAT the records of a search evaluated elsewhere (the merge of
// its parts) as run_mask_search tells a search it runs, with the same writer,
// locking and file handling: `tell` tells the observer it is given the header,
// every candidate and every level's end, in the order of one search.
ReportTrouble report_search(ReportMode mode, const std::function<void(SearchObserver&)>& tell);

// The same for a search that the user may stop: `tell` says whether it ran
// to its end. A stopped search leaves REPORT.DAT as run_mask_search leaves
// it when stopped (no line of the level under way, a file that the call
// created and wrote nothing to removed), and no trouble is told.
ReportTrouble report_stoppable_search(ReportMode mode, const std::function<bool(SearchObserver&)>& tell,
                                      bool& complete);

// An upper bound of the distinct classes of each column (its class range, at
// most R) and whether it may hold the missing-data class, read from the
// host's data, as plan_search reckons a search's memory with them.
std::vector<ColumnBound> host_column_bounds(const HostData& host_data);

// The mask's lists built into `work` and the data a search reads, as a
// whole search and one part of it both start; convert_column then writes
// column v of the data's working forms (32-bit classes, single memberships).
SearchData prepare_search(const HostData& host_data, const WorkStorage& work);
void convert_column(const HostData& host_data, const WorkStorage& work, std::size_t v);
// The same for rows first_row .. end_row − 1 of column v.
void convert_rows(const HostData& host_data, const WorkStorage& work, std::size_t v, std::size_t first_row,
                  std::size_t end_row);

// Runs the candidates of `range` alone (one part of a split search) on the
// data, as run_mask_search would run them, telling `observer` every record
// and keeping each level's best of the range in `work`; touches no report.
// Its end tells whether the user stopped it, and on how many threads it ran.
LevelSearchResult run_part_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                                  const CandidateRange& range, SearchObserver& observer, const SearchControl& control);

SearchResult run_mask_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                             const SearchOutputs& outputs, const SearchControl& control = {},
                             SearchObserver* also_told = nullptr);

}  // namespace mask_search

#endif
