// The surrogates' searches on the thread crew (significance/surrogate_search.h).
#include "significance/surrogate_search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "host/work_memory.h"
#include "mask_search/combinations.h"
#include "mask_search/level_search.h"
#include "mask_search/mask_position.h"
#include "mask_search/thread_crew.h"
#include "significance/batch_evaluation.h"

namespace significance {

namespace {

using mask_search::ColumnBound;
using mask_search::MaskLists;
using mask_search::RankedData;
using mask_search::ScratchNeeds;
using mask_search::SearchData;
using mask_search::SparseScratch;

constexpr std::size_t cache_line = 64;
// Candidates of one surrogate handed to the evaluation at once, as the level
// search hands out its runs: enough for its groups to share reads of the data.
constexpr std::size_t run_length = 8 * mask_search::most_grouped;
// The stack that each worker's thread reserves.
constexpr std::uint64_t thread_stack_bytes = std::uint64_t{8} << 20;

std::size_t round_up(std::size_t value) { return (value + cache_line - 1) / cache_line * cache_line; }

// One column of the data alone, as ranking reads it.
SearchData column_data(const SearchData& data, std::span<const std::int32_t> classes) {
  return SearchData{classes, {}, data.recordings, 1, data.mask_depth, data.miss_data};
}

// The most surrogates that one worker searches at once: each candidate is
// measured on all of them in turn (significance/batch_evaluation.h).
constexpr std::size_t most_batched = 16;

// The bytes of its surrogates' data that a batch of more than one holds at most.
constexpr std::uint64_t batch_data_bytes = std::uint64_t{64} << 20;

// The surrogates of a batch: as many as share the surrogates out evenly
// over the workers, at most most_batched, and no more than keep their data
// within batch_data_bytes (each a copy of the ranked data and memberships).
std::size_t batch_size(const SearchData& data, std::size_t count, std::size_t workers) {
  const std::size_t even = (count + workers - 1) / std::max<std::size_t>(workers, 1);
  const std::uint64_t each =
      (std::uint64_t{mask_search::ranked_data_words(data)} + std::uint64_t{data.recordings} * data.variables) *
      sizeof(std::uint32_t);
  const auto fitting = static_cast<std::size_t>(std::min<std::uint64_t>(batch_data_bytes / each, most_batched));
  return std::clamp<std::size_t>(std::min(even, fitting), 1, most_batched);
}

// One surrogate of a worker's batch: its ranked data and memberships (a
// copy of the measured ones, its reordered columns replaced).
struct SlotParts {
  std::span<std::uint32_t> ranked;
  std::span<float> memberships;
};

// What one worker holds of its own: its batch's surrogates, an output
// column's classes reordered and their ranks, the surrogate's rows, a
// ranking workspace, the candidate under evaluation, the tables of the
// batch's evaluation, and the batch's qualities of the candidate and bests
// of the level; each part on cache lines of its own.
struct WorkerParts {
  std::vector<SlotParts> slots;
  std::span<std::int32_t> column_classes;
  std::span<std::uint32_t> column_ranked;
  std::span<std::uint32_t> rows;
  std::span<std::uint32_t> workspace;
  std::span<std::int32_t> candidate;
  BatchScratch batch;
  std::span<float> quality;
  std::span<float> level_best;
  // A run of consecutive candidates of one surrogate, and their measures.
  std::span<std::int32_t> run;
  std::span<mask_search::Measures> run_measures;
};

// Lays the parts out from `base` (null: sizes only); returns their bytes.
std::size_t lay_out_worker(const SearchData& data, std::size_t entries, std::size_t slots, std::byte* base,
                           WorkerParts* parts) {
  const std::size_t r = data.recordings, n = data.variables, w = r - data.mask_depth + 1;
  std::size_t at = 0;
  const auto take = [&](auto& span, std::size_t count) {
    using Element = typename std::remove_reference_t<decltype(span)>::element_type;
    if (base != nullptr) span = {reinterpret_cast<Element*>(base + at), count};
    at += round_up(count * sizeof(Element));
  };
  WorkerParts unused;
  WorkerParts& p = parts != nullptr ? *parts : unused;
  p.slots.resize(slots);
  for (SlotParts& slot : p.slots) {
    take(slot.ranked, mask_search::ranked_data_words(data));
    take(slot.memberships, r * n);
  }
  take(p.column_classes, r);
  take(p.column_ranked, mask_search::ranked_data_words(column_data(data, {})));
  take(p.rows, r);
  take(p.workspace, mask_search::ranking_workspace_words(data));
  take(p.candidate, entries);
  take(p.batch.keys, w);
  take(p.batch.smallest, w);
  take(p.batch.bases, entries);
  take(p.batch.weights, entries);
  take(p.batch.moved, entries);
  take(p.quality, slots);
  take(p.level_best, slots);
  take(p.run, run_length * entries);
  take(p.run_measures, run_length);
  return at;
}

std::size_t worker_bytes(const SurrogateSearch& search, std::size_t slots) {
  return lay_out_worker(search.data, search.levels + search.lists.output_list.size(), slots, nullptr, nullptr);
}

// A worker's evaluation scratch, then the window counts of its batch's input keys.
std::size_t scratch_stride(const ScratchNeeds& needs) {
  return round_up(mask_search::sparse_scratch_bytes(needs)) + round_up(needs.dense_cells * sizeof(std::uint32_t)) +
         round_up(2 * needs.dense_cells * sizeof(float));
}

ScratchNeeds needs_of(const SearchData& data, std::span<const ColumnBound> columns, const MaskLists& lists,
                      std::size_t levels) {
  return mask_search::search_needs(data.recordings - data.mask_depth + 1, columns, lists.input_list, lists.output_list,
                                   levels);
}

// The parts of ranked storage that one column fills (as rank_column_of lays
// them out for the whole data): its ranks, its distinct classes, the rank
// of its missing-data class and its window state counts.
void place_ranked_column(const SearchData& data, std::size_t v, std::span<const std::uint32_t> column,
                         std::span<std::uint32_t> storage) {
  const std::size_t r = data.recordings, n = data.variables, m = data.mask_depth;
  std::copy_n(column.begin(), r, storage.begin() + static_cast<std::ptrdiff_t>(v * r));
  storage[r * n + v] = column[r];
  storage[r * n + n + v] = column[r + 1];
  std::copy_n(column.begin() + static_cast<std::ptrdiff_t>(r + 2), m,
              storage.begin() + static_cast<std::ptrdiff_t>(r * n + 2 * n + v * m));
}

// The best quality of every level over the candidates for each surrogate of
// a batch (views), in the order and with the tie rule of the level search:
// surrogate s's at best[s·L + k − 1]; false when stopped.
// One surrogate alone: its candidates evaluated in runs of up to
// run_length in evaluation order, as the level search evaluates them (the
// same measures, bit for bit), the stop asked once for each candidate.
template <class Stop>
bool search_levels_alone(const SurrogateSearch& search, const RankedData& view, SparseScratch& scratch,
                         WorkerParts& own, std::span<float> best, const Stop& stopped) {
  const MaskLists& lists = search.lists;
  const std::size_t n_out = lists.output_list.size();
  for (std::size_t k = 1; k <= search.levels; ++k) {
    const std::size_t entries = k + n_out;
    const std::span<std::int32_t> cursor = own.candidate.first(entries);
    std::copy_n(lists.input_list.begin(), k, cursor.begin());
    std::copy(lists.output_list.begin(), lists.output_list.end(), cursor.begin() + static_cast<std::ptrdiff_t>(k));
    float level_best = 0.0f;
    bool more = true;
    while (more) {
      std::size_t count = 0;
      for (; count < run_length && more; ++count) {
        if (stopped()) return false;
        std::copy(cursor.begin(), cursor.end(), own.run.begin() + static_cast<std::ptrdiff_t>(count * entries));
        more = mask_search::next_combination(cursor.first(k), lists.input_list);
      }
      const std::span<mask_search::Measures> measures = own.run_measures.first(count);
      mask_search::evaluate_sparse_run(view, own.run.first(count * entries), k, scratch, search.quality_switch,
                                       measures);
      for (const mask_search::Measures& m : measures)
        if (m.quality > level_best) level_best = m.quality;
    }
    best[k - 1] = level_best;
  }
  return true;
}

template <class Stop>
bool search_levels(const SurrogateSearch& search, std::span<const RankedData> views,
                   std::span<const std::uint8_t> reordered, bool positive, SparseScratch& scratch, WorkerParts& own,
                   std::span<float> best, const Stop& stopped) {
  const MaskLists& lists = search.lists;
  const std::size_t n_out = lists.output_list.size(), batch = views.size();
  const std::span<float> quality = own.quality.first(batch), level_best = own.level_best.first(batch);
  for (std::size_t k = 1; k <= search.levels; ++k) {
    const std::span<std::int32_t> cursor = own.candidate.first(k + n_out);
    std::copy_n(lists.input_list.begin(), k, cursor.begin());
    std::copy(lists.output_list.begin(), lists.output_list.end(), cursor.begin() + static_cast<std::ptrdiff_t>(k));
    std::fill(level_best.begin(), level_best.end(), 0.0f);
    do {
      if (stopped()) return false;
      // Each surrogate's best so far is the floor below which its candidates need not be measured exactly.
      evaluate_batch(views, reordered, positive, cursor, k, scratch, own.batch, search.quality_switch, level_best,
                     quality);
      for (std::size_t s = 0; s < batch; ++s)
        if (quality[s] > level_best[s]) level_best[s] = quality[s];
    } while (mask_search::next_combination(cursor.first(k), lists.input_list));
    for (std::size_t s = 0; s < batch; ++s) best[s * search.levels + k - 1] = level_best[s];
  }
  return true;
}

}  // namespace

std::vector<std::size_t> reordered_columns(SurrogateKind kind, const MaskLists& lists, std::size_t variables) {
  std::vector<bool> output(variables, false), input(variables, false);
  for (const std::int32_t position : lists.output_list)
    output[mask_search::mask_entry(position, variables).variable - 1] = true;
  for (const std::int32_t position : lists.input_list)
    input[mask_search::mask_entry(position, variables).variable - 1] = true;
  std::vector<std::size_t> columns;
  for (std::size_t v = 0; v < variables; ++v)
    if (kind == SurrogateKind::shuffle ? output[v] : input[v] && !output[v]) columns.push_back(v);
  return columns;
}

std::uint64_t surrogate_work_bytes(const SearchData& sizes, std::span<const ColumnBound> columns,
                                   const MaskLists& lists, std::size_t levels, std::size_t workers,
                                   std::size_t surrogates) {
  SurrogateSearch search;
  search.data = sizes;
  search.lists = lists;
  search.levels = levels;
  const std::uint64_t shared = std::uint64_t{mask_search::ranked_data_words(sizes)} * sizeof(std::uint32_t);
  const std::uint64_t own = worker_bytes(search, batch_size(sizes, surrogates, workers)) +
                            scratch_stride(needs_of(sizes, columns, lists, levels));
  const std::uint64_t stacks = workers > 1 ? workers * thread_stack_bytes : 0;
  return shared + mask_search::saturating_product(own, workers) + cache_line + stacks;
}

std::size_t surrogate_workers(const SurrogateSearch& search, std::span<const ColumnBound> columns, std::size_t threads,
                              std::uint64_t held_bytes, std::uint64_t budget) {
  std::size_t workers =
      std::clamp<std::size_t>(std::min<std::size_t>(threads, search.count), 1, std::numeric_limits<std::size_t>::max());
  const auto fits = [&](std::size_t w) {
    const std::uint64_t bytes =
        surrogate_work_bytes(search.data, columns, search.lists, search.levels, w, search.count);
    return held_bytes <= budget && bytes <= budget - held_bytes;
  };
  while (workers > 1 && !fits(workers)) --workers;
  return fits(workers) ? workers : 0;
}

bool search_surrogates(const SurrogateSearch& search, std::size_t workers, const mask_search::SearchControl& control,
                       std::span<float> best, const NamedMask* named, float& named_quality) {
  const SearchData& data = search.data;
  const std::size_t r = data.recordings, n = data.variables, levels = search.levels;
  const std::vector<std::size_t> reordered = reordered_columns(search.kind, search.lists, n);
  std::vector<std::uint8_t> moves(n, 0);
  for (const std::size_t v : reordered) moves[v] = 1;
  // A NaN membership is never a window's smallest (the evaluation starts from 1).
  const bool positive =
      std::none_of(data.memberships.begin(), data.memberships.end(), [](float m) { return m <= 0.0f; });

  mask_search::ThreadCrew crew(std::max<std::size_t>(workers, 1));
  workers = crew.workers();
  // A shift moves the columns of nearly every input, whose keys a batch
  // would form anew for every surrogate: its surrogates go one at a time,
  // each candidate reusing the last one's leading keys.
  const std::size_t slots = search.kind == SurrogateKind::shuffle ? batch_size(data, search.count, workers) : 1;
  const std::size_t batches = (search.count + slots - 1) / slots;
  // Every block before any work: the shared ranked data, then each worker's parts.
  const std::span<std::uint32_t> shared =
      host::obtain_uninitialised_span<std::uint32_t>(mask_search::ranked_data_words(data));
  const std::size_t own_bytes = worker_bytes(search, slots);
  const auto own_block = static_cast<std::byte*>(host::obtain_uninitialised_block(workers * own_bytes + cache_line, 1));
  std::byte* own_base =
      own_block + (round_up(reinterpret_cast<std::uintptr_t>(own_block)) - reinterpret_cast<std::uintptr_t>(own_block));
  std::vector<WorkerParts> parts(workers);
  for (std::size_t w = 0; w < workers; ++w)
    lay_out_worker(data, levels + search.lists.output_list.size(), slots, own_base + w * own_bytes, &parts[w]);

  // The measured data ranked once, a column to a worker.
  crew.run_batch(n, 1, workers, nullptr, [&](std::size_t worker, std::size_t v) {
    mask_search::rank_column_of(data, v, shared, parts[worker].workspace);
  });
  const RankedData measured = mask_search::ranked_view(data, shared);
  const ScratchNeeds needs = needs_of(data, mask_search::column_bounds(measured), search.lists, levels);
  const std::size_t stride = scratch_stride(needs);
  const auto scratch_block =
      static_cast<std::byte*>(host::obtain_uninitialised_block(workers * stride + cache_line, 1));
  std::byte* scratch_base = scratch_block + (round_up(reinterpret_cast<std::uintptr_t>(scratch_block)) -
                                             reinterpret_cast<std::uintptr_t>(scratch_block));
  std::vector<SparseScratch> scratches;
  std::vector<std::vector<RankedData>> views(workers, std::vector<RankedData>(slots));
  const std::size_t counts_at = round_up(mask_search::sparse_scratch_bytes(needs));
  for (std::size_t w = 0; w < workers; ++w) {
    std::byte* at = scratch_base + w * stride;
    scratches.push_back(mask_search::carve_sparse_scratch(needs, {at, counts_at}));
    parts[w].batch.input_windows = {reinterpret_cast<std::uint32_t*>(at + counts_at), needs.dense_cells};
    parts[w].batch.masses = {
        reinterpret_cast<float*>(at + counts_at + round_up(needs.dense_cells * sizeof(std::uint32_t))),
        2 * needs.dense_cells};
  }
  // Each worker's copies, first touched on its own thread.
  crew.run_on_each(workers, [&](std::size_t w) {
    for (std::size_t i = 0; i < slots; ++i) {
      const SlotParts& slot = parts[w].slots[i];
      std::copy(shared.begin(), shared.end(), slot.ranked.begin());
      std::copy(data.memberships.begin(), data.memberships.end(), slot.memberships.begin());
      SearchData own = data;
      own.memberships = slot.memberships;
      views[w][i] = mask_search::ranked_view(own, slot.ranked);
    }
    mask_search::clear_sparse_scratch(scratches[w]);
    std::fill(parts[w].batch.input_windows.begin(), parts[w].batch.input_windows.end(), std::uint32_t{0});
    std::fill(parts[w].batch.masses.begin(), parts[w].batch.masses.end(), 0.0f);
  });

  if (named != nullptr) {
    named_quality =
        mask_search::evaluate_sparse(measured, named->candidate, named->inputs, scratches[0], search.quality_switch)
            .quality;
    scratches[0].layers = 0;  // the layers belong to the measured data
  }

  // Batch b, the surrogates from b·slots: each one's columns reordered and
  // ranked again, the layers dropped (they hold keys of other data), every
  // level searched for all of them at once.
  const auto run_batch = [&](std::size_t w, std::size_t b, const auto& stopped) {
    WorkerParts& own = parts[w];
    const std::size_t from = b * slots, count = std::min(slots, search.count - from);
    for (std::size_t i = 0; i < count; ++i) {
      const SlotParts& slot = own.slots[i];
      surrogate_rows(search.kind, search.seed, search.first + from + i, data.mask_depth, own.rows);
      for (const std::size_t v : reordered) {
        const std::size_t at = v * r;
        for (std::size_t t = 0; t < r; ++t) {
          own.column_classes[t] = data.classes[at + own.rows[t]];
          slot.memberships[at + t] = data.memberships[at + own.rows[t]];
        }
        mask_search::rank_column_of(column_data(data, own.column_classes), 0, own.column_ranked, own.workspace);
        place_ranked_column(data, v, own.column_ranked, slot.ranked);
      }
    }
    scratches[w].layers = 0;
    if (count == 1)
      return search_levels_alone(search, views[w][0], scratches[w], own, best.subspan(from * levels, levels), stopped);
    return search_levels(search, std::span<const RankedData>(views[w]).first(count), moves, positive, scratches[w], own,
                         best.subspan(from * levels, count * levels), stopped);
  };

  bool complete = true;
  if (workers == 1) {
    // On the calling thread: the user's interrupt is asked between candidates.
    const auto asked = [&] { return control.interrupt_pending != nullptr && control.interrupt_pending(); };
    for (std::size_t b = 0; b < batches && complete; ++b) complete = run_batch(0, b, asked);
  } else {
    const auto stopping = [&] { return crew.stopping(); };
    complete = crew.run_batch(batches, 1, workers, control.interrupt_pending,
                              [&](std::size_t w, std::size_t b) { run_batch(w, b, stopping); });
  }
  host::release_block(shared.data());
  host::release_block(own_block);
  host::release_block(scratch_block);
  return complete;
}

}  // namespace significance
