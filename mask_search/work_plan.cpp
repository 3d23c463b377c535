// The cut of a search's work into levels, batches and runs (mask_search/work_plan.h).
#include "mask_search/work_plan.h"

#include <algorithm>

namespace mask_search {

namespace {

// Window × sampling entries a worker evaluates per batch (some tens of
// milliseconds); SearchControl's most_candidates_per_worker bounds its
// candidates.
constexpr std::uint64_t batch_entries_per_worker = std::uint64_t{1} << 26;
// The fewest consecutive candidates of a run, where the batch has them for
// every worker: the next candidate reuses the leading layers of the last.
constexpr std::size_t least_run = 8;

// The cut of level k on at most `threads` workers, each entry of its
// candidates costing `cost`.
LevelPlan plan_level(std::size_t windows, std::size_t k, const MaskLists& lists, std::size_t threads,
                     const SearchControl& control, std::uint64_t cost) {
  const std::uint64_t level_candidates = binomial(lists.input_list.size(), k);
  const std::uint64_t candidate_entries = std::uint64_t{windows} * (k + lists.output_list.size());
  const std::uint64_t per_worker = std::clamp<std::uint64_t>(
      batch_entries_per_worker / candidate_entries, 1, std::max<std::uint64_t>(control.most_candidates_per_worker, 1));
  std::uint64_t workers = std::min<std::uint64_t>(std::max<std::size_t>(threads, 1), level_candidates);
  if (control.least_worker_entries != 0)
    workers = std::min(workers, saturating_product(saturating_product(level_candidates, candidate_entries), cost) /
                                    control.least_worker_entries);
  LevelPlan plan;
  plan.workers = static_cast<std::size_t>(std::max<std::uint64_t>(workers, 1));
  plan.batch = static_cast<std::size_t>(std::min(level_candidates, plan.workers * per_worker));
  plan.run = run_length(plan.batch, plan.workers);
  return plan;
}

}  // namespace

std::size_t run_length(std::size_t batch, std::size_t workers) {
  // Runs short enough that every worker takes several per batch, and long
  // enough to keep the layers of consecutive candidates.
  const auto ceiling = [](std::size_t a, std::size_t b) { return (a + b - 1) / b; };
  workers = std::max<std::size_t>(workers, 1);
  return std::max<std::size_t>(
      {ceiling(batch, 4 * workers), std::min(ceiling(batch, workers), least_run), std::size_t{1}});
}

LevelCost every_level_costs(std::uint64_t cost) {
  return [cost](std::size_t /*k*/) { return cost; };
}

WorkPlan plan_work(std::size_t windows, const MaskLists& lists, std::size_t levels, std::size_t threads,
                   const SearchControl& control, const LevelCost& cost) {
  WorkPlan plan;
  for (std::size_t k = 1; k <= levels; ++k) {
    const LevelPlan& level = plan.levels.emplace_back(plan_level(windows, k, lists, threads, control, cost(k)));
    plan.workers = std::max(plan.workers, level.workers);
    plan.most_candidates = std::max(plan.most_candidates, level.batch);
    plan.most_positions = std::max(plan.most_positions, level.batch * (k + lists.output_list.size()));
  }
  // Room for the round of the next levels' candidates that tops up a batch
  // ending a level.
  plan.most_candidates += plan.workers - 1;
  plan.most_positions += (plan.workers - 1) * (levels + lists.output_list.size());
  return plan;
}

}  // namespace mask_search
