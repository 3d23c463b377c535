// How the work of a search is cut: how many workers evaluate each level, and
// in batches and runs of how many candidates. The cut changes no result.
#ifndef TOOLBOX_WORK_PLAN_H
#define TOOLBOX_WORK_PLAN_H

#include <cstddef>
#include <cstdint>
#include <span>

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
  std::uint64_t least_worker_entries = std::uint64_t{1} << 21;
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

// The cut of level k of a search over `windows` windows, on at most
// `threads` workers, each entry of its candidates costing `cost` (1, or
// sorting_cost where they sort their windows).
LevelPlan plan_level(std::size_t windows, std::size_t k, const MaskLists& lists, std::size_t threads,
                     const SearchControl& control, std::uint64_t cost = 1);

// The most workers that some level 1..levels uses, each entry costing `cost`.
std::size_t search_workers(std::size_t windows, const MaskLists& lists, std::size_t levels,
                           const SearchControl& control, std::uint64_t cost = sorting_cost);

}  // namespace mask_search

#endif
