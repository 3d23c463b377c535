// The candidate arithmetic against brute force: binomials against Pascal's
// triangle summed with saturation, the choices at each rank and their order
// against every subset enumerated, and the levels a range meets against
// every candidate numbered in turn; up to the top of the 64-bit range.
#include "mask_search/combinations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace {

using mask_search::binomial;
using mask_search::CandidateRange;
using mask_search::saturated_count;

// C(n, k) for every k <= n <= rows by Pascal's rule, each sum saturated: a
// saturated entry is one whose true value exceeds 64 bits.
std::vector<std::vector<std::uint64_t>> pascal(std::size_t rows) {
  std::vector<std::vector<std::uint64_t>> c(rows + 1);
  for (std::size_t n = 0; n <= rows; ++n) {
    c[n].assign(n + 1, 1);
    for (std::size_t k = 1; k < n; ++k) c[n][k] = mask_search::saturating_sum(c[n - 1][k - 1], c[n - 1][k]);
  }
  return c;
}

TEST(Combinations, BinomialsMatchPascalsTriangleAndSaturate) {
  const auto c = pascal(130);
  for (std::size_t n = 0; n <= 130; ++n) {
    for (std::size_t k = 0; k <= n; ++k) EXPECT_EQ(binomial(n, k), c[n][k]) << n << " " << k;
    EXPECT_EQ(binomial(n, n + 1), 0u) << n;
  }
  // The largest that fits and the first that does not.
  EXPECT_EQ(binomial(67, 33), 14226520737620288370u);
  EXPECT_EQ(binomial(68, 34), saturated_count);
  struct Case {
    std::uint64_t n, k, value;
  };
  const Case top[] = {{saturated_count, 0, 1},
                      {saturated_count, 1, saturated_count},
                      {saturated_count, 2, saturated_count},
                      {saturated_count, saturated_count - 1, saturated_count},
                      {saturated_count, saturated_count, 1},
                      {std::uint64_t{1} << 32, 2, (std::uint64_t{1} << 31) * ((std::uint64_t{1} << 32) - 1)},
                      {(std::uint64_t{1} << 32) + 1, 2, (std::uint64_t{1} << 63) + (std::uint64_t{1} << 31)},
                      {std::uint64_t{1} << 33, 2, saturated_count}};
  for (const Case& t : top) EXPECT_EQ(binomial(t.n, t.k), t.value) << t.n << " " << t.k;
}

TEST(Combinations, CandidateCountsSumTheLevelsAndSaturate) {
  const auto c = pascal(70);
  for (std::size_t n = 1; n <= 70; ++n)
    for (std::size_t levels = 0; levels <= n; ++levels) {
      std::uint64_t sum = 0;
      for (std::size_t k = 1; k <= levels; ++k) sum = mask_search::saturating_sum(sum, c[n][k]);
      EXPECT_EQ(mask_search::candidate_count(n, levels), sum) << n << " " << levels;
    }
  EXPECT_EQ(mask_search::candidate_count(64, 64), saturated_count);  // 2^64 − 1 exactly
  EXPECT_EQ(mask_search::candidate_count(65, 65), saturated_count);
}

// Every choice of k of n indices, as increasing lists, in lexicographic order.
std::vector<std::vector<std::size_t>> all_choices(std::size_t n, std::size_t k) {
  std::vector<std::vector<std::size_t>> choices;
  for (std::uint32_t subset = 0; subset < (1u << n); ++subset) {
    if (static_cast<std::size_t>(std::popcount(subset)) != k) continue;
    std::vector<std::size_t> choice;
    for (std::size_t i = 0; i < n; ++i)
      if ((subset & (1u << i)) != 0) choice.push_back(i);
    choices.push_back(choice);
  }
  std::sort(choices.begin(), choices.end());
  return choices;
}

// next_choice walks, and choice_at reaches at each rank, every choice in
// lexicographic order, over indices and over the positions of a list alike.
TEST(Combinations, EveryChoiceInOrderByStepAndByRank) {
  const std::vector<std::int32_t> list{3, 4, 8, 9, 11, 20, 21, 30, 41, 42, 57};
  struct Case {
    std::size_t n, k;
  };
  const Case cases[] = {{1, 1}, {2, 1}, {2, 2}, {4, 2}, {5, 3}, {6, 1}, {6, 6}, {7, 4}, {9, 5}, {11, 3}, {11, 10}};
  for (const Case& c : cases) {
    const std::vector<std::vector<std::size_t>> expected = all_choices(c.n, c.k);
    ASSERT_EQ(expected.size(), binomial(c.n, c.k));
    const std::span<const std::int32_t> input_list(list.data(), c.n);
    std::vector<std::size_t> walked(c.k);
    std::vector<std::int32_t> positions(c.k);
    for (std::size_t i = 0; i < c.k; ++i) {
      walked[i] = i;
      positions[i] = input_list[i];
    }
    for (std::size_t rank = 0; rank < expected.size(); ++rank) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " rank " << rank);
      std::vector<std::int32_t> expected_positions;
      for (const std::size_t index : expected[rank]) expected_positions.push_back(input_list[index]);
      EXPECT_EQ(walked, expected[rank]);
      EXPECT_EQ(positions, expected_positions);
      std::vector<std::size_t> jumped(c.k, 99);
      mask_search::choice_at(jumped, c.n, rank);
      EXPECT_EQ(jumped, expected[rank]);
      std::vector<std::int32_t> jumped_positions(c.k, -1);
      mask_search::combination_at(jumped_positions, input_list, rank);
      EXPECT_EQ(jumped_positions, expected_positions);
      const bool last = rank + 1 == expected.size();
      EXPECT_EQ(mask_search::next_choice(walked, c.n), !last);
      EXPECT_EQ(mask_search::next_combination(positions, input_list), !last);
    }
    EXPECT_EQ(walked, expected.back());  // the last choice stays as it is
  }
}

// At the top of the 64-bit range: the last choices of 64 indices, by rank.
TEST(Combinations, ChoicesByRankAtTheTopOfTheRange) {
  std::vector<std::size_t> chosen(32);
  mask_search::choice_at(chosen, 64, binomial(64, 32) - 1);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(chosen[i], 32 + i);
  mask_search::choice_at(chosen, 64, binomial(64, 32) - 2);
  std::vector<std::size_t> before_last = chosen;
  EXPECT_TRUE(mask_search::next_choice(before_last, 64));
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(before_last[i], 32 + i);
  // The one before the last: 31, then 33 .. 63.
  EXPECT_EQ(chosen[0], 31u);
  for (std::size_t i = 1; i < 32; ++i) EXPECT_EQ(chosen[i], 32 + i);
}

// The level of each candidate, numbering them 1, 2, ... level by level.
struct Numbered {
  std::vector<std::size_t> level_of;  // [number − 1]
};

Numbered number_candidates(std::size_t n_in, std::size_t levels) {
  Numbered numbered;
  for (std::size_t k = 1; k <= levels; ++k)
    for (std::size_t i = 0; i < all_choices(n_in, k).size(); ++i) numbered.level_of.push_back(k);
  return numbered;
}

TEST(Combinations, TheLevelsARangeMeetsAndTheirShares) {
  struct Case {
    std::size_t n_in, levels;
  };
  const Case cases[] = {{1, 1}, {3, 1}, {3, 3}, {5, 3}, {6, 6}, {7, 2}};
  for (const Case& c : cases) {
    const Numbered numbered = number_candidates(c.n_in, c.levels);
    const std::size_t total = numbered.level_of.size();
    for (std::size_t first = 1; first <= total; ++first)
      for (std::size_t last = first; last <= total; ++last) {
        SCOPED_TRACE(testing::Message() << "n_in " << c.n_in << " levels " << c.levels << " range " << first << ".."
                                        << last);
        const CandidateRange range{first, last};
        const mask_search::LevelsMet met = mask_search::levels_met(c.n_in, c.levels, range);
        EXPECT_EQ(met.first_level, numbered.level_of[first - 1]);
        EXPECT_EQ(met.last_level, numbered.level_of[last - 1]);
        const auto below =
            static_cast<std::uint64_t>(std::count_if(numbered.level_of.begin(), numbered.level_of.end(),
                                                     [&](std::size_t k) { return k < numbered.level_of[first - 1]; }));
        EXPECT_EQ(met.before, below);
        // Each level's share: the range's candidates of that level, counted.
        std::uint64_t before = 0;
        for (std::size_t k = 1; k <= c.levels; ++k) {
          std::uint64_t skip = 0, count = 0;
          for (std::size_t number = before + 1; number <= before + binomial(c.n_in, k); ++number) {
            count += number >= first && number <= last ? 1 : 0;
            skip += number < first ? 1 : 0;
          }
          const mask_search::LevelShare share = mask_search::level_share(c.n_in, k, before, range);
          EXPECT_EQ(share.count, count) << "level " << k;
          if (count != 0) {
            EXPECT_EQ(share.skip, skip) << "level " << k;
          }
          before += binomial(c.n_in, k);
        }
      }
  }
}

// A range at the end of a search of 2^64 − 1 candidates (64 inputs, every
// level): level 63's 64 candidates are numbers 2^64 − 65 .. 2^64 − 2, and
// level 64's one is 2^64 − 1. A range past the search ends at its last level.
TEST(Combinations, TheLevelsMetAtTheTopOfTheRange) {
  const std::uint64_t top = saturated_count;
  const mask_search::LevelsMet end = mask_search::levels_met(64, 64, {top - 2, top});
  EXPECT_EQ(end.first_level, 63u);
  EXPECT_EQ(end.last_level, 64u);
  EXPECT_EQ(end.before, top - 65);
  const mask_search::LevelShare share = mask_search::level_share(64, 63, end.before, {top - 2, top});
  EXPECT_EQ(share.skip, 62u);
  EXPECT_EQ(share.count, 2u);
  const mask_search::LevelShare last = mask_search::level_share(64, 64, top - 1, {top - 2, top});
  EXPECT_EQ(last.skip, 0u);
  EXPECT_EQ(last.count, 1u);
  const mask_search::LevelsMet whole = mask_search::levels_met(200, 100, {});
  EXPECT_EQ(whole.first_level, 1u);
  EXPECT_EQ(whole.last_level, 100u);
  EXPECT_EQ(whole.before, 0u);
  const mask_search::LevelsMet past = mask_search::levels_met(4, 2, {11, 20});
  EXPECT_EQ(past.first_level, 2u);
  EXPECT_EQ(past.last_level, 2u);
  EXPECT_EQ(past.before, 4u);
}

}  // namespace
