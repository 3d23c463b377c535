// Tests of the entropy, uncertainty reduction and quality of a behavior matrix.
#include "tests/reference/quality_measure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/test_support.h"

namespace mask_search::reference {
namespace {

using testing_support::bits;

// A filled behavior matrix from its conditional probabilities, one row per input
// state, and the input-state probabilities; the headers stay 0.
struct FilledMatrix {
  std::vector<float> cells;
  std::vector<float> input_states;
  BehaviorMatrix matrix;

  FilledMatrix(const std::vector<std::vector<float>>& rows, const std::vector<float>& probabilities)
      : cells((rows.size() + 1) * (rows.at(0).size() + 1), 0.0f), input_states(rows.size() + 1, 0.0f) {
    matrix = {cells, input_states, rows.size() + 1, rows[0].size() + 1};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      input_states[i + 1] = probabilities[i];
      for (std::size_t j = 0; j < rows[i].size(); ++j) matrix.cell(i + 1, j + 1) = rows[i][j];
    }
  }
};

const double log2_constant = static_cast<double>(0.30103f);

TEST(QualityMeasure, TwoStateExample) {
  // p = (0.5, 0.5), rows (1, 0) and (0.5, 0.5), two output states.
  const FilledMatrix filled({{1.0f, 0.0f}, {0.5f, 0.5f}}, {0.5f, 0.5f});
  const ComplexityTerms shape{.variables = 3, .entries = 2, .depth = 2, .span = 2};

  // Written out: row 1 adds 1·log10(1) = 0; row 2 adds twice 0.5·log10(0.5).
  const double row2 = 0.5 * std::log10(0.5) / log2_constant + 0.5 * std::log10(0.5) / log2_constant;
  const float expected_h = -static_cast<float>(row2 * 0.5);
  const double largest_entropy = std::log10(2.0) / log2_constant;
  const float expected_u = static_cast<float>(1.0 - static_cast<double>(expected_h) / largest_entropy);

  const Measures observed = measure_quality(filled.matrix, shape, 1, 0.8f);
  EXPECT_EQ(bits(observed.entropy), bits(expected_h));
  // The bias of the constant puts H one step below 0.5 and log2 2 below 1.
  EXPECT_EQ(observed.entropy, std::nextafter(0.5f, 0.0f));
  EXPECT_LT(largest_entropy, 1.0);
  EXPECT_EQ(bits(observed.reduction), bits(expected_u));
  EXPECT_EQ(observed.reduction, 0.5f);
  EXPECT_EQ(bits(observed.quality), bits(0.4f));

  // Complexity-weighted: U / ((2·2·3) / 2) = 0.5 / 6.
  const Measures weighted = measure_quality(filled.matrix, shape, 0, 0.8f);
  EXPECT_EQ(bits(weighted.quality), bits(static_cast<float>(1.0 / 12.0)));
  EXPECT_EQ(bits(weighted.entropy), bits(expected_h));
}

TEST(QualityMeasure, DeterminedBehaviourGivesNegativeZeroEntropy) {
  // Every input state leads to one output state; the third has no mass.
  const FilledMatrix filled({{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}, {0.25f, 0.75f, 0.0f});
  const Measures measures =
      measure_quality(filled.matrix, {.variables = 2, .entries = 2, .depth = 1, .span = 1}, 1, 0.6f);
  EXPECT_EQ(bits(measures.entropy), bits(-0.0f));
  EXPECT_EQ(measures.reduction, 1.0f);
  EXPECT_EQ(bits(measures.quality), bits(0.6f));
}

TEST(QualityMeasure, OneOutputStateHasFullReduction) {
  const FilledMatrix filled({{1.0f}, {1.0f}}, {0.5f, 0.5f});
  const Measures measures =
      measure_quality(filled.matrix, {.variables = 1, .entries = 2, .depth = 2, .span = 2}, 1, 0.2f);
  EXPECT_EQ(bits(measures.entropy), bits(-0.0f));
  EXPECT_EQ(measures.reduction, 1.0f);
  EXPECT_EQ(bits(measures.quality), bits(0.2f));
}

TEST(QualityMeasure, EmptyMatrix) {
  // No usable window: a 2 × 2 matrix of zeros and a vector of zeros.
  const FilledMatrix filled({{0.0f}}, {0.0f});
  const ComplexityTerms shape{.variables = 3, .entries = 2, .depth = 2, .span = 1};
  const Measures observed = measure_quality(filled.matrix, shape, 1, 0.0f);
  EXPECT_EQ(observed.entropy, 0.0f);
  EXPECT_EQ(observed.reduction, 1.0f);
  EXPECT_EQ(bits(observed.quality), bits(0.0f));
  // M / (span·P·N) = 2 / 6.
  const Measures weighted = measure_quality(filled.matrix, shape, 0, 0.0f);
  EXPECT_EQ(bits(weighted.quality), bits(static_cast<float>(1.0 / (6.0 / 2.0))));
}

TEST(QualityMeasure, QualitySwitch) {
  // A determined matrix: U = 1.
  const FilledMatrix determined({{1.0f, 0.0f}}, {1.0f});
  const ComplexityTerms shape{.variables = 1, .entries = 2, .depth = 3, .span = 1};
  // U = 1, span 1, P = 2, N = 1, M = 3: Q = 1 / (2 / 3) = 1.5, above 1.
  EXPECT_EQ(measure_quality(determined.matrix, shape, 0, 0.3f).quality, 1.5f);
  // Any switch other than 0 weighs U by the observation ratio.
  for (int quality_switch : {1, 5, -2})
    EXPECT_EQ(bits(measure_quality(determined.matrix, shape, quality_switch, 0.3f).quality), bits(0.3f))
        << quality_switch;
}

TEST(QualityMeasure, ThreeOutputStates) {
  // One input state spread (0.5, 0.25, 0.25): H = 1.5 bits less the bias,
  // Hmax = log2 3.
  const FilledMatrix filled({{0.5f, 0.25f, 0.25f}}, {1.0f});
  const double s = 0.5 * std::log10(0.5) / log2_constant + 0.25 * std::log10(0.25) / log2_constant +
                   0.25 * std::log10(0.25) / log2_constant;
  const float expected_h = -static_cast<float>(s * 1.0);
  const float expected_u = static_cast<float>(1.0 - expected_h / (std::log10(3.0) / log2_constant));
  const Measures measures =
      measure_quality(filled.matrix, {.variables = 2, .entries = 2, .depth = 2, .span = 2}, 7, 0.5f);
  EXPECT_EQ(bits(measures.entropy), bits(expected_h));
  EXPECT_EQ(bits(measures.reduction), bits(expected_u));
  EXPECT_EQ(bits(measures.quality), bits(0.5f * expected_u));
}

}  // namespace
}  // namespace mask_search::reference
