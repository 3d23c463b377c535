// The model's row count, its fill and the repeat check against their plain forms on random
// masks and data, bit for bit: every kind of missing-data value, memberships
// of -0 and NaN payloads, saturated codes, and rows left over at the bottom.
#include "tests/reference/io_model_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/int_conversion.h"
#include "io_model/io_model.h"
#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using testing_support::bits;
using testing_support::int32_max;
using testing_support::int32_min;
using testing_support::nan;

// A mask of depth × cols codes, column by column, whose inputs are numbered 1
// to n_in and outputs 1 to n_out in a random order; outputs in the last row.
std::vector<std::int32_t> random_mask(std::mt19937& rng, std::size_t depth, std::size_t cols) {
  for (;;) {
    std::vector<std::int32_t> kind(depth * cols);  // 0 unused, -1 input, +1 output
    for (std::size_t c = 0; c < cols; ++c)
      for (std::size_t r = 0; r < depth; ++r) {
        const int draw = std::uniform_int_distribution<int>(0, 2)(rng);
        kind[c * depth + r] = draw == 0 ? 0 : (draw == 2 && r + 1 == depth) ? 1 : -1;
      }
    std::vector<std::int32_t> inputs, outputs;
    for (const std::int32_t k : kind) {
      if (k < 0) inputs.push_back(-static_cast<std::int32_t>(inputs.size()) - 1);
      if (k > 0) outputs.push_back(static_cast<std::int32_t>(outputs.size()) + 1);
    }
    if (inputs.empty() || outputs.empty()) continue;
    std::shuffle(inputs.begin(), inputs.end(), rng);
    std::shuffle(outputs.begin(), outputs.end(), rng);
    std::size_t a = 0, b = 0;
    for (std::int32_t& k : kind) k = k < 0 ? inputs[a++] : k > 0 ? outputs[b++] : 0;
    return kind;
  }
}

TEST(FillModel, AgreesBitForBitWithThePlainFill) {
  std::mt19937 rng(1222);
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng); };
  const double miss_values[] = {-1.0, 0.0, -0.0, nan, 0.5, -0.5, 2.5};
  const std::int32_t class_values[] = {-1, 0, 1, 2, 3, 2, int32_min, int32_max};
  const double membership_values[] = {0.5,
                                      0.75,
                                      1.0,
                                      0.2,
                                      -0.0,
                                      nan,
                                      std::bit_cast<double>(0x7FF8'0000'0000'1234u),
                                      std::bit_cast<double>(0xFFF0'0000'0000'0001u)};
  std::size_t left_over = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    // Mostly short data; every tenth case long enough for runs across many hundreds of windows.
    const std::size_t rows = trial % 10 == 0 ? 200 + pick(1000) : 1 + pick(40);
    const std::size_t depth = 1 + pick(std::min<std::size_t>(rows, 4));
    const std::size_t cols = depth == 1 ? 2 + pick(3) : 1 + pick(4);  // room for an input and an output
    const std::vector<std::int32_t> codes = random_mask(rng, depth, cols);
    const io_model::Mask mask{codes, depth, cols};
    const io_model::MaskAnalysis analysis = io_model::analyse_mask(mask);
    ASSERT_FALSE(analysis.fault);
    std::vector<std::int32_t> position_values(2 * analysis.counts.n_total);
    const io_model::ModelPositions positions{position_values, analysis.counts.n_total};
    ASSERT_FALSE(io_model::build_model_positions(positions, mask, analysis.counts));

    // Few missing classes in some cases, many in others.
    const double missing_share = std::uniform_real_distribution<double>(0, trial % 10 == 0 ? 0.01 : 0.3)(rng);
    common::MissingData missing;
    missing.value = miss_values[pick(std::size(miss_values))];
    missing.code = common::truncate_to_int32(missing.value);
    std::vector<std::int32_t> classes(rows * cols), sides(rows * cols);
    std::vector<double> memberships(rows * cols);
    for (std::size_t i = 0; i < rows * cols; ++i) {
      classes[i] =
          std::bernoulli_distribution(missing_share)(rng) ? missing.code : class_values[pick(std::size(class_values))];
      memberships[i] = membership_values[pick(std::size(membership_values))];
      sides[i] = std::uniform_int_distribution<std::int32_t>(-2, 2)(rng);
    }
    const io_model::Data data{classes, memberships, sides, rows};
    const io_model::WindowDropping dropping = io_model::window_dropping(missing);
    const std::size_t model_rows = io_model::count_model_rows(positions, data, depth, dropping);
    ASSERT_EQ(model_rows, io_model::reference::count_model_rows(positions, data, depth, dropping));
    const std::size_t cells = model_rows * positions.n_total;

    std::vector<double> expected_c(cells, 0.0), expected_u(cells, 0.0), expected_s(cells, 0.0);
    io_model::reference::fill_model(data, {expected_c, expected_u, expected_s, model_rows}, dropping, depth, positions);
    std::vector<double> actual_c(cells, standin::unwritten), actual_u(cells, standin::unwritten),
        actual_s(cells, standin::unwritten);
    io_model::fill_model(data, {actual_c, actual_u, actual_s, model_rows}, dropping, depth, positions);
    for (std::size_t cell = 0; cell < cells; ++cell) {
      ASSERT_EQ(bits(actual_c[cell]), bits(expected_c[cell])) << "class cell " << cell;
      ASSERT_EQ(bits(actual_u[cell]), bits(expected_u[cell])) << "membership cell " << cell;
      ASSERT_EQ(bits(actual_s[cell]), bits(expected_s[cell])) << "side cell " << cell;
    }
    if (dropping.in_fill && !dropping.in_row_count && model_rows != 0) ++left_over;
  }
  EXPECT_GT(left_over, 300u);  // the cases with a code of 0 and a value that is not zero
}

// The sorted repeat check finds a repeat exactly where the plain check does,
// with the messages in their order: placement, inputs and outputs, repeats, gaps.
TEST(RepeatCheck, AgreesWithThePlainCheck) {
  std::mt19937 rng(8);
  const std::string repeated = "ERROR: La m\xE0scara te entrades repetides.";
  std::size_t repeats = 0;
  for (int trial = 0; trial < 5000; ++trial) {
    const std::size_t cols = 1 + std::uniform_int_distribution<std::size_t>(0, 5)(rng);
    const std::int32_t codes_drawn[] = {0, 0, -1, -2, -3, 1, 2, int32_min, int32_max};
    std::vector<std::int32_t> codes(cols);
    for (std::int32_t& code : codes)
      code = codes_drawn[std::uniform_int_distribution<std::size_t>(0, std::size(codes_drawn) - 1)(rng)];
    const io_model::Mask mask{codes, 1, cols};
    const io_model::MaskAnalysis analysis = io_model::analyse_mask(mask);
    if (analysis.fault) continue;
    std::vector<std::int32_t> position_values(2 * analysis.counts.n_total);
    const host::Fault fault =
        io_model::build_model_positions({position_values, analysis.counts.n_total}, mask, analysis.counts);
    const bool plain = io_model::reference::has_repeated_codes(codes);
    EXPECT_EQ(fault && fault.message == repeated, plain) << ::testing::PrintToString(codes);
    repeats += plain ? 1 : 0;
  }
  EXPECT_GT(repeats, 500u);
}

}  // namespace
