// The beam search: level 1 evaluates every mask of one candidate input, and
// level k + 1 the distinct masks made by adding one candidate input to one of
// the `width` best masks of level k. The masks of a level are evaluated in the
// lexicographic order of their input-list indices, as the level search
// enumerates them, and measured by the same sparse evaluation; each level's
// best and the best level follow the level search's tie rules. Where the
// width holds every mask of every level, each level evaluates all its masks
// in the level search's order, and every result and record is the level
// search's.
#ifndef TOOLBOX_BEAM_SEARCH_H
#define TOOLBOX_BEAM_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mask_search/level_search.h"
#include "mask_search/search_driver.h"
#include "mask_search/search_types.h"
#include "mask_search/sparse_evaluation.h"
#include "mask_search/thread_crew.h"
#include "mask_search/work_plan.h"

namespace beam_search {

using mask_search::ColumnBound;
using mask_search::MaskLists;
using mask_search::Measures;
using mask_search::SearchControl;
using mask_search::SearchData;

// A width that keeps every mask of every level.
inline constexpr std::uint64_t full_width = UINT64_MAX;

// The beam's width and its exchanges: after a level's masks (those made from
// the beam), round after round, each of the `exchange` best masks of the
// level that has not been exchanged yet with each of its inputs replaced by
// each input it lacks, the masks not yet evaluated evaluated after the
// level's; at most exchange_rounds rounds, and none where `exchange` is 0.
struct BeamWidth {
  BeamWidth(std::uint64_t beam_width, std::uint64_t exchanged = 0) : width(beam_width), exchange(exchanged) {}
  std::uint64_t width;
  std::uint64_t exchange;
};
inline constexpr std::uint64_t exchange_rounds = 4;

// The most masks that level k of a beam of `width` evaluates: every mask of
// level 1, then min(C(n_in, k), min(width, the bound of level k − 1)·(n_in − k + 1)).
std::vector<std::uint64_t> level_bounds(std::size_t n_in, std::size_t levels, const BeamWidth& width);

// The masks of level k + 1 from the beam: `beam` holds `count` masks of k
// input-list indices each, increasing within a mask and the masks in
// lexicographic order. Writes the distinct masks of one more index to
// `next` in lexicographic order and returns how many; `generated` (count ·
// (n_in − k) · (k + 1) indices) and `order` (count · (n_in − k)) are its
// workspace, and `next` must hold as many masks as `order`.
std::size_t expand_beam(std::span<const std::uint32_t> beam, std::size_t k, std::size_t n_in,
                        std::span<std::uint32_t> generated, std::span<std::uint32_t> order,
                        std::span<std::uint32_t> next);

// The masks of k input-list indices made from each of the masks in `chosen`
// (k indices each, increasing) by replacing one of its inputs with one it
// lacks: distinct, in lexicographic order, into `next` (as many masks as
// `order`); returns how many. `generated` (count · k · (n_in − k) masks) and
// `order` (count · k · (n_in − k)) are its workspace.
std::size_t exchange_masks(std::span<const std::uint32_t> chosen, std::size_t k, std::size_t n_in,
                           std::span<std::uint32_t> generated, std::span<std::uint32_t> order,
                           std::span<std::uint32_t> next);

// The places of the `width` best of a level's measures, in increasing order:
// the highest quality first, a NaN below every number, and among equal
// qualities the earlier mask. `order` holds measures.size() places and
// returns them; the first min(width, measures.size()) are the choice.
std::size_t choose_beam(std::span<const Measures> measures, std::uint64_t width, std::span<std::uint32_t> order);

// The mask positions of masks given by input-list indices (k each): each
// mask's k inputs, then every output, end to end in `positions`.
void mask_positions(std::span<const std::uint32_t> masks, std::size_t k, const MaskLists& lists,
                    std::span<std::int32_t> positions);

// Masks of level k made from the beam of level k − 1, as evaluate_children
// takes them: `positions` as for MaskEvaluator::evaluate; for mask i,
// `parents[i]` the place in `beam` (k − 1 input-list indices each) of a beam
// mask that it adds one input to, and `added[i]` the place in the mask of
// that input; `tasks` (masks) and `runs` (masks + 1) are workspace. Where
// the level keeps only its `kept` best masks (by quality, the earlier of
// equal ones), a mask whose quality is certainly below that of `kept` masks
// of the level that its worker measured before it may be left unmeasured
// (mask_search::unmeasured); 0 measures every mask.
struct ChildMasks {
  std::span<const std::int32_t> positions;
  std::span<const std::uint32_t> beam;
  std::span<const std::uint32_t> parents;
  std::span<const std::uint32_t> added;
  std::span<std::uint32_t> tasks;
  std::span<std::uint32_t> runs;
  std::uint64_t kept = 0;
};

// The most masks a level may keep where masks below them go unmeasured.
inline constexpr std::uint64_t most_kept = 4096;

// For each of `count` masks of k input-list indices in `masks`, made from the
// beam (k − 1 indices each, in lexicographic order), the place of a beam
// mask it adds one input to and the place in it of that input, the input
// placed last where it can be.
void find_parents(std::span<const std::uint32_t> masks, std::size_t k, std::span<const std::uint32_t> beam,
                  std::span<std::uint32_t> parents, std::span<std::uint32_t> added);

// The bytes of the keys of the parents that evaluate_children builds on
// `workers` workers for masks of up to `levels` inputs over `windows` windows.
std::uint64_t parent_key_bytes(std::size_t windows, std::size_t levels, std::size_t workers);

// The evaluation of a search's masks, set up once for masks of up to `levels`
// inputs: the data made ready column by column (`prepare_column`), ranked,
// and the scratch of the workers that the search's work repays, on a crew
// of threads; every block obtained on the calling thread and released when
// the evaluator goes. Any run of masks of one level, a level's whole list
// or a range of it alike, is evaluated alone by `evaluate`, with the same
// bits on any number of workers.
class MaskEvaluator {
 public:
  // `level_masks[k − 1]` bounds the masks of level k, which tells how many
  // workers their work repays.
  MaskEvaluator(const SearchData& data, const MaskLists& lists, std::size_t levels,
                std::span<const std::uint64_t> level_masks, int quality_switch, const SearchControl& control,
                const mask_search::ColumnStep& prepare_column = {});
  MaskEvaluator(const MaskEvaluator&) = delete;
  MaskEvaluator& operator=(const MaskEvaluator&) = delete;
  ~MaskEvaluator();

  std::size_t workers() const noexcept { return workers_; }
  // How many of `count` masks of level k to evaluate at once, so that the
  // workers share them out and the caller hears of them soon.
  std::size_t batch(std::size_t k, std::uint64_t count) const;

  // The measures of `measures.size()` masks of k inputs, laid end to end in
  // `positions` (k inputs, then the outputs, each). False when the user
  // stopped it (the measures are then not all written).
  bool evaluate(std::span<const std::int32_t> positions, std::size_t k, std::span<Measures> measures);

  // The same for masks of level k >= 2 made from the beam of level k − 1,
  // with the same bits: each from the keys of its parent's windows and the
  // one input it adds, its masses added into the dense table in window
  // order and the table read by quick_measures_of_dense_table (or, where
  // the level keeps only its best, quick_measures_reaching), where its
  // columns hold no missing-data class and its keys fit the dense table;
  // otherwise as `evaluate` does. The masks are shared out among the workers
  // one parent's run at a time, so that a worker builds a parent's keys once
  // for a run.
  bool evaluate_children(const ChildMasks& children, std::size_t k, std::span<Measures> measures);

  // Starts a new level: the parents' keys that the workers hold are of the last beam.
  void new_beam() noexcept { ++beam_generation_; }

 private:
  // What a worker holds of the parent it built the keys of last.
  struct ParentKeys {
    std::span<std::uint32_t> layers;  // levels × W: the key of the parent's inputs 0..j, for each j
    // levels × W: for a child whose new input goes to place j, the keys of
    // its windows with that input's rank 0, for a new input of radix
    // `base_radices[j]` (0: not built for this parent)
    std::span<std::uint32_t> bases;
    std::vector<std::uint32_t> base_radices;
    std::span<float> smallest;            // W: the smallest membership of the parent's inputs, the outputs and 1
    std::uint64_t generation = 0;         // the beam it was built of (0: none)
    std::uint32_t parent = 0;             // its place in the beam
    std::vector<std::uint64_t> suffixes;  // the key range of the parent's inputs j.. (k entries)
    // The `kept` best qualities the worker measured in the beam's level, a min-heap.
    std::vector<float> best;
    std::uint64_t best_generation = 0;
  };
  void build_parent(const ChildMasks& children, std::size_t k, std::uint32_t parent, ParentKeys& held) const;
  void build_base(std::size_t k, std::size_t place, std::uint32_t radix, ParentKeys& held) const;
  Measures evaluate_child(const ChildMasks& children, std::size_t k, std::size_t i, std::size_t worker);

  SearchData data_;
  MaskLists lists_;
  int quality_switch_;
  SearchControl control_;
  std::vector<ColumnBound> columns_;
  std::vector<std::uint64_t> costs_;  // [k − 1]: what an entry of a mask of level k costs
  mask_search::ThreadCrew crew_;
  mask_search::SearchEvaluation evaluation_;
  std::size_t workers_ = 1;
  // The outputs' part of every window's key and their smallest membership
  // (with 1), the same for every mask; empty where an output may be missing.
  std::span<std::uint32_t> output_keys_;
  std::span<float> output_smallest_;
  std::uint64_t output_range_ = 1;
  std::vector<ParentKeys> parents_;  // one per worker
  std::uint64_t beam_generation_ = 1;
  void* keys_block_ = nullptr;
};

// The blocks of a beam search: the masks of a level as indices and as
// positions, their measures, the beam and the workspace of its expansion,
// each as long as the largest level needs.
struct BeamBlocks {
  std::span<std::uint32_t> masks;             // a level's masks, k indices each
  std::span<std::int32_t> positions;          // the same as mask positions, with the outputs
  std::span<Measures> measures;               // one per mask
  std::span<std::uint32_t> beam;              // width masks of k indices
  std::span<std::uint32_t> generated;         // the expansion's masks before they are sorted
  std::span<std::uint32_t> order;             // places of masks, sorted
  std::span<std::uint32_t> parents;           // a level's masks: the beam mask each adds an input to
  std::span<std::uint32_t> added;             // and the place of that input
  std::span<std::uint32_t> runs;              // the starts of the runs of masks of one parent
  std::span<std::uint32_t> exchanged;         // a round's masks to exchange
  std::span<std::uint32_t> exchange_parents;  // their masks without one input, the parents of the exchanges
  std::span<std::uint8_t> marks;              // a level's masks: whether exchanged
};

// The bytes of the beam's blocks (BeamBlocks) for levels 1..levels; the
// largest value where they are past any memory.
std::uint64_t beam_block_bytes(std::size_t n_in, std::size_t n_out, std::size_t levels, const BeamWidth& width);

// The bytes of work memory that the beam search takes at its peak on
// `workers` workers: the evaluation's (the ranked data with its workspaces,
// or with the scratch of every worker), the threads' stacks and the beam's blocks.
std::uint64_t beam_work_bytes(const SearchData& data, std::span<const ColumnBound> columns, const MaskLists& lists,
                              std::size_t levels, const BeamWidth& width, std::size_t workers);

// Told the number of masks of a level as it starts.
using LevelStart = std::function<void(std::size_t level, std::uint64_t masks)>;

// The beam search of levels 1..levels (levels = max_complexity − n_out >= 1),
// telling `observer` of its start, every mask evaluated (by evaluation
// number, running on across levels) and every level's end, as the level
// search tells its own; `results` as search_complexity_levels fills it.
// With `every_measure` false (no report is written), a mask whose quality is
// certainly below that of as many masks of its level as the level keeps
// (its beam, its exchanges, its best) may be told as mask_search::unmeasured;
// every result is the same.
mask_search::LevelSearchResult search_beam(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           const BeamWidth& width, int quality_switch,
                                           const mask_search::LevelResults& results,
                                           mask_search::SearchObserver& observer, const SearchControl& control = {},
                                           const mask_search::ColumnStep& prepare_column = {},
                                           const LevelStart& level_start = {}, bool every_measure = true);

// The plan of the beam search on `host_data` before anything is obtained, as
// plan_search makes it for the level search.
mask_search::SearchPlan plan_beam_search(const mask_search::HostData& host_data, std::size_t max_complexity,
                                         const BeamWidth& width, std::uint64_t call_bytes,
                                         const SearchControl& control);

// The whole beam search from the host's data to the five outputs, with
// REPORT.DAT, as run_mask_search runs the level search.
mask_search::SearchResult run_beam_search(const mask_search::HostData& host_data, std::size_t max_complexity,
                                          const BeamWidth& width, const mask_search::WorkStorage& work,
                                          const mask_search::SearchOutputs& outputs, const SearchControl& control = {},
                                          mask_search::SearchObserver* also_told = nullptr,
                                          const LevelStart& level_start = {});

}  // namespace beam_search

#endif
