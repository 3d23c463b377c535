// The beam search: at full width mexquendel's outputs and REPORT.DAT bit for
// bit on random cases; at every width the masks, measures and records of a
// plain beam built from the exhaustive search's measures; the same records
// on every thread count; the expansion and the choice of the beam; the
// gateway's checks, an interrupt, the memory plan and the progress line.
#include "beam_search/beam_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "beam_search/beam_search_gateway.h"
#include "common/int_conversion.h"
#include "mask_search/level_search.h"
#include "mask_search/progress_meter.h"
#include "mask_search/report_file.h"
#include "standin_host.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;
using mask_search::Measures;
using standin::Matrix;

// Lies outside the ordinary random classes, which reach at most 4 + 0.75, so only the entries
// meant as missing hold it.
constexpr double missing_class = 9.0;
constexpr double inf = std::numeric_limits<double>::infinity();

// Both ends are included: pick(random, 0, 5) == 0 is true one time in six.
int pick(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// Random data of 2 to 4 variables and a mask of depth 1 to 3 with 1 to 8
// candidate inputs and 1 or 2 outputs; some classes missing, and now and
// then a column of one class, so that masks tie.
SearchInputs random_inputs(std::mt19937& random) {
  const auto variables = static_cast<std::size_t>(pick(random, 2, 4));
  const auto depth = static_cast<std::size_t>(pick(random, 1, 3));
  // At least as many recordings as the mask is deep, so there is at least one window: depth 3 with
  // 3 recordings gives exactly one.
  const std::size_t recordings = depth + static_cast<std::size_t>(pick(random, 0, 60));
  SearchInputs inputs;
  inputs.classes = filled(recordings, variables, 0.0);
  inputs.memberships = filled(recordings, variables, 1.0);
  for (std::size_t v = 0; v < variables; ++v) {
    const bool constant = pick(random, 0, 5) == 0;
    const int classes = pick(random, 1, 4);
    for (std::size_t t = 0; t < recordings; ++t) {
      const bool missing = pick(random, 0, 11) == 0;
      // The quarters added to a class test the truncation to whole classes: 3.75 and 3.0 are both
      // class 3.
      inputs.classes.values[v * recordings + t] = missing    ? missing_class
                                                  : constant ? 1.0
                                                             : pick(random, 0, classes) + 0.25 * pick(random, 0, 3);
      inputs.memberships.values[v * recordings + t] = std::uniform_real_distribution<double>(0.5, 1.0)(random);
    }
  }
  std::size_t n_in = 0, n_out = 0;
  // Drawn again until there is at least one input and one output, since the searches compared here
  // need both.
  do {
    inputs.mask = filled(depth, variables, 0.0);
    n_in = n_out = 0;
    for (std::size_t v = 0; v < variables; ++v)
      for (std::size_t r = 0; r < depth; ++r) {
        double& entry = inputs.mask.values[v * depth + r];
        const int roll = pick(random, 0, 9);
        const bool last_row = r + 1 == depth;
        // A roll below 7 makes an input until there are 8. In the last row, rolls 7 and 8 make an
        // output until there are 2, and so does a lower roll once the inputs are full. All else
        // stays 0.
        entry = roll < 7 && n_in < 8 ? -1.0 : roll < 9 && last_row && n_out < 2 ? 1.0 : 0.0;
        n_in += entry < 0;
        n_out += entry > 0;
      }
  } while (n_in == 0 || n_out == 0);
  // One case in three has no limit (0). The others allow 1 to 4 inputs beside the outputs, so that
  // level 1 can always be searched.
  inputs.max_comp = standin::scalar(pick(random, 0, 2) == 0 ? 0.0 : static_cast<double>(n_out) + pick(random, 1, 4));
  return inputs;
}

std::size_t input_count(const SearchInputs& inputs) {
  return static_cast<std::size_t>(
      std::count_if(inputs.mask.values.begin(), inputs.mask.values.end(), [](double e) { return e <= -1.0; }));
}

standin::CallResult beam(standin::Host& host, const SearchInputs& inputs, const Matrix& width, int nlhs = 5,
                         const std::optional<Matrix>& exchange = std::nullopt) {
  // WIDTH follows the four inputs of mexquendel and EXCHANGE follows WIDTH. Without an exchange
  // the call has five inputs, which also exercises the optional sixth.
  std::vector<Matrix> list = inputs.list();
  list.push_back(width);
  if (exchange) list.push_back(*exchange);
  return host.call(beam_search::beam_search_gateway, nlhs, list);
}

// The five outputs' bits, and REPORT.DAT, which the call's report leaves
// (the file is removed after it is read).
struct Searched {
  // Kept as bits, so that equal NaNs compare equal and 0 differs from -0.
  std::vector<std::vector<std::uint64_t>> outputs;
  std::string report;
};

Searched searched(const standin::CallResult& r) {
  Searched s;
  for (std::size_t i = 0; i < 5; ++i) s.outputs.push_back(bits(r.output(i)));
  if (file_exists("REPORT.DAT")) s.report = read_file("REPORT.DAT");
  // Removed so that the next call starts a report of its own; nothing happens when there is no
  // file.
  std::filesystem::remove("REPORT.DAT");
  return s;
}

TEST(BeamSearchGateway, FullWidthGivesMexquendelsOutputsAndReportBitForBit) {
  // REPORT.DAT is written to the working directory, so the test needs one of its own.
  TempWorkingDirectory directory;
  // A fixed seed, so that a failing case number can be run again.
  std::mt19937 random(26);
  for (int c = 0; c < 80; ++c) {
    const SearchInputs inputs = random_inputs(random);
    standin::Host host;
    set_search_globals(host, {.qualms = static_cast<double>(pick(random, 0, 1)),
                              .repo = 1,
                              .miss_data = pick(random, 0, 1) == 0 ? 0.0 : missing_class,
                              .search_threads = static_cast<double>(pick(random, 1, 4))});
    const standin::CallResult exhaustive = search(host, inputs);
    ASSERT_TRUE(exhaustive.ok()) << *exhaustive.error;
    const Searched expected = searched(exhaustive);
    // The width of the largest level, the exact bound, and any width above it.
    const std::size_t n_in = input_count(inputs);
    // The middle binomial is the size of the largest level: 8 inputs give 70 masks. A beam this
    // wide never has to drop a mask.
    const double largest = static_cast<double>(mask_search::binomial(n_in, n_in / 2));
    for (const double width : {largest, largest + 3, inf}) {
      // With exchanges too: at full width every mask is evaluated before them.
      const standin::CallResult r = width == inf ? beam(host, inputs, standin::scalar(width), 5, standin::scalar(3))
                                                 : beam(host, inputs, standin::scalar(width));
      ASSERT_TRUE(r.ok()) << *r.error;
      // A block still held after the call would be a leak in the host's memory.
      EXPECT_EQ(r.blocks_left, 0u);
      const Searched got = searched(r);
      EXPECT_EQ(got.outputs, expected.outputs) << "case " << c << ", width " << width;
      EXPECT_EQ(got.report, expected.report) << "case " << c << ", width " << width;
    }
  }
}

// The data of a random case in the working forms, with its lists.
struct CoreCase {
  std::vector<std::int32_t> classes;
  std::vector<float> memberships;
  std::vector<std::int32_t> input_list, output_list;
  mask_search::SearchData data;
  std::size_t max_complexity = 0;
  int quality_switch = 0;

  // The vectors are filled first because data is built from them, and the two position lists are
  // complete before the complexity limit is taken from their sizes.
  CoreCase(const SearchInputs& inputs, float miss_data, int qualms) : quality_switch(qualms) {
    for (const double value : inputs.classes.values) classes.push_back(common::truncate_to_int32(value));
    for (const double value : inputs.memberships.values) memberships.push_back(static_cast<float>(value));
    const std::size_t depth = inputs.mask.rows, variables = inputs.mask.cols;
    // Rows run outermost so that the positions come out ascending, although the mask's values are
    // stored by columns. Positions count from 1 along the rows: with 3 variables, row 1 and column
    // 2 (from 0) give 1 × 3 + 2 + 1 = 6.
    for (std::size_t r = 0; r < depth; ++r)
      for (std::size_t v = 0; v < variables; ++v) {
        const double entry = inputs.mask.values[v * depth + r];
        const auto position = static_cast<std::int32_t>(r * variables + v + 1);
        if (entry <= -1.0) input_list.push_back(position);
        if (entry >= 1.0) output_list.push_back(position);
      }
    data = {classes, memberships, inputs.classes.rows, variables, depth, miss_data};
    const auto limit = static_cast<std::size_t>(common::truncate_to_int32(inputs.max_comp.values[0]));
    const std::size_t entries = input_list.size() + output_list.size();
    // A limit of 0, or one at or above the number of entries, means all entries: with 5 inputs and
    // 1 output, 3 stays 3, while 0 and 9 become 6.
    max_complexity = limit == 0 || limit >= entries ? entries : limit;
  }
  mask_search::MaskLists lists() const { return {input_list, output_list}; }
};

// One record of a search, with the bits of its measures.
struct Record {
  std::string kind;
  std::vector<std::int32_t> mask;
  std::int64_t number = 0;
  // Bits and not floats, so that the defaulted comparison takes a NaN as equal to the same NaN.
  std::uint32_t entropy = 0, reduction = 0, quality = 0;
  bool operator==(const Record&) const = default;
};

Record header() {
  Record r;
  r.kind = "header";
  return r;
}

// Lets the test library print a record when a comparison fails. The quality is turned back into a
// float to be readable.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  out << r.kind << " " << r.number << ":";
  for (const std::int32_t p : r.mask) out << " " << p;
  return out << " Q " << std::bit_cast<float>(r.quality);
}

class Recorder final : public mask_search::SearchObserver {
 public:
  std::vector<Record> records;
  void on_header() override { records.push_back(header()); }
  void on_candidate(const mask_search::CandidateRecord& r) override {
    // The mask is copied out of the callback's record, so the stored records stay whole after the
    // search has ended.
    records.push_back({"mask",
                       {r.candidate.begin(), r.candidate.end()},
                       r.evaluation_number,
                       std::bit_cast<std::uint32_t>(r.measures.entropy),
                       std::bit_cast<std::uint32_t>(r.measures.reduction),
                       std::bit_cast<std::uint32_t>(r.measures.quality)});
  }
  void on_level_summary(const mask_search::LevelSummaryRecord& r) override {
    // A summary carries no entropy or reduction. Both stay 0 here and in plain_beam, so that the
    // two lists can be compared record by record.
    records.push_back({"summary", {}, r.best_evaluation_number, 0, 0, std::bit_cast<std::uint32_t>(r.best_quality)});
  }
};

// The level tables and the best mask of a search.
struct Tables {
  std::vector<float> entropy, reduction, quality;
  std::vector<std::int32_t> level_masks, candidate;
  // Sized by the complexity limit: one value per level in each table, and a square of mc × mc for
  // the masks of the levels.
  explicit Tables(std::size_t mc) : entropy(mc), reduction(mc), quality(mc), level_masks(mc * mc), candidate(mc) {}
  mask_search::LevelResults results() { return {entropy, reduction, quality, level_masks, candidate}; }
  std::vector<std::uint32_t> quality_bits() const {
    std::vector<std::uint32_t> out;
    for (const float q : quality) out.push_back(std::bit_cast<std::uint32_t>(q));
    return out;
  }
};

struct BeamRun {
  std::vector<Record> records;
  std::vector<std::uint32_t> entropy, reduction, quality;
  std::vector<std::int32_t> level_masks, candidate;
  std::size_t best_level = 0;
};

BeamRun run_core(const CoreCase& c, const beam_search::BeamWidth& width, const mask_search::SearchControl& control = {},
                 bool every_measure = true) {
  Tables tables(c.max_complexity);
  Recorder recorder;
  BeamRun run;
  const standin::CallResult r = standin::Host{}.run([&] {
    // With every_measure true no mask may be left unmeasured; the test that compares the two ways
    // passes false.
    run.best_level = beam_search::search_beam(c.data, c.max_complexity, c.lists(), width, c.quality_switch,
                                              tables.results(), recorder, control, {}, {}, every_measure)
                         .best_level;
  });
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.blocks_left, 0u);
  run.records = recorder.records;
  for (std::size_t i = 0; i < c.max_complexity; ++i) {
    run.entropy.push_back(std::bit_cast<std::uint32_t>(tables.entropy[i]));
    run.reduction.push_back(std::bit_cast<std::uint32_t>(tables.reduction[i]));
  }
  run.quality = tables.quality_bits();
  run.level_masks = tables.level_masks;
  run.candidate = tables.candidate;
  return run;
}

// A beam built plainly from the measures that the exhaustive search gives
// every mask: sets of masks in lexicographic order, a stable sort by quality
// (NaN last), the level's best as the first of highest quality above 0.
std::vector<Record> plain_beam(const CoreCase& c, std::uint64_t width, std::uint64_t exchange = 0) {
  // The exhaustive search runs once for its measures alone. The loops below then decide which
  // masks a beam would reach, in what order and under what numbers, without calling any beam code.
  Tables tables(c.max_complexity);
  Recorder exhaustive;
  const standin::CallResult r = standin::Host{}.run([&] {
    (void)mask_search::search_complexity_levels(c.data, c.max_complexity, c.lists(), c.quality_switch, tables.results(),
                                                exhaustive);
  });
  EXPECT_TRUE(r.ok());
  // Keyed by the whole mask, inputs then outputs. A mask that the exhaustive search did not
  // evaluate makes at() below throw instead of passing unnoticed.
  std::map<std::vector<std::int32_t>, Record> measured;
  for (const Record& record : exhaustive.records)
    if (record.kind == "mask") measured[record.mask] = record;

  const std::size_t n_out = c.output_list.size();
  const std::size_t levels = mask_search::level_count(c.max_complexity, c.input_list.size(), n_out);
  std::vector<Record> records{header()};
  // The set does two jobs: it drops a mask reached from two parents and hands the masks back in
  // lexicographic order.
  std::set<std::vector<std::int32_t>> level;  // input positions of each mask
  for (const std::int32_t input : c.input_list) level.insert({input});
  std::int64_t number = 0;
  const auto by_quality = [](std::vector<Record> list, std::uint64_t kept) {
    std::stable_sort(list.begin(), list.end(), [](const Record& a, const Record& b) {
      // A NaN goes before nothing, and any number goes before a NaN. Two NaNs or two equal
      // qualities are ties, which the stable sort leaves in order of evaluation.
      const float qa = std::bit_cast<float>(a.quality), qb = std::bit_cast<float>(b.quality);
      return !std::isnan(qa) && (std::isnan(qb) || qa > qb);
    });
    // The smaller of the two is taken in 64 bits before the conversion to a size, so a width far
    // above the list's length keeps the whole list.
    list.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kept, list.size())));
    return list;
  };
  // The outputs stand at the end of each recorded mask; dropping the last n_out positions leaves
  // the inputs.
  const auto inputs_of = [n_out](const Record& record) {
    return std::vector<std::int32_t>(record.mask.begin(), record.mask.end() - static_cast<std::ptrdiff_t>(n_out));
  };
  for (std::size_t k = 1; k <= levels; ++k) {
    std::vector<Record> evaluated;
    // Starting at 0 means that a level with no quality above 0 has best number 0. The strict
    // comparison keeps the first of equal masks and passes over NaN.
    float best = 0.0f;
    std::int64_t best_number = 0;
    // Used for the level's own masks and again for each round of exchanges. The evaluation number
    // runs on through rounds and levels, as it does in the search's records.
    const auto evaluate = [&](const std::set<std::vector<std::int32_t>>& masks) {
      for (std::vector<std::int32_t> mask : masks) {
        mask.insert(mask.end(), c.output_list.begin(), c.output_list.end());
        Record record = measured.at(mask);
        record.number = ++number;
        const float quality = std::bit_cast<float>(record.quality);
        if (quality > best) {
          best = quality;
          best_number = record.number;
        }
        evaluated.push_back(record);
        records.push_back(record);
      }
    };
    evaluate(level);
    // Rounds of exchanges of the best masks not exchanged yet.
    std::set<std::vector<std::int32_t>> exchanged;
    // Level 1 has already evaluated every input, and a mask of all inputs has none to take in, so
    // neither is exchanged. At most four rounds follow in a level.
    for (std::uint64_t round = 0; exchange > 0 && k > 1 && k < c.input_list.size() && round < 4; ++round) {
      std::set<std::vector<std::int32_t>> seen, made;
      // Rebuilt each round from all that the level has evaluated, including earlier rounds, so
      // that no mask is evaluated twice.
      for (const Record& e : evaluated) seen.insert(inputs_of(e));
      bool chosen = false;
      for (const Record& top : by_quality(evaluated, exchange)) {
        const std::vector<std::int32_t> mask = inputs_of(top);
        // A top mask that was exchanged in an earlier round is passed over without another taking
        // its place.
        if (!exchanged.insert(mask).second) continue;
        chosen = true;
        // Each of the k inputs is replaced by each of the n − k missing ones: a mask of 2 inputs
        // out of 5 has 2 × 3 = 6 neighbours.
        for (std::size_t out = 0; out < k; ++out)
          for (const std::int32_t input : c.input_list) {
            if (std::find(mask.begin(), mask.end(), input) != mask.end()) continue;
            std::vector<std::int32_t> next = mask;
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(out));
            // Inserted at its sorted place, since the set and the map know a mask only by its
            // ascending positions.
            next.insert(std::upper_bound(next.begin(), next.end(), input), input);
            if (seen.count(next) == 0) made.insert(next);
          }
      }
      // When the best masks have all been exchanged, another round would only repeat their
      // neighbours, so the level ends early.
      if (!chosen) break;
      evaluate(made);
    }
    // Written after the exchanges, because a mask found by one can become the level's best.
    records.push_back({"summary", {}, best_number, 0, 0, std::bit_cast<std::uint32_t>(best)});
    evaluated = by_quality(evaluated, width);
    // The next level is made only from the kept masks, each with one missing input added. At the
    // last input there is none left to add, and the set stays empty.
    level.clear();
    for (const Record& kept : evaluated)
      for (const std::int32_t input : c.input_list) {
        std::vector<std::int32_t> mask(kept.mask.begin(), kept.mask.end() - static_cast<std::ptrdiff_t>(n_out));
        if (std::find(mask.begin(), mask.end(), input) != mask.end()) continue;
        mask.insert(std::upper_bound(mask.begin(), mask.end(), input), input);
        level.insert(mask);
      }
  }
  return records;
}

TEST(BeamSearch, EveryWidthEvaluatesTheMasksOfAPlainBeamInItsOrder) {
  std::mt19937 random(2026);
  for (int n = 0; n < 60; ++n) {
    const SearchInputs inputs = random_inputs(random);
    const CoreCase c(inputs, pick(random, 0, 1) == 0 ? 0.0f : static_cast<float>(missing_class), pick(random, 0, 1));
    // Narrow widths matter here, as they make the beam drop masks. Sixty cases with 4 widths and 3
    // exchange counts give 720 comparisons.
    for (const std::uint64_t width : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{5}})
      for (const std::uint64_t exchange : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}}) {
        const BeamRun run = run_core(c, {width, exchange});
        EXPECT_EQ(run.records, plain_beam(c, width, exchange))
            << "case " << n << ", width " << width << ", exchange " << exchange;
      }
  }
}

// Greedy: every level's masks are the last level's best with one more input.
TEST(BeamSearch, WidthOneAddsOneInputToTheLastLevelsBest) {
  std::mt19937 random(1);
  // Drawn until there are at least 6 inputs, so that the greedy search has enough levels to
  // follow.
  SearchInputs inputs = random_inputs(random);
  while (input_count(inputs) < 6) inputs = random_inputs(random);
  // No limit, so the levels run up to the mask of all inputs.
  inputs.max_comp = standin::scalar(0.0);
  const CoreCase c(inputs, 0.0f, 1);
  const BeamRun run = run_core(c, 1);
  // The last entry counts the masks of the level under way, and each summary opens a new one.
  // After the last summary an empty entry remains, hence the n_in + 1 expected below.
  std::vector<std::size_t> per_level{0};
  for (const Record& r : run.records) {
    if (r.kind == "mask") ++per_level.back();
    if (r.kind == "summary") per_level.push_back(0);
  }
  const std::size_t n_in = c.input_list.size();
  ASSERT_EQ(per_level.size(), n_in + 1);
  // A single kept mask of k − 1 inputs lacks n_in − k + 1: with 6 inputs the levels have 6, 5, 4,
  // 3, 2 and 1 masks.
  for (std::size_t k = 1; k <= n_in; ++k) EXPECT_EQ(per_level[k - 1], n_in - k + 1) << "level " << k;
}

TEST(BeamSearch, RecordsAndResultsAreTheSameOnEveryThreadCount) {
  std::mt19937 random(7);
  for (int n = 0; n < 6; ++n) {
    SearchInputs inputs = random_inputs(random);
    while (input_count(inputs) < 5) inputs = random_inputs(random);
    const CoreCase c(inputs, static_cast<float>(missing_class), n % 2);
    // Narrow beams with and without exchanges, a wider one and the full width, so that both small
    // and whole levels are shared out among the threads.
    for (const beam_search::BeamWidth width :
         {beam_search::BeamWidth{2}, beam_search::BeamWidth{2, 1}, beam_search::BeamWidth{6},
          beam_search::BeamWidth{beam_search::full_width}}) {
      // The run on one thread is the reference; each other thread count must give the same records
      // in the same order.
      const BeamRun one = run_core(c, width);
      for (const std::size_t threads : {2u, 3u, 8u}) {
        mask_search::SearchControl control;
        control.threads = threads;
        control.least_worker_entries = 0;  // every level shared out, however small
        // Tiny shares, so that even a small level is split many times and a result put in the
        // wrong place would show.
        control.most_candidates_per_worker = 2;
        const BeamRun many = run_core(c, width, control);
        EXPECT_EQ(many.records, one.records) << "threads " << threads;
        EXPECT_EQ(many.quality, one.quality);
        EXPECT_EQ(many.level_masks, one.level_masks);
        EXPECT_EQ(many.candidate, one.candidate);
        EXPECT_EQ(many.best_level, one.best_level);
      }
    }
  }
}

// Where no report is written, masks certainly below as many of their
// level's as it keeps go unmeasured: every result the same as with every
// mask measured, on 1, 2 and 3 threads, at widths 1, 2 and 16 with and
// without exchanges, both quality formulas, memberships in [0, 1] (some 0
// or 1) or also NaN, negative and above 1; every mask measured either as it
// was or left unmeasured, and every level summary the same.
TEST(BeamSearch, MasksLeftUnmeasuredChangeNoResult) {
  std::mt19937 random(25);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Counts the masks really left out. Without the check at the end, the test would also pass if
  // the search measured every mask.
  std::size_t unmeasured = 0;
  for (int n = 0; n < 40; ++n) {
    SearchInputs inputs = random_inputs(random);
    while (input_count(inputs) < 4) inputs = random_inputs(random);
    for (double& m : inputs.memberships.values) {
      // Every third case draws from the values outside [0, 1] and NaN, the others from its ends.
      // About one membership in ten is replaced: 4 or 3 of 30 rolls.
      const std::vector<double> special =
          n % 3 == 0 ? std::vector<double>{nan, -0.0, 1.5, -0.25} : std::vector<double>{0.0, -0.0, 1.0};
      const auto roll = static_cast<std::size_t>(pick(random, 0, 29));
      if (roll < special.size()) m = special[roll];
    }
    // No class is negative, so -7 matches none and the 9 becomes an ordinary class. Every fourth
    // case has real missing data instead.
    const CoreCase c(inputs, n % 4 == 0 ? static_cast<float>(missing_class) : -7.0f, n % 2);
    for (const beam_search::BeamWidth width :
         {beam_search::BeamWidth{1}, beam_search::BeamWidth{2}, beam_search::BeamWidth{2, 1},
          beam_search::BeamWidth{16}, beam_search::BeamWidth{1, 2}}) {
      // The reference measures every mask, on one thread.
      const BeamRun all = run_core(c, width);
      for (const std::size_t threads : {1u, 2u, 3u}) {
        mask_search::SearchControl control;
        control.threads = threads;
        control.least_worker_entries = 0;
        control.most_candidates_per_worker = 2;
        // The false allows the search to leave masks unmeasured. Every table and the best level
        // must still have the same bits.
        const BeamRun some = run_core(c, width, control, false);
        const std::string where = "case " + std::to_string(n) + ", width " + std::to_string(width.width) +
                                  ", exchange " + std::to_string(width.exchange) + ", threads " +
                                  std::to_string(threads);
        EXPECT_EQ(some.entropy, all.entropy) << where;
        EXPECT_EQ(some.reduction, all.reduction) << where;
        EXPECT_EQ(some.quality, all.quality) << where;
        EXPECT_EQ(some.level_masks, all.level_masks) << where;
        EXPECT_EQ(some.candidate, all.candidate) << where;
        EXPECT_EQ(some.best_level, all.best_level) << where;
        ASSERT_EQ(some.records.size(), all.records.size()) << where;
        for (std::size_t i = 0; i < all.records.size(); ++i) {
          const Record &got = some.records[i], &wanted = all.records[i];
          // A mask left out is still recorded in its place and under its number, with a NaN
          // entropy and a quality of minus infinity, so that it ranks below every measured number.
          const bool left = got.kind == "mask" && got.mask == wanted.mask && got.number == wanted.number &&
                            std::isnan(std::bit_cast<float>(got.entropy)) &&
                            std::bit_cast<float>(got.quality) == -std::numeric_limits<float>::infinity();
          EXPECT_TRUE(got == wanted || left) << where << ", record " << i;
          // Counted only when the record differs from the reference, so a mask that measures the
          // same is not taken for one left out.
          unmeasured += left && !(got == wanted);
        }
      }
    }
  }
  EXPECT_GT(unmeasured, 100u);
}

// Every choice of k of n input-list indices, in lexicographic order.
std::vector<std::vector<std::uint32_t>> choices(std::size_t n, std::size_t k) {
  std::vector<std::vector<std::uint32_t>> all;
  // Each number below 2^n is one subset, bit i standing for input i. The random masks have at most
  // 8 inputs, so this is 256 subsets at most and the shift stays within 32 bits.
  for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
    if (static_cast<std::size_t>(std::popcount(bits)) != k) continue;
    std::vector<std::uint32_t> mask;
    for (std::uint32_t i = 0; i < n; ++i)
      if ((bits >> i & 1u) != 0) mask.push_back(i);
    all.push_back(mask);
  }
  // Counting upwards is not lexicographic: the pairs come as {0,1}, {0,2}, {1,2}, {0,3}, and {0,3}
  // has to move before {1,2}.
  std::sort(all.begin(), all.end());
  return all;
}

// The masks made from a beam, evaluated from their parents' keys, against the
// plain evaluation of the same masks, bit for bit: columns with and without
// the missing-data class, now and then a column of a class per sample whose
// keys pass the dense table, memberships NaN, of either zero, negative and
// above 1, or in [0, 1] alone; columns of different class counts, so that a
// parent's children add inputs of different radices; on 1, 2 and 3 workers.
TEST(MaskEvaluator, MasksFromTheirParentsKeysHaveThePlainMeasures) {
  std::mt19937 random(11);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int n = 0; n < 40; ++n) {
    SearchInputs inputs = random_inputs(random);
    while (input_count(inputs) < 3) inputs = random_inputs(random);
    // Every other case memberships in [0, 1] alone, which the quick entropy reads.
    for (double& m : inputs.memberships.values) {
      const std::vector<double> special =
          n % 2 == 0 ? std::vector<double>{nan, -0.0, 0.0, 1.5, -0.25} : std::vector<double>{-0.0, 0.0, 1.0};
      const auto roll = static_cast<std::size_t>(pick(random, 0, 19));
      if (roll < special.size()) m = special[roll];
    }
    const std::size_t recordings = inputs.classes.rows;
    if (n % 4 == 0) {
      const auto v = static_cast<std::size_t>(pick(random, 0, static_cast<int>(inputs.classes.cols) - 1));
      // One class per recording makes the largest key range a column can have.
      for (std::size_t t = 0; t < recordings; ++t) inputs.classes.values[v * recordings + t] = static_cast<double>(t);
    }
    const CoreCase c(inputs, n % 3 == 0 ? static_cast<float>(missing_class) : -7.0f, n % 2);
    const std::size_t n_in = c.input_list.size(), n_out = c.output_list.size();
    const std::size_t levels = mask_search::level_count(c.max_complexity, n_in, n_out);
    // Bounds for the full width, since the beams drawn below are random subsets that may hold
    // nearly a whole level.
    const std::vector<std::uint64_t> bounds = beam_search::level_bounds(n_in, levels, beam_search::full_width);
    for (std::size_t k = 2; k <= levels; ++k) {
      // A beam of some of the masks of level k − 1, in their order.
      std::vector<std::uint32_t> beam;
      // Takes about two masks in three. The first is always taken, so the beam is never empty and
      // there are always children to compare.
      for (const std::vector<std::uint32_t>& mask : choices(n_in, k - 1))
        if (pick(random, 0, 2) != 0 || beam.empty()) beam.insert(beam.end(), mask.begin(), mask.end());
      // A parent of k − 1 inputs has n_in − k + 1 children, and this is the room before duplicates
      // are dropped: 3 parents with 5 inputs at level 3 need 3 × 3, plus one spare.
      const std::size_t beam_count = beam.size() / (k - 1), most = beam_count * (n_in - k + 1) + 1;
      std::vector<std::uint32_t> generated(most * k), order(most), masks(most * k);
      const std::size_t count = beam_search::expand_beam(beam, k - 1, n_in, generated, order, masks);
      // Cut down to the masks really made, because the sizes that follow and mask_positions go by
      // the length of the list.
      masks.resize(count * k);
      std::vector<std::int32_t> positions(count * (k + n_out));
      beam_search::mask_positions(masks, k, c.lists(), positions);
      std::vector<std::uint32_t> parents(count), added(count), tasks(count), runs(count + 1);
      beam_search::find_parents(masks, k, beam, parents, added);
      for (const std::size_t threads : {1u, 2u, 3u}) {
        mask_search::SearchControl control;
        control.threads = threads;
        control.least_worker_entries = 0;
        control.most_candidates_per_worker = 2;
        std::vector<Measures> plain(count), keyed(count);
        const standin::CallResult r = standin::Host{}.run([&] {
          // One evaluator does both evaluations. new_beam stands between them, before the first
          // children of this beam are evaluated.
          beam_search::MaskEvaluator evaluator(c.data, c.lists(), levels, bounds, c.quality_switch, control);
          // A failed assertion leaves only the lambda, so the run itself may still end well; the
          // test is marked as failed all the same.
          ASSERT_TRUE(evaluator.evaluate(positions, k, plain));
          evaluator.new_beam();
          ASSERT_TRUE(evaluator.evaluate_children({positions, beam, parents, added, tasks, runs}, k, keyed));
        });
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.blocks_left, 0u);
        for (std::size_t i = 0; i < count; ++i) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(keyed[i].entropy), std::bit_cast<std::uint32_t>(plain[i].entropy))
              << "case " << n << ", level " << k << ", mask " << i << ", threads " << threads;
          EXPECT_EQ(std::bit_cast<std::uint32_t>(keyed[i].reduction), std::bit_cast<std::uint32_t>(plain[i].reduction));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(keyed[i].quality), std::bit_cast<std::uint32_t>(plain[i].quality));
        }
      }
    }
  }
}

// Each mask's parent is a beam mask that lacks the one input at its place,
// the input placed last where it can be.
TEST(FindParents, NamesABeamMaskThatLacksOneInputTheLastWhereItCan) {
  // Three parents: {0,2}, {1,2} and {1,3}. Of {0,1,2} the last input cannot be the added one, as
  // {0,1} is not in the beam; without its middle input it is parent 0, so the place is 1. The
  // other three masks lose their last input, place 2.
  const std::vector<std::uint32_t> beam{0, 2, 1, 2, 1, 3};
  const std::vector<std::uint32_t> masks{0, 1, 2, 0, 2, 3, 1, 2, 3, 1, 3, 4};
  std::vector<std::uint32_t> parents(4), added(4);
  beam_search::find_parents(masks, 3, beam, parents, added);
  EXPECT_EQ(parents, (std::vector<std::uint32_t>{0, 0, 1, 2}));
  EXPECT_EQ(added, (std::vector<std::uint32_t>{1, 2, 2, 2}));
}

TEST(ExpandBeam, AddsEveryMissingInputOnceInLexicographicOrder) {
  struct Case {
    std::vector<std::uint32_t> beam;
    std::size_t k, n_in;
    std::vector<std::uint32_t> next;
  };
  // In the second case both parents lead to {0,1,2}, which must appear once. In the third the
  // children of the two parents interleave and have to be sorted. In the last no input is missing
  // and nothing is made.
  const std::vector<Case> cases{
      {{2}, 1, 4, {0, 2, 1, 2, 2, 3}},
      {{0, 1, 0, 2}, 2, 4, {0, 1, 2, 0, 1, 3, 0, 2, 3}},
      {{0, 3, 1, 2}, 2, 4, {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3}},
      {{0, 1, 2}, 3, 3, {}},
  };
  for (const Case& c : cases) {
    const std::size_t count = c.beam.size() / c.k;
    // Room for every child before duplicates are dropped. The extra entry in order keeps the lists
    // from being empty when a mask already holds all inputs.
    std::vector<std::uint32_t> generated(count * (c.n_in - c.k) * (c.k + 1)), order(count * (c.n_in - c.k) + 1),
        next(order.size() * (c.k + 1));
    const std::size_t made = beam_search::expand_beam(c.beam, c.k, c.n_in, generated, order, next);
    next.resize(made * (c.k + 1));
    EXPECT_EQ(next, c.next);
  }
}

TEST(ExchangeMasks, ReplacesEachInputByEachMissingOneOnceInLexicographicOrder) {
  struct Case {
    std::vector<std::uint32_t> chosen;
    std::size_t k, n_in;
    std::vector<std::uint32_t> next;
  };
  // From {0,2} with 4 inputs, giving up 0 makes {1,2} and {2,3}, and giving up 2 makes {0,1} and
  // {0,3}. The third case shows that a chosen mask may itself be made, from its neighbour:
  // exchange_masks removes repeats but not the masks it was given.
  const std::vector<Case> cases{
      {{1}, 1, 3, {0, 2}},
      {{0, 2}, 2, 4, {0, 1, 0, 3, 1, 2, 2, 3}},
      {{0, 2, 0, 3}, 2, 4, {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3}},
      {{0, 1, 2}, 3, 3, {}},
  };
  for (const Case& c : cases) {
    const std::size_t count = c.chosen.size() / c.k, most = count * c.k * (c.n_in - c.k) + 1;
    std::vector<std::uint32_t> generated(most * c.k), order(most), next(most * c.k);
    const std::size_t made = beam_search::exchange_masks(c.chosen, c.k, c.n_in, generated, order, next);
    next.resize(made * c.k);
    EXPECT_EQ(next, c.next);
  }
}

TEST(ChooseBeam, KeepsTheHighestQualitiesNaNLastEarlierFirstInTheLevelsOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two ties, 0.7 at places 2 and 4 and 0.5 at 0 and 3, with a NaN early in the list and a
  // negative quality near its end.
  const std::vector<float> qualities{0.5f, nan, 0.7f, 0.5f, 0.7f, -0.1f, 0.0f};
  std::vector<Measures> measures(qualities.size());
  for (std::size_t i = 0; i < qualities.size(); ++i) measures[i].quality = qualities[i];
  struct Case {
    std::uint64_t width;
    std::vector<std::uint32_t> kept;
  };
  // Width 3 takes both masks of 0.7 and then place 0, not 3, of the equal 0.5s. The places come
  // back ascending, not by quality. The NaN at place 1 is kept only once the width reaches all 7.
  const std::vector<Case> cases{{1, {2}},
                                {2, {2, 4}},
                                {3, {0, 2, 4}},
                                {5, {0, 2, 3, 4, 6}},
                                {6, {0, 2, 3, 4, 5, 6}},
                                {7, {0, 1, 2, 3, 4, 5, 6}},
                                {beam_search::full_width, {0, 1, 2, 3, 4, 5, 6}}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> order(measures.size());
    const std::size_t kept = beam_search::choose_beam(measures, c.width, order);
    order.resize(kept);
    EXPECT_EQ(order, c.kept) << "width " << c.width;
  }
}

TEST(LevelBounds, EveryMaskOfLevelOneThenTheBeamTimesTheInputsItLacks) {
  // With width 3 the later levels have 3 × 9, 3 × 8 and 3 × 7 masks.
  EXPECT_EQ(beam_search::level_bounds(10, 4, 3), (std::vector<std::uint64_t>{10, 27, 24, 21}));
  // A wide beam is capped by the number of masks there are: level 3 could get 45 × 8 = 360
  // children, but 10 inputs have only 120 triples.
  EXPECT_EQ(beam_search::level_bounds(10, 4, 100), (std::vector<std::uint64_t>{10, 45, 120, 210}));
  // Exchanges of one mask: up to exchange_rounds rounds of k · (n − k) masks more.
  EXPECT_EQ(beam_search::level_bounds(10, 4, {3, 1}), (std::vector<std::uint64_t>{10, 45, 108, 117}));
  EXPECT_EQ(beam_search::level_bounds(6, 6, beam_search::full_width),
            (std::vector<std::uint64_t>{6, 15, 20, 15, 6, 1}));
}

// The gateway's faults, in mexquendel's order with its messages where it has them.
TEST(BeamSearchGateway, ChecksInOrderUnderItsOwnIdentifier) {
  TempWorkingDirectory directory;
  const SearchInputs good = ties_inputs();
  struct Case {
    std::string name;
    SearchGlobals globals;
    SearchInputs inputs;
    Matrix width;
    int nlhs;
    // How many inputs to cut from the end of the list; 1 takes WIDTH away.
    int drop_inputs;
    std::string id, message;
  };
  SearchInputs no_inputs = good;
  no_inputs.mask = standin::matrix(1, 3, {0, 0, 1});
  SearchInputs wide_mask = good;
  wide_mask.mask = standin::matrix(1, 2, {-1, 1});
  // Holds the valid number 1, so only its kind can be the reason for the refusal.
  const Matrix text{1, 1, {1.0}, standin::Kind::text};
  const std::vector<Case> cases{
      {"method 2",
       {.meth_search = 2},
       good,
       standin::scalar(1),
       5,
       0,
       "notLevelSearch",
       "The beam search needs the level search: meth_search = 1"},
      {"four inputs",
       {},
       good,
       standin::scalar(1),
       5,
       1,
       "wrongInputCount",
       "qualitative_search_beam needs 5 or 6 inputs: CLASS, MEMBERSHIP, MASK, MAXCOMP, WIDTH, EXCHANGE"},
      {"four outputs", {}, good, standin::scalar(1), 4, 0, "wrongOutputCount", "Quendel error, a 5 outputs"},
      {"no inputs", {}, no_inputs, standin::scalar(0), 5, 0, "noInputs", "No inputs selected"},
      {"mask columns",
       {},
       wide_mask,
       standin::scalar(0),
       5,
       0,
       "incompatibleMask",
       "Mask and data must have same number of column"},
      {"width text", {}, good, text, 5, 0, "widthNotRealDouble", "WIDTH must be real double"},
      {"width 1 x 2", {}, good, standin::matrix(1, 2, {1, 2}), 5, 0, "widthNotScalar", "WIDTH must be a scalar"},
      {"width empty",
       {},
       good,
       standin::matrix(0, 0, std::vector<double>{}),
       5,
       0,
       "widthNotScalar",
       "WIDTH must be a scalar"},
      {"width 0", {}, good, standin::scalar(0), 5, 0, "badWidth", "WIDTH must be 1 or more, or Inf"},
      {"width 0.9", {}, good, standin::scalar(0.9), 5, 0, "badWidth", "WIDTH must be 1 or more, or Inf"},
      {"width NaN", {}, good, standin::scalar(std::nan("")), 5, 0, "badWidth", "WIDTH must be 1 or more, or Inf"},
      {"width -Inf", {}, good, standin::scalar(-inf), 5, 0, "badWidth", "WIDTH must be 1 or more, or Inf"},
  };
  for (const Case& c : cases) {
    standin::Host host;
    SearchGlobals globals = c.globals;
    // The report is asked for in every case, so the missing REPORT.DAT shows that the call was
    // refused before the file was created.
    globals.repo = 1;
    set_search_globals(host, globals);
    std::vector<Matrix> list = c.inputs.list();
    list.push_back(c.width);
    list.resize(list.size() - static_cast<std::size_t>(c.drop_inputs));
    const standin::CallResult r = host.call(beam_search::beam_search_gateway, c.nlhs, list);
    EXPECT_EQ(r.error_id, "qualitative_search_beam:" + c.id) << c.name;
    EXPECT_EQ(r.error.value_or(""), c.message) << c.name;
    EXPECT_EQ(r.blocks_left, 0u) << c.name;
    EXPECT_FALSE(file_exists("REPORT.DAT")) << c.name;
  }
  // EXCHANGE, after every other input.
  struct ExchangeCase {
    std::string name;
    Matrix exchange;
    std::string id, message;
  };
  const std::string whole = "EXCHANGE must be a whole number from 0 to 2^31 - 2";
  const std::vector<ExchangeCase> exchange_cases{
      {"exchange text", text, "exchangeNotRealDouble", "EXCHANGE must be real double"},
      {"exchange 1 x 2", standin::matrix(1, 2, {1, 2}), "exchangeNotScalar", "EXCHANGE must be a scalar"},
      {"exchange -1", standin::scalar(-1), "badExchange", whole},
      {"exchange 0.5", standin::scalar(0.5), "badExchange", whole},
      {"exchange NaN", standin::scalar(std::nan("")), "badExchange", whole},
      {"exchange Inf", standin::scalar(inf), "badExchange", whole},
      {"exchange 2^31 - 1", standin::scalar(2147483647.0), "badExchange", whole},
  };
  for (const ExchangeCase& c : exchange_cases) {
    standin::Host host;
    set_search_globals(host, {.repo = 1});
    std::vector<Matrix> list = good.list();
    list.push_back(standin::scalar(0.5));  // checked before EXCHANGE
    list.push_back(c.exchange);
    // Both inputs are wrong here and WIDTH has to be told first. Once list[4], which is WIDTH, is
    // mended, the same call must name EXCHANGE.
    standin::CallResult r = host.call(beam_search::beam_search_gateway, 5, list);
    EXPECT_EQ(r.error_id, "qualitative_search_beam:badWidth") << c.name;
    list[4] = standin::scalar(2);
    r = host.call(beam_search::beam_search_gateway, 5, list);
    EXPECT_EQ(r.error_id, "qualitative_search_beam:" + c.id) << c.name;
    EXPECT_EQ(r.error.value_or(""), c.message) << c.name;
    EXPECT_EQ(r.blocks_left, 0u) << c.name;
    EXPECT_FALSE(file_exists("REPORT.DAT")) << c.name;
  }
  standin::Host host;
  // Only repo is declared, so the call must stop at the missing qualms before it looks at any
  // input.
  host.set_global("repo", standin::scalar(1));
  const standin::CallResult r = beam(host, good, standin::scalar(1));
  EXPECT_EQ(r.error_id, "qualitative_search_beam:undeclaredGlobal");
  EXPECT_EQ(r.error.value_or(""), "Falta declarar la variable global qualms");
}

// A stopped search leaves REPORT.DAT with the levels told in full, and no
// line of the level under way.
TEST(BeamSearchGateway, AnInterruptLeavesTheLevelsToldInFull) {
  TempWorkingDirectory directory;
  std::mt19937 random(5);
  SearchInputs inputs = random_inputs(random);
  while (input_count(inputs) < 6) inputs = random_inputs(random);
  inputs.max_comp = standin::scalar(0.0);
  standin::Host host;
  // A single thread, so that the number of polls before the stop falls at the same mask each time.
  set_search_globals(host, {.qualms = 1, .repo = 1, .search_threads = 1});
  const standin::CallResult whole = beam(host, inputs, standin::scalar(2));
  ASSERT_TRUE(whole.ok());
  // Reading the report also removes it, so the stopped calls below start without a file.
  const std::string report = searched(whole).report;
  const std::string level_end =
      "*" + std::string(mask_search::report_line_end) + std::string(mask_search::report_line_end);
  for (const std::size_t polls : {0u, 3u, 9u, 14u}) {  // level 1 has at least 6 masks
    host.interrupt_after(polls);
    const standin::CallResult r = beam(host, inputs, standin::scalar(2));
    // Cleared before the checks, so that the next full call in this host is not stopped by it.
    host.clear_interrupt();
    EXPECT_TRUE(r.interrupted) << polls;
    EXPECT_EQ(r.blocks_left, 0u);
    const std::string left = file_exists("REPORT.DAT") ? read_file("REPORT.DAT") : "";
    std::filesystem::remove("REPORT.DAT");
    // What is left must be a prefix of the whole report, byte for byte.
    EXPECT_EQ(report.compare(0, left.size(), left), 0) << polls;
    // Stopped in level 1 the call leaves no file; later, level 1 at least.
    EXPECT_EQ(left.empty(), polls < 6) << polls;
    EXPECT_LT(left.size(), report.size()) << polls;
    if (!left.empty()) {
      // The file has to end with the close of a level, so no line of a level under way may be in
      // it.
      EXPECT_EQ(left.substr(left.size() - level_end.size()), level_end) << polls;
    }
  }
}

// The memory of the beam grows with its width; a budget below one thread's
// needs fits no thread, and more threads take what fits.
TEST(BeamPlan, MemoryGrowsWithTheWidthAndTheThreadsFitTheBudget) {
  EXPECT_LT(beam_search::beam_block_bytes(1000, 1, 7, 16), beam_search::beam_block_bytes(1000, 1, 7, 32));
  const std::uint64_t w16 = beam_search::beam_block_bytes(1000, 1, 7, 16);
  const std::uint64_t w64 = beam_search::beam_block_bytes(1000, 1, 7, 64);
  // Four times the width should take about four times the memory. The bounds of 3 and 5 leave room
  // for the share that does not grow with the width.
  EXPECT_GT(w64, 3 * w16);
  EXPECT_LT(w64, 5 * w16);
  // The full width of 60 inputs needs more bytes than 64 bits can count. The result must stay at
  // the largest value, as a wrapped figure could look small enough for a budget.
  EXPECT_EQ(beam_search::beam_block_bytes(60, 1, 30, beam_search::full_width), UINT64_MAX);

  std::mt19937 random(3);
  SearchInputs inputs = random_inputs(random);
  const std::vector<double> classes = inputs.classes.values, memberships = inputs.memberships.values;
  const mask_search::HostData host_data{classes,
                                        memberships,
                                        inputs.mask.values,
                                        inputs.classes.rows,
                                        {inputs.mask.rows, inputs.mask.cols},
                                        0,
                                        mask_search::ReportMode::none,
                                        0.0};
  const std::size_t mc = input_count(inputs) + static_cast<std::size_t>(std::count(inputs.mask.values.begin(),
                                                                                   inputs.mask.values.end(), 1.0));
  mask_search::SearchControl control;
  control.threads = 4;
  const mask_search::SearchPlan unbounded = beam_search::plan_beam_search(host_data, mc, 2, 0, control);
  EXPECT_EQ(unbounded.threads, 4u);
  // One byte less than needed_bytes fits no thread and exactly that many fits one, so needed_bytes
  // is the need of a single thread even when four were asked for.
  control.memory_budget_bytes = unbounded.needed_bytes - 1;
  EXPECT_EQ(beam_search::plan_beam_search(host_data, mc, 2, 0, control).threads, 0u);
  control.memory_budget_bytes = unbounded.needed_bytes;
  EXPECT_EQ(beam_search::plan_beam_search(host_data, mc, 2, 0, control).threads, 1u);
}

class LineSink final : public mask_search::ProgressSink {
 public:
  // The line is copied, since a string_view does not own its characters.
  void show(std::string_view line) override { lines.emplace_back(line); }
  void end() override {}
  std::vector<std::string> lines;
};

// The progress line names the plug-in and the level's masks once they are known.
TEST(BeamProgress, TheLineTellsTheLevelsMasksOnceKnown) {
  double now = 0.0;
  LineSink sink;
  // The clock is a variable that moves one second per mask, so the elapsed time is exact: 10 + 22
  // masks give 0:32. The total of 27 for level 2 is only a bound, which set_level_total replaces
  // by 22.
  mask_search::ProgressMeter meter(
      {10, 27}, 1, [&] { return now; }, sink, "qualitative_search_beam");
  std::int64_t number = 0;
  for (int i = 0; i < 10; ++i) {
    now += 1.0;
    meter.on_candidate({{}, 1, {}, ++number});
  }
  meter.on_level_summary({1, 0.5f, 3});
  meter.set_level_total(2, 22);
  for (int i = 0; i < 22; ++i) {
    now += 1.0;
    meter.on_candidate({{}, 2, {}, ++number});
  }
  meter.finish();
  ASSERT_FALSE(sink.lines.empty());
  // rfind from place 0 finds the text only at the very start, so this tests a prefix and leaves
  // the rest of the line open.
  EXPECT_EQ(sink.lines.back().rfind("qualitative_search_beam: level 2 of 2, 22 of 22 masks, 0:32 elapsed", 0), 0u)
      << sink.lines.back();
}

}  // namespace
