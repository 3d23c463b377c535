// regenerate_samples against the plain regeneration on random class lists and
// samples, bit for bit: repeated and saturated FROM codes, ranges too wide for
// a direct table, missing samples of every kind of missing-data value, and the
// first faulty sample's message.
#include "tests/regeneration/regeneration_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/int_conversion.h"
#include "regeneration/regeneration.h"
#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using regeneration::Shape;
using testing_support::bits;
using testing_support::int32_max;
using testing_support::int32_min;
using testing_support::nan;

struct Case {
  std::vector<std::int32_t> from;
  std::vector<double> to;
  std::vector<std::int32_t> classes;
  std::vector<double> memberships;
  std::vector<std::int32_t> sides;
  common::MissingData missing;
  Shape shape = Shape::bell;
};

Case random_case(std::mt19937& rng, bool long_case) {
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  Case c;
  const double miss_values[] = {-1.0, 0.0, -0.0, nan, 0.5, 3.0, -2.5};
  c.missing.value = miss_values[pick(std::size(miss_values))];
  c.missing.code = common::truncate_to_int32(c.missing.value);
  c.shape = chance(0.5) ? Shape::bell : Shape::triangle;

  // Codes from a narrow range, or spread over the whole 32 bits; repeats come often.
  const std::size_t n = pick(9);
  const bool wide = chance(0.4);
  for (std::size_t j = 0; j < n; ++j) {
    std::int32_t code = std::uniform_int_distribution<std::int32_t>(-3, 6)(rng);
    if (wide) {
      const std::int32_t wide_codes[] = {int32_min, int32_max, -1'000'000'000, 999'999'999, 5};
      code = chance(0.6) ? wide_codes[pick(std::size(wide_codes))] : std::uniform_int_distribution<std::int32_t>()(rng);
    }
    c.from.push_back(code);
  }
  double landmark = std::uniform_real_distribution<double>(-50, 50)(rng);
  for (std::size_t j = 0; j < n; ++j) {
    c.to.push_back(landmark);
    if (!chance(0.1)) landmark += std::uniform_real_distribution<double>(0, 20)(rng);  // or equal landmarks
    c.to.push_back(landmark);
  }

  // Long cases run over many chunks of samples, with fewer faults.
  const std::size_t m = long_case ? 200 + pick(1500) : pick(60);
  const double fault_chance = long_case ? 0.0002 : 0.003;
  for (std::size_t i = 0; i < m; ++i) {
    std::int32_t code = c.missing.code;
    const double draw = std::uniform_real_distribution<double>()(rng);
    if (n != 0 && draw < 0.8) code = c.from[pick(n)];
    if (draw > 1.0 - fault_chance) code = std::uniform_int_distribution<std::int32_t>()(rng);  // mostly in no column
    c.classes.push_back(code);
    double u = chance(0.1) ? (chance(0.5) ? 0.5 : 1.0) : std::uniform_real_distribution<double>(0.5, 1.0)(rng);
    if (chance(fault_chance)) u = chance(0.5) ? nan : 0.3;
    c.memberships.push_back(u);
    std::int32_t side = std::uniform_int_distribution<std::int32_t>(-1, 1)(rng);
    if (chance(fault_chance)) side = chance(0.5) ? 2 : int32_min;
    c.sides.push_back(side);
  }
  return c;
}

TEST(RegenerateSamples, AgreesBitForBitWithThePlainRegeneration) {
  std::mt19937 rng(20261222);
  std::size_t faults = 0;
  std::size_t wide_lookups = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const Case c = random_case(rng, trial % 10 == 0);
    SCOPED_TRACE(trial);
    const regeneration::Samples samples{c.classes, c.memberships, c.sides};
    const regeneration::ClassList classes{c.from, c.to};
    std::vector<double> expected(c.classes.size(), 0.0);
    const regeneration_reference::Result reference =
        regeneration_reference::regenerate_samples(samples, classes, expected, c.missing, c.shape);
    std::vector<double> actual(c.classes.size(), standin::unwritten);
    common::Fault fault;
    ASSERT_TRUE(
        standin::Host{}
            .run([&] { fault = regeneration::regenerate_samples(samples, classes, actual, c.missing, c.shape); })
            .ok());
    ASSERT_EQ(fault.message == nullptr, reference.fault.message == nullptr);
    if (fault) {
      EXPECT_EQ(std::string(fault.message), reference.fault.message);
      ++faults;
    }
    if (!regeneration::direct_lookup_fits(c.from)) ++wide_lookups;
    for (std::size_t i = 0; i < reference.written; ++i)
      ASSERT_EQ(bits(actual[i]), bits(expected[i])) << "sample " << i << ": " << actual[i] << " " << expected[i];
  }
  // The random cases reach faults and the sorted lookup often enough to matter.
  EXPECT_GT(faults, 200u);
  EXPECT_GT(wide_lookups, 1000u);
}

// Every code finds its first column, whichever form the lookup takes, and a
// code in no column finds none, at the ends of the 32-bit range too.
TEST(ColumnLookup, FindsTheFirstColumnOfEveryCode) {
  const std::vector<std::vector<std::int32_t>> lists{
      {3, 1, 3, 2, 1}, {int32_min, 0, int32_max, int32_min, 0}, {-5, 1030, 2, 1030}, {-5, 1031, 2, 1031}, {7},
  };
  for (const std::vector<std::int32_t>& from : lists) {
    SCOPED_TRACE(::testing::PrintToString(from));
    const bool direct = regeneration::direct_lookup_fits(from);
    std::vector<std::int32_t> direct_block(2000, 0);  // zero-filled, as from the host
    std::vector<std::int64_t> sorted_block(from.size(), 0);
    void* block = direct ? static_cast<void*>(direct_block.data()) : static_cast<void*>(sorted_block.data());
    const regeneration::ColumnLookup lookup = regeneration::build_column_lookup(from, block);
    EXPECT_EQ(lookup.direct.empty(), !direct);
    for (std::size_t j = 0; j < from.size(); ++j)
      EXPECT_EQ(lookup.column_of(from[j]), std::find(from.begin(), from.end(), from[j]) - from.begin());
    for (const std::int32_t absent : {int32_min + 1, -6, 4, 1029, int32_max - 1}) {
      if (std::find(from.begin(), from.end(), absent) != from.end()) continue;
      EXPECT_EQ(lookup.column_of(absent), regeneration::ColumnLookup::none) << absent;
    }
  }
}

}  // namespace
