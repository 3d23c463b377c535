// Tests of the sparse evaluation: bit for bit against evaluate_mask, run inside
// stand-in host calls, on thousands of random data sets and candidates; and,
// where the state products are past what the plain evaluation holds, against a
// small reference built on std::map that applies the same formulas.
#include "mask_search/sparse_evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "mask_search/combinations.h"
#include "mask_search/thread_crew.h"
#include "standin_host.h"
#include "tests/mask_search/reference_measures.h"
#include "tests/reference/mask_evaluation.h"

namespace mask_search {
namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The bits of a measure, every NaN as one: which of two NaNs an addition or
// product passes on, and so the sign of a NaN measure, depends on how the
// compiler ordered the operands, in the plain evaluation as anywhere. A NaN
// measure reaches no output: its quality never wins a level, and the report
// shows every non-finite value as asterisks.
std::uint32_t measure_bits(float value) {
  return std::isnan(value) ? bits(std::numeric_limits<float>::quiet_NaN()) : bits(value);
}

struct MeasureBits {
  std::uint32_t entropy, reduction, quality;
  bool operator==(const MeasureBits&) const = default;
};
MeasureBits bits(const Measures& m) {
  return {measure_bits(m.entropy), measure_bits(m.reduction), measure_bits(m.quality)};
}

std::ostream& operator<<(std::ostream& out, const MeasureBits& m) {
  return out << std::hex << "{H " << m.entropy << ", U " << m.reduction << ", Q " << m.quality << "}" << std::dec;
}

// The plain evaluation with its level storage, inside a host call.
std::optional<Measures> plain_measures(const SearchData& data, const std::vector<std::int32_t>& candidate,
                                       std::size_t inputs, int quality_switch) {
  reference::Evaluation evaluation;
  const standin::CallResult result = standin::Host{}.run([&] {
    reference::LevelStorage storage =
        reference::obtain_level_storage(data.recordings - data.mask_depth + 1, candidate.size());
    evaluation = reference::evaluate_mask(data, candidate, inputs, storage, quality_switch);
    reference::release_level_storage(storage);
  });
  EXPECT_TRUE(result.ok() && result.blocks_left == 0);
  if (evaluation.fault) return std::nullopt;
  return evaluation.measures;
}

// The ranked data and one scratch, held in vectors.
struct Sparse {
  std::vector<std::uint32_t> storage, workspace;
  RankedData ranked;
  std::vector<std::byte> block;
  SparseScratch scratch;

  Sparse(const SearchData& data, std::size_t entries)
      : storage(ranked_data_words(data)), workspace(ranking_workspace_words(data), 0xDEADBEEFu) {
    ranked = rank_data(data, storage, workspace);
    block.assign(sparse_scratch_bytes(ranked, entries), std::byte{0});
    scratch = carve_sparse_scratch(ranked, entries, block);
  }
  Measures evaluate(const std::vector<std::int32_t>& candidate, std::size_t inputs, int quality_switch) {
    return evaluate_sparse(ranked, candidate, inputs, scratch, quality_switch);
  }
  bool dense_tables_clear() const {
    return std::all_of(scratch.dense_cells.begin(), scratch.dense_cells.end(),
                       [](const SparseScratch::DenseCell& c) { return bits(c.mass) == 0 && c.windows == 0; });
  }
};

// ---------------------------------------------------------------- random data

// Qualitative data held column by column, as the search holds it.
struct Data {
  std::vector<std::int32_t> classes;
  std::vector<float> memberships;
  SearchData data;

  Data(std::size_t rows, std::size_t columns, std::size_t depth, float miss_data)
      : classes(rows * columns), memberships(rows * columns, 1.0f) {
    data = SearchData{classes, memberships, rows, columns, depth, miss_data};
  }
};

constexpr std::int32_t int32_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_high = std::numeric_limits<std::int32_t>::max();

// The classes a column draws from, by kind.
std::vector<std::int32_t> class_pool(std::mt19937& random, int kind) {
  std::uniform_int_distribution<int> few(1, 6);
  switch (kind) {
    case 0: {  // a few small classes, one of them possibly alone
      std::vector<std::int32_t> pool;
      pool.reserve(30);
      for (int c = 0, count = few(random); c < count; ++c) pool.push_back(c + 1);
      return pool;
    }
    case 1: {  // a few classes spread over a range 10^9 wide
      std::uniform_int_distribution<std::int32_t> wide(-500'000'000, 500'000'000);
      std::vector<std::int32_t> pool;
      pool.reserve(30);
      for (int c = 0, count = few(random); c < count; ++c) pool.push_back(wide(random));
      return pool;
    }
    case 2:  // the ends of the 32-bit range and the edge of single precision
      return {int32_low, int32_low + 1, int32_high, int32_high - 1, 16777216, 16777217, -16777217, 0};
    case 3:  // digits of 10 and more, whose decimal codes collide
      return {0, 1, 10, 11, 20, 100};
    default: {  // many classes
      std::vector<std::int32_t> pool;
      pool.reserve(30);
      for (int c = 0; c < 30; ++c) pool.push_back(3 * c - 40);
      return pool;
    }
  }
}

float random_membership(std::mt19937& random, int kind) {
  std::uniform_real_distribution<float> usual(0.05f, 1.0f);
  if (kind == 0) return usual(random);
  static const float odd[] = {0.0f,
                              -0.0f,
                              1.5f,
                              -0.25f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(),
                              -3.0e38f,
                              std::numeric_limits<float>::denorm_min(),
                              0.5f,
                              0.3f};
  std::uniform_int_distribution<int> pick(0, 3 * static_cast<int>(std::size(odd)));
  const int i = pick(random);
  return i < static_cast<int>(std::size(odd)) ? odd[i] : usual(random);
}

// Random data: each column of its own kind, some missing data, odd memberships.
Data random_data(std::mt19937& random, std::size_t max_rows) {
  std::uniform_int_distribution<std::size_t> rows_of(1, max_rows), columns_of(1, 4);
  const std::size_t rows = rows_of(random), columns = columns_of(random);
  const std::size_t depth = std::uniform_int_distribution<std::size_t>(1, std::min<std::size_t>(3, rows))(random);
  std::vector<std::vector<std::int32_t>> pools;
  for (std::size_t v = 0; v < columns; ++v)
    pools.push_back(class_pool(random, std::uniform_int_distribution(0, 4)(random)));

  // The missing-data value: none, one that matches no class, or a class.
  float miss_data = 0.0f;
  std::int32_t missing_class = 0;
  const int miss_kind = std::uniform_int_distribution(0, 5)(random);
  if (miss_kind == 1) miss_data = 2.5f;
  if (miss_kind >= 2) {
    static const std::int32_t choices[] = {-1, 16777216, int32_low, 7};
    missing_class = choices[miss_kind - 2];
    miss_data = static_cast<float>(missing_class);
  }
  const double missing_share = std::uniform_real_distribution(0.0, 0.3)(random);
  const int membership_kind = std::uniform_int_distribution(0, 1)(random);
  const std::size_t all_missing = miss_kind >= 2 && std::bernoulli_distribution(0.1)(random) ? 0 : columns;

  Data d(rows, columns, depth, miss_data);
  for (std::size_t v = 0; v < columns; ++v)
    for (std::size_t i = 0; i < rows; ++i) {
      const auto& pool = pools[v];
      std::int32_t value = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
      if (miss_kind >= 2 && (v == all_missing || std::bernoulli_distribution(missing_share)(random)))
        value = missing_class;
      d.classes[v * rows + i] = value;
      d.memberships[v * rows + i] = random_membership(random, membership_kind);
    }
  return d;
}

// A random candidate: distinct positions, at least one input and one output.
std::vector<std::int32_t> random_candidate(std::mt19937& random, const SearchData& data, std::size_t entries) {
  std::vector<std::int32_t> positions;
  for (std::size_t p = 1; p <= data.variables * data.mask_depth; ++p) positions.push_back(static_cast<std::int32_t>(p));
  std::shuffle(positions.begin(), positions.end(), random);
  positions.resize(entries);
  return positions;
}

// The plain evaluation would hold a behavior matrix of this many cells.
double plain_cells(const Reference& ref) { return (ref.n_in_states + 1) * (ref.n_out_states + 1); }

TEST(SparseEvaluation, RandomCasesMatchThePlainEvaluation) {
  std::mt19937 random(8);
  int compared = 0, dense_and_sorted = 0;
  for (int c = 0; c < 3000; ++c) {
    const Data d = random_data(random, c % 10 == 0 ? 400 : 40);
    const std::size_t positions = d.data.variables * d.data.mask_depth;
    if (positions < 2) continue;
    const std::size_t largest = std::min<std::size_t>(positions, 5);
    Sparse sparse(d.data, largest);
    for (int k = 0; k < 4; ++k) {
      // As the search makes them, at least one input and one output; now and
      // then a single sampling variable, or no input or no output at all.
      const bool unusual = c % 16 == 0;
      const std::size_t entries = std::uniform_int_distribution<std::size_t>(unusual ? 1 : 2, largest)(random);
      const std::size_t inputs = unusual ? std::uniform_int_distribution<std::size_t>(0, entries)(random)
                                         : std::uniform_int_distribution<std::size_t>(1, entries - 1)(random);
      const std::vector<std::int32_t> candidate = random_candidate(random, d.data, entries);
      const int quality_switch = std::vector<int>{0, 1, 5, -3}[static_cast<std::size_t>(k)];
      const Measures fast = sparse.evaluate(candidate, inputs, quality_switch);
      ASSERT_TRUE(sparse.dense_tables_clear());
      const Reference ref = reference_measures(d.data, candidate, inputs, quality_switch);
      ASSERT_EQ(bits(fast), bits(ref.measures)) << "case " << c << " candidate " << k;
      if (plain_cells(ref) > 1 << 20) continue;
      const std::optional<Measures> plain = plain_measures(d.data, candidate, inputs, quality_switch);
      ASSERT_TRUE(plain.has_value());
      ASSERT_EQ(bits(fast), bits(*plain)) << "case " << c << " candidate " << k;
      ++compared;
      if (plain_cells(ref) > static_cast<double>(dense_cell_limit(sparse.ranked.windows))) ++dense_and_sorted;
    }
  }
  // Most candidates are compared with the plain evaluation, some of them on the sorted path.
  EXPECT_GT(compared, 10000);
  EXPECT_GT(dense_and_sorted, 10);
}

// A dense table's quality above a floor: bit for bit the quality of
// measures_of_dense_table where that is above the floor, never above it
// otherwise, on random data with odd memberships (negatives, NaNs, above 1,
// infinities, subnormals) and floors at, just below and just above the
// quality; most candidates below their floor are found without the exact
// entropy.
TEST(SparseEvaluation, QualityAboveAFloorIsTheQualityWhereItPasses) {
  std::mt19937 random(26);
  int bounded = 0;
  for (int c = 0; c < 1500; ++c) {
    const Data d = random_data(random, c % 10 == 0 ? 400 : 60);
    const std::size_t positions = d.data.variables * d.data.mask_depth;
    if (positions < 2) continue;
    const std::size_t largest = std::min<std::size_t>(positions, 5);
    Sparse sparse(d.data, largest);
    const std::size_t w = sparse.ranked.windows;
    std::vector<std::uint32_t> keys(w);
    std::vector<float> memberships(w);
    for (int k = 0; k < 4; ++k) {
      const std::size_t entries = std::uniform_int_distribution<std::size_t>(2, largest)(random);
      const std::size_t inputs = std::uniform_int_distribution<std::size_t>(1, entries - 1)(random);
      const std::vector<std::int32_t> candidate = random_candidate(random, d.data, entries);
      const DenseKeying keying = dense_keying(sparse.ranked, candidate, inputs);
      if (!keying.fits) continue;
      // Every window's key and smallest membership, as the evaluation forms them.
      for (std::size_t t = 0; t < w; ++t) {
        std::uint32_t key = 0;
        float smallest = 1.0f;
        for (const std::int32_t position : candidate) {
          const std::size_t v = static_cast<std::size_t>(position - 1) % d.data.variables;
          const std::size_t at = v * d.data.recordings + static_cast<std::size_t>(position - 1) / d.data.variables + t;
          key = key * sparse.ranked.radices[v] + sparse.ranked.ranks[at];
          const float m = d.data.memberships[at];
          smallest = m < smallest ? m : smallest;
        }
        keys[t] = key;
        memberships[t] = smallest;
      }
      const auto fill = [&] {
        for (std::size_t t = 0; t < w; ++t) {
          SparseScratch::DenseCell& cell = sparse.scratch.dense_cells[keys[t]];
          cell.mass = cell.mass + memberships[t];
          cell.windows += 1;
        }
      };
      const int quality_switch = k % 2;
      fill();
      const float exact =
          measures_of_dense_table(sparse.ranked, candidate, inputs, keying, sparse.scratch, quality_switch).quality;
      ASSERT_EQ(bits(exact), bits(sparse.evaluate(candidate, inputs, quality_switch).quality));
      const float inf = std::numeric_limits<float>::infinity();
      for (const float floor : {exact, std::nextafter(exact, -inf), std::nextafter(exact, inf), 0.0f, -0.0f, -1.0f,
                                0.5f * exact, 2.0f * exact, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        fill();
        const float above = quality_of_dense_table_above(sparse.ranked, candidate, inputs, keying, sparse.scratch,
                                                         quality_switch, floor);
        ASSERT_TRUE(sparse.dense_tables_clear());
        if (exact > floor) {
          ASSERT_EQ(bits(above), bits(exact)) << "case " << c << " candidate " << k << " floor " << floor;
        } else {
          ASSERT_FALSE(above > floor) << "case " << c << " candidate " << k << " floor " << floor;
          bounded += bits(above) != bits(exact);
        }
      }
    }
  }
  EXPECT_GT(bounded, 1000);
}

// Keys past 32 bits, and past 64 bits, which are ranked anew: here columns of
// 2,000 distinct classes whose product over 3 to 6 sampling variables passes
// 2^32 or 2^64, most windows excluded so that the state products stay small
// enough for the plain evaluation.
TEST(SparseEvaluation, KeysPast64BitsMatchThePlainEvaluation) {
  std::mt19937 random(64);
  const std::size_t rows = 2000, columns = 6;
  for (int c = 0; c < 20; ++c) {
    Data d(rows, columns, 1, -1.0f);
    for (std::size_t v = 0; v < columns; ++v)
      for (std::size_t i = 0; i < rows; ++i) {
        d.classes[v * rows + i] = static_cast<std::int32_t>(i * 7 + v);
        d.memberships[v * rows + i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
      }
    // Only every 50th row is usable, and it shows one of 3 classes per column.
    for (std::size_t i = 0; i < rows; ++i)
      if (i % 50 != 0)
        d.classes[(i % 3) * rows + i] = -1;  // in a variable every candidate reads
      else
        for (std::size_t v = 0; v < columns; ++v)
          d.classes[v * rows + i] = std::uniform_int_distribution<std::int32_t>(0, 2)(random) * 7000 + 1;
    Sparse sparse(d.data, columns);
    // 3 or 4 variables: keys past 32 bits; 5 or 6: past 64 bits.
    std::vector<std::int32_t> candidate{1, 2, 3, 4, 5, 6};
    candidate.resize(static_cast<std::size_t>(3 + c % 4));
    const std::size_t inputs = 1 + static_cast<std::size_t>(c % static_cast<int>(candidate.size() - 1));
    const std::optional<Measures> plain = plain_measures(d.data, candidate, inputs, c % 2);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(bits(sparse.evaluate(candidate, inputs, c % 2)), bits(*plain)) << c;
  }
}

// State products past 2^31, which the plain evaluation refuses, and past 2^64:
// against the reference, which was checked against the plain evaluation above.
TEST(SparseEvaluation, StateProductsPastThePlainLimits) {
  struct Case {
    std::size_t rows, columns, classes, inputs;
  };
  const Case cases[] = {{3000, 4, 2000, 2}, {3000, 7, 1500, 4}, {3000, 7, 1500, 6},
                        {500, 6, 200, 3},   {1000, 8, 3, 7},    {3000, 9, 2000, 7}};
  std::mt19937 random(31);
  for (const Case& c : cases) {
    Data d(c.rows, c.columns, 1, 0.0f);
    for (std::size_t v = 0; v < c.columns; ++v)
      for (std::size_t i = 0; i < c.rows; ++i) {
        d.classes[v * c.rows + i] =
            std::uniform_int_distribution<std::int32_t>(0, static_cast<std::int32_t>(c.classes))(random) * 1000003;
        d.memberships[v * c.rows + i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
      }
    Sparse sparse(d.data, c.columns);
    std::vector<std::int32_t> candidate;
    for (std::size_t v = 1; v <= c.columns; ++v) candidate.push_back(static_cast<std::int32_t>(v));
    for (int quality_switch : {0, 1}) {
      const Reference ref = reference_measures(d.data, candidate, c.inputs, quality_switch);
      EXPECT_EQ(bits(sparse.evaluate(candidate, c.inputs, quality_switch)), bits(ref.measures)) << c.columns;
      if (ref.n_in_states > 2147483647.0 || ref.n_out_states > 2147483647.0) {
        EXPECT_FALSE(plain_measures(d.data, candidate, c.inputs, quality_switch).has_value());
      }
    }
  }
}

// Columns with many classes are ordered by class once per search, and a
// candidate that would sort its windows walks the order of its first input:
// the same bits as sorting every window (the sparse evaluation without
// orders) and as the reference, with and without excluded windows, with
// classes of one sample and of many, and with the mask rows shifting the
// windows against the order. Where every input's column is ordered and no
// candidate keeps a dense table, the workers' scratch holds no W-long table.
TEST(SparseEvaluation, ColumnOrdersWalkedAsTheSortedWindows) {
  struct Case {
    std::size_t rows, columns, depth;
    std::int32_t classes;         // per column, drawn at random; 0: every sample a class of its own
    std::int32_t output_classes;  // of the last column, drawn at random; 0: as the others
    float miss_data;              // 0: no class is missing data
    bool no_long_tables;          // every input's column ordered, no dense candidate
  };
  const Case cases[] = {
      {6000, 3, 2, 0, 0, 0.0f, true},      {12000, 3, 1, 6000, 0, 0.0f, true}, {5000, 2, 3, 0, 0, 7.0f, true},
      {10000, 3, 2, 6000, 0, 11.0f, true}, {8000, 2, 2, 0, 60, 0.0f, false},
  };
  std::mt19937 random(2027);
  for (const Case& c : cases) {
    Data d(c.rows, c.columns, c.depth, c.miss_data);
    for (std::size_t v = 0; v < c.columns; ++v) {
      const std::int32_t classes = v + 1 == c.columns && c.output_classes != 0 ? c.output_classes : c.classes;
      for (std::size_t i = 0; i < c.rows; ++i) {
        d.classes[v * c.rows + i] = classes == 0
                                        ? static_cast<std::int32_t>((i * 7919 + v * 13) % c.rows)
                                        : std::uniform_int_distribution<std::int32_t>(0, classes - 1)(random) * 3 + 1;
        d.memberships[v * c.rows + i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
      }
    }
    if (c.miss_data != 0.0f)
      for (std::size_t i = 0; i < c.rows; i += 37) d.classes[(i % c.columns) * c.rows + i] = 7;
    // Inputs: every mask position but the last; output: the last.
    const auto positions = static_cast<std::int32_t>(c.columns * c.depth);
    std::vector<std::int32_t> inputs(static_cast<std::size_t>(positions - 1));
    for (std::int32_t i = 0; i + 1 < positions; ++i) inputs[static_cast<std::size_t>(i)] = i + 1;
    const std::vector<std::int32_t> outputs{positions};
    const std::size_t levels = std::min<std::size_t>(2, inputs.size());
    Sparse sorted(d.data, levels + 1);
    int compared = 0;
    const standin::CallResult result = standin::Host{}.run([&] {
      SearchEvaluation evaluation;
      set_up_evaluation(d.data, inputs, outputs, levels, 1, evaluation);
      SparseScratch& scratch = evaluation.scratches[0];
      clear_sparse_scratch(scratch);
      EXPECT_FALSE(evaluation.ordered_columns.empty());
      EXPECT_EQ(scratch.sorted.empty() && scratch.keys.empty() && scratch.rows.empty(), c.no_long_tables)
          << c.rows << " " << c.classes;
      for (std::size_t k = 1; k <= levels; ++k)
        for (std::size_t first = 0; first + k <= inputs.size(); ++first)
          for (int quality_switch : {0, 1}) {
            std::vector<std::int32_t> candidate(inputs.begin() + static_cast<std::ptrdiff_t>(first),
                                                inputs.begin() + static_cast<std::ptrdiff_t>(first + k));
            candidate.push_back(outputs[0]);
            const Measures walked = evaluate_sparse(evaluation.ranked, candidate, k, scratch, quality_switch);
            ASSERT_EQ(bits(walked), bits(sorted.evaluate(candidate, k, quality_switch))) << c.rows << " " << first;
            ASSERT_EQ(bits(walked), bits(reference_measures(d.data, candidate, k, quality_switch).measures));
            ++compared;
          }
      release_evaluation(evaluation);
    });
    EXPECT_TRUE(result.ok() && result.blocks_left == 0);
    EXPECT_GT(compared, 0);
  }
}

TEST(SparseEvaluation, EveryWindowExcluded) {
  // Wu = 0: one state each, H = −0, U = 1; Q = 0 observation-weighted, M / (span·P·N) otherwise.
  Data d(5, 2, 2, 3.0f);
  std::fill(d.classes.begin(), d.classes.begin() + 5, 3);
  Sparse sparse(d.data, 2);
  for (int quality_switch : {0, 1}) {
    const Measures m = sparse.evaluate({1, 4}, 1, quality_switch);
    EXPECT_EQ(bits(m), bits(*plain_measures(d.data, {1, 4}, 1, quality_switch)));
    EXPECT_EQ(bits(m.entropy), bits(-0.0f));
    EXPECT_EQ(m.reduction, 1.0f);
  }
}

TEST(SparseEvaluation, ScratchServesOneCandidateAfterAnother) {
  std::mt19937 random(3);
  Data d = random_data(random, 300);
  while (d.data.variables * d.data.mask_depth < 3) d = random_data(random, 300);
  Sparse sparse(d.data, 3);
  const std::vector<std::int32_t> first{1, 2, 3}, second{3, 1};
  const MeasureBits once = bits(sparse.evaluate(first, 2, 1));
  sparse.evaluate(second, 1, 1);
  EXPECT_EQ(bits(sparse.evaluate(first, 2, 1)), once);
  EXPECT_TRUE(sparse.dense_tables_clear());
}

// Candidates in the order of the level search share their leading inputs, and
// one scratch keeps their keys from one candidate to the next.
TEST(SparseEvaluation, CandidatesInSearchOrderReuseTheirLeadingKeys) {
  std::mt19937 random(13);
  int compared = 0;
  for (int c = 0; c < 60; ++c) {
    const Data d = random_data(random, 200);
    const std::size_t positions = d.data.variables * d.data.mask_depth;
    if (positions < 3) continue;
    Sparse sparse(d.data, 4);
    const auto output = static_cast<std::int32_t>(positions);
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, positions - 1); ++k) {
      std::vector<std::int32_t> chosen(k);
      for (std::size_t i = 0; i < k; ++i) chosen[i] = static_cast<std::int32_t>(i + 1);
      while (true) {
        std::vector<std::int32_t> candidate = chosen;
        candidate.push_back(output);
        const Measures fast = sparse.evaluate(candidate, k, 1);
        const Reference ref = reference_measures(d.data, candidate, k, 1);
        ASSERT_EQ(bits(fast), bits(ref.measures)) << c;
        if (plain_cells(ref) <= 1 << 20) {
          ASSERT_EQ(bits(fast), bits(*plain_measures(d.data, candidate, k, 1))) << c;
          ++compared;
        }
        std::size_t j = k;
        while (j > 0 && chosen[j - 1] == output - 1 - static_cast<std::int32_t>(k - j)) --j;
        if (j == 0) break;
        ++chosen[j - 1];
        for (std::size_t i = j; i < k; ++i) chosen[i] = chosen[i - 1] + 1;
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

// A search whose candidates all keep dense tables and read every window
// evaluates runs of them in groups, a block of windows at a time: the bits
// of one candidate at a time and of the plain evaluation, for runs of one
// candidate to more than a group, over one block of windows and several
// (the last one short), with odd memberships, and the tables left clear.
TEST(SparseEvaluation, GroupedRunsMatchOneCandidateAtATime) {
  std::mt19937 random(29);
  int compared = 0;
  for (const std::size_t rows : {300u, 4097u, 9001u}) {
    for (int c = 0; c < 3; ++c) {
      const std::size_t columns = 2 + static_cast<std::size_t>(c), depth = 2;
      Data d(rows, columns, depth, 0.0f);
      const int membership_kind = c % 2;
      for (std::size_t v = 0; v < columns; ++v) {
        const std::vector<std::int32_t> pool = class_pool(random, v % 2 == 0 ? 0 : 3);
        for (std::size_t i = 0; i < rows; ++i) {
          d.classes[v * rows + i] = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
          d.memberships[v * rows + i] = random_membership(random, membership_kind);
        }
      }
      Sparse alone(d.data, columns * depth);
      // The candidate inputs: every position but the last, the output.
      std::vector<std::int32_t> input_list, output_list{static_cast<std::int32_t>(columns * depth)};
      for (std::int32_t position = 1; position < output_list[0]; ++position) input_list.push_back(position);
      const std::size_t levels = std::min<std::size_t>(3, input_list.size());
      const ScratchNeeds needs =
          search_needs(alone.ranked.windows, column_bounds(alone.ranked), input_list, output_list, levels);
      ASSERT_GT(needs.group, 1u) << rows;
      ASSERT_EQ(needs.layers, 0u) << rows;
      std::vector<std::byte> block(sparse_scratch_bytes(needs));
      SparseScratch grouped = carve_sparse_scratch(needs, block);
      clear_sparse_scratch(grouped);
      for (std::size_t k = 1; k <= levels; ++k) {
        // Every candidate of level k in search order, one after another.
        std::vector<std::int32_t> candidates,
            chosen(input_list.begin(), input_list.begin() + static_cast<std::ptrdiff_t>(k));
        std::size_t count = 0;
        do {
          candidates.insert(candidates.end(), chosen.begin(), chosen.end());
          candidates.push_back(output_list[0]);
          ++count;
        } while (next_combination(chosen, input_list));
        const std::size_t entries = k + 1;
        for (const std::size_t run : {std::size_t{1}, std::size_t{3}, most_grouped, most_grouped + 3}) {
          std::vector<Measures> measures(count);
          for (std::size_t first = 0; first < count; first += run) {
            const std::size_t n = std::min(run, count - first);
            evaluate_sparse_run(alone.ranked, std::span(candidates).subspan(first * entries, n * entries), k, grouped,
                                1, std::span(measures).subspan(first, n));
          }
          for (std::size_t i = 0; i < count; ++i) {
            const std::vector<std::int32_t> candidate(
                candidates.begin() + static_cast<std::ptrdiff_t>(i * entries),
                candidates.begin() + static_cast<std::ptrdiff_t>((i + 1) * entries));
            ASSERT_EQ(bits(measures[i]), bits(alone.evaluate(candidate, k, 1))) << rows << " rows, run " << run;
            if (run == 1 && i % 7 == 0) {
              ASSERT_EQ(bits(measures[i]), bits(*plain_measures(d.data, candidate, k, 1))) << rows;
              ++compared;
            }
          }
          EXPECT_TRUE(std::all_of(
              grouped.dense_cells.begin(), grouped.dense_cells.end(),
              [](const SparseScratch::DenseCell& cell) { return bits(cell.mass) == 0 && cell.windows == 0; }));
        }
      }
    }
  }
  EXPECT_GT(compared, 20);
}

// The quick reading of a dense table against measures_of_dense_table, bit
// for bit, on the same tables: masses in [0, 1] (the quick entropy), with
// zeros of either sign and cells of mass 0, and masses negative, NaN,
// infinite or so large that a row's mass passes single precision (the
// plain entropy); rows of one cell, many or none; both quality formulas;
// and the table left clear. With a least quality to reach, the same
// measures or, only where the quality is below it, none.
TEST(SparseEvaluation, QuickDenseTableReadingMatchesThePlainOne) {
  std::mt19937 random(31);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> odd_masses{{0.0f, -0.0f, 1.0f, std::numeric_limits<float>::denorm_min()},
                                                   {-0.25f, nan, inf, 3.0e38f, -0.0f}};
  int quick = 0, unmeasured = 0;
  for (int c = 0; c < 300; ++c) {
    const std::size_t rows = std::uniform_int_distribution<std::size_t>(2, 300)(random), columns = 3, depth = 2;
    Data d(rows, columns, depth, 0.0f);
    for (std::size_t v = 0; v < columns; ++v) {
      const std::vector<std::int32_t> pool = class_pool(random, 0);
      for (std::size_t i = 0; i < rows; ++i)
        d.classes[v * rows + i] = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    }
    Sparse sparse(d.data, 4);
    const std::size_t entries = std::uniform_int_distribution<std::size_t>(2, 4)(random);
    const std::size_t inputs = std::uniform_int_distribution<std::size_t>(1, entries - 1)(random);
    const std::vector<std::int32_t> candidate = random_candidate(random, d.data, entries);
    const DenseKeying keying = dense_keying(sparse.ranked, candidate, inputs);
    ASSERT_TRUE(keying.fits);
    const std::size_t range = std::size_t{keying.ranges.input} * keying.ranges.output;
    // Each window at a key of few input states now and then, so that rows of one cell occur.
    const int kind = c % 3;
    const std::size_t spread = c % 2 == 0 ? range : std::min<std::size_t>(range, std::size_t{keying.ranges.output} * 2);
    std::vector<std::pair<std::size_t, float>> added;
    for (std::size_t t = 0; t < sparse.ranked.windows; ++t) {
      const std::size_t key = std::uniform_int_distribution<std::size_t>(0, spread - 1)(random);
      float mass = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
      const std::vector<float>& odd = odd_masses[static_cast<std::size_t>(kind == 2)];
      if (kind != 0 && std::bernoulli_distribution(0.2)(random))
        mass = odd[std::uniform_int_distribution<std::size_t>(0, odd.size() - 1)(random)];
      added.emplace_back(key, mass);
    }
    const bool negative_or_nan =
        std::any_of(added.begin(), added.end(), [](const auto& a) { return !(a.second >= 0.0f); });
    const auto fill = [&] {
      for (const auto& [key, mass] : added) {
        sparse.scratch.dense_cells[key].mass = sparse.scratch.dense_cells[key].mass + mass;
        sparse.scratch.dense_cells[key].windows += 1;
      }
    };
    for (const int quality_switch : {0, 1}) {
      fill();
      const Measures plain =
          measures_of_dense_table(sparse.ranked, candidate, inputs, keying, sparse.scratch, quality_switch);
      fill();
      const Measures fast =
          quick_measures_of_dense_table(sparse.ranked, candidate, inputs, keying, sparse.scratch, quality_switch);
      ASSERT_EQ(bits(fast), bits(plain)) << "case " << c << ", quality " << quality_switch;
      ASSERT_TRUE(sparse.dense_tables_clear()) << "case " << c;
      quick += kind != 2;
      // With a least quality to reach: the plain measures, or unmeasured
      // where the quality is below it; never unmeasured at the quality
      // itself or below, nor where a mass is negative or NaN.
      const float q = plain.quality;
      for (const float least :
           {-inf, nan, q, std::nextafter(q, -inf), std::nextafter(q, inf), q + 1e-4f, q + 0.05f, 2.0f}) {
        fill();
        const Measures bounded =
            quick_measures_reaching(sparse.ranked, candidate, inputs, keying, sparse.scratch, quality_switch, least);
        ASSERT_TRUE(sparse.dense_tables_clear()) << "case " << c;
        const bool left = std::isnan(bounded.entropy) && bounded.quality == -inf;
        if (!left) {
          ASSERT_EQ(bits(bounded), bits(plain)) << "case " << c << ", least " << least;
          continue;
        }
        ++unmeasured;
        ASSERT_TRUE(q < least && !negative_or_nan) << "case " << c << ", least " << least << ", quality " << q;
      }
    }
  }
  EXPECT_GT(quick, 300);
  EXPECT_GT(unmeasured, 300);
}

TEST(SparseEvaluation, ExactProductRoundsOnce) {
  std::vector<std::uint64_t> limbs(16);
  std::mt19937_64 random(5);
  for (int c = 0; c < 2000; ++c) {
    // Up to three factors below 2^32: within 128 bits, converted by the compiler.
    std::vector<std::uint64_t> counts;
    WideCount product = 1;
    for (int f = 0, n = c % 4; f < n; ++f) {
      const std::uint64_t count = 1 + (random() >> (32 + c % 31));
      counts.push_back(count);
      product *= count;
    }
    const double expected = static_cast<double>(product);
    ASSERT_EQ(exact_product(counts, limbs), expected) << c;
    // Factors of 2^31 shift the same bits past 128 bits without a new rounding.
    counts.insert(counts.end(), {std::uint64_t{1} << 31, std::uint64_t{1} << 31, std::uint64_t{1} << 31});
    ASSERT_EQ(exact_product(counts, limbs), std::ldexp(expected, 93)) << c;
  }
  // 2^54 − 1 = (2^27 + 1)(2^27 − 1) rounds up to 2^54; one more factor 3 and the
  // bits below the top 64 decide: (2^54 − 1)·3 = 2^55 + 2^54 − 3, rounding to 3·2^54.
  EXPECT_EQ(exact_product(std::vector<std::uint64_t>{(1u << 27) + 1, (1u << 27) - 1}, limbs), std::ldexp(1.0, 54));
  EXPECT_EQ(exact_product(std::vector<std::uint64_t>{(1u << 27) + 1, (1u << 27) - 1, 3}, limbs),
            3 * std::ldexp(1.0, 54));
  EXPECT_EQ(exact_product(std::vector<std::uint64_t>{}, limbs), 1.0);
}

// Products whose top 64 bits lie exactly halfway between two doubles, 2^63 +
// 2^10 (an even mantissa of 53 bits, then a one and ten zeros), in units of
// 2^64: with nothing below them the tie goes to the even 2^127; with any bit
// below them (the rounding bit) the product lies above halfway and rounds up.
// (2^32 + 1)(2^32 − 1) = 2^64 − 1, so (a + 1)(2^64 − 1) = a·2^64 + 2^64 − a − 1.
TEST(SparseEvaluation, ExactProductRoundsAHalfwayProductByTheBitsBelowIt) {
  std::vector<std::uint64_t> limbs(8);
  constexpr std::uint64_t halfway = (std::uint64_t{1} << 63) + (std::uint64_t{1} << 10);
  constexpr std::uint64_t two_32 = std::uint64_t{1} << 32;
  const double even = std::ldexp(1.0, 127);
  const double above = std::ldexp(static_cast<double>((std::uint64_t{1} << 52) + 1), 75);
  EXPECT_EQ(exact_product(std::vector<std::uint64_t>{halfway, two_32, two_32}, limbs), even);
  EXPECT_EQ(exact_product(std::vector<std::uint64_t>{halfway + 1, two_32 + 1, two_32 - 1}, limbs), above);
  EXPECT_EQ(static_cast<double>(static_cast<WideCount>(halfway + 1) * (two_32 + 1) * (two_32 - 1)), above);
}

TEST(SparseEvaluation, RanksByTableAndBySorting) {
  // Column 1 is ranked by a table, column 2 (a range 2^32 wide) by sorting.
  Data d(6, 2, 2, 0.0f);
  d.classes = {5, -3, 5, 9, -3, 12, int32_high, int32_low, 0, int32_low, 0, int32_high};
  d.data.classes = d.classes;
  std::vector<std::uint32_t> storage(ranked_data_words(d.data)), workspace(ranking_workspace_words(d.data));
  const RankedData ranked = rank_data(d.data, storage, workspace);
  EXPECT_EQ(std::vector<std::uint32_t>(ranked.ranks.begin(), ranked.ranks.end()),
            (std::vector<std::uint32_t>{1, 0, 1, 2, 0, 3, 2, 0, 1, 0, 1, 2}));
  EXPECT_EQ(std::vector<std::uint32_t>(ranked.radices.begin(), ranked.radices.end()),
            (std::vector<std::uint32_t>{4, 3}));
  // Rows 1..5 and 2..6 of column 1 hold 3 and 4 distinct classes; of column 2, 3 and 3.
  EXPECT_EQ(std::vector<std::uint32_t>(ranked.window_state_counts.begin(), ranked.window_state_counts.end()),
            (std::vector<std::uint32_t>{3, 4, 3, 3}));
  EXPECT_EQ(std::vector<std::uint32_t>(ranked.missing_ranks.begin(), ranked.missing_ranks.end()),
            (std::vector<std::uint32_t>{no_rank, no_rank}));
}

// The columns ranked in blocks of rows on several threads, each block made
// ready just before it is scanned: the same storage, word for word, as
// ranking every column whole, for narrow and wide columns, missing data,
// and from one block to more blocks than rows.
// Random data, then columns whose first and last rows hold classes that no
// other row holds, which only some of the windows see, for mask depths 1 to 4.
std::vector<Data> block_ranking_cases() {
  std::mt19937 random(41);
  std::vector<Data> cases;
  cases.reserve(47);
  for (int c = 0; c < 40; ++c) cases.push_back(random_data(random, 3000));
  for (std::size_t depth = 1; depth <= 4; ++depth) {
    Data d(50, 2, depth, 0.0f);
    for (std::size_t i = 0; i < 100; ++i) d.classes[i] = static_cast<std::int32_t>(i % 3);
    for (const std::size_t v : {0u, 1u}) {
      d.classes[v * 50] = 7;
      d.classes[v * 50 + 1] = 9;
      d.classes[v * 50 + 48 + v] = 8;
    }
    cases.push_back(std::move(d));
  }
  // Columns too wide to be narrow and narrow enough for a table, ranked in
  // slices of their range: every class distinct, some classes shared, and
  // the first and last rows' classes apart from the others'.
  for (std::size_t depth = 1; depth <= 3; ++depth) {
    Data d(3000, 3, depth, 0.0f);
    for (std::size_t t = 0; t < 3000; ++t) {
      d.classes[t] = static_cast<std::int32_t>((t * 7919) % 3000) * 3 - 5000;
      d.classes[3000 + t] = static_cast<std::int32_t>(t % 1700) * 9;
      d.classes[6000 + t] = static_cast<std::int32_t>((t * 31) % 2000);
    }
    d.classes[0] = -20000;
    d.classes[2999] = 4500;
    d.classes[3000] = 40000;
    d.classes[5999] = 40000;
    d.classes[6001] = 3;
    cases.push_back(std::move(d));
  }
  return cases;
}

TEST(SparseEvaluation, RanksInBlocksAsWhole) {
  ThreadCrew crew(3);
  const std::vector<Data> cases = block_ranking_cases();
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Data& source = cases[c];
    const SearchData& data = source.data;
    std::vector<std::uint32_t> whole(ranked_data_words(data)), workspace(ranking_workspace_words(data));
    rank_data(data, whole, workspace);
    for (const std::size_t blocks : {std::size_t{1}, std::size_t{2}, std::size_t{7}, data.recordings + 5}) {
      for (const bool on_crew : {false, true}) {
        // The data to rank, written only as each block is made ready.
        std::vector<std::int32_t> classes(source.classes.size(), -77);
        std::vector<float> memberships(source.memberships.size(), -1.0f);
        SearchData ready = data;
        ready.classes = classes;
        ready.memberships = memberships;
        std::vector<std::uint32_t> storage(ranked_data_words(data), 0xDEADBEEFu);
        std::vector<std::uint32_t> workspaces(data.variables * ranking_workspace_words(data), 0xDEADBEEFu);
        SearchEvaluation evaluation;
        evaluation.ranked_storage = storage;
        evaluation.workspaces = workspaces;
        const RowStep prepare = [&](std::size_t v, std::size_t first, std::size_t end) {
          const std::size_t at = v * data.recordings;
          std::copy(source.classes.begin() + static_cast<std::ptrdiff_t>(at + first),
                    source.classes.begin() + static_cast<std::ptrdiff_t>(at + end),
                    classes.begin() + static_cast<std::ptrdiff_t>(at + first));
          std::copy(source.memberships.begin() + static_cast<std::ptrdiff_t>(at + first),
                    source.memberships.begin() + static_cast<std::ptrdiff_t>(at + end),
                    memberships.begin() + static_cast<std::ptrdiff_t>(at + first));
        };
        const ItemRunner run = [&](std::size_t count, const ItemWork& item) {
          if (on_crew) {
            crew.run_batch(count, 1, crew.workers(), nullptr, item);
          } else {
            for (std::size_t i = 0; i < count; ++i) item(0, i);
          }
        };
        rank_columns_in_blocks(ready, evaluation, blocks, run, prepare);
        ASSERT_EQ(storage, whole) << c << ", " << blocks << " blocks" << (on_crew ? " on the crew" : "");
        ASSERT_EQ(classes, source.classes) << c;
        ASSERT_TRUE(std::equal(memberships.begin(), memberships.end(), source.memberships.begin(),
                               [](float a, float b) { return bits(a) == bits(b); }))
            << c;
      }
    }
  }
}

// Every column ordered by class, every class once (the inverse of its
// ranks) or not (a counting sort): the samples in the order of a plain
// stable sort by rank, and the most samples of one class.
TEST(SparseEvaluation, OrdersColumnsAsAStableSortByRank) {
  std::size_t distinct_columns = 0;
  for (const Data& source : block_ranking_cases()) {
    const SearchData& data = source.data;
    const std::size_t r = data.recordings, n = data.variables;
    std::vector<std::uint32_t> storage(ranked_data_words(data)), workspace(ranking_workspace_words(data));
    const RankedData ranked = rank_data(data, storage, workspace);
    std::vector<std::uint32_t> samples(n * r, 0xDEADBEEFu);
    SearchEvaluation evaluation;
    evaluation.ranked_storage = storage;
    evaluation.order_storage = samples;
    evaluation.orders.assign(n, ColumnOrder{});
    for (std::size_t v = 0; v < n; ++v) evaluation.ordered_columns.push_back(v);
    for (std::size_t v = 0; v < n; ++v) {
      const std::span<const std::uint32_t> ranks = ranked.ranks.subspan(v * r, r);
      std::vector<std::uint32_t> expected(r);
      std::iota(expected.begin(), expected.end(), 0u);
      std::stable_sort(expected.begin(), expected.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return ranks[a] < ranks[b]; });
      std::vector<std::uint32_t> per_class(ranked.radices[v]);
      for (const std::uint32_t rank : ranks) ++per_class[rank];
      const std::uint32_t largest = *std::max_element(per_class.begin(), per_class.end());
      distinct_columns += largest == 1 ? 1 : 0;
      order_column(data, v, evaluation, workspace);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin() + static_cast<std::ptrdiff_t>(v * r)))
          << r << " rows, column " << v;
      if (largest <= most_ordered_class) {
        EXPECT_EQ(evaluation.orders[v].largest_class, largest) << r << " rows, column " << v;
        EXPECT_EQ(evaluation.orders[v].samples.data(), samples.data() + v * r);
      } else {
        EXPECT_TRUE(evaluation.orders[v].samples.empty());
      }
    }
  }
  EXPECT_GE(distinct_columns, 3u);
}

}  // namespace
}  // namespace mask_search
