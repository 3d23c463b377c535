// How the work of a search is cut: how many workers evaluate each level, and
// in batches and runs of how many candidates. The cut changes no result.
#ifndef TOOLBOX_WORK_PLAN_H
#define TOOLBOX_WORK_PLAN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "mask_search/combinations.h"

namespace mask_search {

// The mask positions of the candidate inputs and of the outputs, each in increasing order.
struct MaskLists {
  std::span<const std::int32_t> input_list;   // n_in >= 1
  std::span<const std::int32_t> output_list;  // n_out >= 1
};

// How the search runs: on how many threads, and how it learns that the user
// wants it stopped.
struct SearchControl {
  std::size_t threads = 1;  // evaluating threads, at least 1; the search may use fewer
  // Polled on the calling thread: between candidates on one thread; as the
  // workers start and at least every 20 ms while they evaluate. Null: never stopped.
  bool (*interrupt_pending)() = nullptr;
  // The bytes of work memory the process may still obtain (the gateway asks
  // the system); the largest maximum where nothing is known.
  std::uint64_t memory_budget_bytes = UINT64_MAX;
  // How the work is cut, which changes no result: each worker is given at
  // least this many window × sampling entries of a level, so that a small
  // level goes to fewer workers or to the calling thread alone, and no more
  // workers evaluate than repay the search's part that does not grow with
  // them (0: any work is shared out, on every thread); a worker takes at most
  // this many candidates per batch.
  std::uint64_t least_worker_entries = std::uint64_t{1} << 18;
  std::uint64_t most_candidates_per_worker = 1024;
};

// The cut of one level.
struct LevelPlan {
  std::size_t workers = 1;
  std::size_t batch = 1;  // candidates per batch
  std::size_t run = 1;    // consecutive candidates a worker takes at a time
};

// What a window × sampling entry costs a candidate that sorts its windows by
// key, in entries of one that keeps a dense table.
inline constexpr std::uint64_t sorting_cost = 16;

// What a window × sampling entry of a candidate of level k costs: 1, or
// sorting_cost where the level's candidates sort their windows.
using LevelCost = std::function<std::uint64_t(std::size_t k)>;
// Every entry of every level costing `cost`.
LevelCost every_level_costs(std::uint64_t cost);

// The consecutive candidates a worker takes at a time from a batch of
// `batch` candidates on `workers` workers.
std::size_t run_length(std::size_t batch, std::size_t workers);

// The cut of every level of a search, made once and handed to what sizes
// and runs its batches. A batch that ends a level, and whose last round
// would leave some of its workers idle, takes the first candidates of the
// next levels up to a whole round (on the most workers of those levels):
// the batch blocks have room for them.
struct WorkPlan {
  std::vector<LevelPlan> levels;    // [k - 1]: the cut of level k
  std::size_t workers = 1;          // the most that some level uses
  std::size_t most_candidates = 1;  // of a batch of any level, with the room of a round
  std::size_t most_positions = 1;   // mask positions of the candidates of a batch, with that room
  const LevelPlan& level(std::size_t k) const { return levels[k - 1]; }
};

// The cut of the levels 1..levels of a search over `windows` windows, on at
// most `threads` workers.
WorkPlan plan_work(std::size_t windows, const MaskLists& lists, std::size_t levels, std::size_t threads,
                   const SearchControl& control, const LevelCost& cost);

}  // namespace mask_search

#endif
