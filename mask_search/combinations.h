// The arithmetic of a search's candidates: how many choices of k of n inputs
// there are (saturated at the largest 64-bit value), the choice at a rank and
// the next choice in lexicographic order of the inputs' list indices, and the
// levels that a run of consecutive candidates meets. The level search, its
// work plan, its progress and the merge of a search in parts all count so.
#ifndef TOOLBOX_COMBINATIONS_H
#define TOOLBOX_COMBINATIONS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>

namespace mask_search {

inline constexpr std::uint64_t saturated_count = std::numeric_limits<std::uint64_t>::max();

// a·b and a + b, saturated at the largest 64-bit value.
constexpr std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) noexcept {
  return b != 0 && a > saturated_count / b ? saturated_count : a * b;
}
constexpr std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) noexcept {
  return a > saturated_count - b ? saturated_count : a + b;
}

// C(n, k), saturated; 0 when k > n.
constexpr std::uint64_t binomial(std::uint64_t n, std::uint64_t k) noexcept {
  if (k > n) return 0;
  k = std::min(k, n - k);
  // c = C(n − k + i, i) after step i; c·(n − k + i) is divisible by i, and by
  // i / g once the common factor g of c and i is taken out of both. The
  // binomials grow with i up to k <= n / 2, so once saturated they stay so.
  std::uint64_t c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    const std::uint64_t g = std::gcd(c, i);
    c = saturating_product(c / g, (n - k + i) / (i / g));
    if (c == saturated_count) return saturated_count;
  }
  return c;
}

// The number of candidates of the levels 1..levels: the sum of C(n_in, k), saturated.
constexpr std::uint64_t candidate_count(std::size_t n_in, std::size_t levels) noexcept {
  std::uint64_t total = 0;
  for (std::size_t k = 1; k <= levels; ++k) total = saturating_sum(total, binomial(n_in, k));
  return total;
}

// Advances `chosen` (k increasing indices below n) to the next choice of k
// in lexicographic order: the last index that can still move right moves,
// and those after it follow it. False, with `chosen` unchanged, when it is
// the last choice.
inline bool next_choice(std::span<std::size_t> chosen, std::size_t n) noexcept {
  const std::size_t k = chosen.size();
  // Index j (0-based) may reach n − k + j.
  std::size_t j = k;
  while (j > 0 && chosen[j - 1] >= n - k + (j - 1)) --j;
  if (j == 0) return false;
  ++chosen[j - 1];
  for (std::size_t i = j; i < k; ++i) chosen[i] = chosen[i - 1] + 1;
  return true;
}

// The same over mask positions taken from `input_list` (increasing), k =
// inputs.size() of them in increasing order: since the list increases, a
// position's index is found by binary search.
inline bool next_combination(std::span<std::int32_t> inputs, std::span<const std::int32_t> input_list) {
  const std::size_t k = inputs.size(), n_in = input_list.size();
  const auto index_of = [&](std::int32_t position) {
    return static_cast<std::size_t>(std::lower_bound(input_list.begin(), input_list.end(), position) -
                                    input_list.begin());
  };
  std::size_t j = k;
  while (j > 0 && index_of(inputs[j - 1]) >= n_in - k + (j - 1)) --j;
  if (j == 0) return false;
  std::size_t next = index_of(inputs[j - 1]) + 1;
  for (std::size_t i = j - 1; i < k; ++i) inputs[i] = input_list[next++];
  return true;
}

namespace detail {

// The choice of k of n indices at `rank` in the order of next_choice, each
// index handed to assign(j, index) in turn: index j takes the lowest value
// whose choices of the indices after it still reach the rank, and the
// choices passed over are counted off.
template <class Assign>
void unrank_choice(std::size_t k, std::size_t n, std::uint64_t rank, Assign assign) {
  std::size_t index = 0;
  for (std::size_t j = 0; j < k; ++j) {
    for (;; ++index) {
      const std::uint64_t after = binomial(n - index - 1, k - j - 1);
      if (rank < after) break;
      rank -= after;
    }
    assign(j, index++);
  }
}

}  // namespace detail

// Sets `chosen` to the choice of k = chosen.size() of n indices that comes
// `rank` places after the first (0, 1, ..., k − 1) in the order of
// next_choice; rank < C(n, k) is the caller's to ensure.
inline void choice_at(std::span<std::size_t> chosen, std::size_t n, std::uint64_t rank) {
  detail::unrank_choice(chosen.size(), n, rank, [&](std::size_t j, std::size_t index) { chosen[j] = index; });
}

// The same over mask positions taken from `input_list`.
inline void combination_at(std::span<std::int32_t> inputs, std::span<const std::int32_t> input_list,
                           std::uint64_t rank) {
  detail::unrank_choice(inputs.size(), input_list.size(), rank,
                        [&](std::size_t j, std::size_t index) { inputs[j] = input_list[index]; });
}

// A run of consecutive candidates of a search, by evaluation number (the
// search's first candidate is 1, its levels' candidates follow each other
// in order of level), first <= last.
struct CandidateRange {
  std::uint64_t first = 1;
  std::uint64_t last = UINT64_MAX;
};

// The levels from the one of candidate range.first to the one of
// range.last, of a search of the levels 1..levels (>= 1) of n_in inputs,
// and the candidates of the levels before the first of them. A range past
// the search's candidates, or whose last is the largest value (the whole
// search, whose count may saturate), ends at its last level.
struct LevelsMet {
  std::size_t first_level = 1;
  std::size_t last_level = 1;
  std::uint64_t before = 0;
};

constexpr LevelsMet levels_met(std::size_t n_in, std::size_t levels, const CandidateRange& range) noexcept {
  LevelsMet met;
  while (met.first_level < levels && saturating_sum(met.before, binomial(n_in, met.first_level)) < range.first)
    met.before += binomial(n_in, met.first_level++);
  met.last_level = met.first_level;
  for (std::uint64_t end = saturating_sum(met.before, binomial(n_in, met.last_level));
       met.last_level < levels && (end < range.last || range.last == saturated_count);)
    end = saturating_sum(end, binomial(n_in, ++met.last_level));
  return met;
}

// The candidates of level k that `range` holds, where `before` candidates
// come before the level: `count` of them from the one `skip` places after
// the level's first (count 0 where the range holds none of the level).
struct LevelShare {
  std::uint64_t skip = 0;
  std::uint64_t count = 0;
};

constexpr LevelShare level_share(std::size_t n_in, std::size_t k, std::uint64_t before,
                                 const CandidateRange& range) noexcept {
  const std::uint64_t level_first = std::max(range.first, before + 1);
  const std::uint64_t level_last = std::min(range.last, saturating_sum(before, binomial(n_in, k)));
  if (level_first > level_last) return {0, 0};
  return {level_first - (before + 1), level_last - level_first + 1};
}

}  // namespace mask_search

#endif
