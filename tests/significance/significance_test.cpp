// The significance test's searches through the stand-in host: the measured
// search against one mexquendel call (outputs bit for bit, REPORT.DAT byte
// for byte), every surrogate's level bests against a mexquendel call on its
// reordered data, for any number of threads and parts; the surrogates' row
// orders; every fault found before anything is written; the interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mask_search/mexquendel_gateway.h"
#include "significance/significance_gateway.h"
#include "significance/surrogate_search.h"
#include "significance/surrogates.h"
#include "standin_host.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;
using significance::SurrogateKind;
using standin::Matrix;

constexpr double missing_class = 9.0;

// Random data of 2 to 4 variables over 12 to 70 rows, a mask of depth 1 to
// 3 with at most 6 inputs and one or two outputs, some classes missing.
SearchInputs random_inputs(std::mt19937& random) {
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto variables = static_cast<std::size_t>(pick(2, 4)), depth = static_cast<std::size_t>(pick(1, 3));
  const std::size_t recordings = 2 * depth + 2 + static_cast<std::size_t>(pick(4, 60));
  SearchInputs inputs;
  inputs.classes = filled(recordings, variables, 0.0);
  inputs.memberships = filled(recordings, variables, 1.0);
  for (std::size_t v = 0; v < variables; ++v)
    for (std::size_t t = 0; t < recordings; ++t) {
      const bool missing = pick(0, 14) == 0;
      inputs.classes.values[v * recordings + t] = missing ? missing_class : pick(0, 3) + 0.25 * pick(0, 3);
      inputs.memberships.values[v * recordings + t] = std::uniform_real_distribution<double>(0.5, 1.0)(random);
    }
  std::size_t n_in = 0, n_out = 0;
  do {
    inputs.mask = filled(depth, variables, 0.0);
    n_in = n_out = 0;
    for (double& entry : inputs.mask.values) {
      const int roll = pick(0, 9);
      entry = roll < 6 && n_in < 6 ? -1.0 : roll < 8 && n_out < 2 ? 1.0 : 0.0;
      n_in += entry < 0;
      n_out += entry > 0;
    }
  } while (n_in == 0 || n_out == 0);
  inputs.max_comp = standin::scalar(pick(0, 1) == 0 ? 0.0 : static_cast<double>(n_out) + 1.0 + pick(0, 2));
  return inputs;
}

struct TestCall {
  double count = 4;
  double kind = 1;
  double seed = 7;
  Matrix named = standin::zeros(0, 0);
  Matrix part = standin::zeros(0, 0);
};

standin::CallResult significance_call(standin::Host& host, const SearchInputs& inputs, const TestCall& call,
                                      int nlhs = 7) {
  std::vector<Matrix> list = inputs.list();
  list.insert(list.end(), {standin::scalar(call.count), standin::scalar(call.kind), standin::scalar(call.seed),
                           call.named, call.part});
  return host.call(significance::significance_gateway, nlhs, list);
}

// The inputs with the rows of surrogate s: a shuffle reorders the output
// columns, a shift the columns of inputs that hold no output.
SearchInputs reordered(const SearchInputs& inputs, SurrogateKind kind, std::uint32_t seed, std::uint64_t s) {
  const std::size_t r = inputs.classes.rows, n = inputs.classes.cols;
  std::vector<std::uint32_t> rows(r);
  significance::surrogate_rows(kind, seed, s, inputs.mask.rows, rows);
  SearchInputs out = inputs;
  for (std::size_t v = 0; v < n; ++v) {
    bool output = false, input = false;
    for (std::size_t row = 0; row < inputs.mask.rows; ++row) {
      output = output || inputs.mask.at(row, v) >= 1.0;
      input = input || inputs.mask.at(row, v) <= -1.0;
    }
    if (kind == SurrogateKind::shuffle ? !output : output || !input) continue;
    for (std::size_t t = 0; t < r; ++t) {
      out.classes.values[v * r + t] = inputs.classes.values[v * r + rows[t]];
      out.memberships.values[v * r + t] = inputs.memberships.values[v * r + rows[t]];
    }
  }
  return out;
}

// Column j of a matrix.
std::vector<std::uint64_t> column_bits(const Matrix& m, std::size_t j) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < m.rows; ++i) out.push_back(bits(m.at(i, j)));
  return out;
}

TEST(SurrogateRows, ShuffleIsAPermutationAndShiftARotationPastTheMaskDepth) {
  std::vector<std::uint32_t> rows(50), sorted(50);
  for (std::uint64_t s = 0; s < 40; ++s) {
    significance::surrogate_rows(SurrogateKind::shuffle, 3, s, 2, rows);
    sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t t = 0; t < 50; ++t) ASSERT_EQ(sorted[t], t);
    significance::surrogate_rows(SurrogateKind::shift, 3, s, 2, rows);
    const std::uint32_t offset = (50 - rows[0]) % 50;
    EXPECT_GE(offset, 3u);
    EXPECT_LE(offset, 47u);
    for (std::uint32_t t = 0; t < 50; ++t) ASSERT_EQ(rows[t], (t + 50 - offset) % 50);
  }
  // The 45 offsets of R = 50 and M = 2 dealt out without repeats, then again in the same order.
  std::vector<std::uint32_t> offsets;
  for (std::uint64_t s = 0; s < 90; ++s) {
    significance::surrogate_rows(SurrogateKind::shift, 3, s, 2, rows);
    offsets.push_back((50 - rows[0]) % 50);
  }
  std::vector<std::uint32_t> dealt(offsets.begin(), offsets.begin() + 45), every(45);
  std::sort(dealt.begin(), dealt.end());
  std::iota(every.begin(), every.end(), 3u);
  EXPECT_EQ(dealt, every);
  EXPECT_TRUE(std::equal(offsets.begin(), offsets.begin() + 45, offsets.begin() + 45));
  // Only R >= 2M + 2 leaves room for a shift.
  EXPECT_TRUE(significance::shift_possible(8, 3));
  EXPECT_FALSE(significance::shift_possible(7, 3));
  significance::surrogate_rows(SurrogateKind::shift, 3, 0, 3, std::span<std::uint32_t>(rows).first(8));
  EXPECT_EQ(rows[0], 4u);  // the only offset, 4
}

// The streams are the standard's Mersenne Twister and draws of our own, so
// every compiler gives these rows (the GCC, libc++ and MinGW builds run this).
TEST(SurrogateRows, TheSameSeedGivesTheSameRowsOnEveryLibrary) {
  std::vector<std::uint32_t> rows(10), again(10);
  significance::surrogate_rows(SurrogateKind::shuffle, 12345, 6, 1, rows);
  significance::surrogate_rows(SurrogateKind::shuffle, 12345, 6, 1, again);
  EXPECT_EQ(rows, again);
  significance::surrogate_rows(SurrogateKind::shuffle, 12345, 7, 1, again);
  EXPECT_NE(rows, again);
  std::mt19937_64 stream = significance::surrogate_stream(0, 0);
  std::mt19937_64 standard(5489u);
  standard.discard(9999);
  EXPECT_EQ(standard(), 9981545732273789042u);  // the standard's check of the engine
  std::uint64_t state = 0;
  EXPECT_EQ(significance::splitmix64(state), 0xE220A8397B1DCDAFu);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(significance::draw_below(stream, 7), 7u);
  EXPECT_EQ(significance::draw_below(stream, 1), 0u);
}

// Case after case of random data: the measured search is mexquendel's and
// every surrogate's level bests are those of mexquendel on its data.
TEST(SignificanceSearch, EverySearchIsMexquendelsOnItsData) {
  std::mt19937 random(25);
  for (int c = 0; c < 32; ++c) {
    const SearchInputs inputs = random_inputs(random);
    const double qualms = c % 2, kind = 1 + (c / 2) % 2;
    TempWorkingDirectory folder;
    standin::Host host;
    set_search_globals(host, {qualms, 1.0, 1.0, missing_class, 2.0});
    const standin::CallResult plain = search(host, inputs);
    ASSERT_TRUE(plain.ok()) << plain.error.value_or("interrupted");
    const std::string plain_report = read_file("REPORT.DAT");
    std::filesystem::remove("REPORT.DAT");
    const standin::CallResult tested = significance_call(host, inputs, {5, kind, 11});
    bool other_column = false;
    for (std::size_t v = 0; v < inputs.mask.cols; ++v) {
      bool output = false, input = false;
      for (std::size_t row = 0; row < inputs.mask.rows; ++row) {
        output = output || inputs.mask.at(row, v) >= 1.0;
        input = input || inputs.mask.at(row, v) <= -1.0;
      }
      other_column = other_column || (input && !output);
    }
    if (kind == 2 && !other_column) {
      EXPECT_EQ(tested.error_id, "qualitative_significance:noOtherColumn");
      continue;
    }
    ASSERT_TRUE(tested.ok()) << tested.error.value_or("interrupted");
    EXPECT_EQ(tested.blocks_left, 0u);
    EXPECT_EQ(read_file("REPORT.DAT"), plain_report) << "case " << c;
    for (std::size_t o = 0; o < 5; ++o) EXPECT_EQ(bits(tested.output(2 + o)), bits(plain.output(o))) << "case " << c;
    const Matrix& table = tested.output(0);
    ASSERT_EQ(table.rows, plain.output(3).rows);
    ASSERT_EQ(table.cols, 5u);
    set_search_globals(host, {qualms, 0.0, 1.0, missing_class, 1.0});
    for (std::size_t s = 0; s < 5; ++s) {
      const standin::CallResult surrogate = search(host, reordered(inputs, static_cast<SurrogateKind>(kind), 11, s));
      ASSERT_TRUE(surrogate.ok());
      EXPECT_EQ(column_bits(table, s), bits(surrogate.output(3))) << "case " << c << ", surrogate " << s;
    }
    EXPECT_TRUE(std::isnan(tested.output(1).values[0]));  // no mask named
  }
}

// Data with no missing class, where each candidate is measured on a batch of
// surrogates at once: every surrogate's level bests are still those of
// mexquendel on its data, for memberships all above 0 (no window counts),
// with zeros, negatives, NaNs and values above 1 among them, either quality
// and several batch sizes (17 surrogates on 1, 2 and 3 threads, and as two
// parts), each surrogate's candidates that cannot pass its best so far left
// unmeasured.
TEST(SignificanceSearch, BatchesOfSurrogatesAreMexquendelsOnTheirData) {
  enum class Memberships { positive, zeros_and_nans };
  struct Case {
    Memberships memberships;
    double qualms, kind, threads;
  };
  const Case cases[] = {
      {Memberships::positive, 1, 1, 1},       {Memberships::positive, 0, 1, 2},
      {Memberships::positive, 1, 2, 3},       {Memberships::positive, 0, 2, 1},
      {Memberships::zeros_and_nans, 1, 1, 2}, {Memberships::zeros_and_nans, 0, 1, 3},
      {Memberships::zeros_and_nans, 1, 2, 1}, {Memberships::zeros_and_nans, 0, 2, 2},
  };
  std::mt19937 random(2501);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  constexpr std::size_t count = 17;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const Case& at = cases[c];
    // 3 variables over 90 rows, 2 to 4 classes each; mask of depth 3, the
    // last variable's last row the output, every other entry a candidate.
    const std::size_t recordings = 90, variables = 3, depth = 3;
    SearchInputs inputs;
    inputs.classes = filled(recordings, variables, 0.0);
    inputs.memberships = filled(recordings, variables, 1.0);
    for (std::size_t v = 0; v < variables; ++v) {
      const int classes = pick(2, 4);
      for (std::size_t t = 0; t < recordings; ++t) {
        inputs.classes.values[v * recordings + t] = pick(0, classes - 1);
        double& m = inputs.memberships.values[v * recordings + t];
        m = std::uniform_real_distribution<double>(0.25, 1.0)(random);
        if (at.memberships == Memberships::zeros_and_nans && pick(0, 9) == 0)
          m = std::array<double, 6>{0.0, -0.0, -0.5, std::nan(""), 1.5, HUGE_VAL}[static_cast<std::size_t>(pick(0, 5))];
      }
    }
    inputs.mask = filled(depth, variables, -1.0);
    inputs.mask.values.back() = 1.0;
    inputs.max_comp = standin::scalar(4.0);
    standin::Host host;
    set_search_globals(host, {at.qualms, 0.0, 1.0, 0.0, at.threads});
    const standin::CallResult tested = significance_call(host, inputs, {double{count}, at.kind, 3});
    ASSERT_TRUE(tested.ok()) << tested.error.value_or("interrupted");
    set_search_globals(host, {at.qualms, 0.0, 1.0, 0.0, 1.0});
    for (std::size_t s = 0; s < count; ++s) {
      const standin::CallResult surrogate = search(host, reordered(inputs, static_cast<SurrogateKind>(at.kind), 3, s));
      ASSERT_TRUE(surrogate.ok());
      EXPECT_EQ(column_bits(tested.output(0), s), bits(surrogate.output(3))) << "case " << c << ", surrogate " << s;
    }
    // As two parts, batched otherwise, the same table.
    set_search_globals(host, {at.qualms, 0.0, 1.0, 0.0, at.threads});
    std::vector<std::uint64_t> joined;
    for (const auto& part : {standin::matrix(1, 2, {1, 6}), standin::matrix(1, 2, {7, 11})}) {
      const standin::CallResult r =
          significance_call(host, inputs, {double{count}, at.kind, 3, standin::zeros(0, 0), part}, 2);
      ASSERT_TRUE(r.ok()) << r.error.value_or("interrupted");
      const std::vector<std::uint64_t> b = bits(r.output(0));
      joined.insert(joined.end(), b.begin(), b.end());
    }
    EXPECT_EQ(joined, bits(tested.output(0))) << "case " << c;
  }
}

// Threads and parts change no bit of the table; a named mask's quality is
// the one the search found for it.
TEST(SignificanceSearch, ThreadsAndPartsChangeNothing) {
  std::mt19937 random(7);
  const SearchInputs inputs = random_inputs(random);
  standin::Host host;
  std::vector<std::vector<std::uint64_t>> tables;
  for (const double threads : {1.0, 2.0, 3.0, 8.0}) {
    set_search_globals(host, {1.0, 0.0, 1.0, missing_class, threads});
    const standin::CallResult r = significance_call(host, inputs, {9, 1, 5});
    ASSERT_TRUE(r.ok()) << r.error.value_or("interrupted");
    tables.push_back(bits(r.output(0)));
    // The best mask of level 1, named, has the level's quality.
    TestCall named{9, 1, 5};
    const Matrix& masks = r.output(6);
    named.named = standin::zeros(inputs.mask.rows, inputs.mask.cols);
    std::copy_n(masks.values.begin(), named.named.values.size(), named.named.values.begin());
    const standin::CallResult n = significance_call(host, inputs, named);
    ASSERT_TRUE(n.ok()) << n.error.value_or("interrupted");
    if (r.output(5).values[0] > 0.0) {
      EXPECT_EQ(bits(n.output(1).values[0]), bits(r.output(5).values[0]));
    }
  }
  for (const auto& table : tables) EXPECT_EQ(table, tables[0]);
  // Surrogates 1-4 and 5-9 as two parts give the table's columns.
  set_search_globals(host, {1.0, 1.0, 1.0, missing_class, 2.0});
  TempWorkingDirectory folder;
  std::vector<std::uint64_t> joined;
  for (const auto& part : {standin::matrix(1, 2, {1, 4}), standin::matrix(1, 2, {5, 5})}) {
    const standin::CallResult r = significance_call(host, inputs, {9, 1, 5, standin::zeros(0, 0), part}, 2);
    ASSERT_TRUE(r.ok()) << r.error.value_or("interrupted");
    const std::vector<std::uint64_t> b = bits(r.output(0));
    joined.insert(joined.end(), b.begin(), b.end());
  }
  EXPECT_EQ(joined, tables[0]);
  EXPECT_FALSE(file_exists("REPORT.DAT"));  // a part writes no report
}

// Every fault is found before anything is written.
TEST(SignificanceSearch, FaultsComeFirstAndWriteNothing) {
  SearchInputs inputs = geometry_inputs();  // 4 x 2 data, mask [-1 -1; -1 1]
  const Matrix no_mask = standin::zeros(0, 0);
  // 8 rows, whose mask reads the output's own past alone.
  const SearchInputs univariate{filled(8, 2, 1.0), filled(8, 2, 1.0), standin::matrix(2, 2, {-1, 0, 1, 0}),
                                standin::scalar(0.0)};
  struct Case {
    const char* name;
    TestCall call;
    int nlhs;
    std::string id;
    const SearchInputs* data = nullptr;
  };
  const std::vector<Case> cases = {
      {"N of 0", {0}, 7, "badSurrogateCount"},
      {"N not whole", {2.5}, 7, "badSurrogateCount"},
      {"N NaN", {testing_support::nan}, 7, "badSurrogateCount"},
      {"N past 2^31", {4294967296.0}, 7, "badSurrogateCount"},
      {"surrogate 3", {4, 3}, 7, "unknownSurrogate"},
      {"negative seed", {4, 1, -1}, 7, "badSeed"},
      {"named input outside the candidates", {4, 1, 7, standin::matrix(2, 2, {0, 0, 0, 1})}, 7, "notACandidate"},
      {"named mask without the output", {4, 1, 7, standin::matrix(2, 2, {-1, 0, 0, 0})}, 7, "notACandidate"},
      {"named mask of another size", {4, 1, 7, standin::matrix(1, 2, {-1, 1})}, 7, "notACandidate"},
      {"named output where an input is", {4, 1, 7, standin::matrix(2, 2, {1, 0, -1, 1})}, 7, "notACandidate"},
      {"part past N", {4, 1, 7, no_mask, standin::matrix(1, 2, {3, 3})}, 2, "badPart"},
      {"part of -1 surrogates", {4, 1, 7, no_mask, standin::matrix(1, 2, {1, -1})}, 2, "badPart"},
      {"a part with the search's outputs", {4, 1, 7, no_mask, standin::matrix(1, 2, {1, 2})}, 7, "badCall"},
      {"a shift with no room", {4, 2}, 7, "shiftTooLong"},
      {"a shift with no other column", {4, 2}, 7, "noOtherColumn", &univariate},
      {"three outputs", {4}, 3, "badCall"},
  };
  for (const Case& c : cases) {
    TempWorkingDirectory folder;
    standin::Host host;
    set_search_globals(host, {0.0, 1.0, 1.0, 0.0});
    const standin::CallResult r = significance_call(host, c.data != nullptr ? *c.data : inputs, c.call, c.nlhs);
    EXPECT_EQ(r.error_id, std::string("qualitative_significance:") + c.id) << c.name << ": " << r.error.value_or("");
    EXPECT_EQ(r.blocks_left, 0u) << c.name;
    EXPECT_FALSE(file_exists("REPORT.DAT")) << c.name;
  }
  // mexquendel's checks come first, under the test's name.
  standin::Host host;
  const standin::CallResult r = significance_call(host, inputs, {0});
  EXPECT_EQ(r.error_id, "qualitative_significance:undeclaredGlobal");
  EXPECT_EQ(r.error.value_or(""), "Falta declarar la variable global qualms");
  set_search_globals(host, {0.0, 0.0, 2.0, 0.0});
  EXPECT_EQ(significance_call(host, inputs, {4}).error_id, "qualitative_significance:notLevelSearch");
  set_search_globals(host, {0.0, 0.0, 1.0, 0.0});
  inputs.mask = standin::matrix(1, 2, {-1, -1});
  EXPECT_EQ(significance_call(host, inputs, {4}).error_id, "qualitative_significance:noOutputs");
}

// The user's interrupt stops the measured search, and the surrogates on one
// thread (asked between candidates), with every block released. (Several
// workers are asked while they run, which a test cannot time: a batch may
// end before the first question.)
TEST(SignificanceSearch, AnInterruptStopsTheSearches) {
  std::mt19937 random(3);
  const SearchInputs inputs = random_inputs(random);
  struct Case {
    double threads;
    std::size_t polls;
    bool part;
  };
  TestCall part{400};
  part.part = standin::matrix(1, 2, {1, 400});
  // How often the surrogates of the part ask on one thread (the data, and
  // so the candidates, differ between standard libraries): the last
  // question stops them too.
  std::size_t asked = 0;
  {
    standin::Host host;
    set_search_globals(host, {0.0, 0.0, 1.0, missing_class, 1.0});
    const standin::CallResult whole = significance_call(host, inputs, part, 2);
    ASSERT_TRUE(whole.ok()) << *whole.error;
    asked = whole.interrupt_polls;
    ASSERT_GT(asked, 3u);
  }
  for (const Case& c :
       {Case{1, 0, false}, Case{4, 0, false}, Case{1, 0, true}, Case{1, 3, true}, Case{1, asked - 1, true}}) {
    standin::Host host;
    set_search_globals(host, {0.0, 0.0, 1.0, missing_class, c.threads});
    host.interrupt_after(c.polls);
    const standin::CallResult r = significance_call(host, inputs, c.part ? part : TestCall{400}, c.part ? 2 : 7);
    EXPECT_TRUE(r.interrupted) << c.threads << " threads, " << c.polls << " polls";
    EXPECT_EQ(r.blocks_left, 0u);
  }
}

}  // namespace
