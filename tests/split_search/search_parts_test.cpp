// A search split into parts through the stand-in host: the plan, every part
// evaluated on its own, the results merged in random orders, against one
// mexquendel call (outputs bit for bit, REPORT.DAT byte for byte); every bad
// part or result refused before anything is written; the enumeration from
// any rank and the plan's cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/int_conversion.h"
#include "common/system_resources.h"
#include "mask_search/level_search.h"
#include "mask_search/mexquendel_gateway.h"
#include "mask_search/sparse_evaluation.h"
#include "mask_search/work_plan.h"
#include "split_search/search_part.h"
#include "split_search/search_parts_gateway.h"
#include "standin_host.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;
using standin::Matrix;

// What a report file holds before a search appends to it: a line without its end.
const std::string earlier_text = "an earlier line";

constexpr double missing_class = 9.0;

// Random data of 2 to 4 variables, a mask of depth 1 to 3 with at most 7
// inputs, some classes missing; `dead` makes one variable missing
// everywhere, so that levels whose candidates all read it find no mask.
SearchInputs random_inputs(std::mt19937& random, bool dead_output = false) {
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto variables = static_cast<std::size_t>(pick(2, 4)), depth = static_cast<std::size_t>(pick(1, 3));
  const std::size_t recordings = depth + static_cast<std::size_t>(pick(0, 50));
  SearchInputs inputs;
  inputs.classes = filled(recordings, variables, 0.0);
  inputs.memberships = filled(recordings, variables, 1.0);
  const auto dead = static_cast<std::size_t>(pick(0, static_cast<int>(variables) - 1));
  for (std::size_t v = 0; v < variables; ++v)
    for (std::size_t t = 0; t < recordings; ++t) {
      const bool missing = pick(0, 9) == 0 || (dead_output && v == dead);
      inputs.classes.values[v * recordings + t] = missing ? missing_class : pick(0, 3) + 0.25 * pick(0, 3);
      inputs.memberships.values[v * recordings + t] = std::uniform_real_distribution<double>(0.5, 1.0)(random);
    }
  std::size_t n_in = 0, n_out = 0;
  do {
    inputs.mask = filled(depth, variables, 0.0);
    n_in = n_out = 0;
    for (double& entry : inputs.mask.values) {
      const int roll = pick(0, 9);
      entry = roll < 6 && n_in < 7 ? -1.0 : roll < 8 ? 1.0 : 0.0;
      n_in += entry < 0;
      n_out += entry > 0;
    }
  } while (n_in == 0 || n_out == 0);
  // The dead variable's last-row entry becomes an output, so that no mask has
  // quality above 0; another entry stays an input.
  if (dead_output) {
    const std::size_t at = dead * depth + depth - 1;
    inputs.mask.values[at] = 1.0;
    const auto is_input = [](double entry) { return entry < 0; };
    if (std::none_of(inputs.mask.values.begin(), inputs.mask.values.end(), is_input))
      inputs.mask.values[at == 0 ? 1 : 0] = -1.0;
  }
  n_in = n_out = 0;
  for (const double entry : inputs.mask.values) {
    n_in += entry < 0 ? 1 : 0;
    n_out += entry > 0 ? 1 : 0;
  }
  inputs.max_comp = standin::scalar(pick(0, 2) == 0 ? 0.0 : static_cast<double>(n_out + 1) + pick(0, 3));
  return inputs;
}

standin::CallResult parts_call(standin::Host& host, int nlhs, const std::vector<Matrix>& inputs) {
  return host.call(split_search::search_parts_gateway, nlhs, inputs);
}

standin::CallResult plan(standin::Host& host, const SearchInputs& inputs, double parts) {
  return parts_call(
      host, 1,
      {standin::scalar(1), inputs.classes, inputs.memberships, inputs.mask, inputs.max_comp, standin::scalar(parts)});
}

// The columns of a matrix.
std::vector<std::vector<double>> columns_of(const Matrix& m) {
  std::vector<std::vector<double>> columns;
  for (std::size_t j = 0; j < m.cols; ++j)
    columns.emplace_back(m.values.begin() + static_cast<std::ptrdiff_t>(j * m.rows),
                         m.values.begin() + static_cast<std::ptrdiff_t>((j + 1) * m.rows));
  return columns;
}

std::vector<std::vector<double>> plan_columns(standin::Host& host, const SearchInputs& inputs, double parts) {
  const standin::CallResult r = plan(host, inputs, parts);
  EXPECT_TRUE(r.ok()) << r.error.value_or("");
  return r.ok() ? columns_of(r.output(0)) : std::vector<std::vector<double>>{};
}

standin::CallResult evaluate(standin::Host& host, const SearchInputs& inputs, const std::vector<double>& part) {
  return parts_call(
      host, 1,
      {standin::scalar(2), inputs.classes, inputs.memberships, inputs.mask, inputs.max_comp, standin::column(part)});
}

// Columns laid end to end, with their lengths.
std::vector<Matrix> end_to_end(const std::vector<std::vector<double>>& columns) {
  std::vector<double> values, lengths;
  for (const auto& c : columns) {
    values.insert(values.end(), c.begin(), c.end());
    lengths.push_back(static_cast<double>(c.size()));
  }
  return {standin::column(values), standin::column(lengths)};
}

standin::CallResult merge(standin::Host& host, const std::vector<std::vector<double>>& parts,
                          const std::vector<std::vector<double>>& results) {
  const std::vector<Matrix> p = end_to_end(parts), r = end_to_end(results);
  return parts_call(host, 5, {standin::scalar(3), p[0], p[1], r[0], r[1]});
}

// The five outputs' bits and the report file after a call.
struct Outcome {
  std::vector<std::vector<std::uint64_t>> outputs;
  std::string report;
  bool report_exists = false;
};

Outcome outcome_of(const standin::CallResult& r) {
  Outcome o;
  for (std::size_t slot = 0; slot < 5; ++slot) o.outputs.push_back(bits(r.output(slot)));
  o.report_exists = file_exists(mask_search::report_file_name);
  if (o.report_exists) o.report = read_file(mask_search::report_file_name);
  return o;
}

void expect_same(const Outcome& split, const Outcome& whole, const std::string& what) {
  EXPECT_EQ(split.outputs, whole.outputs) << what;
  EXPECT_EQ(split.report_exists, whole.report_exists) << what;
  EXPECT_EQ(split.report, whole.report) << what;
}

// One search, planned into `parts`, each part evaluated (on 1 to 3 threads),
// the results merged in a random order, in a fresh folder that holds
// `earlier` as REPORT.DAT when it is not empty.
Outcome split_search(standin::Host& host, const SearchInputs& inputs, double parts, std::mt19937& random,
                     const std::string& earlier) {
  const std::vector<std::vector<double>> part_columns = plan_columns(host, inputs, parts);
  std::vector<std::vector<double>> results;
  for (const auto& part : part_columns) {
    host.set_global("search_threads", standin::scalar(std::uniform_int_distribution<int>(1, 3)(random)));
    const standin::CallResult r = evaluate(host, inputs, part);
    EXPECT_TRUE(r.ok() && r.blocks_left == 0) << r.error.value_or("interrupted");
    if (r.ok()) results.push_back(r.output(0).values);
  }
  std::shuffle(results.begin(), results.end(), random);
  TempWorkingDirectory folder;
  if (!earlier.empty()) write_file(mask_search::report_file_name, earlier);
  const standin::CallResult r = merge(host, part_columns, results);
  EXPECT_TRUE(r.ok() && r.blocks_left == 0 && r.arrays_left == 0) << r.error.value_or("interrupted");
  return r.ok() ? outcome_of(r) : Outcome{};
}

Outcome whole_search(standin::Host& host, const SearchInputs& inputs, const std::string& earlier) {
  TempWorkingDirectory folder;
  if (!earlier.empty()) write_file(mask_search::report_file_name, earlier);
  const standin::CallResult r = search(host, inputs);
  EXPECT_TRUE(r.ok()) << r.error.value_or("interrupted");
  return r.ok() ? outcome_of(r) : Outcome{};
}

class SearchParts : public ::testing::Test {
 protected:
  standin::Host host;
};

// Random searches with the report on, off and only created, with missing
// data and with levels (or whole searches) that find no mask: 1 to 7 parts,
// and more parts than candidates, merged in random orders, equal one search.
TEST_F(SearchParts, MergedPartsEqualOneSearch) {
  std::mt19937 random(18);
  for (int trial = 0; trial < 60; ++trial) {
    const bool dead = trial % 5 == 4;
    const SearchInputs inputs = random_inputs(random, dead);
    const double repo = trial % 3 == 0 ? 1.0 : trial % 3 == 1 ? 0.0 : 2.0;
    set_search_globals(host, {.qualms = double(trial % 2), .repo = repo, .miss_data = missing_class});
    const std::string earlier = trial % 4 == 0 ? "" : earlier_text;
    const Outcome whole = whole_search(host, inputs, earlier);
    for (const double parts : {1.0, 2.0, 3.0, 5.0, 7.0, 1000.0}) {
      const Outcome split = split_search(host, inputs, parts, random, earlier);
      expect_same(split, whole, "trial " + std::to_string(trial) + ", " + std::to_string(parts) + " parts");
    }
    host.clear_global("search_threads");
  }
}

// The results of one plan, and what is wrong with them.
struct BadCase {
  const char* name;
  const char* id;
  // Changes the parts or the results handed to the merge.
  void (*spoil)(std::vector<std::vector<double>>& parts, std::vector<std::vector<double>>& results,
                const std::vector<std::vector<double>>& others);
};

const BadCase bad_cases[] = {
    {"a result of another search", "qualitative_search_merge:otherSearch",
     [](auto&, auto& results, const auto& others) { results[1] = others[1]; }},
    {"a result given twice", "qualitative_search_merge:duplicatePart",
     [](auto&, auto& results, const auto&) { results.push_back(results[2]); }},
    {"a result given twice in place of another", "qualitative_search_merge:duplicatePart",
     [](auto&, auto& results, const auto&) { results[0] = results[2]; }},
    {"a part missing", "qualitative_search_merge:missingPart",
     [](auto&, auto& results, const auto&) { results.erase(results.begin() + 1); }},
    {"no result at all", "qualitative_search_merge:missingPart",
     [](auto&, auto& results, const auto&) { results.clear(); }},
    {"a measure changed", "qualitative_search_merge:corruptResult",
     [](auto&, auto& results, const auto&) { results[2][results[2].size() - 3] += 0.5; }},
    {"a result cut short", "qualitative_search_merge:corruptResult",
     [](auto&, auto& results, const auto&) { results[1].pop_back(); }},
    {"a result with its index changed", "qualitative_search_merge:corruptResult",
     [](auto&, auto& results, const auto&) { results[1][3] = 1; }},
    {"an empty result", "qualitative_search_merge:corruptResult",
     [](auto&, auto& results, const auto&) { results[1].clear(); }},
    {"a part changed", "qualitative_search_merge:corruptPlan",
     [](auto& parts, auto&, const auto&) { parts[0][6] += 1; }},
    {"a part of the plan missing", "qualitative_search_merge:corruptPlan",
     [](auto& parts, auto&, const auto&) { parts.pop_back(); }},
    {"a part of another plan", "qualitative_search_merge:corruptPlan",
     [](auto& parts, auto&, const auto& others) { parts[0] = others[0]; }},
};

// Every bad case ends the merge with its identifier, before any output or
// REPORT.DAT: an existing file keeps its bytes, a missing one is not created.
TEST_F(SearchParts, EveryBadPartOrResultIsRefusedBeforeAnythingIsWritten) {
  std::mt19937 random(4);
  set_search_globals(host, {.qualms = 0, .repo = 1, .miss_data = missing_class});
  SearchInputs inputs = geometry_inputs();
  SearchInputs other = inputs;
  other.memberships.values[0] = 0.75;
  const auto parts = plan_columns(host, inputs, 3);
  const auto other_parts = plan_columns(host, other, 3);
  ASSERT_EQ(parts.size(), 3u);
  std::vector<std::vector<double>> results, other_results;
  for (std::size_t i = 0; i < 3; ++i) {
    results.push_back(evaluate(host, inputs, parts[i]).output(0).values);
    other_results.push_back(evaluate(host, other, other_parts[i]).output(0).values);
  }
  for (const BadCase& bad : bad_cases) {
    for (const bool existing : {false, true}) {
      TempWorkingDirectory folder;
      if (existing) write_file(mask_search::report_file_name, earlier_text);
      auto spoilt_parts = parts;
      auto spoilt_results = results;
      // Another search's parts, or its results, as the case needs.
      const auto& others = std::string(bad.id).ends_with("corruptPlan") ? other_parts : other_results;
      bad.spoil(spoilt_parts, spoilt_results, others);
      const standin::CallResult r = merge(host, spoilt_parts, spoilt_results);
      ASSERT_TRUE(r.raised().has_value()) << bad.name;
      EXPECT_EQ(r.raised()->id, bad.id) << bad.name << ": " << r.raised()->text;
      EXPECT_EQ(r.blocks_left, 0u) << bad.name;
      EXPECT_EQ(r.arrays_left, 0u) << bad.name;
      EXPECT_EQ(file_exists(mask_search::report_file_name), existing) << bad.name;
      if (existing) {
        EXPECT_EQ(read_file(mask_search::report_file_name), earlier_text) << bad.name;
      }
    }
  }
}

TEST_F(SearchParts, MergeMessagesNameThePart) {
  set_search_globals(host, {.repo = 0});
  const SearchInputs inputs = geometry_inputs();
  const auto parts = plan_columns(host, inputs, 3);
  std::vector<std::vector<double>> results;
  results.reserve(parts.size());
  for (const auto& part : parts) results.push_back(evaluate(host, inputs, part).output(0).values);
  results.erase(results.begin() + 1);
  const standin::CallResult missing = merge(host, parts, results);
  ASSERT_TRUE(missing.raised().has_value());
  EXPECT_EQ(missing.raised()->text, "The result of part 2 is missing");
  results.push_back(results[0]);
  results.push_back(results[0]);
  const standin::CallResult twice = merge(host, parts, results);
  ASSERT_TRUE(twice.raised().has_value());
  EXPECT_EQ(twice.raised()->text, "Result 3 is a second result of part 1");
}

// A result changed and sealed again, as a faulty or hostile worker could:
// the checksum holds, so only the checks of its fields can refuse it.
void reseal(std::vector<double>& column) {
  split_search::WordHash hash;
  hash.add(std::span<const double>(column).first(column.size() - 2));
  const std::uint64_t sum = hash.value();
  column[column.size() - 2] = static_cast<double>(sum >> 32);
  column[column.size() - 1] = static_cast<double>(sum & 0xFFFF'FFFFu);
}

// The layout of a result of the search below (one part, mask 2 × 2 of three
// inputs and one output, MAXCOMP 4): a header of 10 values, then a block of
// 9 values for each of the levels 1 to 3 (level, quality, entropy,
// reduction, best's number, four positions), then entropy and quality of
// each of the 7 candidates.
constexpr std::size_t header = 10, block = 9, measures_at = header + 3 * block;
enum { K, QUALITY, ENTROPY, REDUCTION, BEST, POSITIONS };

struct ForgedCase {
  const char* name;
  // Changes the result; `at` is the block of a level that has a best.
  void (*forge)(std::vector<double>& result, std::size_t at);
};

const ForgedCase forged_cases[] = {
    {"a position past the mask", [](auto& r, std::size_t at) { r[at + POSITIONS] = 1000; }},
    {"a position of Inf", [](auto& r, std::size_t at) { r[at + POSITIONS] = inf; }},
    {"a position of NaN", [](auto& r, std::size_t at) { r[at + POSITIONS + 1] = std::nan(""); }},
    {"a negative position", [](auto& r, std::size_t at) { r[at + POSITIONS] = -1; }},
    {"a position of another input",
     [](auto& r, std::size_t at) { r[at + POSITIONS] = r[at + POSITIONS] == 1 ? 2 : 1; }},
    {"the output in an input's place",
     [](auto& r, std::size_t at) {
       const auto k = static_cast<std::size_t>(r[at + K]);
       std::swap(r[at + POSITIONS], r[at + POSITIONS + k]);
     }},
    {"a position past the level's entries", [](auto& r, std::size_t at) { r[at + block - 1] = 1; }},
    {"a best number of Inf", [](auto& r, std::size_t at) { r[at + BEST] = inf; }},
    {"a best number of 1e300", [](auto& r, std::size_t at) { r[at + BEST] = 1e300; }},
    {"a best number past the part", [](auto& r, std::size_t at) { r[at + BEST] = 8; }},
    {"a best number of another level", [](auto& r, std::size_t at) { r[at + BEST] = r[at + K] == 1 ? 4 : 1; }},
    {"a best number of a fraction", [](auto& r, std::size_t at) { r[at + BEST] += 0.5; }},
    {"no best with a mask", [](auto& r, std::size_t at) { r[at + BEST] = 0; }},
    {"a quality of NaN", [](auto& r, std::size_t at) { r[at + QUALITY] = std::nan(""); }},
    {"a quality of 0 with a best", [](auto& r, std::size_t at) { r[at + QUALITY] = 0; }},
    {"a quality past single precision", [](auto& r, std::size_t at) { r[at + QUALITY] = 1e300; }},
    {"an entropy not of single precision", [](auto& r, std::size_t at) { r[at + ENTROPY] += 1e-12; }},
    {"a level of its own", [](auto& r, std::size_t at) { r[at + K] += 1; }},
    {"a measure past single precision", [](auto& r, std::size_t) { r[measures_at] = 1e300; }},
    {"a quality measured above the best",
     [](auto& r, std::size_t) {
       for (std::size_t c = 0; c < 7; ++c) r[measures_at + 2 * c + 1] = 0;
     }},
    {"a best quality other than measured", [](auto& r, std::size_t at) { r[at + QUALITY] /= 2; }},
    {"a level count of 2", [](auto& r, std::size_t) { r[8] = 2; }},
};

// The reproducer of a forged position and every field out of range or not
// of its level, each sealed again, are refused with corruptResult naming
// the result and its part; the same result sealed again unchanged merges.
TEST_F(SearchParts, AForgedResultIsRefusedWhateverItsChecksum) {
  set_search_globals(host, {.qualms = 0, .repo = 1, .miss_data = missing_class});
  SearchInputs inputs = geometry_inputs();
  inputs.max_comp = standin::scalar(4);
  const auto parts = plan_columns(host, inputs, 1);
  ASSERT_EQ(parts.size(), 1u);
  const standin::CallResult evaluated = evaluate(host, inputs, parts[0]);
  ASSERT_TRUE(evaluated.ok());
  std::vector<double> result = evaluated.output(0).values;
  constexpr std::size_t candidates = 7;
  ASSERT_EQ(result.size(), measures_at + 2 * candidates + 2);
  std::size_t at = 0;
  for (std::size_t b = 0; b < 3 && at == 0; ++b)
    if (result[header + b * block + BEST] != 0) at = header + b * block;
  ASSERT_NE(at, 0u) << "a level with a best";
  TempWorkingDirectory folder;
  auto same = result;
  reseal(same);
  EXPECT_TRUE(merge(host, parts, {same}).ok());
  std::remove(mask_search::report_file_name);
  for (const ForgedCase& forged : forged_cases) {
    auto spoilt = result;
    forged.forge(spoilt, at);
    reseal(spoilt);
    const standin::CallResult r = merge(host, parts, {spoilt});
    ASSERT_TRUE(r.raised().has_value()) << forged.name;
    EXPECT_EQ(r.raised()->id, "qualitative_search_merge:corruptResult") << forged.name << ": " << r.raised()->text;
    EXPECT_TRUE(r.raised()->text.starts_with("Result 1 ")) << forged.name << ": " << r.raised()->text;
    EXPECT_EQ(r.blocks_left, 0u) << forged.name;
    EXPECT_FALSE(file_exists(mask_search::report_file_name)) << forged.name;
  }
  // Where the header still reads, the message names the part too.
  auto spoilt = result;
  spoilt[at + POSITIONS] = 1000;
  reseal(spoilt);
  const standin::CallResult r = merge(host, parts, {spoilt});
  ASSERT_TRUE(r.raised().has_value());
  EXPECT_EQ(r.raised()->text, "Result 1 (part 1) is corrupted: a level's positions are not the mask of its best");
}

// A plan sealed again with a mask too large to hold is refused before its
// outputs are asked for; a refusal of the host names the called function.
TEST_F(SearchParts, AForgedPlanOfHugeOutputsIsRefused) {
  set_search_globals(host, {.repo = 0});
  const SearchInputs inputs = geometry_inputs();
  const auto parts = plan_columns(host, inputs, 1);
  ASSERT_EQ(parts.size(), 1u);
  const std::vector<double> result = evaluate(host, inputs, parts[0]).output(0).values;
  // A host that returns no block rather than ending the call itself.
  const standin::ScopedBlockMode plain(standin::BlockMode::plain);
  host.limit_block_bytes(8);
  const standin::CallResult refused = evaluate(host, inputs, parts[0]);
  ASSERT_TRUE(refused.raised().has_value());
  EXPECT_EQ(refused.raised()->id, "qualitative_search_part:outOfMemory") << refused.raised()->text;
  host = standin::Host();
  auto huge = parts;
  huge[0][11] = 1;           // rows
  huge[0][12] = 2147483647;  // columns: every position still lies in the mask
  reseal(huge[0]);
  // 2^31 − 1 cells for the best mask and for each of 3 levels.
  if (common::memory_budget_bytes() / 8 / 4 >= 2147483647u)
    GTEST_SKIP() << "a machine with more memory than this plan asks";
  const standin::CallResult r = merge(host, huge, {result});
  ASSERT_TRUE(r.raised().has_value());
  EXPECT_EQ(r.raised()->id, "qualitative_search_merge:outOfMemory") << r.raised()->text;
}

// The part evaluator refuses a changed part, and a part of other data, mask or MAXCOMP.
TEST_F(SearchParts, APartIsEvaluatedOnlyOnItsOwnSearch) {
  set_search_globals(host, {.repo = 1, .miss_data = missing_class});
  const SearchInputs inputs = geometry_inputs();
  const auto parts = plan_columns(host, inputs, 2);
  host.clear_globals();  // a worker needs no global
  ASSERT_TRUE(evaluate(host, inputs, parts[0]).ok());

  struct Case {
    const char* name;
    const char* id;
    void (*spoil)(SearchInputs& inputs, std::vector<double>& part);
  };
  const Case cases[] = {
      {"a changed part", "qualitative_search_part:corruptPart", [](auto&, auto& part) { part[5] = 2; }},
      {"a part cut short", "qualitative_search_part:corruptPart", [](auto&, auto& part) { part.pop_back(); }},
      {"other classes", "qualitative_search_part:otherSearch", [](auto& in, auto&) { in.classes.values[3] = 2; }},
      {"other memberships", "qualitative_search_part:otherSearch",
       [](auto& in, auto&) { in.memberships.values[0] = 0.5; }},
      {"another MAXCOMP", "qualitative_search_part:otherSearch", [](auto& in, auto&) { in.max_comp.values[0] = 2; }},
      {"another mask", "qualitative_search_part:otherSearch", [](auto& in, auto&) { in.mask.values[0] = 0; }},
  };
  for (const Case& c : cases) {
    SearchInputs changed = inputs;
    std::vector<double> part = parts[0];
    c.spoil(changed, part);
    const standin::CallResult r = evaluate(host, changed, part);
    ASSERT_TRUE(r.raised().has_value()) << c.name;
    EXPECT_EQ(r.raised()->id, c.id) << c.name;
    EXPECT_EQ(r.blocks_left, 0u) << c.name;
  }
}

// A part stopped by the user raises the interrupt, with every block released.
TEST_F(SearchParts, AnInterruptedPartReturnsNothing) {
  set_search_globals(host, {.repo = 1});
  const SearchInputs inputs = geometry_inputs();
  const auto parts = plan_columns(host, inputs, 1);
  host.interrupt_after(0);
  const standin::CallResult r = evaluate(host, inputs, parts[0]);
  host.clear_interrupt();
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(r.blocks_left, 0u);
  EXPECT_EQ(r.arrays_left, 0u);
}

// The plan checks the globals and the inputs as mexquendel does, then N.
TEST_F(SearchParts, ThePlanChecksAsMexquendelThenN) {
  const SearchInputs inputs = geometry_inputs();
  host.clear_globals();
  const standin::CallResult undeclared = plan(host, inputs, 2);
  ASSERT_TRUE(undeclared.raised().has_value());
  EXPECT_EQ(*undeclared.raised(),
            (standin::Message{"qualitative_search_plan:undeclaredGlobal", "Falta declarar la variable global qualms"}));
  set_search_globals(host, {});
  SearchInputs no_outputs = inputs;
  no_outputs.mask.values[3] = 0;
  EXPECT_EQ(plan(host, no_outputs, 2).raised()->text, "No outputs selected");
  for (const double n : {0.0, -1.0, 0.5, std::nan("")})
    EXPECT_EQ(plan(host, inputs, n).raised()->id, "qualitative_search_plan:partCountNotPositive") << n;
  EXPECT_EQ(plan(host, inputs, 1e7).raised()->id, "qualitative_search_plan:tooManyParts");
  set_search_globals(host, {.meth_search = 2});
  EXPECT_EQ(plan(host, inputs, 2).raised()->id, "qualitative_search_plan:notLevelSearch");
  // 7 candidates: at most 7 parts.
  set_search_globals(host, {});
  EXPECT_EQ(plan(host, inputs, 2.9).output(0).cols, 2u);
  EXPECT_EQ(plan(host, inputs, 100).output(0).cols, 7u);
}

// From every rank of every level, the enumeration goes on as from the level's first.
TEST(CombinationAt, EveryRankOfEveryLevel) {
  const std::vector<std::int32_t> input_list{2, 3, 5, 8, 9, 11, 12};
  for (std::size_t k = 1; k <= input_list.size(); ++k) {
    std::vector<std::int32_t> walked(input_list.begin(), input_list.begin() + static_cast<std::ptrdiff_t>(k));
    std::uint64_t rank = 0;
    do {
      std::vector<std::int32_t> jumped(k);
      mask_search::combination_at(jumped, input_list, rank++);
      EXPECT_EQ(jumped, walked) << "k " << k << ", rank " << rank - 1;
    } while (mask_search::next_combination(walked, input_list));
    EXPECT_EQ(rank, mask_search::binomial(input_list.size(), k));
  }
}

// The runs of the older plans: every candidate of level k weighs its k + n_out sampled entries.
std::vector<split_search::WeightedRun> entry_runs(std::size_t n_in, std::size_t n_out, std::size_t levels) {
  std::vector<split_search::WeightedRun> runs;
  std::uint64_t before = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    runs.push_back({before + 1, mask_search::binomial(n_in, k), k + n_out});
    before += mask_search::binomial(n_in, k);
  }
  return runs;
}

// The ranges tile the candidates in order, none empty, and each part's
// weight is within one candidate's of an equal share: runs of a level each
// (the older plans' entry weights) and runs of random weights.
TEST(CutRuns, TileTheCandidatesInPartsOfEqualWork) {
  struct Case {
    std::size_t n_in, n_out, levels;
    std::uint64_t parts;
  };
  std::mt19937 random(23);
  std::vector<std::vector<split_search::WeightedRun>> plans;
  for (const Case c : {Case{39, 1, 6, 8}, Case{39, 3, 4, 13}, Case{5, 1, 5, 31}, Case{5, 1, 5, 40}, Case{1, 1, 1, 3},
                       Case{20, 2, 20, 1000}})
    plans.push_back(entry_runs(c.n_in, c.n_out, c.levels));
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<split_search::WeightedRun>& runs = plans.emplace_back();
    for (std::uint64_t first = 1, n = std::uniform_int_distribution<std::uint64_t>(1, 60)(random); n > 0; --n) {
      const std::uint64_t count = std::uniform_int_distribution<std::uint64_t>(1, 5000)(random);
      runs.push_back({first, count, std::uniform_int_distribution<std::uint64_t>(1, 100000)(random)});
      first += count;
    }
  }
  for (std::size_t p = 0; p < plans.size(); ++p) {
    const std::vector<split_search::WeightedRun>& runs = plans[p];
    std::uint64_t total = 0, heaviest = 0;
    for (const auto& run : runs) {
      total += run.count;
      heaviest = std::max(heaviest, run.weight);
    }
    const auto work_to = [&](std::uint64_t number) {  // the weight of the candidates 1..number
      std::uint64_t work = 0;
      for (const auto& run : runs)
        work += (std::min(number, run.first + run.count - 1) - std::min(number, run.first - 1)) * run.weight;
      return work;
    };
    for (const std::uint64_t parts : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{8}, std::uint64_t{13},
                                      std::uint64_t{31}, std::uint64_t{1000}, std::uint64_t{100000}}) {
      const std::vector<mask_search::CandidateRange> ranges = split_search::cut_runs(runs, parts);
      ASSERT_EQ(ranges.size(), std::min(parts, total));
      const double share = static_cast<double>(work_to(total)) / static_cast<double>(ranges.size());
      std::uint64_t next = 1;
      for (const auto& range : ranges) {
        EXPECT_EQ(range.first, next);
        EXPECT_LE(range.first, range.last);
        next = range.last + 1;
        if (ranges.size() < total) {
          EXPECT_LE(std::abs(static_cast<double>(work_to(range.last) - work_to(range.first - 1)) - share),
                    2.0 * static_cast<double>(heaviest))
              << "plan " << p << ", " << parts << " parts";
        }
      }
      EXPECT_EQ(next, total + 1);
    }
  }
}

// The shape of a search of `n_in` candidate inputs whose columns have 3 to
// 5 classes in turn and one output of 4, as the plan sees it.
split_search::SearchShape mixed_shape(std::size_t windows, std::size_t n_in, std::size_t levels) {
  split_search::SearchShape shape;
  shape.windows = windows;
  for (std::size_t i = 0; i < n_in; ++i) shape.input_radices.push_back(static_cast<std::uint32_t>(3 + (i * 7) % 3));
  shape.output_radices = {4};
  shape.levels = levels;
  return shape;
}

// The model's runs cover every candidate once, in order, with weights of at
// least 1 whose sum stays below 2^62 (where the costs of huge keys
// saturate too), and the same shape gives the same runs.
TEST(ModelledWeights, CoverEveryCandidateOnceInOrder) {
  split_search::SearchShape huge = mixed_shape(std::size_t{1} << 31, 60, 30);
  std::fill(huge.input_radices.begin(), huge.input_radices.end(), std::uint32_t{1} << 31);
  split_search::SearchShape single = mixed_shape(1, 1, 1);
  single.output_radices = {1, 1};
  for (const split_search::SearchShape& shape :
       {mixed_shape(1997, 43, 5), mixed_shape(20000, 3, 3), mixed_shape(500, 12, 12), huge, single}) {
    const std::vector<split_search::WeightedRun> runs = split_search::modelled_weights(shape);
    std::uint64_t next = 1, work = 0;
    for (const auto& run : runs) {
      EXPECT_EQ(run.first, next);
      EXPECT_GE(run.count, 1u);
      EXPECT_GE(run.weight, 1u);
      next += run.count;
      work = mask_search::saturating_sum(work, mask_search::saturating_product(run.count, run.weight));
    }
    EXPECT_EQ(next - 1, mask_search::candidate_count(shape.input_radices.size(), shape.levels));
    EXPECT_LT(work, std::uint64_t{1} << 62);
    const std::vector<split_search::WeightedRun> again = split_search::modelled_weights(shape);
    ASSERT_EQ(again.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_TRUE(again[i].first == runs[i].first && again[i].count == runs[i].count &&
                  again[i].weight == runs[i].weight);
  }
}

// The modelled cost of each range, summed over every one of its candidates.
std::vector<double> exact_costs(const split_search::SearchShape& shape,
                                const std::vector<mask_search::CandidateRange>& ranges) {
  std::vector<double> costs(ranges.size(), 0.0);
  std::uint64_t output_range = 1;
  for (const std::uint32_t radix : shape.output_radices) output_range *= radix;
  std::uint64_t number = 0;
  std::size_t part = 0;
  for (std::size_t k = 1; k <= shape.levels; ++k) {
    std::vector<std::size_t> chosen(k);
    for (std::size_t i = 0; i < k; ++i) chosen[i] = i;
    do {
      std::uint64_t input_range = 1;
      for (const std::size_t index : chosen) input_range *= shape.input_radices[index];
      ++number;
      while (ranges[part].last < number) ++part;
      costs[part] += static_cast<double>(
          split_search::modelled_cost(shape.windows, k + shape.output_radices.size(), input_range, output_range));
    } while (mask_search::next_choice(chosen, shape.input_radices.size()));
  }
  return costs;
}

double imbalance(const std::vector<double>& costs) {  // the heaviest part over the mean
  double sum = 0.0;
  for (const double cost : costs) sum += cost;
  return *std::max_element(costs.begin(), costs.end()) / (sum / static_cast<double>(costs.size()));
}

// Where the candidates of the higher levels cost many times those of the
// lower (their dense tables grow with the product of their columns'
// classes), the older cut by sampled entries leaves the first part light,
// and the plan's cut by the model gives parts of equal modelled cost.
TEST(PlanRanges, BalanceTheModelledCostWhereEntryWeightsDoNot) {
  // Every candidate weighed (24 and 17 inputs), and candidates sampled from blocks of a large level (43).
  for (const split_search::SearchShape& shape :
       {mixed_shape(1997, 24, 5), mixed_shape(20000, 17, 5), mixed_shape(1997, 43, 5)}) {
    for (const std::uint64_t parts : {std::uint64_t{4}, std::uint64_t{8}, std::uint64_t{16}}) {
      const std::vector<double> by_model = exact_costs(shape, split_search::plan_ranges(shape, parts));
      const std::vector<double> by_entries =
          exact_costs(shape, split_search::cut_runs(entry_runs(shape.input_radices.size(), 1, shape.levels), parts));
      EXPECT_LT(imbalance(by_model), 1.01) << shape.windows << " windows, " << parts << " parts";
      EXPECT_GT(imbalance(by_entries), 1.05) << shape.windows << " windows, " << parts << " parts";
    }
  }
}

// The classes of every column counted as the ranking of a search counts
// them: classes truncated, negative, a single class, far apart; and where
// the class range is too wide to count in a table (NaN and infinities), as
// min(range, R).
TEST(ColumnRadices, CountTheClassesAsTheRankingDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> columns = {{0, 1, 2, 1, 0, 2, 2, 1},
                                                    {-3, -3.5, 4, 4.9, -2.9, 7, 7, 0},
                                                    {1e6, -3, 5, 1e6, 2, 3, 5, 2},
                                                    {6, 6, 6, 6, 6, 6, 6, 6},
                                                    {NAN, inf, -inf, 3, 3e12, 0, 1, 2}};
  const std::size_t r = columns[0].size(), n = columns.size();
  std::vector<double> classes;
  for (const auto& column : columns) classes.insert(classes.end(), column.begin(), column.end());
  mask_search::HostData host_data;
  host_data.classes = classes;
  host_data.recordings = r;
  host_data.mask_dimensions = {1, n};
  std::vector<std::int32_t> converted(classes.size());
  std::transform(classes.begin(), classes.end(), converted.begin(),
                 [](double value) { return common::truncate_to_int32(value); });
  const std::vector<float> memberships(classes.size(), 1.0f);
  const mask_search::SearchData data{converted, memberships, r, n, 1, 0.0f};
  std::vector<std::uint32_t> storage(mask_search::ranked_data_words(data)),
      workspace(mask_search::ranking_workspace_words(data));
  const mask_search::RankedData ranked = mask_search::rank_data(data, storage, workspace);
  std::vector<std::uint32_t> expected(ranked.radices.begin(), ranked.radices.end());
  expected[4] = static_cast<std::uint32_t>(r);
  EXPECT_EQ(split_search::column_radices(host_data), expected);
}

// A plan cut otherwise, as by the entry weights of older plans or anywhere
// at random, evaluates and merges to the same outputs and report: the merge
// reads the cut from the parts.
TEST_F(SearchParts, PlansOfAnyCutMergeAlike) {
  std::mt19937 random(230);
  for (int trial = 0; trial < 12; ++trial) {
    const SearchInputs inputs = random_inputs(random);
    set_search_globals(host, {.qualms = double(trial % 2), .repo = 1.0, .miss_data = missing_class});
    const Outcome whole = whole_search(host, inputs, earlier_text);
    split_search::SearchPart part;
    ASSERT_TRUE(split_search::decode_part(plan_columns(host, inputs, 1).front(), part));
    const std::size_t n_in = part.input_list.size(), n_out = part.output_list.size();
    const std::size_t levels = static_cast<std::size_t>(part.max_complexity) - n_out;
    std::vector<split_search::WeightedRun> random_runs;
    for (std::uint64_t first = 1; first <= mask_search::candidate_count(n_in, levels); ++first)
      random_runs.push_back({first, 1, std::uniform_int_distribution<std::uint64_t>(1, 9)(random)});
    for (const auto& runs : {entry_runs(n_in, n_out, levels), random_runs}) {
      const std::vector<mask_search::CandidateRange> ranges =
          split_search::cut_runs(runs, static_cast<std::uint64_t>(1 + trial % 5));
      std::vector<std::vector<double>> parts, results;
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        part.index = i + 1;
        part.count = ranges.size();
        part.range = ranges[i];
        parts.push_back(split_search::encode_part(part));
        const standin::CallResult r = evaluate(host, inputs, parts.back());
        ASSERT_TRUE(r.ok()) << r.error.value_or("interrupted");
        results.push_back(r.output(0).values);
      }
      std::shuffle(results.begin(), results.end(), random);
      TempWorkingDirectory folder;
      write_file(mask_search::report_file_name, earlier_text);
      const standin::CallResult r = merge(host, parts, results);
      ASSERT_TRUE(r.ok()) << r.error.value_or("interrupted");
      expect_same(outcome_of(r), whole, "trial " + std::to_string(trial));
    }
  }
}

}  // namespace
