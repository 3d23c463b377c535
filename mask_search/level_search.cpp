// Enumeration of the candidate masks level by level, their evaluation on one or
// more threads, and the choice of the best in enumeration order.
#include "mask_search/level_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "host/work_memory.h"
#include "mask_search/sparse_evaluation.h"

namespace mask_search {

namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

// How often the calling thread polls for an interrupt while workers evaluate.
constexpr std::chrono::milliseconds poll_interval{20};
// Window × sampling entries a worker evaluates per batch (a few milliseconds),
// and the most candidates it takes per batch.
// (SearchControl's most_candidates_per_worker bounds the latter.) A level of
// fewer entries than SearchControl's shared_level_entries is over before
// threads would have started.
constexpr std::uint64_t batch_entries_per_worker = std::uint64_t{1} << 24;
// The most bytes of evaluation scratch the search takes for its threads; past
// it fewer threads evaluate.
constexpr std::size_t scratch_budget_bytes = std::size_t{1} << 30;
// Each thread's scratch starts on its own cache line.
constexpr std::size_t cache_line = 64;

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > saturated / b ? saturated : a * b;
}

// C(n, k), saturated.
std::uint64_t binomial(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  k = std::min(k, n - k);
  // c = C(n − k + i, i) after step i; c·(n − k + i) is divisible by i, and by
  // i / g once the common factor g of c and i is taken out of both.
  std::uint64_t c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    const std::uint64_t g = std::gcd(c, i);
    c = saturating_product(c / g, (n - k + i) / (i / g));
    if (c == saturated) return saturated;
  }
  return c;
}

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

// The worker threads of one level, joined when the crew goes out of scope
// (or when starting one of them fails), so that no way out of a level leaves
// a thread running; the work of a batch is a few hundred
// candidates of about equal cost, which a shared counter spreads as evenly as
// a task library would, with no dependency. The workers only evaluate: they
// call nothing of the host.
class EvaluationCrew {
 public:
  // `evaluate(worker, i)` measures candidate i of the batch with the scratch of `worker`.
  EvaluationCrew(std::size_t workers, std::function<void(std::size_t, std::size_t)> evaluate)
      : evaluate_(std::move(evaluate)) {
    threads_.reserve(workers);
    try {
      for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
    } catch (...) {
      join_all();
      throw;
    }
  }
  EvaluationCrew(const EvaluationCrew&) = delete;
  EvaluationCrew& operator=(const EvaluationCrew&) = delete;
  ~EvaluationCrew() { join_all(); }

  // Evaluates candidates 0..count−1 of the batch, each worker taking runs of
  // `run` consecutive candidates; polls `interrupt_pending` while it waits and,
  // once it reports an interrupt, lets every worker stop after its candidate.
  // Returns false when stopped so.
  bool evaluate_batch(std::size_t count, std::size_t run, bool (*interrupt_pending)()) {
    {
      const std::lock_guard lock(mutex_);
      count_ = count;
      run_ = run;
      next_.store(0, std::memory_order_relaxed);
      stop_.store(false, std::memory_order_relaxed);
      running_ = threads_.size();
      ++generation_;
    }
    start_.notify_all();
    std::unique_lock lock(mutex_);
    bool stopped = false;
    while (!done_.wait_for(lock, poll_interval, [this] { return running_ == 0; })) {
      if (stopped || interrupt_pending == nullptr) continue;
      lock.unlock();
      stopped = interrupt_pending();
      if (stopped) stop_.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    return !stopped;
  }

 private:
  void join_all() noexcept {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  void work(std::size_t worker) {
    std::uint64_t seen = 0;
    while (true) {
      std::size_t count = 0, run = 1;
      {
        std::unique_lock lock(mutex_);
        start_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        count = count_;
        run = run_;
      }
      while (!stop_.load(std::memory_order_relaxed)) {
        const std::size_t begin = next_.fetch_add(run, std::memory_order_relaxed);
        if (begin >= count) break;
        const std::size_t end = std::min(begin + run, count);
        for (std::size_t i = begin; i < end && !stop_.load(std::memory_order_relaxed); ++i) evaluate_(worker, i);
      }
      // The measures written above reach the calling thread through the lock.
      const std::lock_guard lock(mutex_);
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::function<void(std::size_t, std::size_t)> evaluate_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  std::uint64_t generation_ = 0;
  std::size_t count_ = 0, run_ = 1, running_ = 0;
  bool quit_ = false;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;  // last, so that the threads end before the rest goes
};

std::size_t round_up(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

// The evaluation scratch of the search: one per thread, each on its own cache
// lines, laid out for the candidates of the deepest level, which serves every
// level. It is held for the whole search because a zero-filled block is zeroed
// on the calling thread and first touched page by page: obtained anew for
// every level, it held back the threads measurably.
struct SearchScratch {
  void* block = nullptr;  // scratches.size() · stride bytes and a cache line of slack
  std::size_t stride = 0;
  std::vector<SparseScratch> scratches;
};

// The blocks of one level: the candidates and the measures of one batch.
struct LevelBlocks {
  std::int32_t* candidates = nullptr;
  Measures* measures = nullptr;
  std::size_t workers = 1;
  std::size_t batch = 1;  // candidates per batch
};

// How many threads evaluate a level of `level_candidates` candidates of
// `candidate_entries` window × sampling entries each, and how many candidates
// a batch holds.
LevelBlocks size_level(std::uint64_t level_candidates, std::uint64_t candidate_entries, std::size_t threads,
                       const SearchControl& control) {
  const std::uint64_t per_worker = std::clamp<std::uint64_t>(
      batch_entries_per_worker / candidate_entries, 1, std::max<std::uint64_t>(control.most_candidates_per_worker, 1));
  std::uint64_t workers = std::min<std::uint64_t>(std::max<std::size_t>(threads, 1), level_candidates);
  if (saturating_product(level_candidates, candidate_entries) < control.shared_level_entries) workers = 1;
  LevelBlocks blocks;
  blocks.workers = static_cast<std::size_t>(std::max<std::uint64_t>(workers, 1));
  blocks.batch = static_cast<std::size_t>(std::min(level_candidates, blocks.workers * per_worker));
  return blocks;
}

std::uint64_t level_entries(const RankedData& ranked, std::size_t k, const MaskLists& lists) {
  return std::uint64_t{ranked.windows} * (k + lists.output_list.size());
}

// Obtains the scratch of every thread that some level uses, or of one thread
// when the host refuses that; false, with nothing held, when it refuses both.
bool obtain_search_scratch(const RankedData& ranked, const MaskLists& lists, std::size_t levels,
                           const SearchControl& control, SearchScratch& scratch) {
  const std::size_t entries = levels + lists.output_list.size();
  scratch.stride = round_up(sparse_scratch_bytes(ranked, entries), cache_line);
  std::size_t workers = 1;
  for (std::size_t k = 1; k <= levels; ++k)
    workers = std::max(workers, size_level(binomial(lists.input_list.size(), k), level_entries(ranked, k, lists),
                                           control.threads, control)
                                    .workers);
  workers = std::min(workers, std::max<std::size_t>(1, scratch_budget_bytes / scratch.stride));
  scratch.block = host::try_obtain_block(workers * scratch.stride + cache_line, 1);
  if (scratch.block == nullptr && workers > 1) {
    workers = 1;
    scratch.block = host::try_obtain_block(scratch.stride + cache_line, 1);
  }
  if (scratch.block == nullptr) return false;
  auto* base = static_cast<std::byte*>(scratch.block);
  base += round_up(reinterpret_cast<std::uintptr_t>(base), cache_line) - reinterpret_cast<std::uintptr_t>(base);
  scratch.scratches.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    scratch.scratches.push_back(carve_sparse_scratch(ranked, entries, {base + w * scratch.stride, scratch.stride}));
  return true;
}

void release_level_blocks(LevelBlocks& blocks) {
  host::release_block(blocks.candidates);
  host::release_block(blocks.measures);
  blocks = LevelBlocks{};
}

// Obtains the blocks of level k, zero-filled, in the order of LevelBlocks.
// False, with nothing held, when the host refuses one.
bool obtain_level_blocks(const RankedData& ranked, std::size_t k, const MaskLists& lists, const SearchControl& control,
                         std::size_t workers, LevelBlocks& blocks) {
  blocks = size_level(binomial(lists.input_list.size(), k), level_entries(ranked, k, lists), workers, control);
  const std::size_t entries = k + lists.output_list.size();
  blocks.candidates = static_cast<std::int32_t*>(host::try_obtain_block(blocks.batch * entries, sizeof(std::int32_t)));
  if (blocks.candidates != nullptr)
    blocks.measures = static_cast<Measures*>(host::try_obtain_block(blocks.batch, sizeof(Measures)));
  if (blocks.measures != nullptr) return true;
  release_level_blocks(blocks);
  return false;
}

bool poll(bool (*interrupt_pending)()) { return interrupt_pending != nullptr && interrupt_pending(); }

// Evaluates every candidate of level k, keeping the level's best in `results`.
SearchEnd search_level(const RankedData& ranked, std::size_t k, const MaskLists& lists, int quality_switch,
                       const LevelResults& results, SearchProgress& progress, const SearchControl& control,
                       std::span<SparseScratch> scratches) {
  const std::size_t entries = k + lists.output_list.size();
  LevelBlocks blocks;
  if (!obtain_level_blocks(ranked, k, lists, control, std::min(control.threads, scratches.size()), blocks))
    return SearchEnd::out_of_memory;
  const auto batch_candidate = [&](std::size_t i) {
    return std::span<const std::int32_t>(blocks.candidates + i * entries, entries);
  };
  const auto evaluate = [&](std::size_t worker, std::size_t i) {
    blocks.measures[i] = evaluate_sparse(ranked, batch_candidate(i), k, scratches[worker], quality_switch);
  };
  std::optional<EvaluationCrew> crew;
  if (blocks.workers > 1) crew.emplace(blocks.workers, evaluate);
  // Runs short enough that every worker takes several per batch.
  const std::size_t run = std::max<std::size_t>(1, blocks.batch / (4 * blocks.workers));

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
    for (; more && count < blocks.batch; ++count) {
      std::copy(cursor.begin(), cursor.end(), blocks.candidates + count * entries);
      more = next_combination(cursor.first(k), lists.input_list);
    }
    bool stopped = false;
    if (crew) {
      stopped = poll(control.interrupt_pending) || !crew->evaluate_batch(count, run, control.interrupt_pending);
    } else {
      for (std::size_t i = 0; i < count && !stopped; ++i) {
        stopped = poll(control.interrupt_pending);
        if (!stopped) evaluate(0, i);
      }
    }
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
  crew.reset();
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

  // The ranks of the data, for the whole search; the workspace only while ranking.
  const std::span<std::uint32_t> ranked_storage = host::obtain_span<std::uint32_t>(ranked_data_words(data));
  const std::span<std::uint32_t> workspace = host::obtain_span<std::uint32_t>(ranking_workspace_words(data));
  const RankedData ranked = rank_data(data, ranked_storage, workspace);
  host::release_block(workspace.data());

  LevelSearchResult result;
  SearchScratch scratch;
  if (!obtain_search_scratch(ranked, lists, levels, control, scratch)) result.end = SearchEnd::out_of_memory;
  for (std::size_t k = 1; k <= levels && result.end == SearchEnd::complete; ++k) {
    result.end = search_level(ranked, k, lists, quality_switch, results, progress, control, scratch.scratches);
    if (result.end == SearchEnd::complete) result.levels_searched = k;
  }
  host::release_block(ranked_storage.data());
  host::release_block(scratch.block);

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
