// Enumeration of the candidate masks level by level, their evaluation in
// batches on the thread crew, and the choice of the best in enumeration order.
#include "mask_search/level_search.h"

#include <algorithm>
#include <limits>

#include "host/work_memory.h"
#include "mask_search/sparse_evaluation.h"
#include "mask_search/thread_crew.h"

namespace mask_search {

namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// The running state of one search.
struct SearchProgress {
  std::int64_t evaluation_number = 0;
  SearchObserver& observer;
};

// The first candidate of level k: the first k candidate inputs, then every output.
void form_first_candidate(std::span<std::int32_t> candidate, std::size_t k, const MaskLists& lists) {
  std::copy_n(lists.input_list.begin(), k, candidate.begin());
  std::copy(lists.output_list.begin(), lists.output_list.end(), candidate.begin() + static_cast<std::ptrdiff_t>(k));
}

// The blocks of one level: the candidates and the measures of one batch.
struct LevelBlocks {
  std::int32_t* candidates = nullptr;
  Measures* measures = nullptr;
};

void release_level_blocks(LevelBlocks& blocks) {
  host::release_block(blocks.candidates);
  host::release_block(blocks.measures);
  blocks = LevelBlocks{};
}

// Obtains the blocks of a batch of `batch` candidates of `entries` positions,
// zero-filled, in the order of LevelBlocks. False, with nothing held, when the
// host refuses one.
bool obtain_level_blocks(std::size_t batch, std::size_t entries, LevelBlocks& blocks) {
  blocks.candidates = static_cast<std::int32_t*>(host::try_obtain_block(batch * entries, sizeof(std::int32_t)));
  if (blocks.candidates != nullptr)
    blocks.measures = static_cast<Measures*>(host::try_obtain_block(batch, sizeof(Measures)));
  if (blocks.measures != nullptr) return true;
  release_level_blocks(blocks);
  return false;
}

// Evaluates every candidate of level k, keeping the level's best in `results`.
SearchEnd search_level(SearchEvaluation& evaluation, std::size_t k, const MaskLists& lists, int quality_switch,
                       const LevelResults& results, SearchProgress& progress, const SearchControl& control) {
  const std::size_t entries = k + lists.output_list.size();
  const LevelPlan plan = plan_level(evaluation.ranked.windows, k, lists, evaluation.scratches.size(), control);
  LevelBlocks blocks;
  if (!obtain_level_blocks(plan.batch, entries, blocks)) return SearchEnd::out_of_memory;
  const auto batch_candidate = [&](std::size_t i) {
    return std::span<const std::int32_t>(blocks.candidates + i * entries, entries);
  };
  ThreadCrew crew(plan.workers, [&](std::size_t worker, std::size_t i) {
    blocks.measures[i] =
        evaluate_sparse(evaluation.ranked, batch_candidate(i), k, evaluation.scratches[worker], quality_switch);
  });

  const std::size_t max_complexity = results.candidate.size();
  const std::span<std::int32_t> cursor = results.candidate.first(entries);
  const std::span<std::int32_t> best_mask = results.level_masks.subspan((k - 1) * max_complexity, entries);
  form_first_candidate(cursor, k, lists);
  results.level_quality[k - 1] = 0.0f;
  // A level that never rises above quality 0 names no candidate in its summary.
  std::int64_t best_evaluation_number = 0;

  SearchEnd end = SearchEnd::complete;
  bool more = true;
  while (more && end == SearchEnd::complete) {
    std::size_t count = 0;
    for (; more && count < plan.batch; ++count) {
      std::copy(cursor.begin(), cursor.end(), blocks.candidates + count * entries);
      more = next_combination(cursor.first(k), lists.input_list);
    }
    const bool stopped = !crew.run_batch(count, plan.run, control.interrupt_pending);
    if (stopped) {
      end = SearchEnd::interrupted;
      break;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Measures& m = blocks.measures[i];
      ++progress.evaluation_number;
      progress.observer.on_candidate({batch_candidate(i), k, m, progress.evaluation_number});
      if (m.quality > results.level_quality[k - 1]) {
        results.level_entropy[k - 1] = m.entropy;
        results.level_reduction[k - 1] = m.reduction;
        results.level_quality[k - 1] = m.quality;
        best_evaluation_number = progress.evaluation_number;
        const std::span<const std::int32_t> best = batch_candidate(i);
        std::copy(best.begin(), best.end(), best_mask.begin());
      }
    }
  }
  if (end == SearchEnd::complete)
    progress.observer.on_level_summary({k, results.level_quality[k - 1], best_evaluation_number});
  release_level_blocks(blocks);
  return end;
}

// The lowest level whose best quality is the highest.
std::size_t choose_best_level(std::span<const float> level_quality, std::size_t levels) {
  std::size_t best = 1;
  for (std::size_t k = 2; k <= levels; ++k)
    if (level_quality[k - 1] > level_quality[best - 1]) best = k;
  return best;
}

}  // namespace

std::uint64_t candidate_count(std::size_t n_in, std::size_t levels) {
  std::uint64_t total = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    const std::uint64_t level = binomial(n_in, k);
    total = level > saturated - total ? saturated : total + level;
  }
  return total;
}

std::size_t level_count(std::size_t max_complexity, std::size_t n_in, std::size_t n_out) {
  if (max_complexity <= n_out) return 0;
  return std::min(max_complexity - n_out, n_in);
}

bool next_combination(std::span<std::int32_t> inputs, std::span<const std::int32_t> input_list) {
  const std::size_t k = inputs.size();
  const std::size_t n_in = input_list.size();
  // The candidate holds positions; since input_list is increasing, a position's
  // index in the list is found by binary search, and comparing positions compares indices.
  const auto index_of = [&](std::int32_t position) {
    return static_cast<std::size_t>(std::lower_bound(input_list.begin(), input_list.end(), position) -
                                    input_list.begin());
  };
  // Find the last input that can still move right: input j (0-based) may reach index n_in - k + j.
  std::size_t j = k;
  while (j > 0 && index_of(inputs[j - 1]) >= n_in - k + (j - 1)) --j;
  if (j == 0) return false;
  std::size_t next = index_of(inputs[j - 1]) + 1;
  for (std::size_t i = j - 1; i < k; ++i) inputs[i] = input_list[next++];
  return true;
}

LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           int quality_switch, const LevelResults& results, SearchObserver& observer,
                                           const SearchControl& control) {
  const std::size_t n_out = lists.output_list.size();
  const std::size_t levels = level_count(max_complexity, lists.input_list.size(), n_out);
  SearchProgress progress{0, observer};
  observer.on_header();

  LevelSearchResult result;
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  SearchEvaluation evaluation;
  if (set_up_evaluation(data, levels + n_out, search_workers(windows, lists, levels, control), evaluation)) {
    for (std::size_t k = 1; k <= levels && result.end == SearchEnd::complete; ++k) {
      result.end = search_level(evaluation, k, lists, quality_switch, results, progress, control);
      if (result.end == SearchEnd::complete) result.levels_searched = k;
    }
    release_evaluation(evaluation);
  } else {
    result.end = SearchEnd::out_of_memory;
  }

  result.best_level = choose_best_level(results.level_quality, result.levels_searched);
  const std::span<std::int32_t> best = results.candidate.first(result.best_level + n_out);
  if (result.levels_searched == 0) {
    std::fill(best.begin(), best.end(), 0);
  } else {
    const auto best_column = results.level_masks.subspan((result.best_level - 1) * max_complexity, best.size());
    std::copy(best_column.begin(), best_column.end(), best.begin());
  }
  return result;
}

}  // namespace mask_search
