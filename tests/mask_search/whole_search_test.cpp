// Whole searches against a plain sequential reference: the level search as it
// was before the sparse evaluation (every candidate by evaluate_mask, one after
// another, the report formatted line by line), on random data sets; the
// search itself on 1, 2 and 7 threads must give the same output bits and the
// same REPORT.DAT bytes. Then the user's interrupt and the long-search warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mask_search/level_search.h"
#include "mask_search/mexquendel_faults.h"
#include "mask_search/report_file.h"
#include "mask_search/search_driver.h"
#include "standin_host.h"
#include "tests/mask_search/reference_measures.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"
#include "tests/reference/mask_evaluation.h"

namespace {

using namespace testing_support;
using mask_search::Measures;
using mask_search::SearchData;

// One search problem: the data in their working forms, the mask candidate
// matrix and the switches.
struct Problem {
  std::size_t recordings = 0, variables = 0, depth = 0;
  std::vector<std::int32_t> classes;
  std::vector<float> memberships;
  std::vector<double> mask;  // depth × variables, column by column
  std::size_t max_complexity = 0;
  int quality_switch = 0;
  float miss_data = 0.0f;

  SearchData data() const { return {classes, memberships, recordings, variables, depth, miss_data}; }
  mask_search::MaskDimensions dimensions() const { return {depth, variables}; }
};

// The five outputs, as the host would get them.
struct Outputs {
  std::vector<double> best_mask, entropy, reduction, quality, level_masks;
  bool operator==(const Outputs&) const = default;
};

struct Outcome {
  Outputs outputs;
  std::string report;
};

// Bits of every output value: -0 and +0 differ.
std::vector<std::uint64_t> bit_list(const Outputs& o) {
  std::vector<std::uint64_t> out;
  for (const auto* values : {&o.best_mask, &o.entropy, &o.reduction, &o.quality, &o.level_masks})
    for (double v : *values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

std::size_t levels_of(const Problem& p, std::size_t n_in, std::size_t n_out) {
  return mask_search::level_count(p.max_complexity, n_in, n_out);
}

Outputs sized_outputs(const Problem& p, std::size_t levels) {
  Outputs o;
  o.best_mask.assign(p.depth * p.variables, 0.0);
  o.entropy.assign(levels, 0.0);
  o.reduction.assign(levels, 0.0);
  o.quality.assign(levels, 0.0);
  o.level_masks.assign(p.depth * levels * p.variables, 0.0);
  return o;
}

// Distinct classes of every column, over all its rows.
std::vector<std::size_t> column_classes(const Problem& p) {
  std::vector<std::size_t> counts;
  for (std::size_t v = 0; v < p.variables; ++v) {
    std::vector<std::int32_t> column(p.classes.begin() + static_cast<std::ptrdiff_t>(v * p.recordings),
                                     p.classes.begin() + static_cast<std::ptrdiff_t>((v + 1) * p.recordings));
    std::sort(column.begin(), column.end());
    counts.push_back(static_cast<std::size_t>(std::unique(column.begin(), column.end()) - column.begin()));
  }
  return counts;
}

// Whether the behavior matrix of `candidate` may pass 2^20 cells, which the
// plain evaluation fills and reads whole.
bool large_matrix(const Problem& p, const std::vector<std::size_t>& classes, std::span<const std::int32_t> candidate) {
  double cells = 1.0;
  for (const std::int32_t position : candidate)
    cells *= static_cast<double>(classes[(static_cast<std::size_t>(position) - 1) % p.variables] + 1);
  return cells > 1048576.0;
}

// The plain sequential search: the level loop of the search before it had
// threads, with evaluate_mask (and, where its behavior matrix would be large
// or could not be held, the independent reference of the measures).
Outcome reference_search(const Problem& p) {
  const SearchData data = p.data();
  const std::vector<std::size_t> classes = column_classes(p);
  const mask_search::CandidateCounts counts = mask_search::count_mask_entries(p.mask, p.dimensions());
  std::vector<std::int32_t> inputs(counts.n_in), outputs(counts.n_out);
  mask_search::build_mask_lists(p.mask, p.dimensions(), inputs, outputs);
  const std::size_t levels = levels_of(p, counts.n_in, counts.n_out);
  Outcome outcome{sized_outputs(p, levels), {}};
  std::string& report = outcome.report;
  report += mask_search::format_report_section(mask_search::ReportSection::header, {});

  std::vector<float> level_quality(levels, 0.0f);
  std::vector<std::vector<std::int32_t>> level_best(levels);
  std::int64_t number = 0;
  standin::Host host;
  const standin::CallResult call = host.run([&] {
    for (std::size_t k = 1; k <= levels; ++k) {
      std::vector<std::int32_t> candidate(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(k));
      candidate.insert(candidate.end(), outputs.begin(), outputs.end());
      mask_search::reference::LevelStorage storage =
          mask_search::reference::obtain_level_storage(p.recordings - p.depth + 1, candidate.size());
      std::int64_t best_number = 0;
      do {
        ++number;
        mask_search::reference::Evaluation evaluation{{}, mask_search::reference::behavior_matrix_too_large};
        if (!large_matrix(p, classes, candidate))
          evaluation = mask_search::reference::evaluate_mask(data, candidate, k, storage, p.quality_switch);
        const Measures m = evaluation.fault
                               ? mask_search::reference_measures(data, candidate, k, p.quality_switch).measures
                               : evaluation.measures;
        report +=
            mask_search::format_report_section(mask_search::ReportSection::candidate,
                                               {candidate, static_cast<std::int64_t>(k), m.entropy, m.quality, number});
        if (m.quality > level_quality[k - 1]) {
          level_quality[k - 1] = m.quality;
          outcome.outputs.entropy[k - 1] = m.entropy;
          outcome.outputs.reduction[k - 1] = m.reduction;
          outcome.outputs.quality[k - 1] = m.quality;
          level_best[k - 1] = candidate;
          best_number = number;
        }
      } while (mask_search::next_combination(std::span(candidate).first(k), inputs));
      report += mask_search::format_report_section(
          mask_search::ReportSection::level_summary,
          {{}, static_cast<std::int64_t>(k), 0.0f, level_quality[k - 1], best_number});
      mask_search::reference::release_level_storage(storage);
    }
  });
  EXPECT_TRUE(call.ok() && call.blocks_left == 0);

  std::size_t best = 1;
  for (std::size_t k = 2; k <= levels; ++k)
    if (level_quality[k - 1] > level_quality[best - 1]) best = k;
  for (std::size_t k = 1; k <= levels; ++k)
    mask_search::place_mask(level_best[k - 1], k, p.dimensions(), (k - 1) * p.variables, outcome.outputs.level_masks);
  mask_search::place_mask(level_best[best - 1], best, p.dimensions(), 0, outcome.outputs.best_mask);
  return outcome;
}

// The search as the plug-in runs it, through the driver with the report, in
// the current folder, with `control`.
Outcome driver_search(const Problem& p, const mask_search::SearchControl& control) {
  const mask_search::CandidateCounts counts = mask_search::count_mask_entries(p.mask, p.dimensions());
  const std::size_t levels = levels_of(p, counts.n_in, counts.n_out);
  const std::vector<double> classes(p.classes.begin(), p.classes.end());
  const std::vector<double> memberships(p.memberships.begin(), p.memberships.end());
  const mask_search::HostData host_data{classes,
                                        memberships,
                                        p.mask,
                                        p.recordings,
                                        p.dimensions(),
                                        p.quality_switch,
                                        mask_search::ReportMode::write,
                                        static_cast<double>(p.miss_data)};
  const std::size_t mc = p.max_complexity, samples = p.recordings * p.variables;
  std::vector<std::int32_t> codes(samples), input_list(counts.n_in), output_list(counts.n_out), candidate(mc),
      level_masks(mc * mc);
  std::vector<float> work_memberships(samples), entropy(mc), reduction(mc), quality(mc);
  const mask_search::WorkStorage work{codes,   work_memberships, input_list, output_list, candidate,
                                      entropy, reduction,        quality,    level_masks};
  Outcome outcome{sized_outputs(p, levels), {}};
  Outputs& o = outcome.outputs;
  mask_search::SearchResult searched;
  standin::Host host;
  const standin::CallResult call = host.run([&] {
    searched = mask_search::run_mask_search(host_data, mc, work,
                                            {o.best_mask, o.entropy, o.reduction, o.quality, o.level_masks}, control);
  });
  EXPECT_TRUE(call.ok() && call.blocks_left == 0);
  EXPECT_FALSE(searched.interrupted);
  outcome.report = read_file(mask_search::report_file_name);
  std::filesystem::remove(mask_search::report_file_name);
  return outcome;
}

// ---------------------------------------------------------------- random problems

// Classes of one column: few, single, spread over 10^9 and more, all distinct,
// or missing everywhere.
enum class Column { few, single, wide, distinct, all_missing };

constexpr float missing_class = 9.0f;

Problem random_problem(std::mt19937& random) {
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  Problem p;
  p.variables = static_cast<std::size_t>(pick(1, 4));
  p.depth = static_cast<std::size_t>(pick(1, 3));
  if (p.variables * p.depth < 2) p.variables = 2;  // room for an input and an output
  p.recordings = p.depth + static_cast<std::size_t>(chance(0.1) ? pick(0, 300) : pick(0, 40));
  p.quality_switch = pick(0, 1);
  const bool missing = chance(0.4);
  p.miss_data = missing ? missing_class : 0.0f;

  p.classes.resize(p.recordings * p.variables);
  p.memberships.resize(p.classes.size());
  const bool coarse_memberships = chance(0.5);
  for (std::size_t v = 0; v < p.variables; ++v) {
    const auto kind =
        static_cast<Column>(chance(0.08) && missing ? 4 : std::discrete_distribution<int>({6, 1, 2, 1})(random));
    const int few = pick(2, 5);
    constexpr std::int32_t wide_classes[] = {-2147483647 - 1, -1'000'000'000, -3, 0, 5, 1'000'000'000, 2147483647};
    for (std::size_t t = 0; t < p.recordings; ++t) {
      std::int32_t& c = p.classes[v * p.recordings + t];
      switch (kind) {
        case Column::few:
          c = pick(0, few - 1);
          break;
        case Column::single:
          c = 4;
          break;
        case Column::wide:
          c = wide_classes[pick(0, 6)];
          break;
        case Column::distinct:
          c = static_cast<std::int32_t>(t) * 3 - 7;
          break;
        case Column::all_missing:
          c = static_cast<std::int32_t>(missing_class);
          break;
      }
      if (missing && chance(0.1)) c = static_cast<std::int32_t>(missing_class);
      float& m = p.memberships[v * p.recordings + t];
      m = coarse_memberships ? static_cast<float>(pick(0, 4)) / 4.0f
                             : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    }
  }

  // Inputs, then at least one output, at most 7 inputs.
  std::size_t n_in = 0, n_out = 0;
  do {
    p.mask.assign(p.depth * p.variables, 0.0);
    n_in = n_out = 0;
    for (double& entry : p.mask) {
      const int roll = pick(0, 9);
      if (roll < 5 && n_in < 7) {
        entry = -1.0;
        ++n_in;
      } else if (roll < 7) {
        entry = 1.0;
        ++n_out;
      }
    }
  } while (n_in == 0 || n_out == 0);
  const std::size_t entries = n_in + n_out;
  p.max_complexity =
      chance(0.5) ? entries : static_cast<std::size_t>(pick(static_cast<int>(n_out) + 1, static_cast<int>(entries)));
  return p;
}

// A control that shares even the smallest level out and cuts it into many
// batches and runs, so that the reduction is exercised everywhere.
mask_search::SearchControl sharing(std::size_t threads, std::uint64_t per_worker) {
  mask_search::SearchControl control;
  control.threads = threads;
  control.least_worker_entries = 0;
  control.most_candidates_per_worker = per_worker;
  return control;
}

void expect_same(const Outcome& expected, const Outcome& got, const std::string& what) {
  EXPECT_EQ(bit_list(got.outputs), bit_list(expected.outputs)) << what;
  EXPECT_EQ(got.report, expected.report) << what;
}

TEST(WholeSearch, RandomSearchesMatchThePlainSequentialSearchOnEveryThreadCount) {
  TempWorkingDirectory directory;
  std::mt19937 random(8);
  for (int i = 0; i < 2000; ++i) {
    const Problem p = random_problem(random);
    const Outcome expected = reference_search(p);
    const std::uint64_t per_worker = std::uniform_int_distribution<std::uint64_t>(1, 4)(random);
    for (const std::size_t threads : {1u, 2u, 7u}) {
      expect_same(expected, driver_search(p, sharing(threads, per_worker)),
                  "case " + std::to_string(i) + ", " + std::to_string(threads) + " threads");
      if (HasFailure()) return;
    }
  }
}

// Three inputs of 2000 classes each: the input states multiply to 8·10^9,
// past 2^31, and the plain evaluation gives way to the independent reference.
TEST(WholeSearch, StateProductsPast2To31MatchTheReference) {
  TempWorkingDirectory directory;
  std::mt19937 random(31);
  Problem p;
  p.recordings = 3000;
  p.variables = 4;
  p.depth = 1;
  p.quality_switch = 1;
  p.classes.resize(p.recordings * p.variables);
  p.memberships.resize(p.classes.size());
  for (std::size_t i = 0; i < p.classes.size(); ++i) {
    p.classes[i] = i < 3 * p.recordings ? std::uniform_int_distribution<std::int32_t>(0, 1999)(random)
                                        : std::uniform_int_distribution<std::int32_t>(0, 2)(random);
    p.memberships[i] = std::uniform_real_distribution<float>(0.5f, 1.0f)(random);
  }
  p.mask = {-1, -1, -1, 1};
  p.max_complexity = 4;
  const Outcome expected = reference_search(p);
  for (const std::size_t threads : {1u, 2u, 7u})
    expect_same(expected, driver_search(p, sharing(threads, 1)), std::to_string(threads) + " threads");
}

// Columns of thousands of classes, which the search orders by class for its
// workers to walk: every input's column so, with missing data, and the last
// column of four classes, which the candidates that start with it sort.
TEST(WholeSearch, ColumnsOfManyClassesMatchTheReference) {
  TempWorkingDirectory directory;
  std::mt19937 random(41);
  for (const bool few_last : {false, true}) {
    Problem p;
    p.recordings = 9000;
    p.variables = 3;
    p.depth = 2;
    p.quality_switch = few_last ? 0 : 1;
    p.miss_data = few_last ? 0.0f : missing_class;
    p.classes.resize(p.recordings * p.variables);
    p.memberships.resize(p.classes.size());
    for (std::size_t i = 0; i < p.classes.size(); ++i) {
      const std::size_t v = i / p.recordings, t = i % p.recordings;
      if (v == 0)
        p.classes[i] = static_cast<std::int32_t>((t * 7919) % p.recordings) * 2;
      else if (v == 1 || !few_last)
        p.classes[i] = std::uniform_int_distribution<std::int32_t>(0, 8999)(random);
      else
        p.classes[i] = std::uniform_int_distribution<std::int32_t>(0, 3)(random);
      if (!few_last && t % 41 == v) p.classes[i] = static_cast<std::int32_t>(missing_class);
      p.memberships[i] = std::uniform_real_distribution<float>(0.5f, 1.0f)(random);
    }
    p.mask = {-1, -1, -1, -1, -1, 1};
    p.max_complexity = 3;
    const Outcome expected = reference_search(p);
    for (const std::size_t threads : {1u, 2u, 7u})
      expect_same(expected, driver_search(p, sharing(threads, 1)),
                  std::to_string(threads) + " threads" + (few_last ? ", last column of four classes" : ""));
  }
}

// Long columns of few classes and fewer columns than workers: the columns
// are converted and ranked in blocks of rows on every worker, and the
// candidates, all of dense tables with every window usable, are evaluated
// in groups over several blocks of windows; a column of a wide class range
// is ranked whole. Also with missing data, where each candidate goes alone.
TEST(WholeSearch, LongColumnsRankedInBlocksAndEvaluatedInGroupsMatchTheReference) {
  TempWorkingDirectory directory;
  std::mt19937 random(53);
  for (const bool missing : {false, true}) {
    Problem p;
    p.recordings = 40000;
    p.variables = 3;
    p.depth = 2;
    p.quality_switch = missing ? 0 : 1;
    p.miss_data = missing ? missing_class : 0.0f;
    p.classes.resize(p.recordings * p.variables);
    p.memberships.resize(p.classes.size());
    for (std::size_t i = 0; i < p.classes.size(); ++i) {
      const std::size_t v = i / p.recordings, t = i % p.recordings;
      p.classes[i] = v == 1 ? std::uniform_int_distribution<std::int32_t>(0, 2)(random) * 100'000'000
                            : std::uniform_int_distribution<std::int32_t>(-2, 2)(random);
      if (missing && t % 37 == v) p.classes[i] = static_cast<std::int32_t>(missing_class);
      p.memberships[i] = std::uniform_real_distribution<float>(0.5f, 1.0f)(random);
    }
    p.mask = {-1, -1, -1, -1, -1, 1};
    p.max_complexity = 4;
    const Outcome expected = reference_search(p);
    for (const std::size_t threads : {1u, 2u, 7u})
      expect_same(expected, driver_search(p, sharing(threads, 2)),
                  std::to_string(threads) + " threads" + (missing ? ", missing data" : ""));
  }
}

// ---------------------------------------------------------------- through the gateway

// 20000 recordings of 3 variables and a 3 × 3 mask of 8 candidate inputs:
// levels 3 to 5 are large enough to be shared out with the plug-in's own cut
// of the work, levels 1 and 2 (8 and 28 candidates) are not.
SearchInputs shared_inputs() {
  std::mt19937 random(2026);
  constexpr std::size_t recordings = 20000;
  std::vector<double> by_rows;
  for (std::size_t t = 0; t < recordings; ++t)
    for (int v = 0; v < 3; ++v) by_rows.push_back(std::uniform_int_distribution<int>(0, 3)(random));
  std::vector<double> memberships;
  for (std::size_t i = 0; i < 3 * recordings; ++i)
    memberships.push_back(std::uniform_real_distribution<double>(0.5, 1.0)(random));
  return {standin::matrix(recordings, 3, by_rows), standin::matrix(recordings, 3, memberships),
          standin::matrix(3, 3, {-1, -1, -1, -1, -1, -1, -1, -1, 1}), standin::scalar(0)};
}

class GatewayThreads : public testing::Test {
 protected:
  TempWorkingDirectory directory;
  standin::Host host;

  standin::CallResult run(double threads, const SearchInputs& inputs) {
    set_search_globals(host, {.qualms = 1, .repo = 1, .search_threads = threads});
    return search(host, inputs);
  }
};

TEST_F(GatewayThreads, OneTwoSevenAndEveryCoreGiveTheSameBytes) {
  const SearchInputs inputs = shared_inputs();
  const auto one = run(1, inputs);
  ASSERT_TRUE(one.ok()) << *one.error;
  const std::string report = read_file("REPORT.DAT");
  std::filesystem::remove("REPORT.DAT");
  EXPECT_NE(report.find(" MASK #   255 "), std::string::npos);
  for (const double threads : {2.0, 7.0, 0.0, SearchGlobals::absent}) {
    const auto r = run(threads, inputs);
    ASSERT_TRUE(r.ok()) << *r.error;
    ASSERT_EQ(r.outputs.size(), 5u);
    for (std::size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(bits(r.output(slot)), bits(one.output(slot))) << threads;
    EXPECT_EQ(read_file("REPORT.DAT"), report) << threads;
    EXPECT_EQ(r.blocks_left, 0u);
    std::filesystem::remove("REPORT.DAT");
  }
}

// The bytes of the largest block a call obtained.
std::size_t largest_block(const standin::CallResult& r) {
  std::size_t largest = 0;
  for (const auto& [count, size] : r.obtained()) largest = std::max(largest, count * size);
  return largest;
}

// A host that refuses the scratch of several workers, which is the largest
// block they ask for, but gives that of one: the search runs on one thread,
// with the same bytes, and warns of nothing.
TEST_F(GatewayThreads, ARefusedScratchOfSeveralWorkersFallsBackToOneThread) {
  // Only a host that refuses with null lets the search go on.
  const standin::ScopedBlockMode plain(standin::BlockMode::plain);
  const SearchInputs inputs = shared_inputs();
  const auto one = run(1, inputs);
  ASSERT_TRUE(one.ok()) << *one.error;
  const std::string report = read_file("REPORT.DAT");
  std::filesystem::remove("REPORT.DAT");
  const auto seven = run(7, inputs);
  ASSERT_TRUE(seven.ok()) << *seven.error;
  std::filesystem::remove("REPORT.DAT");
  ASSERT_GT(largest_block(seven), largest_block(one));

  host.limit_block_bytes(largest_block(seven) - 1);
  const auto r = run(7, inputs);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  EXPECT_EQ(largest_block(r), largest_block(one));
  for (std::size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(bits(r.output(slot)), bits(one.output(slot)));
  EXPECT_EQ(read_file("REPORT.DAT"), report);
  EXPECT_EQ(r.blocks_left, 0u);
}

// The levels whose summary REPORT.DAT holds, and that it holds whole levels
// of `whole`: the header and levels 1..n, nothing after.
std::size_t whole_levels(const std::string& text, const std::string& whole) {
  const std::string level_end = " " + std::string(70, '*') + std::string(mask_search::report_line_end) +
                                std::string(mask_search::report_line_end);
  if (text.empty()) return 0;
  EXPECT_TRUE(whole.starts_with(text)) << text;
  EXPECT_TRUE(text.ends_with(level_end)) << text;
  std::size_t levels = 0;
  for (std::size_t at = text.find(level_end); at != std::string::npos; at = text.find(level_end, at + 1)) ++levels;
  return levels;
}

// Interrupted on one thread at its n-th question: the call ends by the
// interrupt with no output and no block left, having asked once more than n
// times, and REPORT.DAT holds the levels finished before, whole.
TEST_F(GatewayThreads, AnInterruptEndsTheCallWithEveryBlockReleasedAndWholeLevelsReported) {
  const SearchInputs inputs = shared_inputs();
  const auto whole = run(1, inputs);
  ASSERT_TRUE(whole.ok()) << *whole.error;
  const std::string whole_report = read_file("REPORT.DAT");
  // One question per candidate: 8 at level 1, 28 at level 2, ...
  struct Case {
    std::size_t polls, levels;
  };
  for (const Case c : {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{40, 2}, Case{254, 7}}) {
    std::filesystem::remove("REPORT.DAT");
    host.interrupt_after(c.polls);
    const auto r = run(1, inputs);
    host.clear_interrupt();
    EXPECT_TRUE(r.interrupted) << c.polls;
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.interrupt_polls, c.polls + 1);
    for (const auto& output : r.outputs) EXPECT_FALSE(output.has_value());
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_EQ(r.released().size(), r.obtained().size());
    EXPECT_EQ(whole_levels(read_file("REPORT.DAT"), whole_report), c.levels) << c.polls;
    // A file that the call created and wrote nothing to is not left behind.
    if (c.levels == 0) {
      EXPECT_FALSE(std::filesystem::exists("REPORT.DAT")) << c.polls;
    }
  }
}

// On several threads the calling thread asks between candidates where it
// evaluates alone (level 1: 8 questions), and as the workers start and
// while they evaluate; an interrupt stops them as well.
TEST_F(GatewayThreads, AnInterruptStopsTheWorkers) {
  const SearchInputs inputs = shared_inputs();
  const auto whole = run(1, inputs);
  ASSERT_TRUE(whole.ok()) << *whole.error;
  const std::string whole_report = read_file("REPORT.DAT");
  for (const std::size_t polls : {4u, 8u, 9u}) {
    std::filesystem::remove("REPORT.DAT");
    host.interrupt_after(polls);
    const auto r = run(7, inputs);
    host.clear_interrupt();
    EXPECT_TRUE(r.interrupted) << polls;
    EXPECT_EQ(r.interrupt_polls, polls + 1);
    EXPECT_EQ(r.blocks_left, 0u);
    for (const auto& output : r.outputs) EXPECT_FALSE(output.has_value());
    EXPECT_LE(whole_levels(read_file("REPORT.DAT"), whole_report), 7u);
  }
}

// 40 candidate inputs and no limit: 2^40 − 1 candidates. The warning comes
// before the search, which the user then stops.
TEST_F(GatewayThreads, ASearchOfMoreThanABillionCandidatesWarnsAtItsStart) {
  std::vector<double> by_rows(std::size_t{20} * 41);
  for (std::size_t i = 0; i < by_rows.size(); ++i) by_rows[i] = static_cast<double>(i % 3);
  std::vector<double> mask(41, -1.0);
  mask.back() = 1.0;
  host.interrupt_after(0);
  const auto r =
      run(1, {standin::matrix(20, 41, by_rows), filled(20, 41, 1.0), standin::matrix(1, 41, mask), standin::scalar(0)});
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(r.warnings, (std::vector<standin::Message>{{"mexquendel:longSearch",
                                                        "This search evaluates 1099511627775 candidate masks and may "
                                                        "take very long; press Ctrl-C to stop it, or lower MAXCOMP"}}));
  EXPECT_EQ(r.blocks_left, 0u);
}

TEST(CandidateCount, SumsTheBinomialsAndSaturates) {
  EXPECT_EQ(mask_search::candidate_count(3, 3), 7u);
  EXPECT_EQ(mask_search::candidate_count(17, 4), 17u + 136u + 680u + 2380u);
  EXPECT_EQ(mask_search::candidate_count(40, 40), (std::uint64_t{1} << 40) - 1);
  EXPECT_EQ(mask_search::candidate_count(64, 64), ~std::uint64_t{0});
  EXPECT_EQ(mask_search::candidate_count(1000, 3), 1000u + 499500u + 166167000u);
  EXPECT_EQ(mask_search::candidate_count(200, 100), ~std::uint64_t{0});
  EXPECT_EQ(mask_search::candidate_count(5, 0), 0u);
}

}  // namespace
