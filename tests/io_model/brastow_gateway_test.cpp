// The brastow plug-in called as the host calls it: checks in order, the worked
// models, missing data, validation of the data, and its work blocks.
#include "io_model/brastow_gateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "standin_host.h"
#include "tests/test_support.h"

namespace {

using standin::as_kind;
using standin::Host;
using standin::Kind;
using standin::Matrix;
using standin::matrix;
using standin::scalar;
using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;

using testing_support::inf;
using testing_support::nan;

// Five samples of two variables; class 10·j + i and membership 0.6 + 0.1·(j - 1)
// + 0.01·i tell sample (i, j) apart.
struct Data {
  // The literals read row by row, but values is stored column by column: values[0] to values[4]
  // are rows 1 to 5 of variable 1, and values[5] to values[9] those of variable 2. The tests below
  // spoil single samples through these indices.
  Matrix classes = matrix(5, 2, {11, 21, 12, 22, 13, 23, 14, 24, 15, 25});
  Matrix memberships = matrix(5, 2, {0.61, 0.71, 0.62, 0.72, 0.63, 0.73, 0.64, 0.74, 0.65, 0.75});
  Matrix sides = matrix(5, 2, {-1, 1, 0, 1, 1, 0, -1, -1, 0, -1});
};

// By rows this is (-1 0; -2 1). Negative codes number inputs, positive ones outputs, and 0 leaves
// a cell unused. Its depth of 2 gives 5 - 2 + 1 = 4 windows over the five samples.
const Matrix example_mask = matrix(2, 2, {-1, 0, -2, 1});

// Each test gets a fresh fixture, and so a fresh host with both globals at their defaults. Within
// a test, a changed global stays in force for the later calls.
class BrastowGateway : public ::testing::Test {
 protected:
  // Both globals must be declared, or the gateway ends with an error before it looks at its
  // inputs. With these values, class -1 marks a missing sample and the data are not validated.
  BrastowGateway() {
    host.set_global("miss_data", scalar(-1));
    host.set_global("valida_dat", scalar(0));
  }
  standin::CallResult call(const Data& d, const Matrix& mask = example_mask, int nlhs = 3) {
    return host.call(io_model::brastow_gateway, nlhs, {d.classes, d.memberships, d.sides, mask});
  }
  // The three outputs of a call that must succeed.
  std::vector<Matrix> model(const Data& d, const Matrix& mask = example_mask) {
    // A failed call is reported without stopping the test, since a fatal assertion cannot be used
    // in a function that returns a value. Three empty matrices are returned, so that the callers
    // can still index 0 to 2.
    const standin::CallResult result = call(d, mask);
    EXPECT_TRUE(result.ok()) << *result.error;
    if (!result.ok()) return {Matrix{}, Matrix{}, Matrix{}};
    return {result.output(0), result.output(1), result.output(2)};
  }
  Host host;
};

TEST_F(BrastowGateway, WorkedModel) {
  // Row w: variable 1 at rows w and w + 1 (inputs 1 and 2), variable 2 at row w + 1 (output 1).
  const std::vector<Matrix> out = model(Data{});
  // Row 1 takes classes (1, 1), (2, 1) and (2, 2): 11, 12 and 22. The same positions pick the
  // memberships and sides below, so the three outputs stay aligned cell by cell.
  EXPECT_EQ(out[0], matrix(4, 3, {11, 12, 22, 12, 13, 23, 13, 14, 24, 14, 15, 25}));
  EXPECT_EQ(out[1], matrix(4, 3, {0.61, 0.62, 0.72, 0.62, 0.63, 0.73, 0.63, 0.64, 0.74, 0.64, 0.65, 0.75}));
  EXPECT_EQ(out[2], matrix(4, 3, {-1, 0, 1, 0, 1, 0, 1, -1, -1, -1, 0, -1}));
  // Input numbers order the columns.
  EXPECT_EQ(model(Data{}, matrix(2, 2, {-2, 0, -1, 1}))[0],
            matrix(4, 3, {12, 11, 22, 13, 12, 23, 14, 13, 24, 15, 14, 25}));
}

// The window fits only once, as 5 - 5 + 1 = 1. The input reads row 1 of variable 1 and the output
// row 5 of variable 2, hence classes 11 and 25.
TEST_F(BrastowGateway, AMaskAsDeepAsTheDataGivesOneRow) {
  const Matrix deep = matrix(5, 2, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  const std::vector<Matrix> out = model(Data{}, deep);
  EXPECT_EQ(out[0], matrix(1, 2, {11, 25}));
  EXPECT_EQ(out[2], matrix(1, 2, {-1, -1}));
}

TEST_F(BrastowGateway, WindowsWithAMissingClassAreDropped) {
  for (const double missing : {-1.0, nan}) {  // NaN is honoured as missing in CLASS
    Data d;
    // Row 3 is read by window 2 (rows 2 and 3) and window 3 (rows 3 and 4). Both go, and windows 1
    // and 4 close up in all three outputs.
    d.classes.values[2] = missing;  // row 3 of variable 1
    const std::vector<Matrix> out = model(d);
    EXPECT_EQ(out[0], matrix(2, 3, {11, 12, 22, 14, 15, 25})) << missing;
    EXPECT_EQ(out[1], matrix(2, 3, {0.61, 0.62, 0.72, 0.64, 0.65, 0.75})) << missing;
    EXPECT_EQ(out[2], matrix(2, 3, {-1, 0, 1, -1, 0, -1})) << missing;
  }
  Data all;
  // These five values are the whole of variable 2, which supplies the output of every window. No
  // row survives, but the result keeps its three columns: it is 0 × 3, not 0 × 0.
  for (std::size_t i = 5; i < 10; ++i) all.classes.values[i] = -1;  // every output sample missing
  EXPECT_EQ(model(all)[0], standin::zeros(0, 3));
}

// Zero, or NaN in its place, switches the dropping off. Class 0 at row 3 therefore stays as
// ordinary data and shows up in rows 2 and 3 of the model, although it equals the missing value.
TEST_F(BrastowGateway, AZeroMissingValueDropsNothing) {
  for (const double zero : {0.0, nan}) {
    host.set_global("miss_data", scalar(zero));
    Data d;
    d.classes.values[2] = 0;
    EXPECT_EQ(model(d)[0], matrix(4, 3, {11, 12, 22, 12, 0, 23, 0, 14, 24, 14, 15, 25})) << zero;
  }
}

TEST_F(BrastowGateway, AMissingValueBelowOneKeepsAllRowsAndSkipsClassZero) {
  // 0.5 truncates to the code 0 but is not itself zero. The row count then drops nothing and gives
  // 4 rows, while the fill still skips windows 2 and 3, which hold class 0. The two kept windows
  // move to the top, and the two rows left over must read 0 in every output.
  host.set_global("miss_data", scalar(0.5));
  Data d;
  d.classes.values[2] = 0;
  const std::vector<Matrix> out = model(d);
  EXPECT_EQ(out[0], matrix(4, 3, {11, 12, 22, 14, 15, 25, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out[1], matrix(4, 3, {0.61, 0.62, 0.72, 0.64, 0.65, 0.75, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(out[2], matrix(4, 3, {-1, 0, 1, -1, 0, -1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BrastowGateway, ClassesAndSidesAreTruncatedMembershipsCopiedBitForBit) {
  Data d;
  d.classes.values[0] = 2.7;
  d.sides.values[0] = -0.5;
  // The code saturates at -2147483648 instead of wrapping round. As that differs from -1, windows
  // 1 and 2 are kept, and the value can be seen in the output.
  d.classes.values[1] = -1e12;  // saturates: not the missing-data code
  d.sides.values[1] = inf;
  d.memberships.values[0] = 0.2;
  d.memberships.values[1] = -0.0;
  // Row 2 of variable 2, which is the output cell of window 1. Neither this NaN nor the infinite
  // side raises an error, because VALIDA_DAT is 0 here.
  d.memberships.values[6] = nan;
  const std::vector<Matrix> out = model(d);
  EXPECT_EQ(out[0].at(0, 0), 2);
  EXPECT_EQ(out[0].at(0, 1), -2147483648.0);
  EXPECT_EQ(out[2].at(0, 0), 0);
  EXPECT_EQ(out[2].at(0, 1), 2147483647.0);
  EXPECT_EQ(out[1].at(0, 0), 0.2);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the membership was copied
  // unchanged.
  EXPECT_TRUE(std::signbit(out[1].at(0, 1)));
  EXPECT_TRUE(std::isnan(out[1].at(0, 2)));
}

TEST_F(BrastowGateway, ValidaDatChecksEverySampleEvenOutsideTheWindows) {
  Data d;
  d.memberships.values[5] = 0.2;  // row 1 of variable 2: no model column reaches it
  // The output column reads rows 2 to 5 of variable 2, so the bad 0.2 in row 1 leaves no trace in
  // the model. Only the validation can find it.
  EXPECT_EQ(model(d)[1].at(0, 2), 0.72);
  host.set_global("valida_dat", scalar(1));
  EXPECT_EQ(call(d).raised(),
            (standin::Message{"brastow:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."}));
  // The global is truncated too: 1.9 counts as 1 and validates, while 0.9 at the end counts as 0
  // and lets all the bad samples through.
  host.set_global("valida_dat", scalar(1.9));
  EXPECT_EQ(call(d).raised(),
            (standin::Message{"brastow:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."}));
  d.sides.values[4] = 1.5;  // 1: still valid
  // Samples are checked column by column, so index 3 is reached before the bad membership at index
  // 5. The message changes to the side's, although both faults are present.
  d.sides.values[3] = -2;   // row 4 of variable 1 comes before row 1 of variable 2
  EXPECT_EQ(call(d).raised(), (standin::Message{"brastow:invalidSide", "ERROR: The SIDE matrix has invalid values."}));
  d.memberships.values[3] = nan;  // a sample's membership is checked before its side
  EXPECT_EQ(call(d).raised(),
            (standin::Message{"brastow:invalidMembership", "ERROR: The MEMBERSHIP matrix has invalid values."}));
  host.set_global("valida_dat", scalar(0.9));
  EXPECT_TRUE(call(d).ok());
}

// Every message, in the order of the checks: each case is faulty in its own
// check and, where it can be, in later ones too.
TEST_F(BrastowGateway, ChecksInOrder) {
  const Data good;
  const Matrix c = good.classes, u = good.memberships, s = good.sides;
  // Its 6 × 3 shape agrees with the 5 × 2 data in neither dimension, so it fails wherever it
  // stands in for MEMBERSHIP, SIDE or MASK. Placed in later arguments, it proves that the earlier
  // check speaks first.
  const Matrix tall = matrix(6, 3, std::vector<double>(18, 0));
  struct Case {
    standin::Message error;  // identifier and text
    std::vector<Matrix> in;
    int nlhs = 3;
  };
  // The order of the cases follows the order of the checks, so a new check belongs at its own
  // place. Some inputs need care: the 2 × 5 MEMBERSHIP has the right ten elements but the wrong
  // shape, -1.5 truncates to -1 and so repeats the other input, and -inf saturates, which leaves a
  // gap in the numbering and not a repeat. The 0-row case is not too deep, and fails for want of
  // inputs and outputs.
  const std::vector<Case> cases{
      {{"brastow:wrongInputCount", "ERROR: BRASTOW requires four input arguments."}, {c, u, s}, 1},
      {{"brastow:wrongInputCount", "ERROR: BRASTOW requires four input arguments."},
       {c, u, s, example_mask, example_mask},
       0},
      {{"brastow:wrongOutputCount", "ERROR: BRASTOW requires three output arguments."}, {c, u, s, tall}, 1},
      {{"brastow:wrongOutputCount", "ERROR: BRASTOW requires three output arguments."}, {c, u, s, tall}, 2},
      {{"brastow:wrongOutputCount", "ERROR: BRASTOW requires three output arguments."}, {c, u, s, tall}, 4},
      {{"brastow:classNotRealDouble", "ERROR: The CLASS matrix must be real double."},
       {as_kind(c, Kind::int32), u, tall, tall}},
      {{"brastow:membershipNotRealDouble", "ERROR: The MEMBERSHIP matrix must be real double."},
       {c, as_kind(u, Kind::single), tall, tall}},
      {{"brastow:incompatibleMembership", "ERROR: The CLASS and MEMBERSHIP matrices have incompatible dimensions."},
       {c, matrix(2, 5, std::vector<double>(10, 0.5)), tall, tall}},
      {{"brastow:sideNotRealDouble", "ERROR: The SIDE matrix must be real double."},
       {c, u, as_kind(s, Kind::logical), tall}},
      {{"brastow:incompatibleSide", "ERROR: The CLASS and SIDE matrices have incompatible dimensions."},
       {c, u, tall, tall}},
      {{"brastow:maskNotRealDouble", "ERROR: The MASK must be real double."}, {c, u, s, as_kind(tall, Kind::text)}},
      {{"brastow:incompatibleMask", "ERROR: The MASK and CLASS matrices must have the same number of columns."},
       {c, u, s, tall}},
      {{"brastow:maskTooDeep", "ERROR: The MASK must not have more rows than the CLASS matrix."},
       {c, u, s, matrix(6, 2, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})}},
      {{"brastow:outputsNotInLastRow", "ERROR: Outputs must only appear in last row of the MASK."},
       {c, u, s, matrix(2, 2, {0, 1, -1, -1})}},
      {{"brastow:noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs."},
       {c, u, s, matrix(2, 2, {-1, 0, -2, 0})}},
      {{"brastow:noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs."},
       {standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2)}},
      {{"brastow:repeatedMaskEntries", "ERROR: La m\xE0scara te entrades repetides."},
       {c, u, s, matrix(2, 2, {-1.5, 0, -1, 1})}},
      {{"brastow:maskNumberingGaps", "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps."},
       {c, u, s, matrix(2, 2, {-inf, 0, -1, 1})}},
      {{"brastow:maskNumberingGaps", "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps."},
       {c, u, s, matrix(2, 2, {-1, 0, -3, 1})}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(host.call(io_model::brastow_gateway, k.nlhs, k.in).raised(), k.error)
        << "nlhs " << k.nlhs << ", MASK " << ::testing::PrintToString(k.in.back().values);
}

TEST_F(BrastowGateway, TheCatalanMessageIsWindows1252) {
  const standin::CallResult result = call(Data{}, matrix(2, 2, {-1, 0, -1, 1}));
  const std::string error = result.error.value_or("");
  const std::string expected = std::string("ERROR: La m") + char(0xE0) + "scara te entrades repetides.";
  EXPECT_EQ(error, expected);
  EXPECT_EQ(result.error_id, "brastow:repeatedMaskEntries");
  // The accented letter is the single byte 0xE0. In UTF-8 it would take two bytes and the length
  // would be 41, so re-encoding the message breaks this test.
  EXPECT_EQ(error.size(), 40u);
}

TEST_F(BrastowGateway, GlobalsAreReadBeforeAnyInput) {
  Data wrong;
  // A structure as CLASS would fail its own check, so each global's message below shows that the
  // globals are read earlier.
  wrong.classes = as_kind(wrong.classes, Kind::structure);
  host.set_global("valida_dat", scalar(2));
  EXPECT_EQ(call(wrong).raised(),
            (standin::Message{"brastow:globalNotZeroOrOne", "ERROR: The global variable VALIDA_DAT must be 0 or 1."}));
  host.clear_global("valida_dat");
  EXPECT_EQ(call(wrong).raised(),
            (standin::Message{"brastow:undeclaredGlobal", "ERROR: The global variable VALIDA_DAT must be declared."}));
  // VALIDA_DAT is still undeclared at this point, so the message about MISS_DATA also proves that
  // this global is checked first. The two spaces after its name belong to the expected text.
  host.set_global("miss_data", matrix(1, 2, {-1, -1}));
  EXPECT_EQ(call(wrong).raised(), (standin::Message{"brastow:globalNotScalar",
                                                    "ERROR: The global variable MISS_DATA  must be integer or real."}));
}

TEST_F(BrastowGateway, WorkBlocksOfANormalCall) {
  const standin::CallResult result = call(Data{});
  ASSERT_TRUE(result.ok()) << *result.error;
  // Class, side and mask codes, then the model positions; the positions go back first.
  EXPECT_EQ(result.obtained(), (Sizes{{10, 4}, {10, 4}, {4, 4}, {6, 4}}));
  EXPECT_EQ(result.released(), (Sizes{{6, 4}, {10, 4}, {10, 4}, {4, 4}}));
  // Block by block: the positions, then the class, side and mask codes in the order obtained.
  EXPECT_EQ(result.released_blocks(), (std::vector<std::size_t>{3, 0, 1, 2}));
  EXPECT_EQ(result.blocks_left, 0u);
  EXPECT_EQ(result.arrays_left, 0u);
}

// A fault found after the blocks were obtained is raised once they are all
// released, in the order of a normal call.
TEST_F(BrastowGateway, AFailingCallReleasesItsBlocksBeforeTheMessage) {
  host.set_global("valida_dat", scalar(1));
  Data d;
  // The very last sample is the bad one, so validation has to run through all the data before it
  // fails. The fourth block in the list shows that the positions were already obtained by then.
  d.sides.values[9] = 3;
  const standin::CallResult result = call(d);
  EXPECT_EQ(result.raised(), (standin::Message{"brastow:invalidSide", "ERROR: The SIDE matrix has invalid values."}));
  EXPECT_EQ(result.obtained(), (Sizes{{10, 4}, {10, 4}, {4, 4}, {6, 4}}));
  EXPECT_EQ(result.released_blocks(), (std::vector<std::size_t>{3, 0, 1, 2}));
  EXPECT_EQ(result.blocks_left, 0u);

  // A fault of the mask analysis comes before the positions are obtained.
  const standin::CallResult early = call(Data{}, matrix(2, 2, {0, 1, -1, 0}));
  EXPECT_EQ(early.raised(), (standin::Message{"brastow:outputsNotInLastRow",
                                              "ERROR: Outputs must only appear in last row of the MASK."}));
  EXPECT_EQ(early.obtained(), (Sizes{{10, 4}, {10, 4}, {4, 4}}));
  EXPECT_EQ(early.released_blocks(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(early.blocks_left, 0u);
}

}  // namespace
