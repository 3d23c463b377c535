// The regenerate plug-in called as the host calls it: checks in order, the
// worked numbers of both shapes, missing data, and its work blocks.
#include "regeneration/regenerate_gateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using standin::as_kind;
using standin::column;
using standin::Host;
using standin::Kind;
using standin::Matrix;
using standin::matrix;
using standin::scalar;
using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;

using testing_support::inf;
using testing_support::nan;

// The worked class list: centers 0, 15, 30 with half widths 10, 5, 10.
const Matrix from3 = matrix(1, 3, {1, 2, 3});
const Matrix to3 = matrix(2, 3, {0, 10, 20, 10, 20, 30});

struct Triples {
  std::vector<double> classes, memberships, sides;
};

std::vector<Matrix> inputs(const Triples& t, const Matrix& from = from3, const Matrix& to = to3) {
  return {column(t.classes), column(t.memberships), column(t.sides), from, to};
}

class RegenerateGateway : public ::testing::Test {
 protected:
  RegenerateGateway() {
    host.set_global("miss_data", scalar(-1));
    host.set_global("memb_shape", scalar(0));
  }
  standin::CallResult call(const std::vector<Matrix>& in, int nlhs = 1) {
    return host.call(regeneration::regenerate_gateway, nlhs, in);
  }
  // Regenerates with the given shape and returns output 1, failing the test on an error.
  std::vector<double> regenerate(double shape, const Triples& t, const Matrix& from = from3, const Matrix& to = to3) {
    host.set_global("memb_shape", scalar(shape));
    const standin::CallResult result = call(inputs(t, from, to));
    EXPECT_TRUE(result.ok()) << *result.error;
    if (!result.ok()) return {};
    EXPECT_EQ(result.output(0).cols, 1u);
    return result.output(0).values;
  }
  Host host;
};

TEST_F(RegenerateGateway, WorkedNumbersOfTheBellShape) {
  const Triples t{
      {2, 2, 2, 2, 2, 2, 1, 1, 3}, {0.5, 0.5, 1, 1, 1, 0.8, 0.5, 0.5, 0.5}, {1, -1, -1, 0, 1, 1, -1, 1, -1}};
  const std::vector<double> out = regenerate(0, t);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out, (std::vector<double>{20, 10, 15, 15, 15, out[5], -10, 10, 20}));
  EXPECT_NEAR(out[5], 15 + 5 * std::sqrt(std::log(0.8) / std::log(0.5)), 1e-12);
  EXPECT_NEAR(out[5], 17.8369, 1e-4);
}

TEST_F(RegenerateGateway, WorkedNumbersOfTheTriangleShape) {
  const Triples t{{2, 2, 2, 2, 2, 1, 1, 3}, {0.5, 0.5, 1, 1, 0.8, 0.5, 0.5, 0.5}, {1, -1, -1, 1, 1, -1, 1, -1}};
  EXPECT_EQ(regenerate(1, t), (std::vector<double>{20, 10, 15, 15, 17, -10, 10, 20}));
}

TEST_F(RegenerateGateway, ClassListEdgeCases) {
  for (const double shape : {0.0, 1.0}) {
    SCOPED_TRACE(shape);
    // A single class is centered on its lower landmark: 2 + 4 above, 2 - 4 below.
    EXPECT_EQ(regenerate(shape, {{7, 7}, {0.5, 0.5}, {1, -1}}, scalar(7), matrix(2, 1, {2, 6})),
              (std::vector<double>{6, -2}));
    // A class of equal landmarks regenerates every sample to its center.
    EXPECT_EQ(regenerate(shape, {{2, 2, 2}, {0.5, 0.7, 1}, {1, -1, 1}}, from3, matrix(2, 3, {0, 10, 10, 10, 10, 20})),
              (std::vector<double>{10, 10, 10}));
    // A repeated FROM code takes the first column: 0 + 10, where the second would give 15 + 5.
    EXPECT_EQ(regenerate(shape, {{1}, {0.5}, {1}}, matrix(1, 3, {1, 1, 2})), (std::vector<double>{10}));
  }
}

TEST_F(RegenerateGateway, ValuesAreTruncatedAndSaturated) {
  // Class 2.7 is class 2, side -0.5 is 0, side 1.9 is 1; a class of 1e10 is in no column.
  EXPECT_EQ(regenerate(1, {{2.7, 2.2, 3.9}, {0.5, 0.5, 0.5}, {-0.5, 1.9, -1.2}}), (std::vector<double>{15, 20, 20}));
  // Past the 32-bit range codes saturate: a class of 1e10 is the class of a FROM of +Inf.
  EXPECT_EQ(regenerate(1, {{1e10, -1e10}, {0.5, 0.5}, {1, -1}}, matrix(1, 2, {-inf, inf}), matrix(2, 2, {0, 1, 1, 2})),
            (std::vector<double>{3, -1}));
}

TEST_F(RegenerateGateway, MissingSamples) {
  // miss_data -1: a class of -1, -1.5 or NaN is missing and gets the value -1.
  EXPECT_EQ(regenerate(0, {{-1, 2, nan, -1.5}, {1, 1, 0.5, 0.5}, {0, 0, 1, -1}}),
            (std::vector<double>{-1, 15, -1, -1}));
  // Zero, NaN: class 0 (and NaN) is missing and keeps the output's 0.
  for (const double zero : {0.0, -0.0, nan}) {
    host.set_global("miss_data", scalar(zero));
    EXPECT_EQ(regenerate(1, {{0, nan, 3}, {1, 1, 0.5}, {0, 0, -1}}), (std::vector<double>{0, 0, 20})) << zero;
  }
  // 0.5 has the code 0 but is not zero: class 0 is missing and gets 0.5.
  host.set_global("miss_data", scalar(0.5));
  EXPECT_EQ(regenerate(1, {{0, 1}, {1, 1}, {0, 0}}), (std::vector<double>{0.5, 0}));
  // With no class list, only missing samples pass.
  host.set_global("miss_data", scalar(-1));
  EXPECT_EQ(regenerate(1, {{-1, nan}, {1, 0.5}, {0, 1}}, standin::zeros(1, 0), standin::zeros(2, 0)),
            (std::vector<double>{-1, -1}));
  EXPECT_EQ(call(inputs({{-1, 1}, {1, 1}, {0, 0}}, standin::zeros(1, 0), standin::zeros(2, 0))).raised(),
            (standin::Message{"regenerate:invalidClass", "ERROR: The class matrix has invalid values."}));
}

// A FROM code of NaN truncates to 0: the missing-data code when miss_data is 0
// or NaN, and otherwise an ordinary class, whose samples use that column.
TEST_F(RegenerateGateway, ANanInFromIsTheClassZero) {
  const Matrix from = matrix(1, 3, {nan, 2, 3});
  for (const double zero : {0.0, nan}) {
    host.set_global("miss_data", scalar(zero));
    EXPECT_EQ(call(inputs({{2}, {1}, {0}}, from)).raised(),
              (standin::Message{"regenerate:missingClassInFrom",
                                "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent."}))
        << zero;
  }
  host.set_global("miss_data", scalar(-1));
  for (const double shape : {0.0, 1.0})
    EXPECT_EQ(regenerate(shape, {{0, 2, nan}, {0.5, 0.5, 0.5}, {1, -1, 1}}, from), (std::vector<double>{10, 10, -1}))
        << shape;
}

TEST_F(RegenerateGateway, NoSamples) {
  const standin::CallResult result = call(inputs({{}, {}, {}}));
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.output(0), standin::zeros(0, 1));
}

// Every message, in the order of the checks: each case is faulty in its own
// check and, where it can be, in later ones too.
TEST_F(RegenerateGateway, ChecksInOrder) {
  const Matrix c3 = column({1, 2, 3});
  const Matrix u3 = column({1, 1, 1});
  const Matrix s3 = column({0, 0, 0});
  const Matrix two_cols = matrix(2, 2, {1, 1, 1, 1});
  struct Case {
    standin::Message error;  // identifier and text
    std::vector<Matrix> in;
    int nlhs = 1;
  };
  const std::vector<Case> cases{
      {{"regenerate:wrongInputCount", "ERROR: REGENERATE requires five input arguments."}, {c3, u3, s3, from3}, 0},
      {{"regenerate:wrongInputCount", "ERROR: REGENERATE requires five input arguments."},
       {c3, u3, s3, from3, to3, to3},
       2},
      {{"regenerate:wrongOutputCount", "ERROR: REGENERATE requires an output argument."},
       {two_cols, u3, s3, from3, to3},
       0},
      {{"regenerate:wrongOutputCount", "ERROR: REGENERATE requires an output argument."},
       {two_cols, u3, s3, from3, to3},
       2},
      {{"regenerate:classNotRealDouble", "ERROR: The CLASS matrix must be real double."},
       {as_kind(two_cols, Kind::int32), u3, s3, from3, to3}},
      {{"regenerate:classNotColumn", "ERROR: The CLASS matrix parameter must have a single column."},
       {two_cols, two_cols, s3, from3, to3}},
      {{"regenerate:membershipNotRealDouble", "ERROR: The MEMBERSHIP matrix must be real double."},
       {c3, as_kind(u3, Kind::logical), s3, from3, to3}},
      {{"regenerate:membershipNotColumn", "ERROR: The MEMBERSHIP matrix parameter must have a single column."},
       {c3, two_cols, two_cols, from3, to3}},
      {{"regenerate:sideNotRealDouble", "ERROR: The SIDE matrix must be real double."},
       {c3, u3, as_kind(s3, Kind::single), from3, to3}},
      {{"regenerate:sideNotColumn", "ERROR: The SIDE matrix parameter must have a single column."},
       {c3, u3, two_cols, from3, to3}},
      {{"regenerate:incompatibleSamples",
        "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions."},
       {c3, column({1, 1}), s3, column({1, 2}), to3}},
      {{"regenerate:incompatibleSamples",
        "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions."},
       {c3, u3, column({0, 0, 0, 0}), from3, to3}},
      {{"regenerate:fromNotRealDouble", "ERROR: The FROM parameter must be real double."},
       {c3, u3, s3, as_kind(from3, Kind::complex_double), to3}},
      {{"regenerate:fromNotRow", "ERROR: The FROM paramater must be a vector."},
       {c3, u3, s3, column({1, 2, 3}), matrix(3, 1, {0, 1, 2})}},
      {{"regenerate:toNotRealDouble", "ERROR: The TO parameter must be real double."},
       {c3, u3, s3, from3, as_kind(to3, Kind::sparse_double)}},
      {{"regenerate:toNotTwoRows", "ERROR: The TO parameter must have two rows."},
       {c3, u3, s3, from3, matrix(1, 3, {0, 1, 2})}},
      {{"regenerate:incompatibleFromTo", "ERROR: The FROM and TO parameters must have the same number of columns."},
       {c3, u3, s3, from3, matrix(2, 2, {0, 10, 10, 20})}},
      // A faulty TO is reported before the faulty samples.
      {{"regenerate:landmarksNotConsecutive", "ERROR: Some landmarks are not consecutive."},
       {column({9}), column({0.1}), column({5}), from3, matrix(2, 3, {0, 12, 20, 10, 20, 30})}},
      {{"regenerate:landmarksNotIncreasing", "ERROR: Some landmarks are the same or are in reverse order."},
       {column({9}), column({0.1}), column({5}), from3, matrix(2, 3, {0, 8, 20, 10, 20, 30})}},
      {{"regenerate:missingClassInFrom", "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent."},
       {column({9}), column({1}), column({0}), matrix(1, 3, {1, -1.5, 3}), to3}},
      // Sample by sample; within a sample class, then membership, then side.
      {{"regenerate:invalidClass", "ERROR: The class matrix has invalid values."},
       {column({1, 9, 1}), column({1, 0.1, 0.1}), column({0, 5, 5}), from3, to3}},
      {{"regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."},
       {column({1, 1, 9}), column({1, 0.1, 1}), column({0, 5, 0}), from3, to3}},
      {{"regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."},
       {column({-1}), column({0.3}), column({0}), from3, to3}},
      {{"regenerate:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."},
       {column({1}), column({nan}), column({0}), from3, to3}},
      {{"regenerate:invalidSide", "ERROR: The SIDE matrix has invalid values."},
       {column({1, 1, 9}), column({1, 1, 0.1}), column({0, 2, 0}), from3, to3}},
      {{"regenerate:invalidSide", "ERROR: The SIDE matrix has invalid values."},
       {column({-1}), column({1}), column({inf}), from3, to3}},
      {{"regenerate:invalidSide", "ERROR: The SIDE matrix has invalid values."},
       {column({2}), column({1}), column({-1e20}), from3, to3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(c.in, c.nlhs).raised(), c.error)
        << "nlhs " << c.nlhs << ", CLASS " << ::testing::PrintToString(c.in[0].values);
}

TEST_F(RegenerateGateway, GlobalsAreReadBeforeAnyInput) {
  const std::vector<Matrix> wrong{as_kind(column({1}), Kind::cell), column({1}), column({0}), from3, to3};
  host.clear_global("memb_shape");
  EXPECT_EQ(call(wrong).raised(), (standin::Message{"regenerate:undeclaredGlobal",
                                                    "ERROR: The global variable MEMB_SHAPE must be declared."}));
  host.set_global("memb_shape", scalar(0.5));
  EXPECT_EQ(call(wrong).raised(), (standin::Message{"regenerate:globalNotZeroOrOne",
                                                    "ERROR: The global variable MEMB_SHAPE must be 0 or 1."}));
  host.clear_global("miss_data");
  EXPECT_EQ(call(wrong).raised(), (standin::Message{"regenerate:undeclaredGlobal",
                                                    "ERROR: The global variable MISS_DATA must be declared."}));
  host.set_global("miss_data", as_kind(scalar(-1), Kind::int32));
  EXPECT_EQ(call(wrong).raised(), (standin::Message{"regenerate:globalNotRealDouble",
                                                    "ERROR: The global variable MISS_DATA must be real double."}));
}

TEST_F(RegenerateGateway, WorkBlocksOfANormalCall) {
  const standin::CallResult result = call(inputs({{1, 2, 3, -1}, {1, 1, 1, 1}, {0, 0, 0, 0}}));
  ASSERT_TRUE(result.ok()) << *result.error;
  // Class, side and FROM codes; the shape table; the column lookup, here a
  // direct table over the codes 1 to 3.
  EXPECT_EQ(result.obtained(), (Sizes{{4, 4}, {4, 4}, {3, 4}, {6, 8}, {3, 4}}));
  EXPECT_EQ(result.released(), (Sizes{{3, 4}, {6, 8}, {4, 4}, {4, 4}, {3, 4}}));
  // Block by block: the lookup, the table, then the class, side and FROM codes in the order obtained.
  EXPECT_EQ(result.released_blocks(), (std::vector<std::size_t>{4, 3, 0, 1, 2}));
  EXPECT_EQ(result.blocks_left, 0u);
  EXPECT_EQ(result.arrays_left, 0u);  // the copies of the globals are released too
}

// The lookup is a direct table over the range of the FROM codes while that
// range holds at most 4n + 1024 codes, and otherwise one 64-bit key per column.
TEST_F(RegenerateGateway, TheColumnLookupFollowsTheRangeOfTheCodes) {
  struct Case {
    Matrix from;
    std::pair<std::size_t, std::size_t> lookup;
  };
  const Case cases[] = {
      {matrix(1, 3, {-5, 2, 1030}), {1036, 4}},  // 1036 codes: 4 · 3 + 1024 is the widest direct table
      {matrix(1, 3, {-5, 2, 1031}), {3, 8}},
      {matrix(1, 3, {-inf, 2, inf}), {3, 8}},
      {matrix(1, 3, {7, 7, 7}), {1, 4}},
  };
  for (const Case& c : cases) {
    const standin::CallResult result = call(inputs({{c.from.values[1]}, {0.5}, {1}}, c.from));
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(result.obtained().back(), c.lookup) << ::testing::PrintToString(c.from.values);
    EXPECT_EQ(result.blocks_left, 0u);
  }
  const standin::CallResult none = call(inputs({{-1}, {1}, {0}}, standin::zeros(1, 0), standin::zeros(2, 0)));
  ASSERT_TRUE(none.ok()) << *none.error;
  EXPECT_EQ(none.obtained(), (Sizes{{1, 4}, {1, 4}, {0, 4}, {0, 8}, {0, 8}}));
}

// A fault found after the blocks were obtained is raised once they are all
// released, in the order of a normal call.
TEST_F(RegenerateGateway, AFailingCallReleasesItsBlocksBeforeTheMessage) {
  const standin::CallResult late = call(inputs({{1, 2, 7}, {1, 1, 1}, {0, 0, 0}}));
  EXPECT_EQ(late.raised(),
            (standin::Message{"regenerate:invalidClass", "ERROR: The class matrix has invalid values."}));
  EXPECT_EQ(late.obtained(), (Sizes{{3, 4}, {3, 4}, {3, 4}, {6, 8}, {3, 4}}));
  EXPECT_EQ(late.released_blocks(), (std::vector<std::size_t>{4, 3, 0, 1, 2}));
  EXPECT_EQ(late.blocks_left, 0u);

  const standin::CallResult early = call(inputs({{1}, {1}, {0}}, matrix(1, 3, {1, -1, 2})));
  EXPECT_EQ(early.raised(),
            (standin::Message{"regenerate:missingClassInFrom",
                              "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent."}));
  EXPECT_EQ(early.obtained(), (Sizes{{1, 4}, {1, 4}, {3, 4}}));
  EXPECT_EQ(early.released_blocks(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(early.blocks_left, 0u);
}

}  // namespace
