// The level search: enumeration order, the choice of each level's best and of the
// best level, levels that find no mask, and a fault that stops the search.
#include "mask_search/level_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;
using mask_search::next_combination;

// Every choice of k of the list's indices in lexicographic order, by brute force.
std::vector<std::vector<std::int32_t>> all_choices(const std::vector<std::int32_t>& list, std::size_t k) {
  std::vector<std::vector<std::int32_t>> choices;
  const std::size_t n = list.size();
  for (std::uint32_t subset = 0; subset < (1u << n); ++subset) {
    if (static_cast<std::size_t>(std::popcount(subset)) != k) continue;
    std::vector<std::int32_t> choice;
    for (std::size_t i = 0; i < n; ++i)
      if (subset & (1u << i)) choice.push_back(list[i]);
    choices.push_back(choice);
  }
  std::sort(choices.begin(), choices.end());  // positions increase with indices
  return choices;
}

TEST(NextCombination, VisitsEveryChoiceOnceInLexicographicOrder) {
  const std::vector<std::int32_t> input_list{2, 4, 5, 9, 10, 17};
  for (std::size_t k = 1; k <= input_list.size(); ++k) {
    std::vector<std::int32_t> inputs(input_list.begin(), input_list.begin() + static_cast<std::ptrdiff_t>(k));
    std::vector<std::vector<std::int32_t>> visited{inputs};
    while (next_combination(inputs, input_list)) visited.push_back(inputs);
    EXPECT_EQ(visited, all_choices(input_list, k)) << "k = " << k;
  }
}

TEST(NextCombination, FourInputsAtLevelTwo) {
  const std::vector<std::int32_t> input_list{1, 2, 3, 4};
  std::vector<std::int32_t> inputs{1, 2};
  std::vector<std::vector<std::int32_t>> visited{inputs};
  while (next_combination(inputs, input_list)) visited.push_back(inputs);
  EXPECT_EQ(visited, (std::vector<std::vector<std::int32_t>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
}

TEST(LevelCount, IsBoundedByTheInputsAndTheComplexity) {
  EXPECT_EQ(mask_search::level_count(4, 3, 1), 3u);
  EXPECT_EQ(mask_search::level_count(2, 3, 1), 1u);
  EXPECT_EQ(mask_search::level_count(9, 3, 1), 3u);
  EXPECT_EQ(mask_search::level_count(1, 3, 1), 0u);
}

class LevelSearch : public testing::Test {
 protected:
  TempWorkingDirectory directory;
  standin::Host host;
};

// Three inputs, one output: candidates 1 to 7 in the listed order, each level's
// first best kept against later ties, and the report of it all.
TEST_F(LevelSearch, EnumeratesReportsAndChoosesByQuality) {
  set_search_globals(host, {.qualms = 0, .repo = 1});
  const auto r = search(host, geometry_inputs());
  ASSERT_TRUE(r.ok()) << *r.error;

  const float sixth = static_cast<float>(1.0 / 6.0);
  EXPECT_EQ(r.output(0), standin::matrix(2, 2, {0, 0, -1, 1}));  // level 1, candidate (3)
  EXPECT_EQ(bits(r.output(1)), widened_bits({-0.0f, -0.0f, -0.0f}));
  EXPECT_EQ(bits(r.output(2)), widened_bits({1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(bits(r.output(3)), widened_bits({0.5f, sixth, 0.125f}));
  EXPECT_EQ(r.output(4), standin::matrix(2, 6, {0, 0, -1, -2, -1, -2,  //
                                                -1, 1, 0, 1, -3, 1}));

  const std::string text = read_file("REPORT.DAT");
  const std::string rule = " " + std::string(70, '*');
  const std::string expected_lines[] = {
      "",
      "",
      " OPTIMAL MASK SELECTION:",
      " =======================",
      "",
      " ----------    ENTROPY       QUALITY   COMPLEXITY    MASK CONFIGURATION",
      "",
      " MASK #     1 H(M)=  0.0000 Q(M)= 0.2500  !C!=    2       1,   4,",
      " MASK #     2 H(M)=  0.0000 Q(M)= 0.2500  !C!=    2       2,   4,",
      " MASK #     3 H(M)=  0.0000 Q(M)= 0.5000  !C!=    2       3,   4,",
      "",
      "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    3",
      "               WHICH HAS A QUALITY OF   0.5000",
      rule,
      "",
      " MASK #     4 H(M)=  0.0000 Q(M)= 0.1667  !C!=    3       1,   2,   4,",
      " MASK #     5 H(M)=  0.0000 Q(M)= 0.1667  !C!=    3       1,   3,   4,",
      " MASK #     6 H(M)=  0.0000 Q(M)= 0.1667  !C!=    3       2,   3,   4,",
      "",
      "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    4",
      "               WHICH HAS A QUALITY OF   0.1667",
      rule,
      "",
      " MASK #     7 H(M)=  0.0000 Q(M)= 0.1250  !C!=    4       1,   2,   3,   4,",
      "",
      "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    7",
      "               WHICH HAS A QUALITY OF   0.1250",
      rule,
      "",
  };
  std::string expected;
  for (const std::string& line : expected_lines) expected.append(line).append(mask_search::report_line_end);
  EXPECT_EQ(text, expected);
}

TEST_F(LevelSearch, MaxComplexityTwoSearchesOnlyTheFirstLevel) {
  set_search_globals(host, {.qualms = 0});
  SearchInputs inputs = geometry_inputs();
  inputs.max_comp = standin::scalar(2);
  const auto r = search(host, inputs);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.output(0), standin::matrix(2, 2, {0, 0, -1, 1}));
  EXPECT_EQ(bits(r.output(3)), widened_bits({0.5f}));
  EXPECT_EQ(r.output(4), r.output(0));
}

// Equal qualities within a level keep the first; equal best levels keep the lowest.
TEST_F(LevelSearch, TiesGoToTheFirstCandidateAndTheLowestLevel) {
  set_search_globals(host, {.qualms = 1, .repo = 1});
  const auto r = search(host, ties_inputs());
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.output(0), standin::matrix(1, 3, {-1, 0, 1}));
  EXPECT_EQ(bits(r.output(3)), widened_bits({1.0f, 1.0f}));
  EXPECT_EQ(r.output(4), standin::matrix(1, 6, {-1, 0, 1, -1, -2, 1}));
  const std::string text = read_file("REPORT.DAT");
  EXPECT_NE(text.find("IS MASK #    1"), std::string::npos) << text;
  EXPECT_NE(text.find("IS MASK #    3"), std::string::npos) << text;
  EXPECT_EQ(text.find("IS MASK #    2"), std::string::npos) << text;
}

// Variable 2 is missing everywhere: every candidate that reads it has no usable
// window and quality 0, so level 2 records no mask and its summary names none.
TEST_F(LevelSearch, ALevelWithoutQualityAboveZeroRecordsNoMask) {
  set_search_globals(host, {.qualms = 1, .repo = 1, .miss_data = 9});
  SearchInputs inputs = ties_inputs();
  for (std::size_t t = 0; t < 20; ++t) inputs.classes.values[20 + t] = 9;
  const auto r = search(host, inputs);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.output(0), standin::matrix(1, 3, {-1, 0, 1}));
  EXPECT_EQ(bits(r.output(1)), widened_bits({-0.0f, 0.0f}));  // level 2 keeps its untouched +0
  EXPECT_EQ(bits(r.output(2)), widened_bits({1.0f, 0.0f}));
  EXPECT_EQ(bits(r.output(3)), widened_bits({1.0f, 0.0f}));
  EXPECT_EQ(r.output(4), standin::matrix(1, 6, {-1, 0, 1, 0, 0, 0}));
  const std::string text = read_file("REPORT.DAT");
  EXPECT_NE(text.find(" MASK #     3 H(M)=  0.0000 Q(M)= 0.0000  !C!=    3       1,   2,   3,"), std::string::npos)
      << text;
  EXPECT_NE(text.find("IS MASK #    0" + std::string(mask_search::report_line_end) +
                      "               WHICH HAS A QUALITY OF   0.0000"),
            std::string::npos)
      << text;
}

TEST_F(LevelSearch, NoMaskAtAnyLevelLeavesEveryOutputZero) {
  set_search_globals(host, {.qualms = 1, .miss_data = 7});
  SearchInputs inputs = ties_inputs();
  for (std::size_t t = 0; t < 20; ++t) inputs.classes.values[40 + t] = 7;  // the output variable
  const auto r = search(host, inputs);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.output(0), standin::zeros(1, 3));
  EXPECT_EQ(bits(r.output(1)), widened_bits({0.0f, 0.0f}));
  EXPECT_EQ(r.output(3), standin::zeros(2, 1));
  EXPECT_EQ(r.output(4), standin::zeros(1, 6));
}

// Two inputs of 11586 classes each: level 1 is measured, but the behavior matrix of
// level 2 would exceed what the evaluation holds. The search stops, the report keeps
// what was written, and every block is released before the message is raised.
TEST_F(LevelSearch, AnEvaluationFaultStopsTheSearch) {
  constexpr std::size_t recordings = 11586;
  std::vector<double> by_rows;
  for (std::size_t t = 0; t < recordings; ++t) by_rows.insert(by_rows.end(), {double(t), double(t), 0.0});
  set_search_globals(host, {.qualms = 1, .repo = 1});
  const auto r = search(host, {standin::matrix(recordings, 3, by_rows), filled(recordings, 3, 1.0),
                               standin::matrix(1, 3, {-1, -1, 1}), standin::scalar(0)});
  EXPECT_EQ(r.error, "Behavior matrix too large; lower MAXCOMP or use fewer classes");
  EXPECT_EQ(r.blocks_left, 0u);
  const std::string text = read_file("REPORT.DAT");
  EXPECT_NE(text.find(" MASK #     2 "), std::string::npos) << text;
  EXPECT_NE(text.find("IS MASK #"), std::string::npos) << text;
  EXPECT_EQ(text.find(" MASK #     3 "), std::string::npos) << text;
  const std::string ending = " " + std::string(70, '*') + std::string(mask_search::report_line_end) +
                             std::string(mask_search::report_line_end);
  EXPECT_TRUE(text.ends_with(ending)) << "only level 1's summary ends the text";
  EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 3);  // two candidate lines, one summary
}

}  // namespace
