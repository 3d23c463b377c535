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

// The thread stack that each worker's thread reserves, which counts against
// a limit of the address space.
constexpr std::uint64_t thread_stack_bytes = std::uint64_t{8} << 20;

// The blocks of the batches: the candidates and the measures of the largest.
struct BatchBlocks {
  std::int32_t* candidates = nullptr;
  Measures* measures = nullptr;
};

// The batches' blocks are sized for the largest batch of any level that
// `workers` could evaluate, as if every level sorted its windows (the most
// workers, and so the largest batches, of any cost), so that they are what
// search_work_bytes counts before the data are ranked.
WorkPlan batch_plan(std::size_t windows, const MaskLists& lists, std::size_t levels, std::size_t workers,
                    const SearchControl& control) {
  return plan_work(windows, lists, levels, workers, control, every_level_costs(sorting_cost));
}

// The candidates of a batch, written by the calling thread before the
// workers read them; their measures, written by the workers.
BatchBlocks obtain_batch_blocks(const WorkPlan& plan) {
  BatchBlocks blocks;
  blocks.candidates =
      static_cast<std::int32_t*>(host::obtain_uninitialised_block(plan.most_positions, sizeof(std::int32_t)));
  blocks.measures = static_cast<Measures*>(host::obtain_uninitialised_block(plan.most_candidates, sizeof(Measures)));
  return blocks;
}

void release_batch_blocks(const BatchBlocks& blocks) {
  host::release_block(blocks.candidates);
  host::release_block(blocks.measures);
}

// The most workers whose share of the evaluation repays the part of the
// search that grows least with them (converting and ranking every sample,
// which all workers share where there are fewer columns than workers, and
// obtaining and first touching the blocks): past about four times the
// evaluation's work over that part, a further worker shortens the search by
// little and holds a scratch of its own. Work is counted in window ×
// sampling entries of a candidate that keeps a dense table (one that sorts
// its windows costs sorting_cost times as much), and a sample of the data
// about `sample_entries` entries.
std::size_t useful_workers(const RankedData& ranked, const MaskLists& lists, std::size_t levels) {
  constexpr std::uint64_t sample_entries = 18;
  const std::vector<ColumnBound> columns = column_bounds(ranked);
  std::uint64_t work = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    const bool sorted = search_needs(ranked.windows, columns, lists.input_list, lists.output_list, k).sorted;
    const std::uint64_t entries = saturating_product(binomial(lists.input_list.size(), k),
                                                     std::uint64_t{ranked.windows} * (k + lists.output_list.size()));
    const std::uint64_t level = saturating_product(entries, sorted ? sorting_cost : 1);
    work = saturating_sum(work, level);
  }
  const std::uint64_t fixed =
      saturating_product(std::uint64_t{ranked.data.recordings} * ranked.data.variables, sample_entries);
  const std::uint64_t useful = saturating_product(work / std::max<std::uint64_t>(fixed, 1), 4);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(useful, 1, std::numeric_limits<std::size_t>::max()));
}

// The blocks of rows of each column where the columns are ranked in blocks:
// some for every worker, of at least 16,384 rows.
std::size_t ranking_blocks(const SearchData& data, std::size_t workers) {
  constexpr std::size_t least_rows = std::size_t{1} << 14;
  const std::size_t wanted = (4 * workers + data.variables - 1) / std::max<std::size_t>(data.variables, 1);
  return std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(data.recordings / least_rows, 1));
}

// How the data are made ready: a column at a time, or a block of rows at a
// time (at most one of them; neither: the data are ready).
struct Preparation {
  const ColumnStep* column = nullptr;
  const RowStep* rows = nullptr;
};

LevelSearchResult search_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                               int quality_switch, const LevelResults& results, SearchObserver& observer,
                               const CandidateRange& range, const SearchControl& control, const Preparation& prepare);

// A run of one level's candidates within a batch: items first .. first +
// count − 1, their mask positions one candidate after another from
// `positions` on in the batch's block.
struct BatchSegment {
  std::size_t k = 1;
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t positions = 0;
  bool ends_level = false;  // the level's last candidates: its summary follows them
};

// The candidates of the levels first_level..levels of a search, handed to
// batches in enumeration order: the cursor (the next candidate) and the
// candidates left of the level under way, and the evaluation number of each
// level's best so far.
class LevelCursor {
 public:
  LevelCursor(const MaskLists& lists, const LevelResults& results, const CandidateRange& range, bool whole,
              std::uint64_t before, std::size_t levels)
      : lists_(lists), results_(results), range_(range), whole_(whole), before_(before), best_(levels + 1, 0) {}

  // Starts level k: its first candidate in the range, its best cleared.
  void open(std::size_t k) {
    k_ = k;
    const std::span<std::int32_t> cursor = this->cursor();
    form_first_candidate(cursor, k, lists_);
    // The whole search takes every candidate of every level, however many.
    LevelShare share{0, UINT64_MAX};
    if (!whole_) {
      share = level_share(lists_.input_list.size(), k, before_, range_);
      before_ += binomial(lists_.input_list.size(), k);
    }
    if (share.skip != 0) combination_at(cursor.first(k), lists_.input_list, share.skip);
    left_ = share.count;
    results_.level_quality[k - 1] = 0.0f;
    // A level that never rises above quality 0 names no candidate in its summary.
    best_[k] = 0;
  }

  std::size_t level() const { return k_; }
  std::size_t entries() const { return k_ + lists_.output_list.size(); }
  bool more() const { return left_ != 0; }
  std::int64_t& best_evaluation_number(std::size_t k) { return best_[k]; }

  // Copies the next candidate to `to` and moves on to the one after it.
  void take(std::int32_t* to) {
    const std::span<std::int32_t> cursor = this->cursor();
    std::copy(cursor.begin(), cursor.end(), to);
    if (--left_ != 0 && !next_combination(cursor.first(k_), lists_.input_list)) left_ = 0;
  }

 private:
  std::span<std::int32_t> cursor() const { return results_.candidate.first(entries()); }

  const MaskLists& lists_;
  const LevelResults& results_;
  CandidateRange range_;
  bool whole_;
  std::uint64_t before_;
  std::size_t k_ = 1;
  std::uint64_t left_ = 0;
  std::vector<std::int64_t> best_;
};

// The next batch, from the level under way on, as `plan` cuts its levels:
// a full batch of that level, or its last candidates, and where those leave
// some of the batch's several workers idle in its last round, the first
// candidates of the next levels up to a whole round (on the most workers of
// the levels it holds), where `top_up` allows it. Fills `segments` and the
// batch's candidates; returns its candidates and workers.
struct BatchCut {
  std::size_t count = 0;
  std::size_t workers = 1;
};

BatchCut fill_batch(LevelCursor& levels, std::size_t last_level, const WorkPlan& plan, bool top_up,
                    const BatchBlocks& blocks, std::vector<BatchSegment>& segments) {
  segments.clear();
  BatchCut cut{0, plan.level(levels.level()).workers};
  std::size_t capacity = plan.level(levels.level()).batch, positions = 0;
  // Within the blocks, which hold the plan's largest batch and a round more.
  const auto fits = [&] {
    return cut.count < capacity && cut.count < plan.most_candidates &&
           positions + levels.entries() <= plan.most_positions;
  };
  while (true) {
    BatchSegment segment{levels.level(), cut.count, 0, positions, false};
    for (; levels.more() && fits(); ++cut.count, ++segment.count, positions += levels.entries())
      levels.take(blocks.candidates + positions);
    segment.ends_level = !levels.more();
    segments.push_back(segment);
    if (!segment.ends_level || levels.level() == last_level) return cut;
    levels.open(levels.level() + 1);
    // A level too small for workers stays with the calling thread alone.
    if (!top_up || cut.workers <= 1) return cut;
    cut.workers = std::max(cut.workers, plan.level(levels.level()).workers);
    capacity = (cut.count + cut.workers - 1) / cut.workers * cut.workers;
    if (cut.count == capacity) return cut;
  }
}

}  // namespace

std::size_t choose_best_level(std::span<const float> level_quality, std::size_t levels) {
  std::size_t best = 1;
  for (std::size_t k = 2; k <= levels; ++k)
    if (level_quality[k - 1] > level_quality[best - 1]) best = k;
  return best;
}

std::size_t level_count(std::size_t max_complexity, std::size_t n_in, std::size_t n_out) {
  if (max_complexity <= n_out) return 0;
  return std::min(max_complexity - n_out, n_in);
}

std::uint64_t search_work_bytes(const SearchData& data, std::span<const ColumnBound> columns, const MaskLists& lists,
                                std::size_t levels, std::size_t workers, const SearchControl& control) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  const ScratchNeeds needs = search_needs(windows, columns, lists.input_list, lists.output_list, levels);
  const WorkPlan batch = batch_plan(windows, lists, levels, workers, control);
  const std::uint64_t batches = std::uint64_t{batch.most_positions} * sizeof(std::int32_t) +
                                std::uint64_t{batch.most_candidates} * sizeof(Measures);
  const std::uint64_t stacks = workers > 1 ? workers * thread_stack_bytes : 0;
  return evaluation_bytes(data, needs, workers) + batches + stacks;
}

LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           int quality_switch, const LevelResults& results, SearchObserver& observer,
                                           const SearchControl& control, const ColumnStep& prepare_column) {
  return search_candidate_range(data, max_complexity, lists, quality_switch, results, observer, {}, control,
                                prepare_column);
}

LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           int quality_switch, const LevelResults& results, SearchObserver& observer,
                                           const SearchControl& control, const RowStep& prepare_rows) {
  return search_candidate_range(data, max_complexity, lists, quality_switch, results, observer, {}, control,
                                prepare_rows);
}

LevelSearchResult search_candidate_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                         int quality_switch, const LevelResults& results, SearchObserver& observer,
                                         const CandidateRange& range, const SearchControl& control,
                                         const ColumnStep& prepare_column) {
  return search_range(data, max_complexity, lists, quality_switch, results, observer, range, control,
                      {prepare_column ? &prepare_column : nullptr, nullptr});
}

LevelSearchResult search_candidate_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                         int quality_switch, const LevelResults& results, SearchObserver& observer,
                                         const CandidateRange& range, const SearchControl& control,
                                         const RowStep& prepare_rows) {
  return search_range(data, max_complexity, lists, quality_switch, results, observer, range, control,
                      {nullptr, prepare_rows ? &prepare_rows : nullptr});
}

namespace {

LevelSearchResult search_range(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                               int quality_switch, const LevelResults& results, SearchObserver& observer,
                               const CandidateRange& range, const SearchControl& control, const Preparation& prepare) {
  const std::size_t n_out = lists.output_list.size();
  const std::size_t n_in = lists.input_list.size();
  const std::size_t all_levels = level_count(max_complexity, n_in, n_out);
  // The levels that the range meets, and the candidates before the first
  // (a range lies within the search, of fewer than 2^64 candidates).
  const LevelsMet met = levels_met(n_in, all_levels, range);
  const std::size_t first_level = met.first_level;
  std::uint64_t before = met.before;
  const bool whole = range.first == 1 && range.last == UINT64_MAX;
  const std::size_t levels = met.last_level;
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  SearchProgress progress{static_cast<std::int64_t>(range.first - 1), observer};
  LevelSearchResult result;

  // Every block of the search, and the data made ready on the crew, before
  // anything is told. The crew first ranks the columns, at most one worker
  // each, or, where the columns are fewer than the workers and long, in
  // blocks of rows on every worker; then it grows to the workers that the
  // ranked data show to be worth their scratch.
  const std::size_t planned = plan_work(windows, lists, levels, control.threads, control, every_level_costs(1)).workers;
  const bool in_blocks = data.variables < planned && ranking_blocks(data, planned) > 1;
  ThreadCrew crew(in_blocks ? planned : std::min(planned, std::max<std::size_t>(data.variables, 1)));
  SearchEvaluation evaluation;
  const std::size_t workspaces = ranking_workspaces(data, crew.workers());
  obtain_ranking_blocks(data, workspaces, evaluation);
  if (data.variables < crew.workers() && ranking_blocks(data, crew.workers()) > 1) {
    // Fewer columns than workers, and long enough for blocks: every worker
    // takes blocks of rows, of columns made ready whole before.
    const ItemRunner run = [&](std::size_t count, const ItemWork& item) {
      crew.run_batch(count, 1, crew.workers(), nullptr, item);
    };
    if (prepare.column != nullptr) run(data.variables, [&](std::size_t, std::size_t v) { (*prepare.column)(v); });
    rank_columns_in_blocks(data, evaluation, ranking_blocks(data, crew.workers()), run,
                           prepare.rows != nullptr ? *prepare.rows : RowStep{});
  } else {
    crew.run_batch(data.variables, 1, workspaces, nullptr, [&](std::size_t worker, std::size_t v) {
      if (prepare.column != nullptr) (*prepare.column)(v);
      if (prepare.rows != nullptr) (*prepare.rows)(v, 0, data.recordings);
      rank_column_of(data, v, evaluation.ranked_storage, ranking_workspace(data, evaluation, worker));
    });
  }
  // The columns with many classes ordered by class, one column per worker,
  // for every worker to walk.
  obtain_column_orders(data, evaluation);
  crew.run_batch(evaluation.ordered_columns.size(), 1, workspaces, nullptr, [&](std::size_t worker, std::size_t i) {
    order_column(data, i, evaluation, ranking_workspace(data, evaluation, worker));
  });
  // The ranks tell what each level's candidates cost, and so how many
  // workers are worth their scratch (every one where the control shares out
  // any work at all).
  const RankedData ranked = ranked_view(data, evaluation.ranked_storage);
  const std::vector<ColumnBound> columns = column_bounds(ranked);
  const LevelCost level_cost = [&](std::size_t k) {
    return search_needs(windows, columns, lists.input_list, lists.output_list, k).sorted ? sorting_cost : 1;
  };
  std::size_t wanted = plan_work(windows, lists, levels, control.threads, control, level_cost).workers;
  if (control.least_worker_entries != 0) wanted = std::min(wanted, useful_workers(ranked, lists, levels));
  crew.grow(wanted);
  obtain_scratch(data, lists.input_list, lists.output_list, levels, std::min(crew.workers(), wanted), evaluation);
  const std::size_t workers = std::min(crew.workers(), evaluation.scratches.size());
  // The cut of every level on the workers the search has, and the blocks of its batches.
  const WorkPlan plan = plan_work(windows, lists, levels, workers, control, level_cost);
  const BatchBlocks blocks = obtain_batch_blocks(batch_plan(windows, lists, levels, workers, control));
  crew.run_on_each(workers, [&](std::size_t worker) { clear_sparse_scratch(evaluation.scratches[worker]); });
  observer.on_header();

  std::vector<BatchSegment> segments;
  const ThreadCrew::RunWork evaluate = [&](std::size_t worker, std::size_t first, std::size_t count) {
    for (const BatchSegment& segment : segments) {
      const std::size_t begin = std::max(first, segment.first);
      const std::size_t end = std::min(first + count, segment.first + segment.count);
      if (begin >= end) continue;
      const std::size_t entries = segment.k + n_out;
      const std::span<const std::int32_t> candidates(
          blocks.candidates + segment.positions + (begin - segment.first) * entries, (end - begin) * entries);
      evaluate_sparse_run(evaluation.ranked, candidates, segment.k, evaluation.scratches[worker], quality_switch,
                          {blocks.measures + begin, end - begin});
    }
  };
  // Candidates evaluated in groups share their reading of the windows, so
  // that a longer run costs them little more: the plan's runs then balance
  // a level of few of them, and the last round is left as it is. Candidates
  // evaluated one at a time (sorting or walking their windows, or with
  // missing data) fill it with the next levels'.
  const bool top_up = evaluation.scratches.front().group == 0;
  LevelCursor cursor(lists, results, range, whole, before, levels);
  if (first_level <= levels) cursor.open(first_level);
  for (bool more = first_level <= levels; more;) {
    const BatchCut cut = fill_batch(cursor, levels, plan, top_up, blocks, segments);
    result.threads = std::max(result.threads, cut.workers);
    if (!crew.run_batch_in_runs(cut.count, run_length(cut.count, cut.workers), cut.workers, control.interrupt_pending,
                                evaluate)) {
      // The levels of the batch are abandoned untold.
      result.end = SearchEnd::interrupted;
      break;
    }
    for (const BatchSegment& segment : segments) {
      const std::size_t k = segment.k;
      std::int64_t& best_number = cursor.best_evaluation_number(k);
      const std::span<std::int32_t> best_mask = results.level_masks.subspan((k - 1) * max_complexity, k + n_out);
      for (std::size_t i = segment.first; i < segment.first + segment.count; ++i) {
        const Measures& m = blocks.measures[i];
        const std::span<const std::int32_t> candidate(
            blocks.candidates + segment.positions + (i - segment.first) * (k + n_out), k + n_out);
        ++progress.evaluation_number;
        progress.observer.on_candidate({candidate, k, m, progress.evaluation_number});
        if (m.quality > results.level_quality[k - 1]) {
          results.level_entropy[k - 1] = m.entropy;
          results.level_reduction[k - 1] = m.reduction;
          results.level_quality[k - 1] = m.quality;
          best_number = progress.evaluation_number;
          std::copy(candidate.begin(), candidate.end(), best_mask.begin());
        }
      }
      if (!segment.ends_level) continue;
      progress.observer.on_level_summary({k, results.level_quality[k - 1], best_number});
      result.levels_searched = k;
      more = k < levels;
    }
  }
  release_evaluation(evaluation);
  release_batch_blocks(blocks);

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

}  // namespace

}  // namespace mask_search
