// The class-list checks and the class shapes of the regeneration.
#include "regeneration/regeneration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using regeneration::ClassShape;
using regeneration::Shape;

using testing_support::nan;

// The landmarks of a 2 × n TO written as one writes it down, in the host's order.
std::vector<double> landmarks(std::size_t n, std::initializer_list<double> by_rows) {
  // The values go in row by row and come out column by column, each class's lower landmark next to
  // its upper one: 0, 10, 20 over 10, 20, 30 becomes 0, 10, 10, 20, 20, 30.
  return standin::matrix(2, n, by_rows).values;
}

TEST(CheckLandmarks, ConsecutiveAndNeverDecreasing) {
  const std::string gap = "ERROR: Some landmarks are not consecutive.";
  const std::string order = "ERROR: Some landmarks are the same or are in reverse order.";
  struct Case {
    std::vector<double> to;
    std::optional<std::string> error;
  };
  // In stored order the gap case reads 0, 10, 12, 20, so the upper landmark 10 does not meet the
  // next lower one, 12. NaN compares false with every number, so a pair holding one must be
  // reported as out of order and not pass.
  const std::vector<Case> cases{
      {landmarks(3, {0, 10, 20, 10, 20, 30}), std::nullopt},
      {landmarks(3, {0, 12, 20, 10, 20, 30}), gap},
      {landmarks(3, {0, 8, 20, 10, 20, 30}), order},  // (10, 8) is tested before the second lower landmark
      {landmarks(3, {10, 10, 20, 0, 20, 30}), order},
      {landmarks(3, {0, 10, 10, 10, 10, 20}), std::nullopt},  // a column of equal landmarks
      {landmarks(1, {5, 5}), std::nullopt},
      {landmarks(1, {5, 4}), order},
      {landmarks(1, {nan, 4}), order},
      {landmarks(2, {0, 10, 10, nan}), order},
      {landmarks(2, {0, nan, 10, 20}), order},  // the pair (10, NaN) comes before the gap test
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const host::Fault fault = regeneration::check_landmarks(c.to);
    SCOPED_TRACE(::testing::PrintToString(c.to));
    if (c.error) {
      // Stops the test here when no fault came back, as the next line would then compare a null
      // message with a string.
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault.message, *c.error);
    } else {
      EXPECT_FALSE(fault) << fault.message;
    }
  }
}

// The first class, 0 to 10, has its center at 0 and half width 10; the inner one, 10 to 20, has
// center 15 and half width 5. The triangle's spread is the full base, twice the half width.
TEST(BuildClassShapes, EndClassesOnTheirOuterLandmarkInnerOnesCentered) {
  const std::vector<double> to = landmarks(3, {0, 10, 20, 10, 20, 30});
  std::vector<ClassShape> table(3);
  regeneration::build_class_shapes(table, to, Shape::triangle);
  const double centers[] = {0, 15, 30};
  const double half_widths[] = {10, 5, 10};
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(table[j].center, centers[j]) << j;
    EXPECT_EQ(table[j].spread, 2 * half_widths[j]) << j;
  }
  // Builds into the table already filled for the triangle, so every entry has to be overwritten.
  regeneration::build_class_shapes(table, to, Shape::bell);
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(table[j].center, centers[j]) << j;
    // This spread makes exp(spread · d²) equal 0.5 at a distance of one half width: for 5 it is
    // -ln 2 / 25, about -0.0277.
    EXPECT_DOUBLE_EQ(table[j].spread, -std::log(2.0) / (half_widths[j] * half_widths[j])) << j;
  }
}

// A lone column is both first and last, and the rule for the first wins: center 2 rather than 6,
// half width 4, spread 8.
TEST(BuildClassShapes, ASingleClassIsCenteredOnItsLowerLandmark) {
  std::vector<ClassShape> table(1);
  regeneration::build_class_shapes(table, landmarks(1, {2, 6}), Shape::triangle);
  EXPECT_EQ(table[0].center, 2);
  EXPECT_EQ(table[0].spread, 8);
}

}  // namespace
