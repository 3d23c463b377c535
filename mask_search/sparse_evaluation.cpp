// Sparse evaluation of candidate masks: ranks of the data once per search, then
// per candidate one state key per usable window, the occurring cells in key
// order, and the measures summed in the order of the plain evaluation.
#include "mask_search/sparse_evaluation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <type_traits>

#include "common/int_conversion.h"
#include "host/work_memory.h"
#include "mask_search/huge_pages.h"
#include "mask_search/mask_position.h"
#include "mask_search/measure_formulas.h"

namespace mask_search {

namespace {

constexpr std::uint64_t uint64_top = std::numeric_limits<std::uint64_t>::max();

// ---------------------------------------------------------------- ranking

// Order-preserving unsigned image of a class, for sorting.
std::uint32_t biased(std::int32_t value) { return static_cast<std::uint32_t>(value) ^ 0x80000000u; }

// The part of a ranking workspace that a column's step is about to touch,
// in fresh pages on every call where the workspaces are large: backed with
// huge pages where the system offers them (a worker then faults a few pages
// in, not thousands, which contend across workers).
void advise_workspace(std::span<std::uint32_t> part) { advise_huge_pages(part.data(), part.size_bytes()); }

// Ranks one column into `ranks`; returns its number of distinct classes.
std::uint32_t rank_column(std::span<const std::int32_t> column, std::span<std::uint32_t> ranks,
                          std::span<std::uint32_t> workspace) {
  const auto extremes = std::minmax_element(column.begin(), column.end());
  const std::int64_t low = *extremes.first;
  const std::uint64_t range = static_cast<std::uint64_t>(std::int64_t{*extremes.second} - low) + 1;
  if (range <= direct_rank_limit(column.size())) {
    // Presence table over the class range, then its running count is the rank.
    const std::span<std::uint32_t> table = workspace.first(static_cast<std::size_t>(range));
    advise_workspace(table);
    std::fill(table.begin(), table.end(), 0u);
    const auto offset = [low](std::int32_t value) { return static_cast<std::size_t>(std::int64_t{value} - low); };
    for (std::int32_t value : column) table[offset(value)] = 1;
    std::uint32_t rank = 0;
    for (std::uint32_t& entry : table) {
      const std::uint32_t present = entry;
      entry = rank;
      rank += present;
    }
    for (std::size_t i = 0; i < column.size(); ++i) ranks[i] = table[offset(column[i])];
    return rank;
  }
  // A range too wide for a table: the sorted distinct classes, searched.
  const std::span<std::uint32_t> sorted = workspace.first(column.size());
  advise_workspace(sorted);
  std::transform(column.begin(), column.end(), sorted.begin(), biased);
  std::sort(sorted.begin(), sorted.end());
  const auto end = std::unique(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < column.size(); ++i)
    ranks[i] = static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), end, biased(column[i])) - sorted.begin());
  return static_cast<std::uint32_t>(end - sorted.begin());
}

// The rank of the class that equals the missing-data value exactly, or no_rank.
// A missing-data value of 0 excludes nothing, and one that is no whole number
// in the 32-bit range equals no class.
std::uint32_t missing_rank(std::span<const std::int32_t> column, std::span<const std::uint32_t> ranks,
                           float miss_data) {
  const double missing = miss_data;
  if (missing == 0.0 || missing != std::trunc(missing) || missing < -2147483648.0 || missing > 2147483647.0)
    return no_rank;
  const std::int32_t value = common::truncate_to_int32(missing);
  const auto found = std::find(column.begin(), column.end(), value);
  return found == column.end() ? no_rank : ranks[static_cast<std::size_t>(found - column.begin())];
}

// Distinct ranks over rows r..r+W−1 for every mask row r, the window of rows
// slid down the column one row at a time.
void count_window_states(std::span<const std::uint32_t> ranks, std::size_t windows, std::uint32_t radix,
                         std::span<std::uint32_t> counts, std::span<std::uint32_t> workspace) {
  const std::span<std::uint32_t> seen = workspace.first(radix);
  advise_workspace(seen);
  std::fill(seen.begin(), seen.end(), 0u);
  std::uint32_t distinct = 0;
  for (std::size_t i = 0; i < windows; ++i)
    if (seen[ranks[i]]++ == 0) ++distinct;
  counts[0] = distinct;
  for (std::size_t r = 1; r < counts.size(); ++r) {
    if (--seen[ranks[r - 1]] == 0) --distinct;
    if (seen[ranks[r - 1 + windows]]++ == 0) ++distinct;
    counts[r] = distinct;
  }
}

// ---------------------------------------------------------------- scratch

// Places spans one after another in a block, each aligned to 16 bytes; with no
// block it only adds up the bytes.
class Layout {
 public:
  explicit Layout(std::byte* base) : base_(base) {}

  template <class T>
  std::span<T> take(std::size_t count) {
    static_assert(alignof(T) <= alignment);
    offset_ = (offset_ + alignment - 1) / alignment * alignment;
    std::span<T> span;
    if (base_ != nullptr) span = {reinterpret_cast<T*>(base_ + offset_), count};
    offset_ += count * sizeof(T);
    return span;
  }
  std::size_t bytes() const { return offset_; }

 private:
  static constexpr std::size_t alignment = 16;
  std::byte* base_;
  std::size_t offset_ = 0;
};

// The windows of a block that the candidates of a group accumulate together.
constexpr std::size_t group_block_windows = 4096;

constexpr std::size_t radix_bits = 11;
constexpr std::size_t radix_buckets = std::size_t{1} << radix_bits;

SparseScratch lay_out(const ScratchNeeds& needs, Layout& layout) {
  const std::size_t w = needs.windows, entries = needs.entries;
  const std::size_t listed = needs.missing ? w : 0;
  // A search whose sorting candidates all walk column orders holds no tables to sort in.
  const bool sorts = needs.sorted && !needs.ordered;
  const std::size_t keyed = needs.wide && !needs.ordered ? w : 0;
  const std::size_t sorted = sorts ? w : 0;
  SparseScratch s;
  const std::size_t grouped = std::max<std::size_t>(needs.group, 1);
  s.group = needs.group;
  s.group_cells = needs.group != 0 ? needs.dense_cells : 0;
  s.entries = layout.take<SparseScratch::Entry>(entries * grouped);
  s.counts = layout.take<std::uint64_t>(entries);
  s.limbs = layout.take<std::uint64_t>(entries + 1);
  s.usable = layout.take<std::uint32_t>(listed);
  s.excluded = layout.take<std::uint8_t>(listed);
  s.stamps = layout.take<std::uint32_t>(needs.missing ? needs.largest_radix : 0);
  s.keys = layout.take<std::uint64_t>(keyed);
  s.input_keys = layout.take<std::uint64_t>(keyed);
  s.row_memberships = layout.take<float>(keyed);
  s.sorted = layout.take<SparseScratch::KeyedWindow>(sorted);
  s.sorting = layout.take<SparseScratch::KeyedWindow>(sorted);
  s.histogram = layout.take<std::uint32_t>(sorts ? radix_buckets : 0);
  s.dense_cells = layout.take<SparseScratch::DenseCell>(needs.dense_cells * grouped);
  s.layer_keys = layout.take<std::uint32_t>(needs.layers * w);
  s.layer_memberships = layout.take<float>(needs.layers * w);
  s.layer_positions = layout.take<std::int32_t>(entries);
  s.block_keys = layout.take<std::uint32_t>(needs.block_layers * group_block_windows);
  s.block_memberships = layout.take<float>(needs.block_layers * group_block_windows);
  s.cells = layout.take<float>(needs.cells);
  s.rows = layout.take<SparseScratch::Row>(needs.rows);
  s.run_windows = layout.take<std::uint32_t>(needs.run);
  s.run_memberships = layout.take<float>(needs.run);
  return s;
}

// ---------------------------------------------------------------- one candidate

// The windows a candidate reads: all W of them, or the usable ones by index.
struct AllWindows {
  std::size_t operator()(std::size_t u) const { return u; }
};
struct ListedWindows {
  const std::uint32_t* usable;
  std::size_t operator()(std::size_t u) const { return usable[u]; }
};

// What the accumulation leaves for the measures: the occurring cells and input
// states, in state order.
struct Occurrences {
  std::size_t cells = 0;
  std::size_t rows = 0;
};

// One candidate as the accumulation reads it: its positions, the column of
// each sampling variable, how many of them are inputs, and the usable windows.
struct Sampling {
  const RankedData& ranked;
  std::span<const std::int32_t> candidate;
  std::span<const SparseScratch::Entry> entries;
  std::size_t inputs = 0;
  std::size_t usable = 0;  // Wu
};

// The key ranges of the input and output states, within 32 bits.
struct KeyRanges {
  std::uint32_t input = 1;
  std::uint32_t output = 1;
};

// Marks the windows that read the missing-data class in some sampling
// variable and lists the others; returns Wu.
std::size_t list_usable_windows(const RankedData& ranked, std::span<const SparseScratch::Entry> entries,
                                SparseScratch& scratch) {
  const std::size_t w = ranked.windows;
  std::fill_n(scratch.excluded.begin(), w, std::uint8_t{0});
  for (const SparseScratch::Entry& entry : entries) {
    if (entry.missing == no_rank) continue;
    const std::uint32_t* column = ranked.ranks.data() + entry.base;
    for (std::size_t t = 0; t < w; ++t) scratch.excluded[t] |= static_cast<std::uint8_t>(column[t] == entry.missing);
  }
  std::size_t usable = 0;
  for (std::size_t t = 0; t < w; ++t)
    if (scratch.excluded[t] == 0) scratch.usable[usable++] = static_cast<std::uint32_t>(t);
  return usable;
}

// Distinct ranks of one sampling variable over the listed usable windows.
std::uint64_t count_states(const RankedData& ranked, const SparseScratch::Entry& entry, std::size_t usable,
                           SparseScratch& scratch) {
  if (++scratch.stamp == 0) {
    std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0u);
    scratch.stamp = 1;
  }
  const std::uint32_t* column = ranked.ranks.data() + entry.base;
  std::uint64_t distinct = 0;
  for (std::size_t u = 0; u < usable; ++u) {
    std::uint32_t& mark = scratch.stamps[column[scratch.usable[u]]];
    if (mark != scratch.stamp) {
      mark = scratch.stamp;
      ++distinct;
    }
  }
  return distinct;
}

// Where the layers of keys and memberships lie: layer j of usable window u at
// j·stride + u − first (the layers of every window: stride W, first 0; those
// of a block of windows: stride the block's length, first its first window).
struct LayerPlace {
  std::uint32_t* keys;
  float* memberships;
  std::size_t stride;
  std::size_t first;
};

LayerPlace every_window_layers(SparseScratch& scratch, std::size_t windows) {
  return {scratch.layer_keys.data(), scratch.layer_memberships.data(), windows, 0};
}

// The key and smallest membership of sampling variables 0..j in the usable
// windows layers.first..end−1, from those of variables 0..j−1 (none for j = 0).
template <class Windows>
void build_layer(const Sampling& sampling, std::size_t j, Windows window, LayerPlace layers, std::size_t end) {
  const RankedData& ranked = sampling.ranked;
  const std::span<const SparseScratch::Entry> entries = sampling.entries;
  const std::size_t first = layers.first;
  const std::uint32_t* ranks = ranked.ranks.data() + entries[j].base;
  const float* memberships = ranked.data.memberships.data() + entries[j].base;
  std::uint32_t* keys = layers.keys + j * layers.stride - first;
  float* smallest = layers.memberships + j * layers.stride - first;
  if (j == 0) {
    for (std::size_t u = first; u < end; ++u) {
      const std::size_t t = window(u);
      keys[u] = ranks[t];
      const float sample = memberships[t];
      smallest[u] = sample < 1.0f ? sample : 1.0f;
    }
    return;
  }
  const std::uint32_t radix = entries[j].radix;
  const std::uint32_t* previous_keys = keys - layers.stride;
  const float* previous_smallest = smallest - layers.stride;
  for (std::size_t u = first; u < end; ++u) {
    const std::size_t t = window(u);
    keys[u] = previous_keys[u] * radix + ranks[t];
    const float sample = memberships[t];
    smallest[u] = sample < previous_smallest[u] ? sample : previous_smallest[u];
  }
}

// Layers 0..count−1 for `candidate`: those of the previous candidate as far as
// its positions agree, where every window is usable, the others built anew.
template <class Windows>
void build_layers(const Sampling& sampling, std::size_t count, Windows window, SparseScratch& scratch) {
  const std::span<const std::int32_t> candidate = sampling.candidate;
  constexpr bool every_window = std::is_same_v<Windows, AllWindows>;
  std::size_t reused = 0;
  if (every_window) {
    while (reused < std::min(scratch.layers, count) && scratch.layer_positions[reused] == candidate[reused]) ++reused;
  }
  const LayerPlace layers = every_window_layers(scratch, sampling.ranked.windows);
  for (std::size_t j = reused; j < count; ++j) build_layer(sampling, j, window, layers, sampling.usable);
  if (every_window) {
    std::copy_n(candidate.begin(), count, scratch.layer_positions.begin());
    scratch.layers = count;
  } else {
    scratch.layers = 0;
  }
}

// Adds the mass of the usable windows first..end−1 into the dense table
// `dense` indexed by their keys, in window order: the keys and memberships of
// all but the last two sampling variables from their layers (`stored` of
// them), the last two taken here. Keys and memberships are formed in the
// order of the layers.
template <class Windows>
void add_windows(const Sampling& sampling, Windows window, LayerPlace layers, std::size_t stored, std::size_t end,
                 SparseScratch::DenseCell* dense) {
  const RankedData& ranked = sampling.ranked;
  const std::span<const SparseScratch::Entry> entries = sampling.entries;
  const std::size_t p = entries.size(), first = layers.first;
  const SparseScratch::Entry& last = entries[p - 1];
  const std::uint32_t* ranks = ranked.ranks.data() + last.base;
  const float* memberships = ranked.data.memberships.data() + last.base;
  const auto add = [dense](std::uint32_t key, float membership) {
    SparseScratch::DenseCell& cell = dense[key];
    cell.mass = cell.mass + membership;
    cell.windows += 1;
  };
  if (p == 1) {
    for (std::size_t u = first; u < end; ++u) {
      const std::size_t t = window(u);
      add(ranks[t], memberships[t] < 1.0f ? memberships[t] : 1.0f);
    }
    return;
  }
  const SparseScratch::Entry& next = entries[p - 2];
  const std::uint32_t* next_ranks = ranked.ranks.data() + next.base;
  const float* next_memberships = ranked.data.memberships.data() + next.base;
  if (stored == 0) {
    for (std::size_t u = first; u < end; ++u) {
      const std::size_t t = window(u);
      const float smallest = next_memberships[t] < 1.0f ? next_memberships[t] : 1.0f;
      add(next_ranks[t] * last.radix + ranks[t], memberships[t] < smallest ? memberships[t] : smallest);
    }
    return;
  }
  const std::uint32_t* keys = layers.keys + (stored - 1) * layers.stride - first;
  const float* layer_smallest = layers.memberships + (stored - 1) * layers.stride - first;
  for (std::size_t u = first; u < end; ++u) {
    const std::size_t t = window(u);
    const float smallest = next_memberships[t] < layer_smallest[u] ? next_memberships[t] : layer_smallest[u];
    add((keys[u] * next.radix + next_ranks[t]) * last.radix + ranks[t],
        memberships[t] < smallest ? memberships[t] : smallest);
  }
}

// The occurring cells and input states of a dense table in key order; the
// table is left zero where it was reached.
Occurrences read_dense(SparseScratch::DenseCell* dense, KeyRanges ranges, SparseScratch& scratch) {
  const std::uint32_t input_range = ranges.input, output_range = ranges.output;
  Occurrences found;
  for (std::uint32_t input = 0; input < input_range; ++input) {
    SparseScratch::Row row;
    row.first = static_cast<std::uint32_t>(found.cells);
    const std::size_t base = std::size_t{input} * output_range;
    for (std::size_t key = base; key < base + output_range; ++key) {
      if (dense[key].windows == 0) continue;
      scratch.cells[found.cells++] = dense[key].mass;
      row.windows += dense[key].windows;
      dense[key] = {0.0f, 0};
    }
    if (row.windows == 0) continue;
    row.end = static_cast<std::uint32_t>(found.cells);
    scratch.rows[found.rows++] = row;
  }
  return found;
}

// The occurring cells and input states of a dense table of masses alone,
// every mass added above 0: a cell occurs where its mass is not 0, and an
// input state where `input_windows` (by input key) counts windows; with none
// given, where a cell of it occurs, its windows then unknown (0).
Occurrences read_dense_masses(SparseScratch::DenseCell* dense, KeyRanges ranges,
                              std::span<const std::uint32_t> input_windows, SparseScratch& scratch) {
  const std::uint32_t input_range = ranges.input, output_range = ranges.output;
  const bool counted = !input_windows.empty();
  Occurrences found;
  for (std::uint32_t input = 0; input < input_range; ++input) {
    if (counted && input_windows[input] == 0) continue;
    SparseScratch::Row row;
    row.first = static_cast<std::uint32_t>(found.cells);
    const std::size_t base = std::size_t{input} * output_range;
    for (std::size_t key = base; key < base + output_range; ++key) {
      if (dense[key].mass == 0.0f) continue;
      scratch.cells[found.cells++] = dense[key].mass;
      dense[key].mass = 0.0f;
    }
    if (found.cells == row.first) continue;
    row.windows = counted ? input_windows[input] : 0;
    row.end = static_cast<std::uint32_t>(found.cells);
    scratch.rows[found.rows++] = row;
  }
  return found;
}

// Few keys: the keys built one sampling variable at a time (reusing the layers
// of the previous candidate where every window is usable), every window's mass
// added straight into a dense table indexed by its key, then the table read in
// key order and cleared where it was reached. Layers are kept for all but the
// last two sampling variables, which are taken in the loop that adds the
// windows' masses: the last but one changes with almost every candidate of a
// run, so that a layer of it would seldom be reused.
template <class Windows>
Occurrences accumulate_dense(const Sampling& sampling, Windows window, KeyRanges ranges, SparseScratch& scratch) {
  const std::size_t p = sampling.entries.size();
  const std::size_t stored = p >= 2 ? p - 2 : 0;
  build_layers(sampling, stored, window, scratch);
  add_windows(sampling, window, every_window_layers(scratch, sampling.ranked.windows), stored, sampling.usable,
              scratch.dense_cells.data());
  return read_dense(scratch.dense_cells.data(), ranges, scratch);
}

// Stable sort of the first `count` keyed windows by key (keys below `range`),
// least significant digit first; returns where the result lies.
std::span<SparseScratch::KeyedWindow> sort_by_key(std::size_t count, std::uint64_t range, SparseScratch& scratch) {
  std::span<SparseScratch::KeyedWindow> from = scratch.sorted.first(count);
  std::span<SparseScratch::KeyedWindow> to = scratch.sorting.first(count);
  const auto bits = static_cast<std::size_t>(std::bit_width(range - 1));
  for (std::size_t shift = 0; shift < bits; shift += radix_bits) {
    std::uint32_t* histogram = scratch.histogram.data();
    std::fill_n(histogram, radix_buckets, 0u);
    const auto digit = [shift](std::uint64_t key) {
      return static_cast<std::size_t>(key >> shift) & (radix_buckets - 1);
    };
    for (const SparseScratch::KeyedWindow& item : from) ++histogram[digit(item.key)];
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < radix_buckets; ++b) {
      const std::uint32_t size = histogram[b];
      histogram[b] = start;
      start += size;
    }
    for (const SparseScratch::KeyedWindow& item : from) to[histogram[digit(item.key)]++] = item;
    std::swap(from, to);
  }
  return from;
}

// Replaces the keys of the first `count` usable windows by their dense rank
// among the keys that occur, in key order; returns the number of those keys.
std::uint64_t rerank_keys(std::size_t count, std::uint64_t range, SparseScratch& scratch) {
  for (std::size_t u = 0; u < count; ++u) scratch.sorted[u] = {scratch.keys[u], static_cast<std::uint32_t>(u)};
  const std::span<const SparseScratch::KeyedWindow> sorted = sort_by_key(count, range, scratch);
  std::uint64_t rank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && sorted[i].key != sorted[i - 1].key) ++rank;
    scratch.keys[sorted[i].window] = rank;
  }
  return rank + 1;
}

// The occurring cells and input states from the usable windows sorted by key:
// equal keys are one cell, summed in window order (the sort is stable), and
// equal input keys one input state.
template <class InputKey, class Membership>
Occurrences group_sorted(std::span<const SparseScratch::KeyedWindow> sorted, InputKey input_key, Membership membership,
                         SparseScratch& scratch) {
  Occurrences found;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::uint32_t u = sorted[i].window;
    if (i == 0 || sorted[i].key != sorted[i - 1].key) {
      if (i == 0 || input_key(u) != input_key(sorted[i - 1].window)) {
        if (found.rows > 0) scratch.rows[found.rows - 1].end = static_cast<std::uint32_t>(found.cells);
        scratch.rows[found.rows] = SparseScratch::Row{};
        scratch.rows[found.rows++].first = static_cast<std::uint32_t>(found.cells);
      }
      scratch.cells[found.cells++] = 0.0f;
    }
    float& cell = scratch.cells[found.cells - 1];
    cell = cell + membership(u);
    scratch.rows[found.rows - 1].windows += 1;
  }
  if (found.rows > 0) scratch.rows[found.rows - 1].end = static_cast<std::uint32_t>(found.cells);
  return found;
}

// Many keys: the windows' keys built one sampling variable at a time (ranked
// anew whenever the next digit would carry them past 64 bits), then the
// windows sorted by key, stably, and the equal keys summed in window order.
template <class Windows>
Occurrences accumulate_sorted(const Sampling& sampling, Windows window, SparseScratch& scratch) {
  const RankedData& ranked = sampling.ranked;
  const std::span<const SparseScratch::Entry> entries = sampling.entries;
  const std::size_t inputs = sampling.inputs, usable = sampling.usable;
  const std::uint32_t* ranks = ranked.ranks.data();
  const float* memberships = ranked.data.memberships.data();
  std::fill_n(scratch.keys.begin(), usable, std::uint64_t{0});
  std::fill_n(scratch.input_keys.begin(), usable, std::uint64_t{0});
  std::fill_n(scratch.row_memberships.begin(), usable, 1.0f);
  std::uint64_t range = 1;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const SparseScratch::Entry& entry = entries[j];
    if (range > uint64_top / entry.radix) range = rerank_keys(usable, range, scratch);
    for (std::size_t u = 0; u < usable; ++u) {
      const std::size_t t = window(u);
      scratch.keys[u] = scratch.keys[u] * entry.radix + ranks[entry.base + t];
      const float sample = memberships[entry.base + t];
      const float smallest = scratch.row_memberships[u];
      scratch.row_memberships[u] = sample < smallest ? sample : smallest;
    }
    range *= entry.radix;
    if (j + 1 == inputs) std::copy_n(scratch.keys.begin(), usable, scratch.input_keys.begin());
  }

  for (std::size_t u = 0; u < usable; ++u) scratch.sorted[u] = {scratch.keys[u], static_cast<std::uint32_t>(u)};
  return group_sorted(
      sort_by_key(usable, range, scratch), [&](std::uint32_t u) { return scratch.input_keys[u]; },
      [&](std::uint32_t u) { return scratch.row_memberships[u]; }, scratch);
}

// Keys within 32 bits but too many for the dense table: the layers as on the
// dense path, then the windows sorted by their key.
template <class Windows>
Occurrences accumulate_sorted_layers(const Sampling& sampling, Windows window, std::uint64_t range,
                                     SparseScratch& scratch) {
  const RankedData& ranked = sampling.ranked;
  const std::span<const SparseScratch::Entry> entries = sampling.entries;
  const std::size_t inputs = sampling.inputs, usable = sampling.usable;
  const std::size_t p = entries.size(), w = ranked.windows;
  build_layers(sampling, p, window, scratch);
  const std::uint32_t* keys = scratch.layer_keys.data() + (p - 1) * w;
  const float* smallest = scratch.layer_memberships.data() + (p - 1) * w;
  const std::uint32_t* input_keys = inputs == 0 ? nullptr : scratch.layer_keys.data() + (inputs - 1) * w;
  for (std::size_t u = 0; u < usable; ++u) scratch.sorted[u] = {keys[u], static_cast<std::uint32_t>(u)};
  return group_sorted(
      sort_by_key(usable, range, scratch), [&](std::uint32_t u) { return input_keys == nullptr ? 0u : input_keys[u]; },
      [&](std::uint32_t u) { return smallest[u]; }, scratch);
}

// A column order's windows as a candidate reads them: the usable windows in
// the order of their keys, one run of the first sampling variable's class
// after another, each run sorted by the rest of the key (equal keys in window
// order, as the stable sort of every window leaves them). Calls `row` with
// each occurring input state's windows, [first, end) of the run, and `cell`
// (in key order, within the row) sums each occurring cell's memberships in
// window order.
class OrderWalk {
 public:
  OrderWalk(const Sampling& sampling, const ColumnOrder& order, std::size_t first_sample, const std::uint8_t* excluded,
            SparseScratch& scratch)
      : sampling_(sampling),
        order_(order),
        first_sample_(first_sample),
        excluded_(excluded),
        windows_(scratch.run_windows.data()),
        smallest_(scratch.run_memberships.data()) {}

  // Whether windows a and b show the same classes in sampling variables 1..end−1.
  bool same_through(std::uint32_t a, std::uint32_t b, std::size_t end) const {
    const std::uint32_t* ranks = sampling_.ranked.ranks.data();
    for (std::size_t j = 1; j < end; ++j) {
      const std::uint32_t* column = ranks + sampling_.entries[j].base;
      if (column[a] != column[b]) return false;
    }
    return true;
  }

  // The cells of the row [first, end), each summed as the sort would leave it.
  template <class Cell>
  void cells(std::size_t first, std::size_t end, Cell cell) const {
    const std::size_t p = sampling_.entries.size();
    for (std::size_t c = first; c < end;) {
      float mass = 0.0f;
      std::size_t e = c;
      do {
        mass = mass + smallest_[e];
        ++e;
      } while (e < end && same_through(windows_[c], windows_[e], p));
      cell(mass);
      c = e;
    }
  }

  template <class Row>
  void rows(Row row) const {
    const RankedData& ranked = sampling_.ranked;
    const std::span<const SparseScratch::Entry> entries = sampling_.entries;
    const std::size_t p = entries.size(), inputs = sampling_.inputs, w = ranked.windows;
    const std::uint32_t* ranks = ranked.ranks.data();
    const float* memberships = ranked.data.memberships.data();
    const std::uint32_t* column = ranks + (entries[0].base - first_sample_);
    const auto key_less = [&](std::uint32_t a, std::uint32_t b) {
      for (std::size_t j = 1; j < p; ++j) {
        const std::uint32_t* ranks_j = ranks + entries[j].base;
        if (ranks_j[a] != ranks_j[b]) return ranks_j[a] < ranks_j[b];
      }
      return a < b;
    };
    const std::span<const std::uint32_t> samples = order_.samples;
    for (std::size_t i = 0; i < samples.size();) {
      const std::uint32_t rank = column[samples[i]];
      std::size_t count = 0;
      for (; i < samples.size() && column[samples[i]] == rank; ++i) {
        const std::size_t sample = samples[i];
        if (sample < first_sample_ || sample - first_sample_ >= w) continue;
        const auto t = static_cast<std::uint32_t>(sample - first_sample_);
        if (excluded_ != nullptr && excluded_[t] != 0) continue;
        windows_[count++] = t;
      }
      if (count > 1) std::sort(windows_, windows_ + count, key_less);
      for (std::size_t r = 0; r < count; ++r) {
        float smallest = 1.0f;
        for (const SparseScratch::Entry& entry : entries) {
          const float sample = memberships[entry.base + windows_[r]];
          smallest = sample < smallest ? sample : smallest;
        }
        smallest_[r] = smallest;
      }
      for (std::size_t first = 0; first < count;) {
        std::size_t end = first + 1;
        while (end < count && same_through(windows_[first], windows_[end], inputs)) ++end;
        row(first, end);
        first = end;
      }
    }
  }

 private:
  const Sampling& sampling_;
  const ColumnOrder& order_;
  std::size_t first_sample_;
  const std::uint8_t* excluded_;
  std::uint32_t* windows_;
  float* smallest_;
};

// What the measures take from the occurring cells.
struct CellSums {
  float entropy = -0.0f;
  std::int64_t weighted = 0;  // windows per input state, fully_observed or more weighing fully
};

// The sums of entropy_of and observation_ratio over a column order's walk, in
// their operations and order: the row masses and their total in a first
// walk, the entropy row by row in a second.
CellSums sum_ordered(const OrderWalk& walk) {
  CellSums sums;
  double total = 0.0;
  walk.rows([&](std::size_t first, std::size_t end) {
    double mass = 0.0;
    walk.cells(first, end, [&](float cell) { mass += cell; });
    total += static_cast<float>(mass);
    sums.weighted += std::min<std::int64_t>(static_cast<std::int64_t>(end - first), fully_observed);
  });
  float h = 0.0f;
  walk.rows([&](std::size_t first, std::size_t end) {
    double mass = 0.0;
    walk.cells(first, end, [&](float cell) { mass += cell; });
    double s = 0.0;
    walk.cells(first, end, [&](float cell) { s = add_entropy_term(s, conditional_probability(cell, mass)); });
    h = add_row_entropy(h, s, input_probability(static_cast<float>(mass), total));
  });
  sums.entropy = -h;
  return sums;
}

// The observation ratio: windows per input state, fully_observed or more
// weighing fully.
float observation_ratio(std::span<const SparseScratch::Row> rows, double n_in_states) {
  std::int64_t weighted = 0;
  for (const SparseScratch::Row& row : rows) weighted += std::min<std::int64_t>(row.windows, fully_observed);
  return observation_ratio_of(weighted, n_in_states);
}

// H from the occurring cells, in the operations and order of the dense matrix:
// row masses, input-state probabilities, then the entropy row by row.
float entropy_of(std::span<SparseScratch::Row> rows, std::span<const float> cells) {
  for (SparseScratch::Row& row : rows) {
    double mass = 0.0;
    for (std::size_t c = row.first; c < row.end; ++c) mass += cells[c];
    row.exact_mass = mass;
    row.mass = static_cast<float>(mass);
  }
  double total = 0.0;
  for (const SparseScratch::Row& row : rows) total += row.mass;

  float h = 0.0f;
  for (const SparseScratch::Row& row : rows) {
    double s = 0.0;
    for (std::size_t c = row.first; c < row.end; ++c)
      s = add_entropy_term(s, conditional_probability(cells[c], row.exact_mass));
    h = add_row_entropy(h, s, input_probability(row.mass, total));
  }
  return -h;
}

// ------------------------------------------------ a bound of the entropy

// log2 of 1 + i/256 and its slope there, for the tangents of log2_above.
struct Log2Tangents {
  std::array<double, 256> value{};
  std::array<double, 256> slope{};
  Log2Tangents() {
    for (std::size_t i = 0; i < value.size(); ++i) {
      const double f = 1.0 + static_cast<double>(i) / 256.0;
      value[i] = std::log2(f);
      slope[i] = 1.0 / (f * std::log(2.0));
    }
  }
};

// At least log2 q for a float q >= 0: log2(1 + f) of the significand is
// concave, so its tangent at the left end of f's interval of width 1/256
// lies above it, by at most 2^-16 / (2 ln 2) < 1.2e-5; below the normal
// range (and at 0) −126, above log2 q there.
inline double log2_above(float q, const Log2Tangents& tangents) {
  const auto bits = std::bit_cast<std::uint32_t>(q);
  if (bits < 0x00800000u) return -126.0;
  const std::size_t i = (bits >> 15) & 0xFFu;
  const double offset = static_cast<double>(bits & 0x7FFFu) * 0x1p-23;
  return static_cast<double>(static_cast<int>(bits >> 23) - 127) + tangents.value[i] + tangents.slope[i] * offset;
}

// A lower bound of the entropy that entropy_of returns for the same rows and
// cells, from its row masses and input-state probabilities (which it sets in
// the rows, as entropy_of does) and, for each row, a bound s' of its sum s of
// q·log2 q instead of the logarithms: s <= s' <= 0, so that every running
// entropy of entropy_of (add_row_entropy, rounding monotone in s and in the
// running value) is at most the one formed with s', and so is the last.
// s' is the sum of q'·log2_above(q') over the row's cells, scaled to the
// logarithms of entropy_of (log10 q / log2_divisor), plus margins. q' is
// the cell times the inverse of the row's mass, in single precision: it and
// entropy_of's q (every q in [0, 1]: no cell is negative, and a row's mass,
// summed upwards, is at least each of its cells) each round a value within
// 2^-52 of cell / mass, so they lie within 2^-22 of each other relatively,
// which moves q·log2 q by at most 2^-22·q·(|log2 q| + 1.5): over the row at
// most 2^-22·(1.6 − s), within the margin 2^-20·(2 − s); a second margin
// covers the rounding of both sums and of the logarithms (each term within
// 1e-13 of its value). Each row's mass in exact_mass and row.mass as
// entropy_of sets them, `total` their total; every cell 0 or above and finite.
float entropy_below_of_masses(std::span<const SparseScratch::Row> rows, std::span<const float> cells, double total) {
  static const Log2Tangents tangents;
  static const double scale = std::log10(2.0) / static_cast<double>(log2_divisor);
  float h = 0.0f;
  for (const SparseScratch::Row& row : rows) {
    // A row of no mass has every q 0, and a row of one cell its q 1 (its s'
    // is 0 after the margin): neither adds anything.
    if (row.exact_mass == 0.0 || row.end - row.first == 1) continue;
    const double inverse = 1.0 / row.exact_mass;
    double s = 0.0;
    for (std::size_t c = row.first; c < row.end; ++c) {
      const auto q = static_cast<float>(cells[c] * inverse);
      s += static_cast<double>(q) * log2_above(q, tangents);
    }
    const double margin = 0x1p-20 * (2.0 - s) + 1e-12 * static_cast<double>(row.end - row.first + 1);
    h = add_row_entropy(h, std::min(s * scale + margin, 0.0), input_probability(row.mass, total));
  }
  return -h;
}

// entropy_below_of_masses with the rows' masses set here as entropy_of sets
// them; NaN when a cell is NaN, negative or infinite, which entropy_of's
// formulas do not bound.
float entropy_below(std::span<SparseScratch::Row> rows, std::span<const float> cells) {
  for (SparseScratch::Row& row : rows) {
    double mass = 0.0;
    for (std::size_t c = row.first; c < row.end; ++c) {
      if (!(cells[c] >= 0.0f && cells[c] <= std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::quiet_NaN();
      mass += cells[c];
    }
    row.exact_mass = mass;
    row.mass = static_cast<float>(mass);
  }
  double total = 0.0;
  for (const SparseScratch::Row& row : rows) total += row.mass;
  return entropy_below_of_masses(rows, cells, total);
}

// The measures from a candidate's entropy and observation ratio.
Measures measures_of(float entropy, float ratio, double n_out_states, const ComplexityTerms& terms,
                     int quality_switch) {
  Measures measures;
  measures.entropy = entropy;
  measures.reduction = uncertainty_reduction(measures.entropy, n_out_states);
  measures.quality = quality_of(measures.reduction, terms, quality_switch, ratio);
  return measures;
}

}  // namespace

std::size_t direct_rank_limit(std::size_t recordings) { return std::max<std::size_t>(4 * recordings, 1u << 16); }

std::size_t ranked_data_words(const SearchData& data) {
  return data.recordings * data.variables + 2 * data.variables + data.variables * data.mask_depth;
}

std::size_t ranking_workspace_words(const SearchData& data) {
  return std::max(direct_rank_limit(data.recordings), data.recordings);
}

namespace {

// The four parts of the ranked data's storage.
struct RankedParts {
  std::span<std::uint32_t> ranks, radices, missing, window_counts;
};

RankedParts ranked_parts(const SearchData& data, std::span<std::uint32_t> storage) {
  const std::size_t r = data.recordings, n = data.variables, m = data.mask_depth;
  return {storage.first(r * n), storage.subspan(r * n, n), storage.subspan(r * n + n, n),
          storage.subspan(r * n + 2 * n, n * m)};
}

}  // namespace

void rank_column_of(const SearchData& data, std::size_t v, std::span<std::uint32_t> storage,
                    std::span<std::uint32_t> workspace) {
  assert(storage.size() >= ranked_data_words(data) && workspace.size() >= ranking_workspace_words(data) &&
         data.recordings < (std::size_t{1} << 32));
  const std::size_t r = data.recordings, m = data.mask_depth;
  const RankedParts parts = ranked_parts(data, storage);
  const std::span<const std::int32_t> column = data.classes.subspan(v * r, r);
  const std::span<std::uint32_t> column_ranks = parts.ranks.subspan(v * r, r);
  parts.radices[v] = rank_column(column, column_ranks, workspace);
  parts.missing[v] = missing_rank(column, column_ranks, data.miss_data);
  count_window_states(column_ranks, r - m + 1, parts.radices[v], parts.window_counts.subspan(v * m, m), workspace);
}

namespace {

// The class range of one block of rows of a column; low > high where the block is empty.
struct BlockScan {
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
};

// The presence of a narrow column's classes in one block of rows, one bit
// per class of its range, in 32-bit words.
constexpr std::size_t presence_words = block_ranked_range / 32;

// The classes of a column ranked through the bits of their presence, in its
// ranking workspace: one bit per class of its range (from `low` on), and
// for every 32-bit word the classes present below it. A class's rank is
// then the classes present below its word and below it in its word; a
// narrow column's ranks are also tabled, one per class of its range.
struct PresenceBits {
  std::int64_t low = 0;
  std::span<std::uint32_t> bits;    // 0: ranked otherwise
  std::span<std::uint32_t> before;  // as many words
  std::span<std::uint32_t> table;   // narrow: every class's rank

  std::size_t offset(std::int32_t value) const { return static_cast<std::size_t>(std::int64_t{value} - low); }
  void set(std::size_t at) const { bits[at / 32] |= std::uint32_t{1} << (at % 32); }
  bool present(std::size_t at) const { return ((bits[at / 32] >> (at % 32)) & 1u) != 0; }
  std::uint32_t rank_at(std::size_t at) const {
    const std::uint32_t below = bits[at / 32] & ((std::uint32_t{1} << (at % 32)) - 1u);
    return before[at / 32] + static_cast<std::uint32_t>(std::popcount(below));
  }
};

}  // namespace

void rank_columns_in_blocks(const SearchData& data, const SearchEvaluation& evaluation, std::size_t blocks,
                            const ItemRunner& run, const RowStep& prepare) {
  const std::size_t r = data.recordings, n = data.variables, m = data.mask_depth;
  const std::span<std::uint32_t> storage = evaluation.ranked_storage;
  const RankedParts parts = ranked_parts(data, storage);
  blocks = std::clamp<std::size_t>(blocks, 1, r);
  const std::size_t rows_per_block = (r + blocks - 1) / blocks;
  const auto block_rows = [&](std::size_t b, std::size_t& first, std::size_t& end) {
    first = std::min(r, b * rows_per_block);
    end = std::min(r, first + rows_per_block);
  };
  const auto column = [&](std::size_t v) { return data.classes.subspan(v * r, r); };

  // Every block made ready and its class range found.
  std::vector<BlockScan> scans(n * blocks);
  run(n * blocks, [&](std::size_t, std::size_t item) {
    const std::size_t v = item / blocks;
    std::size_t first = 0, end = 0;
    block_rows(item % blocks, first, end);
    if (first == end) return;
    if (prepare) prepare(v, first, end);
    const std::span<const std::int32_t> classes = column(v).subspan(first, end - first);
    const auto extremes = std::minmax_element(classes.begin(), classes.end());
    scans[item] = {*extremes.first, *extremes.second};
  });
  // The columns whose range a table of direct_rank_limit holds are ranked
  // through the bits of their classes' presence: a narrow one's bits found
  // in blocks of rows and gathered, a wider one's in slices of its range,
  // each slice scanning the whole column (about one slice for every 4
  // blocks, as the blocks are about 4 for every worker). The others are
  // ranked whole.
  std::vector<PresenceBits> presence(n);
  std::vector<std::uint8_t> narrow(n);
  const std::size_t slices = (blocks + 3) / 4;
  for (std::size_t v = 0; v < n; ++v) {
    BlockScan whole;
    for (std::size_t b = 0; b < blocks; ++b) {
      whole.low = std::min(whole.low, scans[v * blocks + b].low);
      whole.high = std::max(whole.high, scans[v * blocks + b].high);
    }
    const auto range = static_cast<std::uint64_t>(whole.high - whole.low) + 1;
    if (range > direct_rank_limit(r)) continue;
    const auto words = static_cast<std::size_t>((range + 31) / 32);
    const std::span<std::uint32_t> workspace = ranking_workspace(data, evaluation, v);
    narrow[v] = static_cast<std::uint8_t>(range <= block_ranked_range);
    presence[v] = {
        whole.low, workspace.first(words), workspace.subspan(words, words),
        narrow[v] != 0 ? workspace.subspan(2 * words, static_cast<std::size_t>(range)) : std::span<std::uint32_t>{}};
  }
  const auto slice_words = [&](std::size_t v, std::size_t slice, std::size_t& first, std::size_t& end) {
    const std::size_t words = presence[v].bits.size();
    first = std::min(words, slice * ((words + slices - 1) / slices));
    end = std::min(words, first + (words + slices - 1) / slices);
  };
  // The rows that every window holds, r = M − 1 .. R − M (all rows but the
  // M − 1 first and the M − 1 last), where those edges are few and apart: the
  // classes of the other rows, and so the distinct classes of every window,
  // are then added on the calling thread.
  constexpr std::size_t most_edge_rows = 64;
  const bool edges = m <= most_edge_rows && 2 * (m - 1) <= r;
  const std::size_t core_first = edges ? m - 1 : 0, core_end = edges ? r - (m - 1) : r;
  std::vector<std::uint32_t> present(n * blocks * presence_words);
  run(n * blocks, [&](std::size_t, std::size_t item) {
    const std::size_t v = item / blocks, b = item % blocks;
    const PresenceBits& bits = presence[v];
    if (bits.bits.empty()) return;
    const std::span<const std::int32_t> classes = column(v);
    if (narrow[v] == 0) {
      if (b >= slices) return;
      std::size_t first = 0, end = 0;
      slice_words(v, b, first, end);
      std::fill(bits.bits.begin() + static_cast<std::ptrdiff_t>(first),
                bits.bits.begin() + static_cast<std::ptrdiff_t>(end), 0u);
      // Every class of the core, its bit set where it falls in the slice
      // (elsewhere a word past the slice's, unused, takes it).
      const std::size_t span = end - first;
      std::uint32_t* words = bits.bits.data() + first;
      std::uint32_t spare = 0;
      for (std::size_t i = core_first; i < core_end; ++i) {
        const std::size_t at = bits.offset(classes[i]);
        const std::size_t word = at / 32 - first;
        const bool inside = word < span;
        (inside ? words[word] : spare) |= std::uint32_t{1} << (at % 32);
      }
      return;
    }
    std::size_t first = 0, end = 0;
    block_rows(b, first, end);
    std::uint32_t* words = present.data() + item * presence_words;
    for (std::size_t i = std::max(first, core_first); i < std::min(end, core_end); ++i) {
      const std::size_t at = bits.offset(classes[i]);
      words[at / 32] |= std::uint32_t{1} << (at % 32);
    }
  });
  // Each column's bits gathered, the distinct classes of every window where
  // the edges are apart (the core's, and the edge rows' classes that the
  // core lacks), then the edge rows' bits added and the classes below every
  // word counted.
  for (std::size_t v = 0; v < n; ++v) {
    const PresenceBits& bits = presence[v];
    if (bits.bits.empty()) continue;
    if (narrow[v] != 0) {
      std::fill(bits.bits.begin(), bits.bits.end(), 0u);
      for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t word = 0; word < bits.bits.size(); ++word)
          bits.bits[word] |= present[(v * blocks + b) * presence_words + word];
    }
    if (edges) {
      std::uint32_t core = 0;
      for (const std::uint32_t word : bits.bits) core += static_cast<std::uint32_t>(std::popcount(word));
      // Window `row` holds the core, rows row .. M − 2 of the first edge and
      // the `row` first rows of the last.
      std::vector<std::size_t> outside;
      for (std::size_t row = 0; row < m; ++row) {
        outside.clear();
        const auto add = [&](std::size_t first, std::size_t end) {
          for (std::size_t i = first; i < end; ++i)
            if (const std::size_t at = bits.offset(column(v)[i]); !bits.present(at)) outside.push_back(at);
        };
        add(row, core_first);
        add(core_end, core_end + row);
        std::sort(outside.begin(), outside.end());
        const auto distinct = static_cast<std::uint32_t>(std::unique(outside.begin(), outside.end()) - outside.begin());
        parts.window_counts[v * m + row] = core + distinct;
      }
      for (std::size_t i = 0; i < core_first; ++i) bits.set(bits.offset(column(v)[i]));
      for (std::size_t i = core_end; i < r; ++i) bits.set(bits.offset(column(v)[i]));
    }
    std::uint32_t rank = 0;
    for (std::size_t word = 0; word < bits.bits.size(); ++word) {
      bits.before[word] = rank;
      rank += static_cast<std::uint32_t>(std::popcount(bits.bits[word]));
    }
    parts.radices[v] = rank;
    for (std::size_t at = 0; at < bits.table.size(); ++at) bits.table[at] = bits.rank_at(at);
  }
  run(n * blocks, [&](std::size_t, std::size_t item) {
    const std::size_t v = item / blocks;
    const PresenceBits& bits = presence[v];
    if (bits.bits.empty()) return;
    std::size_t first = 0, end = 0;
    block_rows(item % blocks, first, end);
    const std::span<const std::int32_t> classes = column(v);
    const std::span<std::uint32_t> ranks = parts.ranks.subspan(v * r, r);
    if (!bits.table.empty()) {
      for (std::size_t i = first; i < end; ++i) ranks[i] = bits.table[bits.offset(classes[i])];
    } else {
      for (std::size_t i = first; i < end; ++i) ranks[i] = bits.rank_at(bits.offset(classes[i]));
    }
  });
  // Each column's missing-data rank and the window counts not found yet, or
  // the whole column ranked, one column per worker.
  run(n, [&](std::size_t, std::size_t v) {
    const std::span<std::uint32_t> workspace = ranking_workspace(data, evaluation, v);
    const PresenceBits& bits = presence[v];
    if (bits.bits.empty()) {
      rank_column_of(data, v, storage, workspace);
      return;
    }
    const std::span<const std::uint32_t> column_ranks = parts.ranks.subspan(v * r, r);
    parts.missing[v] = missing_rank(column(v), column_ranks, data.miss_data);
    if (!edges)
      count_window_states(column_ranks, r - m + 1, parts.radices[v], parts.window_counts.subspan(v * m, m),
                          workspace.subspan(2 * bits.bits.size() + bits.table.size()));
  });
}

RankedData ranked_view(const SearchData& data, std::span<std::uint32_t> storage) {
  const RankedParts parts = ranked_parts(data, storage);
  RankedData ranked;
  ranked.data = data;
  ranked.windows = data.recordings - data.mask_depth + 1;
  ranked.ranks = parts.ranks;
  ranked.radices = parts.radices;
  ranked.missing_ranks = parts.missing;
  ranked.window_state_counts = parts.window_counts;
  for (const std::uint32_t radix : parts.radices) ranked.largest_radix = std::max(ranked.largest_radix, radix);
  return ranked;
}

RankedData rank_data(const SearchData& data, std::span<std::uint32_t> storage, std::span<std::uint32_t> workspace) {
  for (std::size_t v = 0; v < data.variables; ++v) rank_column_of(data, v, storage, workspace);
  return ranked_view(data, storage);
}

std::size_t dense_cell_limit(std::size_t windows) {
  return std::clamp<std::size_t>(4 * windows, std::size_t{1} << 12, std::size_t{1} << 20);
}

ScratchNeeds every_need(const RankedData& ranked, std::size_t entries) {
  ScratchNeeds needs;
  needs.windows = ranked.windows;
  needs.entries = entries;
  needs.layers = entries;
  needs.dense_cells = dense_cell_limit(ranked.windows);
  needs.cells = needs.rows = ranked.windows;
  needs.largest_radix = ranked.largest_radix;
  needs.missing = needs.sorted = needs.wide = true;
  return needs;
}

std::vector<ColumnBound> column_bounds(const RankedData& ranked) {
  std::vector<ColumnBound> columns(ranked.radices.size());
  for (std::size_t v = 0; v < columns.size(); ++v) {
    columns[v] = {ranked.radices[v], ranked.missing_ranks[v] != no_rank, true, 0};
    if (!ranked.orders.empty() && !ranked.orders[v].samples.empty())
      columns[v].ordered_class = ranked.orders[v].largest_class;
  }
  return columns;
}

namespace {

// The most cells of the dense tables of a group together.
constexpr std::size_t grouped_cells = std::size_t{1} << 15;

}  // namespace

std::size_t least_ordered_radix(std::size_t recordings) {
  return std::max<std::size_t>((recordings + most_ordered_class - 1) / most_ordered_class, std::size_t{1} << 12);
}

ScratchNeeds search_needs(std::size_t windows, std::span<const ColumnBound> columns,
                          std::span<const std::int32_t> input_list, std::span<const std::int32_t> output_list,
                          std::size_t levels) {
  const auto column_of = [&](std::int32_t position) -> const ColumnBound& {
    return columns[mask_entry(position, columns.size()).variable - 1];
  };
  const auto times = [](std::uint64_t a, std::uint64_t b) { return b != 0 && a > uint64_top / b ? uint64_top : a * b; };
  ScratchNeeds needs;
  needs.windows = windows;
  needs.entries = levels + output_list.size();
  // The widest key ranges: the outputs' with the `levels` widest inputs'.
  std::vector<std::uint64_t> inputs;
  for (const std::int32_t position : input_list) {
    inputs.push_back(column_of(position).radix);
    needs.missing = needs.missing || column_of(position).missing;
  }
  std::sort(inputs.begin(), inputs.end(), [](std::uint64_t a, std::uint64_t b) { return a > b; });
  std::uint64_t input_range = 1, output_range = 1;
  for (std::size_t i = 0; i < std::min(levels, inputs.size()); ++i) input_range = times(input_range, inputs[i]);
  for (const std::int32_t position : output_list) {
    output_range = times(output_range, column_of(position).radix);
    needs.missing = needs.missing || column_of(position).missing;
  }
  const std::uint64_t range = times(input_range, output_range);
  const std::size_t dense_limit = dense_cell_limit(windows);
  needs.sorted = range > dense_limit;
  needs.wide = range >= (std::uint64_t{1} << 32);
  // The dense path keeps all layers but the last two; sorting by 32-bit keys keeps them all.
  needs.layers = needs.sorted ? needs.entries : (needs.entries >= 2 ? needs.entries - 2 : 0);
  needs.dense_cells = static_cast<std::size_t>(std::min<std::uint64_t>(range, dense_limit));
  needs.cells = static_cast<std::size_t>(std::min<std::uint64_t>(range, windows));
  needs.rows = static_cast<std::size_t>(std::min<std::uint64_t>(input_range, windows));
  for (const ColumnBound& column : columns) needs.largest_radix = std::max(needs.largest_radix, column.radix);

  // The orders of the columns with many classes; where the columns are ranked
  // and every candidate input's column has one, a candidate that sorts walks
  // the order of its first input instead, and where none of them keeps a
  // dense table either, the scratch holds only the runs of one class.
  bool exact = true;
  for (const ColumnBound& column : columns) {
    exact = exact && column.exact;
    if (column.radix >= least_ordered_radix(windows)) ++needs.column_orders;
  }
  bool every_input_ordered = !input_list.empty();
  for (const std::int32_t position : input_list) {
    const ColumnBound& column = column_of(position);
    every_input_ordered = every_input_ordered && column.ordered_class != 0;
    needs.run = std::max<std::size_t>(needs.run, column.ordered_class);
  }
  if (!needs.sorted) needs.run = 0;
  needs.ordered = needs.sorted && exact && every_input_ordered;
  if (needs.ordered) {
    const std::uint64_t narrowest = times(output_range, inputs.empty() ? 1 : inputs.back());
    const bool dense = narrowest <= dense_limit;
    needs.layers = dense && needs.entries >= 2 ? needs.entries - 2 : 0;
    if (!dense) needs.dense_cells = needs.cells = needs.rows = 0;
  }
  // Every candidate keeps a dense table and reads every window: they are
  // accumulated in groups, a block of windows at a time, with layers of a
  // block instead of every window.
  if (!needs.sorted && !needs.missing) {
    needs.group = std::clamp<std::size_t>(grouped_cells / std::max<std::size_t>(needs.dense_cells, 1), 1, most_grouped);
    needs.block_layers = needs.layers;
    needs.layers = 0;
  }
  return needs;
}

std::size_t sparse_scratch_bytes(const ScratchNeeds& needs) {
  Layout layout(nullptr);
  lay_out(needs, layout);
  return layout.bytes();
}

std::size_t sparse_scratch_bytes(const RankedData& ranked, std::size_t entries) {
  return sparse_scratch_bytes(every_need(ranked, entries));
}

SparseScratch carve_sparse_scratch(const ScratchNeeds& needs, std::span<std::byte> block) {
  Layout layout(block.data());
  SparseScratch scratch = lay_out(needs, layout);
  assert(layout.bytes() <= block.size());
  return scratch;
}

SparseScratch carve_sparse_scratch(const RankedData& ranked, std::size_t entries, std::span<std::byte> block) {
  return carve_sparse_scratch(every_need(ranked, entries), block);
}

void clear_sparse_scratch(SparseScratch& scratch) {
  std::fill(scratch.dense_cells.begin(), scratch.dense_cells.end(), SparseScratch::DenseCell{0.0f, 0});
  std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0u);
  scratch.stamp = 0;
  scratch.layers = 0;
}

namespace {

// Each worker's scratch starts on its own cache line.
constexpr std::size_t cache_line = 64;

std::size_t round_up(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

std::size_t scratch_stride(const ScratchNeeds& needs) { return round_up(sparse_scratch_bytes(needs), cache_line); }

}  // namespace

std::size_t ranking_workspaces(const SearchData& data, std::size_t workers) {
  return std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(data.variables, 1));
}

std::uint64_t evaluation_bytes(const SearchData& data, const ScratchNeeds& needs, std::size_t workers) {
  const std::uint64_t ranked = std::uint64_t{ranked_data_words(data)} * sizeof(std::uint32_t);
  const std::uint64_t ranking =
      std::uint64_t{ranking_workspaces(data, workers)} * ranking_workspace_words(data) * sizeof(std::uint32_t);
  const std::uint64_t scratch = std::uint64_t{workers} * scratch_stride(needs) + cache_line;
  const std::uint64_t orders = std::uint64_t{needs.column_orders} * data.recordings * sizeof(std::uint32_t);
  return ranked + orders + std::max(ranking, scratch);
}

void obtain_ranking_blocks(const SearchData& data, std::size_t workspaces, SearchEvaluation& evaluation) {
  // rank_column_of writes every word of both before it reads it.
  evaluation.ranked_storage = host::obtain_uninitialised_span<std::uint32_t>(ranked_data_words(data));
  advise_huge_pages(evaluation.ranked_storage.data(), evaluation.ranked_storage.size_bytes());
  evaluation.workspaces = host::obtain_uninitialised_span<std::uint32_t>(workspaces * ranking_workspace_words(data));
}

std::span<std::uint32_t> ranking_workspace(const SearchData& data, const SearchEvaluation& evaluation,
                                           std::size_t workspace) {
  return evaluation.workspaces.subspan(workspace * ranking_workspace_words(data), ranking_workspace_words(data));
}

void obtain_column_orders(const SearchData& data, SearchEvaluation& evaluation) {
  const RankedData ranked = ranked_view(data, evaluation.ranked_storage);
  evaluation.orders.assign(data.variables, ColumnOrder{});
  evaluation.ordered_columns.clear();
  for (std::size_t v = 0; v < data.variables; ++v)
    if (ranked.radices[v] >= least_ordered_radix(ranked.windows)) evaluation.ordered_columns.push_back(v);
  if (evaluation.ordered_columns.empty()) return;
  // order_column writes every word before it is read.
  evaluation.order_storage =
      host::obtain_uninitialised_span<std::uint32_t>(evaluation.ordered_columns.size() * data.recordings);
  advise_huge_pages(evaluation.order_storage.data(), evaluation.order_storage.size_bytes());
}

void order_column(const SearchData& data, std::size_t ordered, SearchEvaluation& evaluation,
                  std::span<std::uint32_t> workspace) {
  const std::size_t r = data.recordings, v = evaluation.ordered_columns[ordered];
  const RankedParts parts = ranked_parts(data, evaluation.ranked_storage);
  const std::span<const std::uint32_t> ranks = parts.ranks.subspan(v * r, r);
  const std::span<std::uint32_t> samples = evaluation.order_storage.subspan(ordered * r, r);
  if (parts.radices[v] == r) {
    // Every class once: the sample of rank c is the order's c-th.
    for (std::size_t i = 0; i < r; ++i) samples[ranks[i]] = static_cast<std::uint32_t>(i);
    evaluation.orders[v] = ColumnOrder{samples, 1};
    return;
  }
  // A counting sort by rank, stable: the classes' starts, then every sample in turn.
  const std::span<std::uint32_t> starts = workspace.first(std::size_t{parts.radices[v]} + 1);
  advise_workspace(starts);
  std::fill(starts.begin(), starts.end(), 0u);
  for (const std::uint32_t rank : ranks) ++starts[rank + 1];
  std::uint32_t largest = 0;
  for (std::size_t c = 1; c < starts.size(); ++c) {
    largest = std::max(largest, starts[c]);
    starts[c] += starts[c - 1];
  }
  for (std::size_t i = 0; i < r; ++i) samples[starts[ranks[i]]++] = static_cast<std::uint32_t>(i);
  // A column whose largest class has too many samples to sort one run at a time is not walked.
  evaluation.orders[v] = largest <= most_ordered_class ? ColumnOrder{samples, largest} : ColumnOrder{};
}

void obtain_scratch(const SearchData& data, std::span<const std::int32_t> input_list,
                    std::span<const std::int32_t> output_list, std::size_t levels, std::size_t workers,
                    SearchEvaluation& evaluation) {
  host::release_block(evaluation.workspaces.data());
  evaluation.workspaces = {};
  evaluation.ranked = ranked_view(data, evaluation.ranked_storage);
  evaluation.ranked.orders = evaluation.orders;

  const std::vector<ColumnBound> columns = column_bounds(evaluation.ranked);
  const ScratchNeeds needs = search_needs(evaluation.ranked.windows, columns, input_list, output_list, levels);
  const std::size_t stride = scratch_stride(needs);
  workers = std::max<std::size_t>(workers, 1);
  evaluation.scratch_block = host::try_obtain_uninitialised_block(workers * stride + cache_line, 1);
  if (evaluation.scratch_block == nullptr) {
    workers = 1;
    evaluation.scratch_block = host::obtain_uninitialised_block(stride + cache_line, 1);
  }
  advise_huge_pages(evaluation.scratch_block, workers * stride + cache_line);
  auto* base = static_cast<std::byte*>(evaluation.scratch_block);
  base += round_up(reinterpret_cast<std::uintptr_t>(base), cache_line) - reinterpret_cast<std::uintptr_t>(base);
  evaluation.scratches.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    evaluation.scratches.push_back(carve_sparse_scratch(needs, {base + w * stride, stride}));
}

void set_up_evaluation(const SearchData& data, std::span<const std::int32_t> input_list,
                       std::span<const std::int32_t> output_list, std::size_t levels, std::size_t workers,
                       SearchEvaluation& evaluation) {
  obtain_ranking_blocks(data, 1, evaluation);
  for (std::size_t v = 0; v < data.variables; ++v)
    rank_column_of(data, v, evaluation.ranked_storage, ranking_workspace(data, evaluation, 0));
  obtain_column_orders(data, evaluation);
  for (std::size_t i = 0; i < evaluation.ordered_columns.size(); ++i)
    order_column(data, i, evaluation, ranking_workspace(data, evaluation, 0));
  obtain_scratch(data, input_list, output_list, levels, workers, evaluation);
}

void release_evaluation(SearchEvaluation& evaluation) {
  host::release_block(evaluation.workspaces.data());
  host::release_block(evaluation.ranked_storage.data());
  host::release_block(evaluation.order_storage.data());
  host::release_block(evaluation.scratch_block);
  evaluation = SearchEvaluation{};
}

namespace {

// a·b + carry, which always fits 128 bits, as its low and high 64 bits; in
// 32-bit halves, since not every compiler of the hosts has a 128-bit type.
struct WideProduct {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

WideProduct multiply_add(std::uint64_t a, std::uint64_t b, std::uint64_t carry) {
  constexpr std::uint64_t half = 0xffffffffU;
  const std::uint64_t low_low = (a & half) * (b & half);
  const std::uint64_t high_low = (a >> 32) * (b & half);
  const std::uint64_t low_high = (a & half) * (b >> 32);
  const std::uint64_t high_high = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (low_low >> 32) + (high_low & half) + low_high;  // at most 2^64 - 1
  WideProduct product{(middle << 32) | (low_low & half), (high_low >> 32) + (middle >> 32) + high_high};
  product.low += carry;
  if (product.low < carry) ++product.high;
  return product;
}

}  // namespace

double exact_product(std::span<const std::uint64_t> counts, std::span<std::uint64_t> limbs) {
  std::size_t used = 1;
  limbs[0] = 1;
  for (std::uint64_t count : counts) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used; ++i) {
      const WideProduct product = multiply_add(limbs[i], count, carry);
      limbs[i] = product.low;
      carry = product.high;
    }
    if (carry != 0) limbs[used++] = carry;
  }
  if (used == 1) return static_cast<double>(limbs[0]);
  // The top 64 bits, the bits below them folded into the lowest (which lies
  // below the rounding position), converted with one rounding.
  const std::size_t top = used - 1;
  const int zeros = std::countl_zero(limbs[top]);
  std::uint64_t high = limbs[top] << zeros;
  std::uint64_t rest = limbs[top - 1];
  if (zeros > 0) {
    high |= limbs[top - 1] >> (64 - zeros);
    rest = limbs[top - 1] << zeros;
  }
  for (std::size_t i = 0; i + 1 < top; ++i) rest |= limbs[i];
  if (rest != 0) high |= 1;
  return std::ldexp(static_cast<double>(high), static_cast<int>(64 * top) - zeros);
}

namespace {

// What a candidate's evaluation learns before it accumulates: the span of its
// mask rows, its usable windows and state counts, the column order of its
// first sampling variable where that has one, and its key ranges (saturated
// where they pass 64 bits).
struct Prepared {
  std::size_t span = 0;
  std::size_t usable = 0;  // Wu
  double n_in_states = 0.0;
  double n_out_states = 0.0;
  const ColumnOrder* order = nullptr;
  std::size_t first_sample = 0;  // the sample of its window 0 in the order
  std::uint64_t input_range = 1;
  std::uint64_t output_range = 1;
  bool dense = false;  // its keys index a dense table
};

// Fills `entries` for `candidate` and learns what Prepared holds, with the
// counts, limbs and (where windows may be excluded) usable windows of `scratch`.
Prepared prepare_candidate(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                           std::span<SparseScratch::Entry> entries, SparseScratch& scratch) {
  const SearchData& data = ranked.data;
  const std::size_t p = candidate.size();
  Prepared prepared;
  // Mask row and variable of every position; the span reaches from the top-most row.
  std::size_t top_row = data.mask_depth;
  bool may_miss = false;
  for (std::size_t j = 0; j < p; ++j) {
    const MaskEntry at = mask_entry(candidate[j], data.variables);
    entries[j] = {.base = (at.variable - 1) * data.recordings + at.row - 1,
                  .radix = ranked.radices[at.variable - 1],
                  .missing = ranked.missing_ranks[at.variable - 1]};
    scratch.counts[j] = ranked.window_state_counts[(at.variable - 1) * data.mask_depth + at.row - 1];
    top_row = std::min(top_row, at.row);
    may_miss = may_miss || entries[j].missing != no_rank;
    if (j == 0 && !ranked.orders.empty() && !ranked.orders[at.variable - 1].samples.empty()) {
      prepared.order = &ranked.orders[at.variable - 1];
      prepared.first_sample = at.row - 1;
    }
  }
  prepared.span = data.mask_depth - top_row + 1;

  prepared.usable = may_miss ? list_usable_windows(ranked, entries, scratch) : ranked.windows;
  if (prepared.usable != ranked.windows)
    for (std::size_t j = 0; j < p; ++j)
      scratch.counts[j] = prepared.usable == 0 ? 1 : count_states(ranked, entries[j], prepared.usable, scratch);
  prepared.n_in_states = exact_product(scratch.counts.first(inputs), scratch.limbs);
  prepared.n_out_states = exact_product(scratch.counts.subspan(inputs, p - inputs), scratch.limbs);

  for (std::size_t j = 0; j < p; ++j) {
    std::uint64_t& range = j < inputs ? prepared.input_range : prepared.output_range;
    range = range > uint64_top / entries[j].radix ? uint64_top : range * entries[j].radix;
  }
  const std::size_t dense_limit = dense_cell_limit(ranked.windows);
  prepared.dense = prepared.input_range <= dense_limit && prepared.output_range <= dense_limit &&
                   prepared.input_range * prepared.output_range <= dense_limit;
  return prepared;
}

// The measures from what the accumulation left: the occurring cells and input
// states, or the sums of a column order's walk.
Measures measures_of(const RankedData& ranked, const Prepared& prepared, std::size_t entries, const Occurrences& found,
                     const CellSums* walked, SparseScratch& scratch, int quality_switch) {
  const std::span<SparseScratch::Row> rows = scratch.rows.first(found.rows);
  const float ratio = walked != nullptr ? observation_ratio_of(walked->weighted, prepared.n_in_states)
                                        : observation_ratio(rows, prepared.n_in_states);
  const float entropy = walked != nullptr ? walked->entropy : entropy_of(rows, scratch.cells.first(found.cells));
  const ComplexityTerms terms{
      .variables = ranked.data.variables, .entries = entries, .depth = ranked.data.mask_depth, .span = prepared.span};
  return measures_of(entropy, ratio, prepared.n_out_states, terms, quality_switch);
}

KeyRanges key_ranges(const Prepared& prepared) {
  return {static_cast<std::uint32_t>(prepared.input_range), static_cast<std::uint32_t>(prepared.output_range)};
}

// One candidate alone, from its preparation.
Measures evaluate_prepared(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                           std::span<const SparseScratch::Entry> entries, const Prepared& prepared,
                           SparseScratch& scratch, int quality_switch) {
  const std::size_t usable = prepared.usable;
  const bool every_window = usable == ranked.windows;
  Occurrences found;
  CellSums ordered;
  bool walked = false;
  if (usable > 0) {
    assert(!prepared.dense || prepared.input_range * prepared.output_range <= scratch.dense_cells.size());
    constexpr std::uint64_t uint32_end = std::uint64_t{1} << 32;
    const std::uint64_t input_range = prepared.input_range, output_range = prepared.output_range;
    const bool within_32_bits =
        input_range < uint32_end && output_range < uint32_end && input_range * output_range < uint32_end;
    const ListedWindows listed{scratch.usable.data()};
    const Sampling sampling{ranked, candidate, entries, inputs, usable};
    const KeyRanges ranges = key_ranges(prepared);
    const std::uint64_t range = input_range * output_range;
    const ColumnOrder* order = prepared.order;
    walked = !prepared.dense && inputs > 0 && order != nullptr && order->largest_class <= scratch.run_windows.size();
    if (walked)
      ordered = sum_ordered(OrderWalk(sampling, *order, prepared.first_sample,
                                      every_window ? nullptr : scratch.excluded.data(), scratch));
    else if (prepared.dense && every_window)
      found = accumulate_dense(sampling, AllWindows{}, ranges, scratch);
    else if (prepared.dense)
      found = accumulate_dense(sampling, listed, ranges, scratch);
    else if (within_32_bits && every_window)
      found = accumulate_sorted_layers(sampling, AllWindows{}, range, scratch);
    else if (within_32_bits)
      found = accumulate_sorted_layers(sampling, listed, range, scratch);
    else if (every_window)
      found = accumulate_sorted(sampling, AllWindows{}, scratch);
    else
      found = accumulate_sorted(sampling, listed, scratch);
  }
  return measures_of(ranked, prepared, candidate.size(), found, walked ? &ordered : nullptr, scratch, quality_switch);
}

// The `count` candidates of a group (p positions each, their entries in
// `entries` one after another), which keep dense tables and read every
// window, accumulated together a block of windows at a time, so that the
// block's samples are read from the cache by all of them; each candidate's
// layers of the block are those of the candidate before it in the group as
// far as their positions agree. Each window's mass goes to its candidate's
// table in window order, as accumulate_dense adds it.
void accumulate_group(const RankedData& ranked, std::span<const std::int32_t> candidates, std::size_t count,
                      std::size_t inputs, std::span<const SparseScratch::Entry> entries, SparseScratch& scratch) {
  const std::size_t w = ranked.windows, p = candidates.size() / count;
  const std::size_t stored = p >= 2 ? p - 2 : 0;
  for (std::size_t first = 0; first < w; first += group_block_windows) {
    const std::size_t end = std::min(w, first + group_block_windows);
    const LayerPlace layers{scratch.block_keys.data(), scratch.block_memberships.data(), group_block_windows, first};
    for (std::size_t g = 0; g < count; ++g) {
      const std::span<const std::int32_t> candidate = candidates.subspan(g * p, p);
      const Sampling sampling{ranked, candidate, entries.subspan(g * p, p), inputs, w};
      std::size_t reused = 0;
      if (g > 0)
        while (reused < stored && candidate[reused] == candidates[(g - 1) * p + reused]) ++reused;
      for (std::size_t j = reused; j < stored; ++j) build_layer(sampling, j, AllWindows{}, layers, end);
      add_windows(sampling, AllWindows{}, layers, stored, end, scratch.dense_cells.data() + g * scratch.group_cells);
    }
  }
}

}  // namespace

void evaluate_sparse_run(const RankedData& ranked, std::span<const std::int32_t> candidates, std::size_t inputs,
                         SparseScratch& scratch, int quality_switch, std::span<Measures> measures) {
  const std::size_t count = measures.size();
  if (count == 0) return;
  const std::size_t p = candidates.size() / count;
  assert(inputs <= p && scratch.entries.size() >= p && p * count == candidates.size());
  const std::size_t most = std::clamp<std::size_t>(scratch.group, 1, most_grouped);
  const auto candidate_at = [&](std::size_t i) { return candidates.subspan(i * p, p); };
  std::array<Prepared, most_grouped> prepared;
  std::size_t i = 0;
  while (i < count) {
    // The candidates from i on that go together, up to the first that does not.
    std::size_t grouped = 0;
    bool alone = false;
    for (; grouped < most && i + grouped < count; ++grouped) {
      Prepared& next = prepared[grouped];
      next = prepare_candidate(ranked, candidate_at(i + grouped), inputs, scratch.entries.subspan(grouped * p, p),
                               scratch);
      const bool groups = scratch.group != 0 && next.dense && next.usable == ranked.windows &&
                          next.input_range * next.output_range <= scratch.group_cells;
      if (!groups) {
        alone = grouped == 0;
        break;
      }
    }
    if (alone) {
      measures[i] = evaluate_prepared(ranked, candidate_at(i), inputs, scratch.entries.first(p), prepared[0], scratch,
                                      quality_switch);
      ++i;
      continue;
    }
    accumulate_group(ranked, candidates.subspan(i * p, grouped * p), grouped, inputs, scratch.entries, scratch);
    for (std::size_t g = 0; g < grouped; ++g) {
      const Occurrences found =
          read_dense(scratch.dense_cells.data() + g * scratch.group_cells, key_ranges(prepared[g]), scratch);
      measures[i + g] = measures_of(ranked, prepared[g], p, found, nullptr, scratch, quality_switch);
    }
    i += grouped;
  }
}

Measures evaluate_sparse(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                         SparseScratch& scratch, int quality_switch) {
  Measures measures;
  evaluate_sparse_run(ranked, candidate, inputs, scratch, quality_switch, {&measures, 1});
  return measures;
}

bool keyed_evaluation_fits(const RankedData& ranked, const SparseScratch& scratch, std::uint64_t range) {
  return range <= std::min<std::size_t>(dense_cell_limit(ranked.windows), scratch.dense_cells.size());
}

Measures evaluate_sparse_keyed(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                               const WindowKeys& windows, SparseScratch& scratch, int quality_switch) {
  const std::size_t w = ranked.windows;
  assert(inputs <= candidate.size() && scratch.entries.size() >= candidate.size() && windows.keys.size() >= w &&
         windows.memberships.size() >= w);
  const DenseKeying keying = dense_keying(ranked, candidate, inputs);
  assert(keying.fits &&
         keyed_evaluation_fits(ranked, scratch, std::uint64_t{keying.ranges.input} * keying.ranges.output));
  // Every window's mass into the dense table, in window order, as accumulate_dense adds it.
  SparseScratch::DenseCell* dense = scratch.dense_cells.data();
  for (std::size_t t = 0; t < w; ++t) {
    SparseScratch::DenseCell& cell = dense[windows.keys[t]];
    cell.mass = cell.mass + windows.memberships[t];
    cell.windows += 1;
  }
  return measures_of_dense_table(ranked, candidate, inputs, keying, scratch, quality_switch);
}

DenseKeying dense_keying(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs) {
  DenseKeying keying;
  std::uint64_t input_range = 1, output_range = 1;
  for (std::size_t j = 0; j < candidate.size(); ++j) {
    const std::size_t v = mask_entry(candidate[j], ranked.data.variables).variable - 1;
    if (ranked.missing_ranks[v] != no_rank) return keying;
    std::uint64_t& range = j < inputs ? input_range : output_range;
    range = range > uint64_top / ranked.radices[v] ? uint64_top : range * ranked.radices[v];
  }
  const std::size_t limit = dense_cell_limit(ranked.windows);
  keying.fits = input_range <= limit && output_range <= limit && input_range * output_range <= limit;
  if (keying.fits) keying.ranges = {static_cast<std::uint32_t>(input_range), static_cast<std::uint32_t>(output_range)};
  return keying;
}

namespace {

// What the measures of a candidate of every window take from its columns
// alone: the state counts and the complexity terms.
struct TableTerms {
  double n_in_states = 0.0;
  double n_out_states = 0.0;
  ComplexityTerms terms;
};

TableTerms table_terms(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                       SparseScratch& scratch) {
  const SearchData& data = ranked.data;
  const std::size_t p = candidate.size();
  std::size_t top_row = data.mask_depth;
  for (std::size_t j = 0; j < p; ++j) {
    const MaskEntry at = mask_entry(candidate[j], data.variables);
    scratch.counts[j] = ranked.window_state_counts[(at.variable - 1) * data.mask_depth + at.row - 1];
    top_row = std::min(top_row, at.row);
  }
  TableTerms table;
  table.n_in_states = exact_product(scratch.counts.first(inputs), scratch.limbs);
  table.n_out_states = exact_product(scratch.counts.subspan(inputs, p - inputs), scratch.limbs);
  table.terms = {
      .variables = data.variables, .entries = p, .depth = data.mask_depth, .span = data.mask_depth - top_row + 1};
  return table;
}

// A dense table read as read_dense reads it, with no branch on its cells,
// each row's mass summed as entropy_of sums it (a cell that no window
// reached holds +0, which changes no such sum), their total, whether every
// cell's mass is 0 or above, and as each row ends, its entropy sum s, as
// entropy_of forms it, left in the row's exact_mass (with `sums` false, the
// row's mass stays there). A row of one cell of finite mass, 0 or above,
// has q 1 (or its mass 0, and q its cell, 0), so that its s is +0 with none
// of its divisions.
struct SummedTable {
  Occurrences found;
  double total = 0.0;
  bool nonnegative = true;
};

double row_entropy_sum(const float* cells, std::uint32_t first, std::uint32_t end, double mass) {
  double sum = 0.0;
  const bool one_cell = end - first == 1 && cells[first] >= 0.0f && cells[first] <= std::numeric_limits<float>::max();
  if (!one_cell)
    for (std::size_t c = first; c < end; ++c) sum = add_entropy_term(sum, conditional_probability(cells[c], mass));
  return sum;
}

SummedTable read_dense_summed(SparseScratch::DenseCell* dense, KeyRanges ranges, SparseScratch& scratch, bool sums) {
  const std::uint32_t input_range = ranges.input, output_range = ranges.output;
  float* cells = scratch.cells.data();
  SparseScratch::Row* rows = scratch.rows.data();
  // Where a cell or row does not occur, it is written here and not counted.
  float unused_cell = 0.0f;
  SparseScratch::Row unused_row;
  std::size_t found_cells = 0, found_rows = 0;
  double total = 0.0;
  bool nonnegative = true;
  for (std::uint32_t input = 0; input < input_range; ++input) {
    SparseScratch::Row row;
    row.first = static_cast<std::uint32_t>(found_cells);
    double mass = 0.0;
    const std::size_t base = std::size_t{input} * output_range;
    for (std::size_t key = base; key < base + output_range; ++key) {
      const SparseScratch::DenseCell cell = dense[key];
      const bool occurs = cell.windows != 0;
      *(occurs ? cells + found_cells : &unused_cell) = cell.mass;
      found_cells += occurs ? 1 : 0;
      row.windows += cell.windows;
      mass += cell.mass;
      nonnegative &= cell.mass >= 0.0f;
      dense[key] = {0.0f, 0};
    }
    row.end = static_cast<std::uint32_t>(found_cells);
    row.mass = static_cast<float>(mass);
    total += row.mass;
    row.exact_mass = sums ? row_entropy_sum(cells, row.first, row.end, mass) : mass;
    const bool occurs = row.windows != 0;
    *(occurs ? rows + found_rows : &unused_row) = row;
    found_rows += occurs ? 1 : 0;
  }
  return {{found_cells, found_rows}, total, nonnegative};
}

// entropy_of's H, bit for bit, from the rows' sums s (in their exact_mass)
// and masses, and the total. Where every cell is 0 or above and the total
// finite, every p_i is in [0, 1], so that a row of one cell, whose s is +0,
// adds s·p_i = +0 to the running entropy without its division: which
// changes only a running entropy of −0, to +0.
float entropy_of_sums(std::span<const SparseScratch::Row> rows, const SummedTable& read) {
  const bool quick = read.nonnegative && std::isfinite(read.total);
  float h = 0.0f;
  for (const SparseScratch::Row& row : rows) {
    if (quick && row.end - row.first == 1) {
      h = h + 0.0f;
    } else {
      h = add_row_entropy(h, row.exact_mass, input_probability(row.mass, read.total));
    }
  }
  return -h;
}

// A dense table read as the plain measures read it: its occurring rows and
// cells (the table left zero), its terms and its observation ratio.
struct DenseTableRead {
  std::span<SparseScratch::Row> rows;
  std::span<const float> cells;
  TableTerms table;
  float ratio = 0.0f;
};

DenseTableRead read_dense_table(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                                const DenseKeying& keying, SparseScratch& scratch) {
  DenseTableRead read;
  read.table = table_terms(ranked, candidate, inputs, scratch);
  const KeyRanges ranges{keying.ranges.input, keying.ranges.output};
  const Occurrences found = keying.masses_only
                                ? read_dense_masses(scratch.dense_cells.data(), ranges, keying.input_windows, scratch)
                                : read_dense(scratch.dense_cells.data(), ranges, scratch);
  read.rows = scratch.rows.first(found.rows);
  read.cells = scratch.cells.first(found.cells);
  read.ratio = observation_ratio(read.rows, read.table.n_in_states);
  return read;
}

}  // namespace

Measures measures_of_dense_table(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                                 const DenseKeying& keying, SparseScratch& scratch, int quality_switch) {
  const DenseTableRead read = read_dense_table(ranked, candidate, inputs, keying, scratch);
  return measures_of(entropy_of(read.rows, read.cells), read.ratio, read.table.n_out_states, read.table.terms,
                     quality_switch);
}

float quality_of_dense_table_above(const RankedData& ranked, std::span<const std::int32_t> candidate,
                                   std::size_t inputs, const DenseKeying& keying, SparseScratch& scratch,
                                   int quality_switch, float floor) {
  const DenseTableRead read = read_dense_table(ranked, candidate, inputs, keying, scratch);
  // The quality falls as the entropy rises (each rounding monotone; the
  // ratio and the complexity's inverse are not negative), so the quality at
  // the entropy's lower bound is at least the quality.
  const float least = entropy_below(read.rows, read.cells);
  const float most = measures_of(least, read.ratio, read.table.n_out_states, read.table.terms, quality_switch).quality;
  if (most <= floor) return most;
  return measures_of(entropy_of(read.rows, read.cells), read.ratio, read.table.n_out_states, read.table.terms,
                     quality_switch)
      .quality;
}

Measures quick_measures_of_dense_table(const RankedData& ranked, std::span<const std::int32_t> candidate,
                                       std::size_t inputs, const DenseKeying& keying, SparseScratch& scratch,
                                       int quality_switch) {
  if (keying.masses_only) return measures_of_dense_table(ranked, candidate, inputs, keying, scratch, quality_switch);
  const TableTerms table = table_terms(ranked, candidate, inputs, scratch);
  const SummedTable read =
      read_dense_summed(scratch.dense_cells.data(), {keying.ranges.input, keying.ranges.output}, scratch, true);
  const std::span<SparseScratch::Row> rows = scratch.rows.first(read.found.rows);
  const float ratio = observation_ratio(rows, table.n_in_states);
  const float entropy = entropy_of_sums(rows, read);
  return measures_of(entropy, ratio, table.n_out_states, table.terms, quality_switch);
}

Measures quick_measures_reaching(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                                 const DenseKeying& keying, SparseScratch& scratch, int quality_switch, float least) {
  if (keying.masses_only || !(least > -std::numeric_limits<float>::infinity()))
    return quick_measures_of_dense_table(ranked, candidate, inputs, keying, scratch, quality_switch);
  const TableTerms table = table_terms(ranked, candidate, inputs, scratch);
  SummedTable read =
      read_dense_summed(scratch.dense_cells.data(), {keying.ranges.input, keying.ranges.output}, scratch, false);
  const std::span<SparseScratch::Row> rows = scratch.rows.first(read.found.rows);
  const float* cells = scratch.cells.data();
  const float ratio = observation_ratio(rows, table.n_in_states);
  if (read.nonnegative && std::isfinite(read.total)) {
    // The quality of the smallest entropy the measured one can be: the
    // reduction and the quality grow as the entropy falls, and so do their
    // roundings. The reading summed each row's mass as entropy_of does.
    const float entropy = entropy_below_of_masses(rows, scratch.cells.first(read.found.cells), read.total);
    if (measures_of(entropy, ratio, table.n_out_states, table.terms, quality_switch).quality < least) return unmeasured;
  }
  for (SparseScratch::Row& row : rows) row.exact_mass = row_entropy_sum(cells, row.first, row.end, row.exact_mass);
  return measures_of(entropy_of_sums(rows, read), ratio, table.n_out_states, table.terms, quality_switch);
}

}  // namespace mask_search
