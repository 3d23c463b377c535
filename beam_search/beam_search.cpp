// The beam search: its levels' masks made from the beam, evaluated on the
// level search's sparse evaluation and thread crew, and the beam chosen.
#include "beam_search/beam_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>

#include "host/work_memory.h"
#include "mask_search/combinations.h"
#include "mask_search/mask_position.h"

namespace beam_search {

namespace {

using mask_search::binomial;
using mask_search::saturating_product;
using mask_search::saturating_sum;

constexpr std::uint64_t saturated = mask_search::saturated_count;
// Places of masks are 32-bit; a level of more masks is past any memory.
constexpr std::uint64_t most_masks = std::numeric_limits<std::uint32_t>::max();

// Window × sampling entries a worker evaluates per batch, as the level
// search cuts its levels, and the fewest masks of a run of one parent.
constexpr std::uint64_t batch_entries_per_worker = std::uint64_t{1} << 26;
constexpr std::size_t least_run = 8;
// The thread stack that each worker's thread reserves.
constexpr std::uint64_t thread_stack_bytes = std::uint64_t{8} << 20;

// The cut of `count` masks of level k among the workers.
mask_search::LevelPlan plan_masks(std::size_t windows, std::size_t entries, std::uint64_t count, std::size_t threads,
                                  const SearchControl& control, std::uint64_t cost) {
  const std::uint64_t mask_entries = std::uint64_t{windows} * entries;
  const std::uint64_t per_worker = std::clamp<std::uint64_t>(
      batch_entries_per_worker / mask_entries, 1, std::max<std::uint64_t>(control.most_candidates_per_worker, 1));
  std::uint64_t workers = std::min<std::uint64_t>(std::max<std::size_t>(threads, 1), std::max<std::uint64_t>(count, 1));
  if (control.least_worker_entries != 0)
    workers = std::min(
        workers, saturating_product(saturating_product(count, mask_entries), cost) / control.least_worker_entries);
  mask_search::LevelPlan plan;
  plan.workers = static_cast<std::size_t>(std::max<std::uint64_t>(workers, 1));
  plan.batch = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(plan.workers * per_worker, 1, std::max<std::uint64_t>(count, 1)));
  plan.run = mask_search::run_length(plan.batch, plan.workers);
  return plan;
}

// The masks of the expansion of level k − 1's beam into level k, before
// duplicates go: the beam's masks times the inputs each of them lacks.
std::uint64_t generated_masks(std::span<const std::uint64_t> bounds, std::size_t n_in, std::size_t k,
                              std::uint64_t width) {
  if (k < 2) return 0;
  return saturating_product(std::min(width, bounds[k - 2]), n_in - (k - 1));
}

// The masks of one round of exchanges at level k, before duplicates go: the
// exchanged masks times their inputs times the inputs each lacks.
std::uint64_t exchanged_masks(std::size_t n_in, std::size_t k, const BeamWidth& width) {
  if (k < 2 || k >= n_in || width.exchange == 0) return 0;
  return saturating_product(saturating_product(width.exchange, k), n_in - k);
}

// The lengths of the beam's blocks, in elements.
struct BeamLengths {
  std::uint64_t masks = 0, positions = 0, measures = 0, beam = 0, generated = 0, order = 0, runs = 0;
  std::uint64_t exchanged = 0;  // a round's exchanged masks and their parents
};

BeamLengths beam_lengths(std::size_t n_in, std::size_t n_out, std::size_t levels, const BeamWidth& width) {
  const std::vector<std::uint64_t> bounds = level_bounds(n_in, levels, width);
  BeamLengths lengths;
  for (std::size_t k = 1; k <= levels; ++k) {
    const std::uint64_t count = bounds[k - 1];
    const std::uint64_t exchanged = exchanged_masks(n_in, k, width);
    const std::uint64_t generated = std::max(generated_masks(bounds, n_in, k, width.width), exchanged);
    // A round of exchanges writes its masks after the level's before it drops those evaluated.
    lengths.masks = std::max(lengths.masks, saturating_product(saturating_sum(count, exchanged), k));
    if (exchanged != 0)
      lengths.exchanged = std::max(lengths.exchanged, saturating_product(saturating_product(width.exchange, k), k));
    lengths.positions = std::max(lengths.positions, saturating_product(count, k + n_out));
    lengths.measures = std::max(lengths.measures, count);
    lengths.runs = std::max(lengths.runs, saturating_sum(count, 1));
    if (k < levels) lengths.beam = std::max(lengths.beam, saturating_product(std::min(width.width, count), k));
    lengths.generated = std::max(lengths.generated, saturating_product(generated, k));
    lengths.order = std::max({lengths.order, count, generated});
  }
  return lengths;
}

// The blocks of the beam, uninitialised, held until the search returns.
class HeldBlocks {
 public:
  explicit HeldBlocks(const BeamLengths& lengths) {
    blocks.masks = obtain<std::uint32_t>(lengths.masks);
    blocks.positions = obtain<std::int32_t>(lengths.positions);
    blocks.measures = obtain<Measures>(lengths.measures);
    blocks.beam = obtain<std::uint32_t>(lengths.beam);
    blocks.generated = obtain<std::uint32_t>(lengths.generated);
    blocks.order = obtain<std::uint32_t>(lengths.order);
    blocks.parents = obtain<std::uint32_t>(lengths.measures);
    blocks.added = obtain<std::uint32_t>(lengths.measures);
    blocks.runs = obtain<std::uint32_t>(lengths.runs);
    blocks.exchanged = obtain<std::uint32_t>(lengths.exchanged);
    blocks.exchange_parents = obtain<std::uint32_t>(lengths.exchanged);
    blocks.marks = obtain<std::uint8_t>(lengths.measures);
  }
  HeldBlocks(const HeldBlocks&) = delete;
  HeldBlocks& operator=(const HeldBlocks&) = delete;
  ~HeldBlocks() {
    host::release_block(blocks.masks.data());
    host::release_block(blocks.positions.data());
    host::release_block(blocks.measures.data());
    host::release_block(blocks.beam.data());
    host::release_block(blocks.generated.data());
    host::release_block(blocks.order.data());
    host::release_block(blocks.parents.data());
    host::release_block(blocks.added.data());
    host::release_block(blocks.runs.data());
    host::release_block(blocks.exchanged.data());
    host::release_block(blocks.exchange_parents.data());
    host::release_block(blocks.marks.data());
  }

  BeamBlocks blocks;

 private:
  template <class T>
  static std::span<T> obtain(std::uint64_t count) {
    const auto length = static_cast<std::size_t>(std::max<std::uint64_t>(count, 1));
    return host::obtain_uninitialised_span<T>(length);
  }
};

// The lowest-cost measure of how much work a mask of level k takes: where
// its masks may sort their windows, sorting_cost per entry.
std::uint64_t level_cost(std::size_t windows, std::span<const ColumnBound> columns, const MaskLists& lists,
                         std::size_t k) {
  return mask_search::search_needs(windows, columns, lists.input_list, lists.output_list, k).sorted
             ? mask_search::sorting_cost
             : 1;
}

// The crew that ranks the columns: at most one worker each, and no more
// than the levels' work would share out with entries of the lowest cost.
std::size_t ranking_crew(const SearchData& data, const MaskLists& lists, std::span<const std::uint64_t> level_masks,
                         const SearchControl& control) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  std::size_t workers = 1;
  for (std::size_t k = 1; k <= level_masks.size(); ++k)
    workers = std::max(
        workers,
        plan_masks(windows, k + lists.output_list.size(), level_masks[k - 1], control.threads, control, 1).workers);
  return std::min(workers, std::max<std::size_t>(data.variables, 1));
}

}  // namespace

namespace {

// The distinct masks among the `made` masks of `wide` indices in
// `generated` (their places in `order`), into `next` in lexicographic order;
// returns how many.
std::size_t sort_distinct(std::span<const std::uint32_t> generated, std::size_t wide, std::size_t made,
                          std::span<std::uint32_t> order, std::span<std::uint32_t> next) {
  const auto row = [&](std::uint32_t place) { return generated.data() + std::size_t{place} * wide; };
  const auto first = order.begin(), last = order.begin() + static_cast<std::ptrdiff_t>(made);
  std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
    return std::lexicographical_compare(row(a), row(a) + wide, row(b), row(b) + wide);
  });
  std::size_t distinct = 0;
  for (auto at = first; at != last; ++at) {
    const std::uint32_t* mask = row(*at);
    if (distinct != 0 && std::equal(mask, mask + wide, next.data() + (distinct - 1) * wide)) continue;
    std::copy(mask, mask + wide, next.data() + distinct * wide);
    ++distinct;
  }
  return distinct;
}

}  // namespace

std::vector<std::uint64_t> level_bounds(std::size_t n_in, std::size_t levels, const BeamWidth& width) {
  std::vector<std::uint64_t> bounds;
  for (std::size_t k = 1; k <= levels; ++k) {
    const std::uint64_t all = binomial(n_in, k);
    if (k == 1) {
      bounds.push_back(all);
      continue;
    }
    const std::uint64_t expanded = saturating_product(std::min(width.width, bounds.back()), n_in - (k - 1));
    const std::uint64_t exchanged = saturating_product(exchanged_masks(n_in, k, width), exchange_rounds);
    bounds.push_back(std::min(all, saturating_sum(expanded, exchanged)));
  }
  return bounds;
}

std::size_t exchange_masks(std::span<const std::uint32_t> chosen, std::size_t k, std::size_t n_in,
                           std::span<std::uint32_t> generated, std::span<std::uint32_t> order,
                           std::span<std::uint32_t> next) {
  const std::size_t count = chosen.size() / k;
  std::size_t made = 0;
  for (std::size_t c = 0; c < count; ++c) {
    const std::span<const std::uint32_t> mask = chosen.subspan(c * k, k);
    for (std::size_t out = 0; out < k; ++out)
      for (std::uint32_t input = 0; input < n_in; ++input) {
        if (std::binary_search(mask.begin(), mask.end(), input)) continue;
        // The mask without mask[out], with `input` in its place among the others.
        std::uint32_t* to = generated.data() + made * k;
        std::size_t j = 0;
        bool placed = false;
        for (std::size_t i = 0; i < k; ++i) {
          if (i == out) continue;
          if (!placed && input < mask[i]) {
            to[j++] = input;
            placed = true;
          }
          to[j++] = mask[i];
        }
        if (!placed) to[j] = input;
        order[made] = static_cast<std::uint32_t>(made);
        ++made;
      }
  }
  return sort_distinct(generated, k, made, order, next);
}

std::size_t expand_beam(std::span<const std::uint32_t> beam, std::size_t k, std::size_t n_in,
                        std::span<std::uint32_t> generated, std::span<std::uint32_t> order,
                        std::span<std::uint32_t> next) {
  const std::size_t count = beam.size() / k, wide = k + 1;
  std::size_t made = 0;
  for (std::size_t b = 0; b < count; ++b) {
    const std::span<const std::uint32_t> mask = beam.subspan(b * k, k);
    std::size_t j = 0;
    for (std::uint32_t input = 0; input < n_in; ++input) {
      if (j < k && mask[j] == input) {
        ++j;
        continue;
      }
      // The mask with `input` in its place among the others.
      std::uint32_t* out = generated.data() + made * wide;
      std::copy(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(j), out);
      out[j] = input;
      std::copy(mask.begin() + static_cast<std::ptrdiff_t>(j), mask.end(), out + j + 1);
      order[made] = static_cast<std::uint32_t>(made);
      ++made;
    }
  }
  return sort_distinct(generated, wide, made, order, next);
}

std::size_t choose_beam(std::span<const Measures> measures, std::uint64_t width, std::span<std::uint32_t> order) {
  const std::size_t count = measures.size();
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(width, count));
  if (kept == count) return kept;
  const auto better = [&](std::uint32_t a, std::uint32_t b) {
    const float qa = measures[a].quality, qb = measures[b].quality;
    if (std::isnan(qa) != std::isnan(qb)) return std::isnan(qb);
    if (!std::isnan(qa) && qa != qb) return qa > qb;
    return a < b;
  };
  const auto first = order.begin(), cut = first + static_cast<std::ptrdiff_t>(kept);
  std::nth_element(first, cut, first + static_cast<std::ptrdiff_t>(count), better);
  std::sort(first, cut);
  return kept;
}

void mask_positions(std::span<const std::uint32_t> masks, std::size_t k, const MaskLists& lists,
                    std::span<std::int32_t> positions) {
  const std::size_t entries = k + lists.output_list.size(), count = masks.size() / k;
  for (std::size_t m = 0; m < count; ++m) {
    std::int32_t* out = positions.data() + m * entries;
    for (std::size_t j = 0; j < k; ++j) out[j] = lists.input_list[masks[m * k + j]];
    std::copy(lists.output_list.begin(), lists.output_list.end(), out + k);
  }
}

MaskEvaluator::MaskEvaluator(const SearchData& data, const MaskLists& lists, std::size_t levels,
                             std::span<const std::uint64_t> level_masks, int quality_switch,
                             const SearchControl& control, const mask_search::ColumnStep& prepare_column)
    : data_(data),
      lists_(lists),
      quality_switch_(quality_switch),
      control_(control),
      crew_(ranking_crew(data, lists, level_masks.first(levels), control)) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  const std::size_t workspaces = mask_search::ranking_workspaces(data, crew_.workers());
  mask_search::obtain_ranking_blocks(data, workspaces, evaluation_);
  crew_.run_batch(data.variables, 1, workspaces, nullptr, [&](std::size_t worker, std::size_t v) {
    if (prepare_column) prepare_column(v);
    mask_search::rank_column_of(data, v, evaluation_.ranked_storage,
                                mask_search::ranking_workspace(data, evaluation_, worker));
  });
  const mask_search::RankedData ranked = mask_search::ranked_view(data, evaluation_.ranked_storage);
  columns_ = mask_search::column_bounds(ranked);
  // The workers that the levels' work repays: as many as their plans share
  // it out to, and no more than about twice the evaluation's work over the
  // part that does not grow with them (converting and ranking every sample,
  // some 18 entries a sample).
  std::size_t wanted = 1;
  std::uint64_t work = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    const std::uint64_t cost = level_cost(windows, columns_, lists, k);
    costs_.push_back(cost);
    const std::size_t entries = k + lists.output_list.size();
    wanted = std::max(wanted, plan_masks(windows, entries, level_masks[k - 1], control.threads, control, cost).workers);
    work = saturating_sum(
        work, saturating_product(saturating_product(level_masks[k - 1], std::uint64_t{windows} * entries), cost));
  }
  if (control.least_worker_entries != 0) {
    constexpr std::uint64_t sample_entries = 18;
    const std::uint64_t fixed = saturating_product(std::uint64_t{data.recordings} * data.variables, sample_entries);
    const std::uint64_t useful = saturating_product(work / std::max<std::uint64_t>(fixed, 1), 2);
    wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                               useful, 1, std::numeric_limits<std::size_t>::max())));
  }
  crew_.grow(wanted);
  mask_search::obtain_scratch(data, lists.input_list, lists.output_list, levels, std::min(crew_.workers(), wanted),
                              evaluation_);
  workers_ = std::max<std::size_t>(std::min(crew_.workers(), evaluation_.scratches.size()), 1);
  crew_.run_on_each(workers_, [&](std::size_t worker) { clear_sparse_scratch(evaluation_.scratches[worker]); });

  // The outputs' keys, where no output may be missing, and the parents' keys of every worker.
  bool outputs_complete = levels >= 2;
  for (const std::int32_t position : lists.output_list) {
    const std::size_t v = mask_search::mask_entry(position, data.variables).variable - 1;
    outputs_complete = outputs_complete && ranked.missing_ranks[v] == mask_search::no_rank;
    output_range_ = saturating_product(output_range_, ranked.radices[v]);
  }
  if (!outputs_complete || output_range_ > UINT32_MAX) return;
  // Where the host refuses the block, every mask is evaluated as `evaluate` does.
  keys_block_ = host::try_obtain_uninitialised_block(
      static_cast<std::size_t>(parent_key_bytes(windows, levels, workers_) / sizeof(std::uint32_t)),
      sizeof(std::uint32_t));
  if (keys_block_ == nullptr) return;
  auto* words = static_cast<std::uint32_t*>(keys_block_);
  const auto take = [&words, windows](std::size_t count) {
    const std::span<std::uint32_t> taken(words, count * windows);
    words += count * windows;
    return taken;
  };
  const auto as_floats = [](std::span<std::uint32_t> words_taken) {
    return std::span<float>(reinterpret_cast<float*>(words_taken.data()), words_taken.size());
  };
  output_keys_ = take(1);
  output_smallest_ = as_floats(take(1));
  std::fill(output_keys_.begin(), output_keys_.end(), 0u);
  std::fill(output_smallest_.begin(), output_smallest_.end(), 1.0f);
  for (const std::int32_t position : lists.output_list) {
    const mask_search::MaskEntry at = mask_search::mask_entry(position, data.variables);
    const std::size_t base = (at.variable - 1) * data.recordings + at.row - 1;
    const std::uint32_t radix = ranked.radices[at.variable - 1];
    for (std::size_t t = 0; t < windows; ++t) {
      output_keys_[t] = output_keys_[t] * radix + ranked.ranks[base + t];
      const float sample = ranked.data.memberships[base + t];
      output_smallest_[t] = sample < output_smallest_[t] ? sample : output_smallest_[t];
    }
  }
  parents_.resize(workers_);
  for (ParentKeys& held : parents_) {
    held.layers = take(levels);
    held.bases = take(levels);
    held.base_radices.resize(levels);
    held.smallest = as_floats(take(1));
    held.suffixes.resize(levels + 1);
  }
}

MaskEvaluator::~MaskEvaluator() {
  host::release_block(keys_block_);
  mask_search::release_evaluation(evaluation_);
}

void MaskEvaluator::build_parent(const ChildMasks& children, std::size_t k, std::uint32_t parent,
                                 ParentKeys& held) const {
  const mask_search::RankedData& ranked = evaluation_.ranked;
  const std::size_t windows = ranked.windows, inputs = k - 1;
  const std::span<const std::uint32_t> mask = children.beam.subspan(std::size_t{parent} * inputs, inputs);
  held.generation = beam_generation_;
  held.parent = parent;
  std::fill(held.base_radices.begin(), held.base_radices.end(), 0u);
  // The key ranges of the parent's inputs j.. (saturated past 64 bits); where
  // no child of the parent fits the dense table, no keys.
  held.suffixes[inputs] = 1;
  for (std::size_t j = inputs; j-- > 0;) {
    const std::size_t v = mask_search::mask_entry(lists_.input_list[mask[j]], data_.variables).variable - 1;
    held.suffixes[j] = saturating_product(held.suffixes[j + 1], ranked.radices[v]);
  }
  if (!mask_search::keyed_evaluation_fits(ranked, evaluation_.scratches[0],
                                          saturating_product(held.suffixes[0], output_range_)))
    return;
  if (held.layers.size() < inputs * windows) {
    // No room for the keys (no block was granted): no child may use them.
    held.suffixes[0] = std::numeric_limits<std::uint64_t>::max();
    return;
  }
  std::fill(held.smallest.begin(), held.smallest.end(), 1.0f);
  for (std::size_t j = 0; j < inputs; ++j) {
    const mask_search::MaskEntry at = mask_search::mask_entry(lists_.input_list[mask[j]], data_.variables);
    const std::size_t base = (at.variable - 1) * data_.recordings + at.row - 1;
    const std::uint32_t radix = ranked.radices[at.variable - 1];
    const std::uint32_t* ranks = ranked.ranks.data() + base;
    const float* memberships = ranked.data.memberships.data() + base;
    const std::span<std::uint32_t> layer = held.layers.subspan(j * windows, windows);
    if (j == 0) {
      std::copy_n(ranks, windows, layer.begin());
    } else {
      const std::span<const std::uint32_t> previous = held.layers.subspan((j - 1) * windows, windows);
      for (std::size_t t = 0; t < windows; ++t) layer[t] = previous[t] * radix + ranks[t];
    }
    for (std::size_t t = 0; t < windows; ++t) {
      const float sample = memberships[t];
      held.smallest[t] = sample < held.smallest[t] ? sample : held.smallest[t];
    }
  }
  // With the outputs' smallest membership: neither holds a NaN, and a child
  // takes the smallest of its new input's and this, which differs from the
  // smallest taken in the child's order at most in the sign of a zero, which
  // changes no mass (every cell's sum starts at +0).
  for (std::size_t t = 0; t < windows; ++t)
    held.smallest[t] = output_smallest_[t] < held.smallest[t] ? output_smallest_[t] : held.smallest[t];
}

void MaskEvaluator::build_base(std::size_t k, std::size_t place, std::uint32_t radix, ParentKeys& held) const {
  // A child's key is ((prefix·radix + rank)·rest + (whole − prefix·rest))·outputs
  // + the outputs' key, with `prefix` the parent's key of its inputs before
  // `place`, `whole` that of all of them and `rest` the range of those from
  // `place` on; in 32-bit arithmetic, which wraps alike in any order, all
  // but the rank's term, rank·rest·outputs.
  const std::size_t windows = evaluation_.ranked.windows;
  const std::uint32_t* whole = held.layers.data() + (k - 2) * windows;
  const std::uint32_t* before = place == 0 ? nullptr : held.layers.data() + (place - 1) * windows;
  const auto rest = static_cast<std::uint32_t>(held.suffixes[place]);
  const auto outputs = static_cast<std::uint32_t>(output_range_);
  const std::span<std::uint32_t> base = held.bases.subspan(place * windows, windows);
  for (std::size_t t = 0; t < windows; ++t) {
    const std::uint32_t prefix = before == nullptr ? 0u : before[t];
    base[t] = (prefix * radix * rest + (whole[t] - prefix * rest)) * outputs + output_keys_[t];
  }
  held.base_radices[place] = radix;
}

Measures MaskEvaluator::evaluate_child(const ChildMasks& children, std::size_t k, std::size_t i, std::size_t worker) {
  const mask_search::RankedData& ranked = evaluation_.ranked;
  const std::size_t entries = k + lists_.output_list.size();
  const std::span<const std::int32_t> mask = children.positions.subspan(i * entries, entries);
  mask_search::SparseScratch& scratch = evaluation_.scratches[worker];
  const auto plain = [&] { return mask_search::evaluate_sparse(ranked, mask, k, scratch, quality_switch_); };
  if (parents_.empty()) return plain();
  ParentKeys& held = parents_[worker];
  const std::uint32_t parent = children.parents[i];
  if (held.generation != beam_generation_ || held.parent != parent) build_parent(children, k, parent, held);
  const std::size_t place = children.added[i];
  const mask_search::MaskEntry at = mask_search::mask_entry(mask[place], data_.variables);
  const std::size_t v = at.variable - 1;
  const std::uint64_t radix = ranked.radices[v];
  // The parent's columns and the new one complete, and the keys within the dense table.
  bool complete = ranked.missing_ranks[v] == mask_search::no_rank;
  for (std::size_t j = 0; j < k && complete; ++j)
    complete =
        ranked.missing_ranks[mask_search::mask_entry(mask[j], data_.variables).variable - 1] == mask_search::no_rank;
  const std::uint64_t range = saturating_product(saturating_product(held.suffixes[0], radix), output_range_);
  if (!complete || !mask_search::keyed_evaluation_fits(ranked, scratch, range)) return plain();

  // The child's keys, its digits in its order: the parent's key of the inputs
  // before the new one, the new one's rank, the parent's key of the rest,
  // the outputs' key; every window's mass into the dense table in window
  // order, as evaluate_sparse_keyed adds it.
  const auto new_radix = static_cast<std::uint32_t>(radix);
  if (held.base_radices[place] != new_radix) build_base(k, place, new_radix, held);
  const std::size_t windows = ranked.windows, base = v * data_.recordings + at.row - 1;
  const std::uint32_t* ranks = ranked.ranks.data() + base;
  const float* memberships = ranked.data.memberships.data() + base;
  const std::uint32_t* bases = held.bases.data() + place * windows;
  const float* smallest = held.smallest.data();
  const std::uint32_t step =
      static_cast<std::uint32_t>(held.suffixes[place]) * static_cast<std::uint32_t>(output_range_);
  mask_search::SparseScratch::DenseCell* dense = scratch.dense_cells.data();
  for (std::size_t t = 0; t < windows; ++t) {
    const float sample = memberships[t];
    mask_search::SparseScratch::DenseCell& cell = dense[bases[t] + ranks[t] * step];
    cell.mass = cell.mass + (sample < smallest[t] ? sample : smallest[t]);
    cell.windows += 1;
  }
  const mask_search::DenseKeying keying = mask_search::dense_keying(ranked, mask, k);
  assert(keying.fits);
  if (children.kept == 0)
    return mask_search::quick_measures_of_dense_table(ranked, mask, k, keying, scratch, quality_switch_);
  // The least quality a mask needs to be among the kept: that of the
  // worker's `kept` best of the level, each of which it must pass.
  std::vector<float>& best = held.best;
  if (held.best_generation != beam_generation_) {
    best.clear();
    held.best_generation = beam_generation_;
  }
  const float least = best.size() == children.kept ? best.front() : -std::numeric_limits<float>::infinity();
  const Measures measures =
      mask_search::quick_measures_reaching(ranked, mask, k, keying, scratch, quality_switch_, least);
  const float quality = measures.quality;
  const auto higher = std::greater<float>{};
  if (std::isnan(quality) || std::isnan(measures.entropy)) return measures;
  if (best.size() < children.kept) {
    best.push_back(quality);
    std::push_heap(best.begin(), best.end(), higher);
  } else if (quality > best.front()) {
    std::pop_heap(best.begin(), best.end(), higher);
    best.back() = quality;
    std::push_heap(best.begin(), best.end(), higher);
  }
  return measures;
}

bool MaskEvaluator::evaluate_children(const ChildMasks& children, std::size_t k, std::span<Measures> measures) {
  const std::size_t count = measures.size();
  if (count == 0) return true;
  // The masks by parent, in runs of one parent of at most `longest`, so that
  // every worker gets several runs.
  const std::span<std::uint32_t> tasks = children.tasks.first(count);
  for (std::size_t i = 0; i < count; ++i) tasks[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(tasks.begin(), tasks.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return children.parents[a] < children.parents[b]; });
  const std::size_t longest = std::max<std::size_t>(least_run, count / (8 * workers_));
  std::size_t runs = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (i == 0 || children.parents[tasks[i]] != children.parents[tasks[i - 1]] ||
        i - children.runs[runs - 1] >= longest)
      children.runs[runs++] = static_cast<std::uint32_t>(i);
  children.runs[runs] = static_cast<std::uint32_t>(count);
  const std::size_t windows = data_.recordings - data_.mask_depth + 1;
  const mask_search::LevelPlan plan =
      plan_masks(windows, k + lists_.output_list.size(), count, workers_, control_, costs_[k - 1]);
  if (children.kept != 0)
    for (ParentKeys& held : parents_) held.best.reserve(children.kept);
  return crew_.run_batch(runs, 1, std::min(plan.workers, workers_), control_.interrupt_pending,
                         [&](std::size_t worker, std::size_t run) {
                           for (std::size_t r = children.runs[run]; r < children.runs[run + 1]; ++r)
                             measures[tasks[r]] = evaluate_child(children, k, tasks[r], worker);
                         });
}

void find_parents(std::span<const std::uint32_t> masks, std::size_t k, std::span<const std::uint32_t> beam,
                  std::span<std::uint32_t> parents, std::span<std::uint32_t> added) {
  const std::size_t inputs = k - 1, count = masks.size() / k, beam_count = beam.size() / inputs;
  std::vector<std::uint32_t> without(inputs);
  const auto mask_of = [&](std::size_t b) { return beam.data() + b * inputs; };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t* mask = masks.data() + i * k;
    for (std::size_t place = k; place-- > 0;) {
      std::copy(mask, mask + place, without.begin());
      std::copy(mask + place + 1, mask + k, without.begin() + static_cast<std::ptrdiff_t>(place));
      std::size_t low = 0, high = beam_count;
      while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (std::lexicographical_compare(mask_of(middle), mask_of(middle) + inputs, without.begin(), without.end()))
          low = middle + 1;
        else
          high = middle;
      }
      if (low < beam_count && std::equal(without.begin(), without.end(), mask_of(low))) {
        parents[i] = static_cast<std::uint32_t>(low);
        added[i] = static_cast<std::uint32_t>(place);
        break;
      }
    }
  }
}

std::uint64_t parent_key_bytes(std::size_t windows, std::size_t levels, std::size_t workers) {
  // The outputs' keys and memberships, and per worker the layers, the bases
  // and the smallest memberships.
  const std::uint64_t words = saturating_sum(
      2, saturating_product(std::max<std::size_t>(workers, 1), saturating_sum(saturating_product(levels, 2), 1)));
  return saturating_product(saturating_product(words, windows), sizeof(std::uint32_t));
}

std::size_t MaskEvaluator::batch(std::size_t k, std::uint64_t count) const {
  const std::size_t windows = data_.recordings - data_.mask_depth + 1;
  return plan_masks(windows, k + lists_.output_list.size(), count, workers_, control_, costs_[k - 1]).batch;
}

bool MaskEvaluator::evaluate(std::span<const std::int32_t> positions, std::size_t k, std::span<Measures> measures) {
  const std::size_t count = measures.size();
  if (count == 0) return true;
  const std::size_t windows = data_.recordings - data_.mask_depth + 1;
  const std::size_t entries = k + lists_.output_list.size();
  const mask_search::LevelPlan plan = plan_masks(windows, entries, count, workers_, control_, costs_[k - 1]);
  return crew_.run_batch(count, plan.run, std::min(plan.workers, workers_), control_.interrupt_pending,
                         [&](std::size_t worker, std::size_t i) {
                           measures[i] =
                               mask_search::evaluate_sparse(evaluation_.ranked, positions.subspan(i * entries, entries),
                                                            k, evaluation_.scratches[worker], quality_switch_);
                         });
}

std::uint64_t beam_block_bytes(std::size_t n_in, std::size_t n_out, std::size_t levels, const BeamWidth& width) {
  const BeamLengths lengths = beam_lengths(n_in, n_out, levels, width);
  for (const std::uint64_t masks : level_bounds(n_in, levels, width))
    if (masks > most_masks) return saturated;
  if (lengths.order > most_masks) return saturated;
  std::uint64_t bytes = 0;
  bytes = saturating_sum(bytes, saturating_product(lengths.masks, sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.positions, sizeof(std::int32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.measures, sizeof(Measures)));
  bytes = saturating_sum(bytes, saturating_product(lengths.beam, sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.generated, sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.measures, 2 * sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.runs, sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, saturating_product(lengths.exchanged, 2 * sizeof(std::uint32_t)));
  bytes = saturating_sum(bytes, lengths.measures);
  return saturating_sum(bytes, saturating_product(lengths.order, sizeof(std::uint32_t)));
}

std::uint64_t beam_work_bytes(const SearchData& data, std::span<const ColumnBound> columns, const MaskLists& lists,
                              std::size_t levels, const BeamWidth& width, std::size_t workers) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  const mask_search::ScratchNeeds needs =
      mask_search::search_needs(windows, columns, lists.input_list, lists.output_list, levels);
  const std::uint64_t stacks = workers > 1 ? workers * thread_stack_bytes : 0;
  return saturating_sum(saturating_sum(saturating_sum(mask_search::evaluation_bytes(data, needs, workers), stacks),
                                       parent_key_bytes(windows, levels, workers)),
                        beam_block_bytes(lists.input_list.size(), lists.output_list.size(), levels, width));
}

mask_search::LevelSearchResult search_beam(const SearchData& data, std::size_t max_complexity, const MaskLists& lists,
                                           const BeamWidth& width, int quality_switch,
                                           const mask_search::LevelResults& results,
                                           mask_search::SearchObserver& observer, const SearchControl& control,
                                           const mask_search::ColumnStep& prepare_column, const LevelStart& level_start,
                                           bool every_measure) {
  const std::size_t n_in = lists.input_list.size(), n_out = lists.output_list.size();
  const std::size_t levels = mask_search::level_count(max_complexity, n_in, n_out);
  const std::vector<std::uint64_t> bounds = level_bounds(n_in, levels, width);
  mask_search::LevelSearchResult result;
  {
    // Every block of the search before anything is told.
    MaskEvaluator evaluator(data, lists, levels, bounds, quality_switch, control, prepare_column);
    const HeldBlocks held(beam_lengths(n_in, n_out, levels, width));
    const BeamBlocks& blocks = held.blocks;
    observer.on_header();

    std::int64_t evaluation_number = 0;
    std::size_t beam_count = 0;
    std::vector<std::size_t> runs;  // the starts of the level's runs of masks, each in lexicographic order
    for (std::size_t i = 0; i < n_in; ++i) blocks.masks[i] = static_cast<std::uint32_t>(i);
    for (std::size_t k = 1; k <= levels; ++k) {
      const std::size_t entries = k + n_out;
      std::size_t count = n_in;  // the level's masks evaluated and told
      if (k > 1)
        count = expand_beam(blocks.beam.first(beam_count * (k - 1)), k - 1, n_in, blocks.generated, blocks.order,
                            blocks.masks);
      if (level_start) level_start(k, count);
      results.level_quality[k - 1] = 0.0f;
      const std::span<std::int32_t> best_mask = results.level_masks.subspan((k - 1) * max_complexity, entries);
      // A level that never rises above quality 0 names no mask in its summary.
      std::int64_t best_evaluation_number = 0;
      // The masks the level keeps: its beam (its best alone on the last
      // level) and the masks it exchanges; where no report is written, a
      // mask below as many others need not be measured.
      std::uint64_t level_kept = std::max<std::uint64_t>(k == levels ? 1 : width.width,
                                                         exchanged_masks(n_in, k, width) != 0 ? width.exchange : 0);
      if (every_measure || level_kept > most_kept) level_kept = 0;
      // Evaluates and tells masks [first_mask, end) of the level, made from
      // `parents` (k − 1 indices each, in lexicographic order).
      const auto evaluate_run = [&](std::size_t first_mask, std::size_t end, std::span<const std::uint32_t> parents) {
        const std::size_t made = end - first_mask;
        mask_positions(blocks.masks.subspan(first_mask * k, made * k), k, lists,
                       blocks.positions.subspan(first_mask * entries));

        // From the parents' keys where a parent has at least k masks on
        // average, which repays building its keys (k − 1 columns); where it
        // has fewer (a wide beam of few inputs), the masks in their order
        // share the layers of their leading inputs as the level search's do.
        const bool from_parents = k > 1 && made >= k * (parents.size() / (k - 1));
        if (from_parents) {
          find_parents(blocks.masks.subspan(first_mask * k, made * k), k, parents, blocks.parents.subspan(first_mask),
                       blocks.added.subspan(first_mask));
          evaluator.new_beam();
        }
        const std::size_t batch = evaluator.batch(k, made);
        for (std::size_t first = first_mask; first < end; first += batch) {
          const std::size_t n = std::min(batch, end - first);
          const std::span<const std::int32_t> positions = blocks.positions.subspan(first * entries, n * entries);
          const bool done = !from_parents ? evaluator.evaluate(positions, k, blocks.measures.subspan(first, n))
                                          : evaluator.evaluate_children(
                                                {positions, parents, blocks.parents.subspan(first, n),
                                                 blocks.added.subspan(first, n), blocks.order, blocks.runs, level_kept},
                                                k, blocks.measures.subspan(first, n));
          if (!done) return false;
          for (std::size_t i = 0; i < n; ++i) {
            const Measures& m = blocks.measures[first + i];
            const std::span<const std::int32_t> mask = positions.subspan(i * entries, entries);
            observer.on_candidate({mask, k, m, ++evaluation_number});
            if (m.quality > results.level_quality[k - 1]) {
              results.level_entropy[k - 1] = m.entropy;
              results.level_reduction[k - 1] = m.reduction;
              results.level_quality[k - 1] = m.quality;
              best_evaluation_number = evaluation_number;
              std::copy(mask.begin(), mask.end(), best_mask.begin());
            }
          }
        }
        return true;
      };
      bool done = evaluate_run(0, count, blocks.beam.first(beam_count * (k - 1)));
      runs.assign(1, 0);
      // Exchanges: the `exchange` best masks of the level that have not been
      // exchanged yet, each with one input replaced by one it lacks, the
      // masks not evaluated yet evaluated after the level's; round after
      // round while the best are new.
      if (exchanged_masks(n_in, k, width) != 0) std::fill_n(blocks.marks.begin(), count, std::uint8_t{0});
      for (std::size_t round = 0; done && round < exchange_rounds && exchanged_masks(n_in, k, width) != 0; ++round) {
        const std::size_t best = choose_beam(blocks.measures.first(count), width.exchange, blocks.order);
        std::size_t chosen = 0;
        for (std::size_t b = 0; b < best; ++b) {
          const std::uint32_t place = blocks.order[b];
          if (blocks.marks[place] != 0) continue;
          blocks.marks[place] = 1;
          std::copy_n(blocks.masks.begin() + static_cast<std::ptrdiff_t>(std::size_t{place} * k), k,
                      blocks.exchanged.begin() + static_cast<std::ptrdiff_t>(chosen * k));
          ++chosen;
        }
        if (chosen == 0) break;
        const std::span<std::uint32_t> fresh = blocks.masks.subspan(count * k);
        const std::size_t made =
            exchange_masks(blocks.exchanged.first(chosen * k), k, n_in, blocks.generated, blocks.order, fresh);
        // Only the masks that no run of the level holds.
        std::size_t kept = 0;
        for (std::size_t m = 0; m < made; ++m) {
          const std::span<const std::uint32_t> mask = fresh.subspan(m * k, k);
          bool evaluated = false;
          for (std::size_t r = 0; r < runs.size() && !evaluated; ++r) {
            const std::size_t from = runs[r], to = r + 1 < runs.size() ? runs[r + 1] : count;
            std::size_t low = from, high = to;
            while (low < high) {
              const std::size_t middle = (low + high) / 2;
              const auto row = blocks.masks.begin() + static_cast<std::ptrdiff_t>(middle * k);
              if (std::lexicographical_compare(row, row + static_cast<std::ptrdiff_t>(k), mask.begin(), mask.end()))
                low = middle + 1;
              else
                high = middle;
            }
            evaluated = low < to && std::equal(mask.begin(), mask.end(),
                                               blocks.masks.begin() + static_cast<std::ptrdiff_t>(low * k));
          }
          if (!evaluated) std::copy(mask.begin(), mask.end(), fresh.begin() + static_cast<std::ptrdiff_t>(kept++ * k));
        }
        if (kept == 0) continue;
        // Their parents: every mask of the exchanged without one of its inputs.
        std::size_t parents = 0;
        for (std::size_t c = 0; c < chosen; ++c)
          for (std::size_t out = 0; out < k; ++out) {
            const auto mask = blocks.exchanged.begin() + static_cast<std::ptrdiff_t>(c * k);
            auto to = blocks.generated.begin() + static_cast<std::ptrdiff_t>(parents * (k - 1));
            to = std::copy(mask, mask + static_cast<std::ptrdiff_t>(out), to);
            std::copy(mask + static_cast<std::ptrdiff_t>(out + 1), mask + static_cast<std::ptrdiff_t>(k), to);
            blocks.order[parents] = static_cast<std::uint32_t>(parents);
            ++parents;
          }
        parents = sort_distinct(blocks.generated, k - 1, parents, blocks.order, blocks.exchange_parents);
        runs.push_back(count);
        std::fill_n(blocks.marks.begin() + static_cast<std::ptrdiff_t>(count), kept, std::uint8_t{0});
        if (level_start) level_start(k, count + kept);
        done = evaluate_run(count, count + kept, blocks.exchange_parents.first(parents * (k - 1)));
        count += kept;
      }
      if (!done) {
        result.end = mask_search::SearchEnd::interrupted;
        break;
      }
      observer.on_level_summary({k, results.level_quality[k - 1], best_evaluation_number});
      result.levels_searched = k;
      if (k == levels) break;
      // The beam: the width best of the level, in lexicographic order.
      beam_count = choose_beam(blocks.measures.first(count), width.width, blocks.order);
      const auto row = [&](std::uint32_t place) {
        return blocks.masks.begin() + static_cast<std::ptrdiff_t>(std::size_t{place} * k);
      };
      if (runs.size() > 1)
        std::sort(blocks.order.begin(), blocks.order.begin() + static_cast<std::ptrdiff_t>(beam_count),
                  [&](std::uint32_t a, std::uint32_t b) {
                    return std::lexicographical_compare(row(a), row(a) + static_cast<std::ptrdiff_t>(k), row(b),
                                                        row(b) + static_cast<std::ptrdiff_t>(k));
                  });
      for (std::size_t b = 0; b < beam_count; ++b)
        std::copy(row(blocks.order[b]), row(blocks.order[b]) + static_cast<std::ptrdiff_t>(k),
                  blocks.beam.begin() + static_cast<std::ptrdiff_t>(b * k));
    }
  }

  result.best_level = mask_search::choose_best_level(results.level_quality, result.levels_searched);
  const std::span<std::int32_t> best = results.candidate.first(result.best_level + n_out);
  if (result.levels_searched == 0) {
    std::fill(best.begin(), best.end(), 0);
  } else {
    const auto best_column = results.level_masks.subspan((result.best_level - 1) * max_complexity, best.size());
    std::copy(best_column.begin(), best_column.end(), best.begin());
  }
  return result;
}

mask_search::SearchPlan plan_beam_search(const mask_search::HostData& host_data, std::size_t max_complexity,
                                         const BeamWidth& width, std::uint64_t call_bytes,
                                         const SearchControl& control) {
  const mask_search::MaskDimensions dimensions = host_data.mask_dimensions;
  const mask_search::CandidateCounts counts = mask_search::count_mask_entries(host_data.mask, dimensions);
  std::vector<std::int32_t> input_list(counts.n_in), output_list(counts.n_out);
  mask_search::build_mask_lists(host_data.mask, dimensions, input_list, output_list);
  const MaskLists lists{input_list, output_list};
  const std::size_t levels = mask_search::level_count(max_complexity, counts.n_in, counts.n_out);
  const SearchData sizes{{}, {}, host_data.recordings, dimensions.cols, dimensions.rows, 0.0f};
  // At first every column as wide as it can be; the data are read for their
  // class ranges only when the search does not fit so.
  const auto widest = static_cast<std::uint32_t>(std::min<std::size_t>(host_data.recordings, UINT32_MAX));
  std::vector<ColumnBound> columns(dimensions.cols, ColumnBound{widest, true});
  const auto bytes = [&](std::size_t threads) {
    return saturating_sum(call_bytes, beam_work_bytes(sizes, columns, lists, levels, width, threads));
  };
  const std::size_t most = std::max<std::size_t>(control.threads, 1);
  if (bytes(most) > control.memory_budget_bytes) columns = mask_search::host_column_bounds(host_data);
  mask_search::SearchPlan plan;
  plan.needed_bytes = bytes(1);
  if (plan.needed_bytes > control.memory_budget_bytes) return plan;
  // Where nothing is known of the memory, more threads take at most this much more.
  constexpr std::uint64_t unknown_budget_room = std::uint64_t{1} << 30;
  const std::uint64_t budget = control.memory_budget_bytes == saturated
                                   ? saturating_sum(plan.needed_bytes, unknown_budget_room)
                                   : control.memory_budget_bytes;
  plan.threads = most;
  while (plan.threads > 1 && bytes(plan.threads) > budget) --plan.threads;
  return plan;
}

namespace {

// Tells every record to the report and to another observer (progress).
class BothObservers final : public mask_search::SearchObserver {
 public:
  BothObservers(SearchObserver& first, SearchObserver* second) : first_(first), second_(second) {}

  void on_header() override {
    first_.on_header();
    if (second_ != nullptr) second_->on_header();
  }
  void on_candidate(const mask_search::CandidateRecord& record) override {
    first_.on_candidate(record);
    if (second_ != nullptr) second_->on_candidate(record);
  }
  void on_level_summary(const mask_search::LevelSummaryRecord& record) override {
    first_.on_level_summary(record);
    if (second_ != nullptr) second_->on_level_summary(record);
  }

 private:
  SearchObserver& first_;
  SearchObserver* second_;
};

}  // namespace

mask_search::SearchResult run_beam_search(const mask_search::HostData& host_data, std::size_t max_complexity,
                                          const BeamWidth& width, const mask_search::WorkStorage& work,
                                          const mask_search::SearchOutputs& outputs, const SearchControl& control,
                                          mask_search::SearchObserver* also_told, const LevelStart& level_start) {
  const SearchData data = mask_search::prepare_search(host_data, work);
  const mask_search::LevelResults results{work.level_entropy, work.level_reduction, work.level_quality,
                                          work.level_masks, work.candidate.first(max_complexity)};
  bool complete = false;
  mask_search::SearchResult result;
  result.report_trouble = mask_search::report_stoppable_search(
      host_data.report_mode,
      [&](mask_search::SearchObserver& report) {
        BothObservers observer(report, also_told);
        // The data are converted column by column on the workers, as they are ranked.
        const mask_search::LevelSearchResult searched = search_beam(
            data, max_complexity, {work.input_list, work.output_list}, width, host_data.quality_switch, results,
            observer, control, [&](std::size_t v) { mask_search::convert_column(host_data, work, v); }, level_start,
            host_data.report_mode == mask_search::ReportMode::write);
        if (searched.end == mask_search::SearchEnd::interrupted) return false;
        mask_search::fill_search_outputs(work, searched.best_level, host_data.mask_dimensions, outputs);
        return true;
      },
      complete);
  result.interrupted = !complete;
  return result;
}

}  // namespace beam_search
