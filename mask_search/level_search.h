// The complexity-level search: every mask of k candidate inputs and all outputs,
// for k = 1 .. L, each level's best mask and the best level overall.
#ifndef TOOLBOX_LEVEL_SEARCH_H
#define TOOLBOX_LEVEL_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "mask_search/combinations.h"
#include "mask_search/search_types.h"
#include "mask_search/sparse_evaluation.h"
#include "mask_search/work_plan.h"

namespace mask_search {

// Storage of the search's results, provided zero-filled by the caller and sized
// by max_complexity; the first L slots of each level table are used.
struct LevelResults {
  std::span<float> level_entropy;       // max_complexity
  std::span<float> level_reduction;     // max_complexity
  std::span<float> level_quality;       // max_complexity
  std::span<std::int32_t> level_masks;  // max_complexity × max_complexity; column k - 1 holds level k's best mask
  std::span<std::int32_t> candidate;    // max_complexity; holds the best mask when the search ends
};

// One evaluated candidate as the search tells it.
struct CandidateRecord {
  std::span<const std::int32_t> candidate;  // mask positions, inputs then outputs; valid during the call only
  std::size_t level = 0;                    // k
  Measures measures;
  std::int64_t evaluation_number = 0;  // 1 for the search's first candidate
};

// The end of one level as the search tells it.
struct LevelSummaryRecord {
  std::size_t level = 0;                    // k
  float best_quality = 0.0f;                // the level's best quality, 0 when none rose above 0
  std::int64_t best_evaluation_number = 0;  // the evaluation number of the level's best, 0 when none
};

// What the search tells as it goes, for the caller to record: the start of the
// search, then every candidate and every level's end. Each call is made on the
// thread that called search_complexity_levels, in the order of the evaluations,
// so an observer needs no lock. The plain observer records nothing.
class SearchObserver {
 public:
  SearchObserver() = default;
  SearchObserver(const SearchObserver&) = delete;
  SearchObserver& operator=(const SearchObserver&) = delete;
  virtual ~SearchObserver() = default;

  virtual void on_header() {}
  virtual void on_candidate(const CandidateRecord& /*record*/) {}
  virtual void on_level_summary(const LevelSummaryRecord& /*record*/) {}
};

// How the search ended: every level searched, or stopped at the user's request.
enum class SearchEnd { complete, interrupted };

struct LevelSearchResult {
  std::size_t best_level = 1;
  std::size_t levels_searched = 0;  // the levels 1..levels_searched were searched and told in full
  SearchEnd end = SearchEnd::complete;
  std::size_t threads = 1;  // the most threads that evaluated one of its levels
};

// L = min(max_complexity - n_out, n_in); 0 when max_complexity does not exceed n_out.
std::size_t level_count(std::size_t max_complexity, std::size_t n_in, std::size_t n_out);

// The lowest of the levels 1..levels whose best quality is the highest (1
// when levels is 0).
std::size_t choose_best_level(std::span<const float> level_quality, std::size_t levels);

// The bytes of work memory that the search of `levels` levels takes at its
// peak on `workers` workers (search_complexity_levels with control.threads =
// workers): the ranked data with its workspace or with the scratch of every
// worker, each worker's thread stack, and the blocks of the largest batch.
// `data` gives the sizes only; `columns` bounds the distinct classes of each
// column and tells whether it may hold the missing-data class.
std::uint64_t search_work_bytes(const SearchData& data, std::span<const ColumnBound> columns, const MaskLists& lists,
                                std::size_t levels, std::size_t workers, const SearchControl& control);

// Searches every level (1 <= max_complexity - n_out is the caller's to ensure),
// telling `observer` of the search's start, every candidate and every level's
// end. On return `results.candidate` starts with the best searched level's
// mask: its best_level inputs, then the outputs (all 0 when no level found a
// mask of quality above 0).
//
// Every candidate is measured by evaluate_sparse_run, a worker's run of a
// batch at a time. Before it tells anything the
// search obtains every block it uses, on the calling thread and uninitialised:
// the ranked data and, while it ranks, a workspace for each column ranked at
// once; the orders of the columns of many classes, which every worker reads
// (sparse_evaluation.h); the evaluation scratch of every worker, laid out
// for what the search's candidates can need; the candidates and the
// measures of the largest batch. Each worker clears the tables of its scratch that must start
// at zero on its own thread. A batch is
// a run of consecutive candidates of a level, or the last of a level and
// the first of the next levels, up to a whole round of its workers (work_plan.h);
// the workers take runs of it in
// turn and write each candidate's measures to its place, and the calling
// thread then tells them to `observer`, each level's summary after its last
// candidate, and keeps each level's best in enumeration order. The records, the results and every block are therefore
// the same for any number of threads, and every block is obtained and
// released, and every observer call made, on the calling thread; at the end
// the ranked data, the column orders, the scratch, then the batch blocks are
// released.
//
// An interrupt stops the search between candidates: the levels of the batch
// under way are abandoned untold (no summary), every block is released, and
// the result says so. Where the host refuses the scratch of several workers (returns null),
// one evaluates; any other block it refuses ends the call as out of memory.
//
// `prepare_column`, where given, makes column v of the data ready (writes its
// classes and memberships) before the column is ranked; the columns are
// prepared, ranked and ordered on the search's workers, each column on one
// of them, or, where the search has more workers than columns and the
// columns are long, ranked in blocks of rows on all of them
// (rank_columns_in_blocks) once every column is prepared.
using ColumnStep = std::function<void(std::size_t column)>;
LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           int quality_switch, const LevelResults& results, SearchObserver& observer,
                                           const SearchControl& control = {}, const ColumnStep& prepare_column = {});
// The same with the data made ready a block of rows at a time
// (`prepare_rows`, RowStep of sparse_evaluation.h): where the columns are
// ranked in blocks, each block is made ready on the worker that scans it.
LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           int quality_switch, const LevelResults& results, SearchObserver& observer,
                                           const SearchControl& control, const RowStep& prepare_rows);

// The same search over the candidates of `range` alone (a part of a search
// split across processes): the header, then those candidates with their
// evaluation numbers in the whole search, and a summary of every level the
// range meets, which keeps the best of the range's candidates of that level
// (its best_evaluation_number 0 when none rose above quality 0). The levels
// searched are those the range meets, and `results` holds their bests by the
// same tie rules; results.candidate holds no mask. The range must lie within
// the search's candidates.
LevelSearchResult search_candidate_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                         int quality_switch, const LevelResults& results, SearchObserver& observer,
                                         const CandidateRange& range, const SearchControl& control = {},
                                         const ColumnStep& prepare_column = {});
LevelSearchResult search_candidate_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                         int quality_switch, const LevelResults& results, SearchObserver& observer,
                                         const CandidateRange& range, const SearchControl& control,
                                         const RowStep& prepare_rows);

}  // namespace mask_search

#endif
