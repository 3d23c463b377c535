// Tests of the evaluation of one candidate mask: sampling variables, exclusion
// of missing data, patterns, states, and whole evaluations run inside stand-in
// host calls with their work blocks.
#include "tests/reference/mask_evaluation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "standin_host.h"
#include "tests/test_support.h"

namespace mask_search::reference {
namespace {

using testing_support::bits;

// Qualitative data given row by row, held column by column as the search holds it.
struct Data {
  std::vector<std::int32_t> classes;
  std::vector<float> memberships;
  SearchData data;

  Data(std::size_t rows, std::size_t columns, std::size_t depth, float miss_data,
       const std::vector<std::int32_t>& classes_by_rows, const std::vector<float>& memberships_by_rows = {})
      : classes(rows * columns), memberships(rows * columns, 1.0f) {
    for (std::size_t i = 0; i < rows; ++i)
      for (std::size_t j = 0; j < columns; ++j) {
        classes[j * rows + i] = classes_by_rows.at(i * columns + j);
        if (!memberships_by_rows.empty()) memberships[j * rows + i] = memberships_by_rows.at(i * columns + j);
      }
    data = SearchData{classes, memberships, rows, columns, depth, miss_data};
  }
};

// The level tables of one candidate, held apart from the host for the steps
// that need no host memory.
struct Tables {
  std::vector<std::int32_t> rows_and_variables, patterns, state_lists, state_counts;
  std::vector<float> row_memberships;
  std::size_t windows, usable = 0, span = 0;

  Tables(const SearchData& data, const std::vector<std::int32_t>& candidate)
      : rows_and_variables(2 * candidate.size()),
        patterns((data.recordings - data.mask_depth + 1) * candidate.size(), -99),
        state_lists(patterns.size(), -99),
        state_counts(candidate.size()),
        row_memberships(data.recordings - data.mask_depth + 1, -1.0f),
        windows(data.recordings - data.mask_depth + 1) {
    locate_sampling_variables(candidate, data.variables, rows_and_variables);
    usable = sample_patterns(data, rows_and_variables, patterns, row_memberships);
    span = mask_span(data, rows_and_variables);
    collect_states(patterns, windows, usable, state_lists, state_counts);
  }

  std::vector<std::int32_t> pattern_column(std::size_t j) const {
    return {patterns.begin() + static_cast<std::ptrdiff_t>(j * windows),
            patterns.begin() + static_cast<std::ptrdiff_t>(j * windows + usable)};
  }
  std::vector<std::int32_t> states(std::size_t j) const {
    return {state_lists.begin() + static_cast<std::ptrdiff_t>(j * windows),
            state_lists.begin() + static_cast<std::ptrdiff_t>(j * windows + static_cast<std::size_t>(state_counts[j]))};
  }
};

TEST(MaskEvaluation, SamplingVariables) {
  // Positions 3 and 8 of a 2 × 5 mask: variable 3 at rows 1 and 2.
  std::vector<std::int32_t> rows_and_variables(8);
  locate_sampling_variables(std::vector<std::int32_t>{3, 8, 5, 6}, 5, rows_and_variables);
  EXPECT_EQ(rows_and_variables, (std::vector<std::int32_t>{1, 3, 2, 3, 1, 5, 2, 1}));

  // Window t reads rows t and t + 1 of variable 3; span 2.
  std::vector<std::int32_t> classes_by_rows;
  for (std::int32_t row = 1; row <= 4; ++row)
    for (std::int32_t variable = 1; variable <= 5; ++variable) classes_by_rows.push_back(10 * row + variable);
  const Data data(4, 5, 2, 0.0f, classes_by_rows);
  const Tables tables(data.data, {3, 8});
  EXPECT_EQ(tables.usable, 3u);
  EXPECT_EQ(tables.pattern_column(0), (std::vector<std::int32_t>{13, 23, 33}));
  EXPECT_EQ(tables.pattern_column(1), (std::vector<std::int32_t>{23, 33, 43}));
  EXPECT_EQ(tables.span, 2u);
  // Every sampling variable in the last mask row: span 1.
  EXPECT_EQ(Tables(data.data, {6, 8}).span, 1u);
}

TEST(MaskEvaluation, ExclusionOfMissingData) {
  // Input at mask row 1 of variable 1, output at row 2 of variable 2 (N = 3,
  // M = 2): window t reads (t, 1) and (t + 1, 2). Variable 3 is never read.
  struct Case {
    const char* name;
    float miss_data;
    std::vector<std::int32_t> classes_by_rows;  // 6 rows × 3 variables
    std::vector<std::int32_t> usable_windows;   // 1-based, in order
  };
  const std::vector<Case> cases{
      {"0 is an ordinary class", 0.0f, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0}, {1, 2, 3, 4, 5}},
      {"-1 at (3, 1) and (5, 2)", -1.0f, {1, 1, 1, 2, 1, 1, -1, 1, 1, 2, 1, 1, 1, -1, 1, 2, 1, 1}, {1, 2, 5}},
      {"-1 in an unread variable", -1.0f, {1, 1, -1, 2, 1, -1, 1, 1, -1, 2, 1, 1, 1, 2, 1, 2, 1, 1}, {1, 2, 3, 4, 5}},
      {"2.5 matches no class", 2.5f, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}, {1, 2, 3, 4, 5}},
      // 2^24 + 1 equals 2^24 in single precision, not as exact numbers.
      {"2^24 against 2^24 + 1",
       16777216.0f,
       {16777217, 1, 1, 16777216, 1, 1, 1, 16777217, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {1, 3, 4, 5}},
      {"every window excluded", 7.0f, {7, 1, 1, 7, 1, 1, 7, 1, 1, 7, 1, 1, 7, 1, 1, 1, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    const Data data(6, 3, 2, c.miss_data, c.classes_by_rows);
    const Tables tables(data.data, {1, 5});
    ASSERT_EQ(tables.usable, c.usable_windows.size()) << c.name;
    std::vector<std::int32_t> inputs, outputs;
    for (std::int32_t t : c.usable_windows) {
      inputs.push_back(c.classes_by_rows[static_cast<std::size_t>(t - 1) * 3]);
      outputs.push_back(c.classes_by_rows[static_cast<std::size_t>(t) * 3 + 1]);
    }
    EXPECT_EQ(tables.pattern_column(0), inputs) << c.name;
    EXPECT_EQ(tables.pattern_column(1), outputs) << c.name;
    if (c.usable_windows.empty()) {
      EXPECT_EQ(tables.state_counts, (std::vector<std::int32_t>{1, 1})) << c.name;
    }
  }
}

TEST(MaskEvaluation, RowMembershipIsTheSmallestCappedAtOne) {
  // Inputs at variables 1 and 2, output at variable 3, one mask row.
  const Data data(3, 3, 1, 0.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0.7f, 0.9f, 0.6f, 1.3f, 1.3f, 1.3f, 1.3f, 0.8f, 1.5f});
  const Tables tables(data.data, {1, 2, 3});
  EXPECT_EQ(tables.row_memberships, (std::vector<float>{0.6f, 1.0f, 0.8f}));
}

TEST(MaskEvaluation, States) {
  // Classes {4, 1, 3, 1, 4}: states 1, 3, 4; a constant variable has one state.
  const Data data(5, 2, 1, 0.0f, {4, 2, 1, 2, 3, 2, 1, 2, 4, 2});
  const Tables tables(data.data, {1, 2});
  EXPECT_EQ(tables.state_counts, (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(tables.states(0), (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_EQ(tables.states(1), (std::vector<std::int32_t>{2}));

  std::vector<std::int32_t> states{5, -2, 9, 0, -2147483647 - 1};
  sort_states(states);
  EXPECT_EQ(states, (std::vector<std::int32_t>{-2147483647 - 1, -2, 0, 5, 9}));
}

// One evaluation inside a host call with its level storage, as the level search makes it.
struct EvaluationRun {
  Evaluation evaluation;
  standin::CallResult result;
};

EvaluationRun evaluate_in_host(const SearchData& data, const std::vector<std::int32_t>& candidate, std::size_t inputs,
                               int quality_switch, standin::Host host = {}) {
  EvaluationRun run;
  run.result = host.run([&] {
    LevelStorage storage = obtain_level_storage(data.recordings - data.mask_depth + 1, candidate.size());
    run.evaluation = evaluate_mask(data, candidate, inputs, storage, quality_switch);
    release_level_storage(storage);
  });
  return run;
}

using Blocks = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(MaskEvaluation, TwoStateExampleWithItsBlocks) {
  // Input variable 1, output variable 2, one mask row: input state 0 always
  // gives output 0, input state 1 gives 0 and 1 once each. So p = (0.5, 0.5),
  // rows (1, 0) and (0.5, 0.5): H one step below 0.5, U = 0.5; every input
  // state seen twice: observation ratio 4 / 10.
  const Data data(4, 2, 1, 0.0f, {0, 0, 0, 0, 1, 0, 1, 1});
  const EvaluationRun weighted = evaluate_in_host(data.data, {1, 2}, 1, 1);
  ASSERT_TRUE(weighted.result.ok());
  EXPECT_FALSE(weighted.evaluation.fault);
  EXPECT_EQ(weighted.evaluation.measures.entropy, std::nextafter(0.5f, 0.0f));
  EXPECT_EQ(weighted.evaluation.measures.reduction, 0.5f);
  EXPECT_EQ(bits(weighted.evaluation.measures.quality), bits(static_cast<float>(4.0 / 10.0) * 0.5f));

  // Level blocks W·P, W·P, P, 2·P, W; then the 3 × 3 matrix and the vector of
  // 3; the matrix goes back first, the level blocks in the order obtained.
  EXPECT_EQ(weighted.result.obtained(), (Blocks{{8, 4}, {8, 4}, {2, 4}, {4, 4}, {4, 4}, {9, 4}, {3, 4}}));
  EXPECT_EQ(weighted.result.released(), (Blocks{{9, 4}, {3, 4}, {8, 4}, {8, 4}, {2, 4}, {4, 4}, {4, 4}}));
  // Block by block, so that two blocks of one size released in each other's place show.
  EXPECT_EQ(weighted.result.released_blocks(), (std::vector<std::size_t>{5, 6, 0, 1, 2, 3, 4}));
  EXPECT_EQ(weighted.result.blocks_left, 0u);

  // Complexity-weighted: span 1, P = 2, N = 2, M = 1: U / 4.
  const EvaluationRun complexity = evaluate_in_host(data.data, {1, 2}, 1, 0);
  EXPECT_EQ(bits(complexity.evaluation.measures.quality), bits(static_cast<float>(0.5 / (4.0 / 1.0))));
}

TEST(MaskEvaluation, NoUsableWindow) {
  // Every window reads the missing-data value: a 2 × 2 matrix without mass.
  const Data data(3, 2, 2, -1.0f, {-1, 1, -1, 2, -1, 3});
  const EvaluationRun weighted = evaluate_in_host(data.data, {1, 4}, 1, 1);
  ASSERT_TRUE(weighted.result.ok());
  EXPECT_EQ(weighted.evaluation.measures.entropy, 0.0f);
  EXPECT_EQ(weighted.evaluation.measures.reduction, 1.0f);
  EXPECT_EQ(bits(weighted.evaluation.measures.quality), bits(0.0f));
  EXPECT_EQ(weighted.result.obtained(), (Blocks{{4, 4}, {4, 4}, {2, 4}, {4, 4}, {2, 4}, {4, 4}, {2, 4}}));
  // M / (span·P·N) = 2 / (2·2·2).
  const EvaluationRun complexity = evaluate_in_host(data.data, {1, 4}, 1, 0);
  EXPECT_EQ(bits(complexity.evaluation.measures.quality), bits(static_cast<float>(1.0 / (8.0 / 2.0))));
}

TEST(MaskEvaluation, BehaviorMatrixTooLarge) {
  // 1300 recordings of 4 variables, the first three with 1300 distinct classes
  // each, the fourth constant.
  constexpr std::int32_t recordings = 1300;
  std::vector<std::int32_t> classes_by_rows;
  for (std::int32_t row = 0; row < recordings; ++row)
    for (std::int32_t variable = 0; variable < 4; ++variable) classes_by_rows.push_back(variable < 3 ? row : 5);
  const Data data(recordings, 4, 1, 0.0f, classes_by_rows);

  struct Case {
    const char* name;
    std::vector<std::int32_t> candidate;
    std::size_t inputs;
  };
  const std::vector<Case> cases{
      // 1300^3 input states pass INT32_MAX.
      {"state product past 32 bits", {1, 2, 3, 4}, 3},
      // 1300^2 + 1 rows by 1300 + 1 columns pass 2^28 cells.
      {"too many cells", {1, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    const EvaluationRun run = evaluate_in_host(data.data, c.candidate, c.inputs, 1);
    ASSERT_TRUE(run.result.ok()) << c.name;
    EXPECT_STREQ(run.evaluation.fault.message, "Behavior matrix too large; lower MAXCOMP or use fewer classes")
        << c.name;
    EXPECT_STREQ(run.evaluation.fault.reason, "behaviorMatrixTooLarge") << c.name;
    EXPECT_EQ(bits(run.evaluation.measures.quality), bits(0.0f)) << c.name;
    // Only the level's five blocks were obtained, and all went back.
    EXPECT_EQ(run.result.obtained().size(), 5u) << c.name;
    EXPECT_EQ(run.result.released_blocks(), (std::vector<std::size_t>{0, 1, 2, 3, 4})) << c.name;
    EXPECT_EQ(run.result.blocks_left, 0u) << c.name;
  }
}

TEST(MaskEvaluation, HostWithoutMemoryForTheMatrixEndsTheCall) {
  // The level's blocks fit in 32 bytes, the 3 × 3 matrix (36 bytes) does not:
  // the host ends the call as out of memory when it is asked for.
  // A host that refuses with null, so that the plug-in's own fault shows.
  const standin::ScopedBlockMode plain(standin::BlockMode::plain);
  const Data data(4, 2, 1, 0.0f, {0, 0, 0, 0, 1, 0, 1, 1});
  standin::Host host;
  host.set_function_name("mexquendel");
  host.limit_block_bytes(32);
  const EvaluationRun run = evaluate_in_host(data.data, {1, 2}, 1, 1, host);
  EXPECT_EQ(run.result.raised(), (standin::Message{"mexquendel:outOfMemory", "Out of memory."}));
  EXPECT_EQ(run.result.obtained(), (Blocks{{8, 4}, {8, 4}, {2, 4}, {4, 4}, {4, 4}}));
}

}  // namespace
}  // namespace mask_search::reference
