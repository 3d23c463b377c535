// The argument and global helpers; the globals are read inside calls of the stand-in host.
#include "common/arg_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/raise_fault.h"
#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using standin::Host;
using standin::Kind;
using standin::Matrix;
using standin::scalar;

using testing_support::inf;
using testing_support::int32_max;
using testing_support::int32_min;
using testing_support::nan;

// Gateways that read one global and return what the helper gave: [value code]
// for miss_data, the switch for the others; a fault ends the call, raised under
// the name "helpers" as a plug-in raises it under its own.
void miss_data_gateway(int, mxArray* plhs[], int, const mxArray*[]) {
  // A Fault tests true when it carries an error. The gateway then raises it and returns with
  // plhs[0] unset, so a failed read leaves an error and no output.
  common::MissingData missing;
  if (const host::Fault fault = common::read_miss_data(missing)) {
    host::raise_fault("helpers", fault);
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(1, 2, mxREAL);
  mxGetPr(plhs[0])[0] = missing.value;
  // The 32-bit code widens to double without loss, so the value and the code can share one matrix
  // and still be compared exactly, int32_max and int32_min included.
  mxGetPr(plhs[0])[1] = missing.code;
}

void memb_shape_gateway(int, mxArray* plhs[], int, const mxArray*[]) {
  // Starts at -1, which the helper never accepts as a shape: a read that reported success without
  // storing anything would show up as -1 instead of passing for a valid 0.
  int shape = -1;
  if (const host::Fault fault = common::read_memb_shape(shape)) {
    host::raise_fault("helpers", fault);
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(plhs[0]) = shape;
}

void valida_dat_gateway(int, mxArray* plhs[], int, const mxArray*[]) {
  // Starts at -1 for the same reason as the shape above: only a value really stored by the helper
  // can come out as 0 or 1.
  int valida = -1;
  if (const host::Fault fault = common::read_valida_dat(valida)) {
    host::raise_fault("helpers", fault);
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(plhs[0]) = valida;
}

// The error of a fault raised by the gateways above.
standin::Message helper_error(const std::string& reason, const std::string& text) {
  // The identifier joins the name given to raise_fault and the fault's reason, so
  // "undeclaredGlobal" is expected as "helpers:undeclaredGlobal".
  return {"helpers:" + reason, text};
}

// One call of a gateway and what must come of it. When `error` is set the output is not looked at,
// so error rows leave it out.
struct GlobalCase {
  std::optional<Matrix> global;  // none: not declared
  std::optional<standin::Message> error;
  std::vector<double> output = {};  // what the helper gave, when there is no error
};

// Runs every case in a Host of its own, so that a global set by one case cannot be seen by the
// next; the undeclared cases depend on that.
void expect_reads(standin::Gateway gateway, const std::string& name, const std::vector<GlobalCase>& cases) {
  for (const GlobalCase& c : cases) {
    // All cases fail at the same lines below, so the trace tells them apart by the global's
    // values.
    SCOPED_TRACE(c.global ? ::testing::PrintToString(c.global->values) : "undeclared");
    Host host;
    // No matrix means the global is not set at all. That differs from a 0 × 0 matrix, which is
    // declared and must fail on its size instead.
    if (c.global) host.set_global(name, *c.global);
    const standin::CallResult result = host.call(gateway, 1, {});
    if (c.error) {
      EXPECT_EQ(result.raised(), c.error);
      continue;
    }
    // Leaves the function at the first unexpected error, because there is then no output to read.
    // The error is dereferenced only when the assertion fails, which is when it exists.
    ASSERT_TRUE(result.ok()) << *result.error;
    // Pointwise also requires equal lengths. The NaN-sensitive comparison is needed for the
    // missing value NaN, which must come back as NaN and would differ from itself under ordinary
    // equality.
    EXPECT_THAT(result.output(0).values, ::testing::Pointwise(::testing::NanSensitiveDoubleEq(), c.output));
    EXPECT_EQ(result.arrays_left, 0u) << "the copy of the global is released";
  }
}

// The value comes back untouched while the code is that value cut toward zero and held within 32
// bits: -3.7 gives -3, not -4, NaN gives 0, and -1e12 gives int32_min.
TEST(ReadMissData, ChecksDeclarationKindAndSizeThenGivesValueAndCode) {
  const auto undeclared = helper_error("undeclaredGlobal", "ERROR: The global variable MISS_DATA must be declared.");
  const auto kind = helper_error("globalNotRealDouble", "ERROR: The global variable MISS_DATA must be real double.");
  // The two spaces after MISS_DATA are part of the expected text; closing them up here would make
  // the size cases fail.
  const auto size = helper_error("globalNotScalar", "ERROR: The global variable MISS_DATA  must be integer or real.");
  expect_reads(miss_data_gateway, "miss_data",
               {
                   {std::nullopt, undeclared},
                   {standin::zeros(0, 0), size},
                   {standin::matrix(1, 2, {-1, -1}), size},
                   {standin::matrix(2, 1, {-1, -1}), size},
                   {standin::as_kind(scalar(-1), Kind::int32), kind},
                   {standin::as_kind(scalar(-1), Kind::complex_double), kind},
                   {standin::as_kind(scalar(-1), Kind::sparse_double), kind},
                   {standin::as_kind(scalar(-1), Kind::text), kind},
                   {standin::as_kind(standin::matrix(1, 2, {1, 2}), Kind::logical), kind},  // kind before size
                   {scalar(2.5), std::nullopt, {2.5, 2}},
                   {scalar(-3.7), std::nullopt, {-3.7, -3}},
                   {scalar(nan), std::nullopt, {nan, 0}},
                   {scalar(inf), std::nullopt, {inf, int32_max}},
                   {scalar(-1e12), std::nullopt, {-1e12, int32_min}},
               });
}

// The value is compared as it stands, without truncation, so 0.5 and the doubles right next to 1
// are refused. NaN is the exception and reads as 0. The 1 × 2 matrix of 0.5 is wrong in both size
// and value, and shows that the size is reported first.
TEST(ReadMembShape, AcceptsZeroMinusZeroNanAndExactlyOne) {
  const auto value = helper_error("globalNotZeroOrOne", "ERROR: The global variable MEMB_SHAPE must be 0 or 1.");
  expect_reads(
      memb_shape_gateway, "memb_shape",
      {
          {std::nullopt, helper_error("undeclaredGlobal", "ERROR: The global variable MEMB_SHAPE must be declared.")},
          {standin::as_kind(scalar(1), Kind::single),
           helper_error("globalNotRealDouble", "ERROR: The global variable MEMB_SHAPE must be real double.")},
          {standin::matrix(1, 2, {0.5, 0.5}),
           helper_error("globalNotScalar", "ERROR: The global variable MEMB_SHAPE must be an integer.")},
          {standin::zeros(0, 0),
           helper_error("globalNotScalar", "ERROR: The global variable MEMB_SHAPE must be an integer.")},
          {scalar(0), std::nullopt, {0}},
          {scalar(-0.0), std::nullopt, {0}},
          {scalar(nan), std::nullopt, {0}},
          {scalar(1), std::nullopt, {1}},
          {scalar(0.5), value},
          {scalar(std::nextafter(1.0, 2.0)), value},
          {scalar(std::nextafter(1.0, 0.0)), value},
          {scalar(2), value},
          {scalar(-1), value},
      });
}

TEST(ReadValidaDat, TruncatesThenAcceptsZeroOrOne) {
  const auto value = helper_error("globalNotZeroOrOne", "ERROR: The global variable VALIDA_DAT must be 0 or 1.");
  expect_reads(
      valida_dat_gateway, "valida_dat",
      {
          {std::nullopt, helper_error("undeclaredGlobal", "ERROR: The global variable VALIDA_DAT must be declared.")},
          {standin::as_kind(scalar(1), Kind::cell),
           helper_error("globalNotRealDouble", "ERROR: The global variable VALIDA_DAT must be real double.")},
          {standin::matrix(1, 2, {1, 1}),
           helper_error("globalNotScalar", "ERROR: The global variable VALIDA_DAT must be an integer.")},
          {scalar(0.9), std::nullopt, {0}},
          {scalar(1.5), std::nullopt, {1}},
          {scalar(-0.5), std::nullopt, {0}},
          {scalar(nan), std::nullopt, {0}},
          {scalar(2), value},
          {scalar(-1), value},
          {scalar(inf), value},
      });
}

// With the flag false the missing data {-1, -1} plays no part, so NaN becomes 0 and not -1.
// 2147483647.5 needs only truncation to reach int32_max, whereas 1e10 has to be saturated.
TEST(DoublesToInts, TruncatesTowardZeroAndSaturates) {
  const std::vector<double> source{2.9, -2.9, -0.5, nan, 1e10, -inf, 2147483647.5};
  std::vector<std::int32_t> codes(source.size());
  common::doubles_to_ints(codes, source, false, {-1, -1});
  EXPECT_EQ(codes, (std::vector<std::int32_t>{2, -2, 0, 0, int32_max, int32_min, int32_max}));
}

// With the flag true, NaN takes the missing code -1 instead of 0, while ordinary values are still
// truncated: 3.2 gives 3. The second call writes over the same vector, and its first entry must
// change from -1 to 0.
TEST(DoublesToInts, HonouredMissingDataGivesNanTheCode) {
  const std::vector<double> source{nan, -1.5, -1, 3.2};
  std::vector<std::int32_t> codes(source.size());
  common::doubles_to_ints(codes, source, true, {-1.5, -1});
  EXPECT_EQ(codes, (std::vector<std::int32_t>{-1, -1, -1, 3}));
  common::doubles_to_ints(codes, source, true, {0.0, 0});  // a zero value: NaN is 0, which is the code
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, -1, -1, 3}));
}

// Both ends pass and the nearest doubles outside them fail, so the check allows no tolerance. NaN
// must fail as well, though a test written as "below 0.5 or above 1" would let it through, since
// both comparisons are false for NaN.
TEST(CheckMembership, PassesFromHalfToOneIncluded) {
  for (const double u : {0.5, 0.75, 1.0}) EXPECT_FALSE(common::check_membership(u)) << u;
  for (const double u : {std::nextafter(0.5, 0.0), std::nextafter(1.0, 2.0), 0.0, -0.7, nan, inf}) {
    const host::Fault fault = common::check_membership(u);
    ASSERT_TRUE(fault) << u;
    // Compares the characters; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(fault.reason, "invalidMembership");
    EXPECT_STREQ(fault.message, "ERROR: The MEMBERSHIP matrix has invalid values.");
  }
}

// int32_min is worth its own case because its absolute value does not fit in 32 bits, so a check
// based on the magnitude would overflow there.
TEST(CheckSide, PassesMinusOneZeroAndOne) {
  for (const std::int32_t side : {-1, 0, 1}) EXPECT_FALSE(common::check_side(side)) << side;
  for (const std::int32_t side : {2, -2, int32_max, int32_min}) {
    const host::Fault fault = common::check_side(side);
    ASSERT_TRUE(fault) << side;
    EXPECT_STREQ(fault.reason, "invalidSide");
    EXPECT_STREQ(fault.message, "ERROR: The SIDE matrix has invalid values.");
  }
}

// The test is on the value itself and not on its truncated code: 0.5 would truncate to 0 but is
// not zero. -1e-300 shows that there is no tolerance either.
TEST(MissValueIsZero, NanAndMinusZeroCountAsZero) {
  EXPECT_TRUE(common::miss_value_is_zero(0.0));
  EXPECT_TRUE(common::miss_value_is_zero(-0.0));
  EXPECT_TRUE(common::miss_value_is_zero(nan));
  EXPECT_FALSE(common::miss_value_is_zero(0.5));
  EXPECT_FALSE(common::miss_value_is_zero(-1e-300));
}

}  // namespace
