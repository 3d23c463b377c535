// A search split into parts: the plan that cuts its candidates into runs of
// about equal work, the evaluation of one run anywhere, and the merge of the
// runs' results into the outputs and the report of one search.
//
// Parts and results travel between processes as columns of doubles (the
// only values every host and engine carries unchanged); each ends with a
// checksum of what comes before it, and each holds the fingerprint of the
// search it belongs to: the data, the mask, the complexity and the settings.
#ifndef TOOLBOX_SEARCH_PART_H
#define TOOLBOX_SEARCH_PART_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mask_search/level_search.h"
#include "mask_search/search_driver.h"

namespace split_search {

// A 64-bit hash of a sequence of 64-bit words, in four lanes so that long
// data hash at the speed of memory. Not cryptographic: it tells apart the
// data of different searches and finds a corrupted value.
class WordHash {
 public:
  void add(std::uint64_t word) noexcept;
  void add(double value) noexcept;
  void add(std::span<const double> values) noexcept;
  std::uint64_t value() const noexcept;

 private:
  std::uint64_t lanes_[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0xD6E8FEB86659FD93u};
  std::uint64_t count_ = 0;
};

// The fingerprint of a search: its data, mask and complexity and the
// settings that change its outputs or its report.
std::uint64_t search_fingerprint(const mask_search::HostData& host_data, std::size_t max_complexity);

// The report of a split search: 0 none, 1 the whole report, 2 the file only
// created; as report_mode gives it.
std::int32_t report_code(mask_search::ReportMode mode) noexcept;

// One part: which search, which of how many, its candidates and what the
// evaluation needs beyond the data.
struct SearchPart {
  std::uint64_t fingerprint = 0;
  std::uint64_t index = 1;  // k of count, from 1
  std::uint64_t count = 1;
  mask_search::CandidateRange range;  // by evaluation number in the whole search
  std::int32_t quality_switch = 0;
  mask_search::ReportMode report_mode = mask_search::ReportMode::none;
  double miss_data = 0.0;
  std::uint64_t max_complexity = 0;
  mask_search::MaskDimensions mask_dimensions;
  std::vector<std::int32_t> input_list;
  std::vector<std::int32_t> output_list;
};

// The most parts of a plan, and the most candidates of a split search: each
// evaluation number must stay exact in a double.
inline constexpr std::uint64_t most_parts = std::uint64_t{1} << 20;
inline constexpr std::uint64_t most_split_candidates = std::uint64_t{1} << 53;

// Consecutive candidates, by evaluation number, that weigh `weight` each.
struct WeightedRun {
  std::uint64_t first = 1;
  std::uint64_t count = 1;
  std::uint64_t weight = 1;
};

// What a plan knows of the cost of a search's candidates: its windows, and
// the distinct classes of the column of each candidate input (in the order
// of the input list) and of each output.
struct SearchShape {
  std::size_t windows = 1;  // W = R − M + 1
  std::vector<std::uint32_t> input_radices;
  std::vector<std::uint32_t> output_radices;
  std::size_t levels = 1;
};

// The distinct classes of every data column, as the evaluation ranks them,
// where a column's class range is at most 2^20 wide (counted in a table of
// that many bytes at most); min(range, R) for a wider one.
std::vector<std::uint32_t> column_radices(const mask_search::HostData& host_data);
// The shape of the search of levels 1..levels of the mask lists on the data.
SearchShape search_shape(const mask_search::HostData& host_data, std::span<const std::int32_t> input_list,
                         std::span<const std::int32_t> output_list, std::size_t levels);

// The modelled cost of evaluating one candidate of `entries` sampling
// variables over `windows` windows, whose inputs' key range (the product of
// their columns' classes) is `input_range` and outputs' `output_range`,
// both saturated: its keys, its dense table or the sort of its windows, and
// the entropy terms of its occurring cells and input states, in about
// tenths of a nanosecond of one thread. A model, never a timing: the same
// inputs give the same cost on every machine.
std::uint64_t modelled_cost(std::size_t windows, std::size_t entries, std::uint64_t input_range,
                            std::uint64_t output_range);

// The candidates of levels 1..shape.levels in evaluation order as runs of
// consecutive candidates, each weighing the mean modelled cost of candidates
// taken evenly from it (every candidate of a small level), the weights
// scaled so that their sum over the search stays below 2^62.
std::vector<WeightedRun> modelled_weights(const SearchShape& shape);

// Cuts the candidates of `runs` (consecutive, from candidate 1, weights of
// at least 1 whose sum stays below 2^62) into min(parts, candidates) ranges
// in evaluation order, of about equal weight: each range ends at the first
// candidate at which the weight up to it reaches its share, and holds at
// least one candidate.
std::vector<mask_search::CandidateRange> cut_runs(std::span<const WeightedRun> runs, std::uint64_t parts);

// The plan's cut of a search of `shape` into min(parts, candidates) ranges
// of about equal modelled cost.
std::vector<mask_search::CandidateRange> plan_ranges(const SearchShape& shape, std::uint64_t parts);

// The column of a part, ending with its checksum; and back, false when it
// is not a whole, unchanged part.
std::vector<double> encode_part(const SearchPart& part);
bool decode_part(std::span<const double> column, SearchPart& part);

// The length of the result column of `part`.
std::size_t result_length(const SearchPart& part);

// Evaluates `part` on the data, with the blocks `work` of one search of
// part.max_complexity, and writes its result column to `result`
// (result_length(part) values): the part's best of every level it meets
// and, when the part asks for the report, the entropy and quality of every
// candidate. Not complete when the user stopped it (`result` is then not
// whole).
struct PartEvaluation {
  bool complete = false;
  std::size_t threads = 1;  // the most threads that evaluated one of its levels
};
PartEvaluation evaluate_part(const mask_search::HostData& host_data, const SearchPart& part,
                             const mask_search::WorkStorage& work, const mask_search::SearchControl& control,
                             std::span<double> result);

// What is wrong with the parts and results handed to a merge, found before
// anything is merged or written; `position` is the 1-based place of the
// value in its list, `index` the part it names (0 when unknown).
struct MergeCheck {
  enum Kind { none, corrupt_plan, corrupt_result, other_search, duplicate_part, missing_part };
  Kind kind = none;
  std::size_t position = 0;
  std::uint64_t index = 0;
  const char* fault = nullptr;  // what is wrong with a corrupted result whose checksum holds
};

// A checked split search, ready to merge: the plan's first part stands for
// the settings, and the results are in the order of their parts.
struct SplitSearch {
  SearchPart plan;
  std::vector<std::span<const double>> results;  // result columns by part index
  std::size_t levels = 0;                        // L
  std::uint64_t candidates = 0;                  // of the levels 1..L
};

// Checks the parts of one plan (every part once) and their results: each
// result whole and unchanged, of this search and plan, each part's result
// given once, none missing.
MergeCheck check_split_search(std::span<const std::span<const double>> parts,
                              std::span<const std::span<const double>> results, SplitSearch& search);

// The five outputs of one search from the results, and its report appended
// to REPORT.DAT as one search appends it.
mask_search::ReportTrouble merge_split_search(const SplitSearch& search, const mask_search::SearchOutputs& outputs);

}  // namespace split_search

#endif
