// The mask checks of the input/output model and the model positions they give.
#include "io_model/io_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::int32_max;
using testing_support::int32_min;
using testing_support::nan;

struct MaskCase {
  std::size_t depth, cols;
  std::vector<std::int32_t> by_rows;
  std::optional<std::string> error;
  std::vector<std::int32_t> positions = {};  // mask rows of the model columns, then their mask columns
};

// Analyses the mask and builds its positions as the gateway does; the fault, or the positions.
void expect_mask(const MaskCase& c) {
  std::vector<std::int32_t> codes(c.by_rows.size());
  for (std::size_t r = 0; r < c.depth; ++r)
    for (std::size_t col = 0; col < c.cols; ++col) codes[col * c.depth + r] = c.by_rows[r * c.cols + col];
  SCOPED_TRACE(::testing::PrintToString(c.by_rows));
  const io_model::Mask mask{codes, c.depth, c.cols};
  const io_model::MaskAnalysis analysis = io_model::analyse_mask(mask);
  host::Fault fault = analysis.fault;
  std::vector<std::int32_t> positions(2 * analysis.counts.n_total);
  if (!fault) fault = io_model::build_model_positions({positions, analysis.counts.n_total}, mask, analysis.counts);
  if (c.error) {
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault.message, *c.error);
    return;
  }
  ASSERT_FALSE(fault) << fault.message;
  EXPECT_EQ(positions, c.positions);
}

TEST(MaskChecks, CountPlaceAndNumberTheEntries) {
  const std::string placement = "ERROR: Outputs must only appear in last row of the MASK.";
  const std::string both = "ERROR: The MASK must have inputs and outputs.";
  const std::string repeated = "ERROR: La m\xE0scara te entrades repetides.";
  const std::string gaps = "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps.";
  const std::vector<MaskCase> cases{
      {2, 2, {-1, 0, -2, 1}, std::nullopt, {0, 1, 1, 0, 0, 1}},
      {2, 2, {-2, 0, -1, 1}, std::nullopt, {1, 0, 1, 0, 0, 1}},
      {2, 2, {-1, -2, 2, 1}, std::nullopt, {0, 0, 1, 1, 0, 1, 1, 0}},  // outputs by number too
      {1, 2, {1, -1}, std::nullopt, {0, 0, 1, 0}},
      {2, 2, {0, 1, -1, 0}, placement},
      {2, 2, {0, 1, -1, -1}, placement},  // placement is checked before repeats
      {2, 2, {0, 0, 0, 0}, both},
      {2, 2, {-1, 0, -2, 0}, both},
      {1, 2, {1, 2}, both},
      {0, 2, {}, both},
      {2, 2, {-1, 0, -1, 1}, repeated},  // repeated, and -2 missing: the repeat is reported
      {1, 3, {-1, 1, 1}, repeated},
      {2, 2, {-1, -3, 0, 1}, gaps},
      {2, 2, {-1, 0, -2, 2}, gaps},
      {2, 2, {int32_min, 0, -1, 1}, gaps},  // the number of INT32_MIN is past every model column
      {2, 2, {-1, 0, 0, int32_max}, gaps},
  };
  for (const MaskCase& c : cases) expect_mask(c);
}

// Which windows the row count and the fill drop, for each kind of missing-data value.
TEST(WindowDropping, RowsFollowTheCodeTheFillFollowsTheValue) {
  struct Case {
    double value;
    std::int32_t code;
    bool in_row_count, in_fill;
  };
  const Case cases[] = {
      {0.0, 0, false, false}, {-0.0, 0, false, false}, {nan, 0, false, false},  // zero: nothing dropped
      {-1.0, -1, true, true}, {1.5, 1, true, true},    {-2.7, -2, true, true},  // at least 1 away from 0
      {0.5, 0, false, true},  {-0.5, 0, false, true},                           // code 0, value not zero
  };
  for (const Case& c : cases) {
    const io_model::WindowDropping dropping = io_model::window_dropping({c.value, c.code});
    EXPECT_EQ(dropping.miss_code, c.code) << c.value;
    EXPECT_EQ(dropping.in_row_count, c.in_row_count) << c.value;
    EXPECT_EQ(dropping.in_fill, c.in_fill) << c.value;
  }
}

}  // namespace
