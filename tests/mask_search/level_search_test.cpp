// The level search: enumeration order, the choice of each level's best and of the
// best level, levels that find no mask, and a fault that stops the search.
#include "mask_search/level_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mask_search/report_file.h"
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

// Writes down every record in the order the search hands them over.
class RecordingObserver final : public mask_search::SearchObserver {
 public:
  std::vector<std::string> records;

  void on_header() override { records.emplace_back("header"); }
  void on_candidate(const mask_search::CandidateRecord& r) override {
    std::string text = "candidate " + std::to_string(r.evaluation_number) + " level " + std::to_string(r.level) + ":";
    for (const std::int32_t position : r.candidate) text.append(" ").append(std::to_string(position));
    records.push_back(text + " Q " + std::to_string(r.measures.quality));
  }
  void on_level_summary(const mask_search::LevelSummaryRecord& r) override {
    records.push_back("summary level " + std::to_string(r.level) + ": best " +
                      std::to_string(r.best_evaluation_number) + " Q " + std::to_string(r.best_quality));
  }
};

// The geometry data searched directly: the observer hears the header, then each
// candidate in evaluation order, and each level's summary after its candidates.
TEST(LevelSearchObserver, HearsEveryRecordInEvaluationOrder) {
  const std::vector<std::int32_t> classes{0, 1, 2, 3, 5, 5, 5, 5};
  const std::vector<float> memberships(8, 1.0f);
  const mask_search::SearchData data{classes, memberships, 4, 2, 2, 0.0f};
  const std::vector<std::int32_t> input_list{1, 2, 3};
  const std::vector<std::int32_t> output_list{4};
  std::vector<float> entropy(4), reduction(4), quality(4);
  std::vector<std::int32_t> level_masks(16), candidate(4);
  RecordingObserver observer;
  mask_search::LevelSearchResult searched;
  const standin::CallResult result = standin::Host{}.run([&] {
    searched = mask_search::search_complexity_levels(data, 4, {input_list, output_list}, 0,
                                                     {entropy, reduction, quality, level_masks, candidate}, observer);
  });
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(searched.end, mask_search::SearchEnd::complete);
  EXPECT_EQ(searched.levels_searched, 3u);
  EXPECT_EQ(searched.best_level, 1u);
  EXPECT_EQ(observer.records, (std::vector<std::string>{
                                  "header",
                                  "candidate 1 level 1: 1 4 Q 0.250000",
                                  "candidate 2 level 1: 2 4 Q 0.250000",
                                  "candidate 3 level 1: 3 4 Q 0.500000",
                                  "summary level 1: best 3 Q 0.500000",
                                  "candidate 4 level 2: 1 2 4 Q 0.166667",
                                  "candidate 5 level 2: 1 3 4 Q 0.166667",
                                  "candidate 6 level 2: 2 3 4 Q 0.166667",
                                  "summary level 2: best 4 Q 0.166667",
                                  "candidate 7 level 3: 1 2 3 4 Q 0.125000",
                                  "summary level 3: best 7 Q 0.125000",
                              }));
}

// The search asks whether to stop as each batch starts; this says yes at
// the `interrupt_at`-th question.
std::size_t questions = 0, interrupt_at = 0;
bool interrupt_at_question() { return ++questions == interrupt_at; }

// On two workers, one candidate each per batch, candidates evaluated one at
// a time (missing data): level 1 (3 candidates) in batches of 2 and 1, the
// last topped up with level 2's first candidate, so that both workers
// evaluate; then level 2's two others, and level 3 alone. Every record as on
// one thread; stopped as a batch starts, the search has told the batches
// before it and, of the levels, those they ended.
TEST(LevelSearchObserver, ABatchEndingALevelTakesTheNextLevelsFirstCandidates) {
  const std::vector<std::int32_t> classes{0, 1, 2, 3, 5, 5, 5, 5};
  const std::vector<float> memberships(8, 1.0f);
  const mask_search::SearchData data{classes, memberships, 4, 2, 2, 3.0f};
  const std::vector<std::int32_t> input_list{1, 2, 3};
  const std::vector<std::int32_t> output_list{4};
  const auto run = [&](std::size_t threads, std::size_t stop_at, RecordingObserver& observer) {
    std::vector<float> entropy(4), reduction(4), quality(4);
    std::vector<std::int32_t> level_masks(16), candidate(4);
    mask_search::SearchControl control;
    control.threads = threads;
    control.least_worker_entries = 0;
    control.most_candidates_per_worker = 1;
    control.interrupt_pending = interrupt_at_question;
    questions = 0;
    interrupt_at = stop_at;
    mask_search::LevelSearchResult searched;
    const standin::CallResult result = standin::Host{}.run([&] {
      searched = mask_search::search_complexity_levels(data, 4, {input_list, output_list}, 0,
                                                       {entropy, reduction, quality, level_masks, candidate}, observer,
                                                       control);
    });
    EXPECT_TRUE(result.ok()) << *result.error;
    return searched;
  };
  RecordingObserver alone;
  run(1, 0, alone);
  ASSERT_EQ(alone.records.size(), 11u);
  for (const std::size_t threads : {2u, 3u}) {
    RecordingObserver shared;
    const mask_search::LevelSearchResult searched = run(threads, 0, shared);
    EXPECT_EQ(shared.records, alone.records) << threads;
    EXPECT_EQ(searched.levels_searched, 3u);
    EXPECT_EQ(searched.threads, threads);
  }
  // The header and, told after the batch before: nothing; candidates 1 and
  // 2; candidates 3 and 4 with level 1's summary between them; 5, 6 and
  // level 2's summary.
  struct Case {
    std::size_t stop_at, records, levels;
  };
  for (const Case c : {Case{1, 1, 0}, Case{2, 3, 0}, Case{3, 6, 1}, Case{4, 9, 2}}) {
    RecordingObserver stopped;
    const mask_search::LevelSearchResult searched = run(2, c.stop_at, stopped);
    EXPECT_EQ(searched.end, mask_search::SearchEnd::interrupted) << c.stop_at;
    EXPECT_EQ(searched.levels_searched, c.levels) << c.stop_at;
    EXPECT_EQ(stopped.records, std::vector<std::string>(alone.records.begin(),
                                                        alone.records.begin() + static_cast<std::ptrdiff_t>(c.records)))
        << c.stop_at;
  }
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
  EXPECT_EQ(r.output(4), standin::matrix(2, 6,
                                         {0, 0, -1, -2, -1, -2,  //
                                          -1, 1, 0, 1, -3, 1}));

  const std::string text = read_file("REPORT.DAT");
  const std::string rule = std::string(" ").append(70, '*');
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

// Two inputs of 11586 classes each, which the output follows: level 2's state
// products pass 2^27 cells, which a dense behavior matrix could not hold; the
// search measures it like any other level.
standin::Matrix wide_classes(std::size_t recordings) {
  std::vector<double> by_rows;
  for (std::size_t t = 0; t < recordings; ++t) by_rows.insert(by_rows.end(), {double(t), double(t), double(t % 2)});
  return standin::matrix(recordings, 3, by_rows);
}

TEST_F(LevelSearch, StateProductsPastWhatAMatrixHoldsAreSearched) {
  constexpr std::size_t recordings = 11586;
  set_search_globals(host, {.qualms = 1, .repo = 1});
  const auto r = search(host, {wide_classes(recordings), filled(recordings, 3, 1.0), standin::matrix(1, 3, {-1, -1, 1}),
                               standin::scalar(0)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.blocks_left, 0u);
  // Every input state is seen once: H = -0 at both levels; the observation
  // ratio is 1/5 of the windows over the input states.
  const float level_1 = static_cast<float>(static_cast<double>(recordings) / (5.0 * recordings));
  const float level_2 = static_cast<float>(static_cast<double>(recordings) / (5.0 * recordings * recordings));
  EXPECT_EQ(bits(r.output(3)), widened_bits({level_1, level_2}));
  const std::string text = read_file("REPORT.DAT");
  EXPECT_NE(text.find(" MASK #     3 "), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 5);  // three candidate lines, two summaries
}

// The host refuses a block of the search, as a host does whose memory
// function returns null: the ranked data, the ranking workspace, the batch's
// candidates or its measures end the call as out of memory, before REPORT.DAT
// is created (the search opens it once it holds every block); the scratch of
// several workers gives way to that of one (here there is one: it is asked
// for again), and the search answers as before.
TEST_F(LevelSearch, ABlockTheHostRefusesEndsTheCallBeforeREPORTDATIsCreated) {
  const standin::ScopedBlockMode plain(standin::BlockMode::plain);
  host.set_function_name("mexquendel");
  constexpr std::size_t recordings = 2000;
  set_search_globals(host, {.qualms = 1, .repo = 1, .search_threads = 1});
  const SearchInputs inputs{wide_classes(recordings), filled(recordings, 3, 1.0), standin::matrix(1, 3, {-1, -1, 1}),
                            standin::scalar(0)};
  const auto whole = search(host, inputs);
  ASSERT_TRUE(whole.ok()) << *whole.error;
  const std::string whole_text = read_file("REPORT.DAT");
  std::filesystem::remove("REPORT.DAT");
  // Blocks 0-8 the gateway's, 9 the ranked data, 10 the workspace, 11 the
  // scratch, 12 and 13 the batch's.
  ASSERT_EQ(whole.obtained().size(), 14u);

  for (const std::size_t refused : {9u, 10u, 12u, 13u}) {
    host.refuse_block_request(refused);
    const auto r = search(host, inputs);
    EXPECT_EQ(r.raised(), (standin::Message{"mexquendel:outOfMemory", "Out of memory."})) << refused;
    for (const auto& output : r.outputs) EXPECT_FALSE(output.has_value());
    EXPECT_FALSE(std::filesystem::exists("REPORT.DAT")) << refused;
  }
  {
    // A host that ends the call at a refusal, with its own error, as Octave does.
    const standin::ScopedBlockMode octave(standin::BlockMode::octave);
    host.refuse_block_request(12);
    const auto r = search(host, inputs);
    EXPECT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error_id, "");
    EXPECT_FALSE(std::filesystem::exists("REPORT.DAT"));
  }
  host.refuse_block_request(11);
  const auto again = search(host, inputs);
  ASSERT_TRUE(again.ok()) << *again.error;
  EXPECT_EQ(again.obtained().size(), 14u);  // the refused request is not among them
  EXPECT_EQ(again.blocks_left, 0u);
  EXPECT_EQ(again.outputs, whole.outputs);
  EXPECT_EQ(read_file("REPORT.DAT"), whole_text);
}

}  // namespace
