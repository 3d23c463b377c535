// The mexquendel gateway as the host calls it: its checks in their order, the
// shapes of its outputs, its work blocks, and values outside the whole numbers.
#include "mask_search/mexquendel_gateway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <ostream>

#include "mask_search/mexquendel_faults.h"
#include "mask_search/search_types.h"
#include "mask_search/sparse_evaluation.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
using standin::Kind;
using standin::Matrix;

using testing_support::inf;
using testing_support::nan;

// Everything one call hands the host: globals, inputs and the outputs requested.
struct Call {
  // Keyed by the global's name, so a case can replace a global by assignment or undeclare it with
  // erase. The gateway sees an erased name as an undeclared global.
  std::map<std::string, Matrix> globals;
  std::vector<Matrix> inputs;
  // The number of outputs requested. The gateway accepts 5 here and refuses 1, 3 and 6.
  int nlhs = 5;

  // Builds a fresh host for each run, so no global, block count or printed text carries over from
  // one call to the next. The Call itself is not changed and can be run again.
  standin::CallResult run() const {
    standin::Host host;
    for (const auto& [name, value] : globals) host.set_global(name, value);
    return host.call(mask_search::mexquendel_gateway, nlhs, inputs);
  }
};

// A valid call: the geometry data (3 candidate inputs, 1 output, 4 recordings of 2 variables).
Call valid_call() {
  // Only the four required globals are declared. search_threads and search_progress stay
  // undeclared, so the cases that set them are compared with a call that leaves both out.
  // miss_data 0 excludes nothing here, although class 0 occurs in the data, because 0 is treated
  // as an ordinary class.
  return {{{"qualms", standin::scalar(0)},
           {"repo", standin::scalar(0)},
           {"meth_search", standin::scalar(1)},
           {"miss_data", standin::scalar(0)}},
          geometry_inputs().list()};
}

// Places in Call::inputs for method 1. The enumeration is unscoped so that its values index the
// vector without a cast.
enum Input { data_input = 0, membership_input = 1, mask_input = 2, max_comp_input = 3 };

struct MessageCase {
  const char* name;
  // Applied to a fresh valid_call(). It may break several things at once, in which case the
  // expected error is that of the check that comes first.
  std::function<void(Call&)> change;
  standin::Message error;  // identifier and text
};

// Sets meth_search and makes the number of inputs exactly the one given. A shorter list loses
// inputs from the end, so 3 drops MAXCOMP. A longer one is padded with scalar zeros, so 6 keeps
// the four valid inputs and adds two.
void set_method(Call& c, double method, std::size_t inputs) {
  c.globals["meth_search"] = standin::scalar(method);
  c.inputs.resize(inputs, standin::scalar(0));
}

// The cases follow the order of the checks: the four required globals one by one, search_threads,
// search_progress, the input count, the output count, the mask, MAXCOMP, the data, the membership,
// and last whether the method is available. A case with "Before" in its name breaks two checks and
// expects the message of the earlier one, so moving a check in the gateway shows up here.
const MessageCase message_cases[] = {
    {"QualmsMissing",
     [](Call& c) {
       // repo goes too, so the message also proves that qualms is looked up first.
       c.globals.erase("qualms");
       c.globals.erase("repo");
     },
     {"mexquendel:undeclaredGlobal", "Falta declarar la variable global qualms"}},
    {"RepoMissingBeforeAnyInput",
     [](Call& c) {
       // With no inputs and one output the two count checks would fail as well. The globals must
       // be reported before either.
       c.globals.erase("repo");
       c.inputs.clear();
       c.nlhs = 1;
     },
     {"mexquendel:undeclaredGlobal", "Falta declarar la variable global repo"}},
    {"MethSearchMissing",
     [](Call& c) {
       // Both are missing, and meth_search is the one to be named.
       c.globals.erase("meth_search");
       c.globals.erase("miss_data");
     },
     {"mexquendel:undeclaredGlobal", "Falta declarar la variable global meth_search"}},
    {"MissDataMissing",
     [](Call& c) {
       c.globals.erase("miss_data");
       c.inputs.clear();
     },
     {"mexquendel:undeclaredGlobal", "Falta declarar la variable global miss_data"}},
    {"QualmsNotDouble",
     [](Call& c) { c.globals["qualms"] = standin::as_kind(standin::scalar(1), Kind::int32); },
     {"mexquendel:globalNotRealDouble", "Global variable qualms must be real double"}},
    {"QualmsEmptyBeforeRepoMissing",
     [](Call& c) {
       // An empty qualms is reported although repo is missing, so each global is checked
       // completely before the next is looked up.
       c.globals["qualms"] = standin::zeros(0, 0);
       c.globals.erase("repo");
     },
     {"mexquendel:emptyGlobal", "Global variable qualms is empty"}},
    {"RepoEmpty",
     [](Call& c) { c.globals["repo"] = standin::zeros(1, 0); },
     {"mexquendel:emptyGlobal", "Global variable repo is empty"}},
    {"MethSearchText",
     [](Call& c) { c.globals["meth_search"] = standin::as_kind(standin::scalar(49), Kind::text); },
     {"mexquendel:globalNotRealDouble", "Global variable meth_search must be real double"}},
    {"MissDataComplex",
     [](Call& c) { c.globals["miss_data"] = standin::as_kind(standin::scalar(0), Kind::complex_double); },
     {"mexquendel:globalNotRealDouble", "Global variable miss_data must be real double"}},
    {"MissDataEmpty",
     [](Call& c) { c.globals["miss_data"] = standin::zeros(0, 1); },
     {"mexquendel:emptyGlobal", "Global variable miss_data is empty"}},
    {"SearchThreadsPair",
     [](Call& c) {
       // Two elements are refused. An empty real double is not: it counts as undeclared, as the
       // alike cases below show. An empty text is still refused, so emptiness does not excuse a
       // wrong kind.
       c.globals["search_threads"] = standin::matrix(1, 2, {1, 2});
     },
     {"mexquendel:searchThreadsNotScalar", "Global variable search_threads must be a real double scalar"}},
    {"SearchThreadsEmptyText",
     [](Call& c) { c.globals["search_threads"] = standin::as_kind(standin::zeros(0, 0), Kind::text); },
     {"mexquendel:searchThreadsNotScalar", "Global variable search_threads must be a real double scalar"}},
    {"SearchThreadsInt32",
     [](Call& c) { c.globals["search_threads"] = standin::as_kind(standin::scalar(2), Kind::int32); },
     {"mexquendel:searchThreadsNotScalar", "Global variable search_threads must be a real double scalar"}},
    {"SearchThreadsComplex",
     [](Call& c) { c.globals["search_threads"] = standin::as_kind(standin::scalar(2), Kind::complex_double); },
     {"mexquendel:searchThreadsNotScalar", "Global variable search_threads must be a real double scalar"}},
    {"SearchThreadsNegative",
     [](Call& c) { c.globals["search_threads"] = standin::scalar(-1); },
     {"mexquendel:negativeSearchThreads", "Global variable search_threads cannot be negative or NaN"}},
    {"SearchThreadsMinusInf",
     [](Call& c) { c.globals["search_threads"] = standin::scalar(-inf); },
     {"mexquendel:negativeSearchThreads", "Global variable search_threads cannot be negative or NaN"}},
    {"SearchThreadsNaN",
     [](Call& c) { c.globals["search_threads"] = standin::scalar(nan); },
     {"mexquendel:negativeSearchThreads", "Global variable search_threads cannot be negative or NaN"}},
    {"MissDataBeforeSearchThreads",
     [](Call& c) {
       // The NaN thread count would be refused by itself, but the required globals come before the
       // optional ones.
       c.globals.erase("miss_data");
       c.globals["search_threads"] = standin::scalar(nan);
     },
     {"mexquendel:undeclaredGlobal", "Falta declarar la variable global miss_data"}},
    {"SearchThreadsBeforeInputCount",
     [](Call& c) {
       // The value of search_threads is checked before the inputs are counted, even when there are
       // none.
       c.globals["search_threads"] = standin::scalar(-2);
       c.inputs.clear();
     },
     {"mexquendel:negativeSearchThreads", "Global variable search_threads cannot be negative or NaN"}},
    {"SearchProgressPair",
     [](Call& c) {
       c.globals["search_progress"] = standin::matrix(1, 2, {1, 1});
     },
     {"mexquendel:searchProgressNotScalar", "Global variable search_progress must be a real double scalar"}},
    {"SearchProgressText",
     [](Call& c) { c.globals["search_progress"] = standin::as_kind(standin::scalar(49), Kind::text); },
     {"mexquendel:searchProgressNotScalar", "Global variable search_progress must be a real double scalar"}},
    {"SearchThreadsBeforeSearchProgress",
     [](Call& c) {
       // search_threads fails on its value and search_progress on its shape. All checks of the
       // first come before any of the second.
       c.globals["search_threads"] = standin::scalar(-2);
       c.globals["search_progress"] = standin::matrix(1, 2, {1, 1});
     },
     {"mexquendel:negativeSearchThreads", "Global variable search_threads cannot be negative or NaN"}},
    {"SearchProgressBeforeInputCount",
     [](Call& c) {
       // A logical scalar is refused although it holds a single 1: the kind must be real double.
       c.globals["search_progress"] = standin::as_kind(standin::scalar(1), Kind::logical);
       c.inputs.clear();
     },
     {"mexquendel:searchProgressNotScalar", "Global variable search_progress must be a real double scalar"}},
    {"Method1FiveInputs",
     [](Call& c) { set_method(c, 1, 5); },
     {"mexquendel:wrongInputCount", "Quendel error, if meth_search = 1, 4 inputs"}},
    {"Method1Point9FiveInputs",
     [](Call& c) { set_method(c, 1.9, 5); },
     {"mexquendel:wrongInputCount", "Quendel error, if meth_search = 1, 4 inputs"}},
    {"Method1ThreeInputs",
     [](Call& c) { set_method(c, 1, 3); },
     {"mexquendel:wrongInputCount", "Quendel error, if meth_search = 1, 4 inputs"}},
    {"Method2FourInputs",
     [](Call& c) { set_method(c, 2, 4); },
     {"mexquendel:wrongInputCount", "Quendel error, if meth_search = 2, 6 inputs"}},
    {"Method3SixInputs",
     [](Call& c) { set_method(c, 3, 6); },
     {"mexquendel:wrongInputCount", "Quendel error, if meth_search = 3, 7 inputs"}},
    {"Method0ThreeInputs",
     [](Call& c) { set_method(c, 0, 3); },
     {"mexquendel:wrongInputCount", "Quendel error, 4 inputs at least"}},
    {"MethodNaNNoInputs",
     [](Call& c) { set_method(c, nan, 0); },
     {"mexquendel:wrongInputCount", "Quendel error, 4 inputs at least"}},
    {"InputCountBeforeOutputCount",
     [](Call& c) {
       // A method outside 1 to 3 still needs at least four inputs, and that is checked before the
       // number of outputs.
       set_method(c, -5, 2);
       c.nlhs = 1;
     },
     {"mexquendel:wrongInputCount", "Quendel error, 4 inputs at least"}},
    {"ThreeOutputs", [](Call& c) { c.nlhs = 3; }, {"mexquendel:wrongOutputCount", "Quendel error, a 5 outputs"}},
    {"OutputCountBeforeMask",
     [](Call& c) {
       // Six outputs are refused just as three are, and before the kind of the mask is looked at.
       c.nlhs = 6;
       c.inputs[mask_input].kind = Kind::int32;
     },
     {"mexquendel:wrongOutputCount", "Quendel error, a 5 outputs"}},
    {"MaskInt32",
     [](Call& c) { c.inputs[mask_input].kind = Kind::int32; },
     {"mexquendel:maskNotRealDouble", "MASK must be real double"}},
    {"MaskSparseBeforeMaxComp",
     [](Call& c) {
       // A sparse mask is refused even though its elements are doubles. The fault in MAXCOMP stays
       // unreported because the mask is checked first.
       c.inputs[mask_input].kind = Kind::sparse_double;
       c.inputs[max_comp_input].kind = Kind::single;
     },
     {"mexquendel:maskNotRealDouble", "MASK must be real double"}},
    {"MaskAllZero",
     [](Call& c) { c.inputs[mask_input] = standin::zeros(2, 2); },
     {"mexquendel:noInputs", "No inputs selected"}},
    {"MaskOutputsOnly",
     [](Call& c) {
       // No entry is negative, so there is no candidate input. The mask of zeros and the empty
       // mask give the same message, so inputs are checked before outputs.
       c.inputs[mask_input] = standin::matrix(2, 2, {0, 1, 0.5, 2});
     },
     {"mexquendel:noInputs", "No inputs selected"}},
    {"MaskEmpty",
     [](Call& c) { c.inputs[mask_input] = standin::zeros(0, 0); },
     {"mexquendel:noInputs", "No inputs selected"}},
    {"MaskInputsOnly",
     [](Call& c) {
       // Mask entries are truncated before their sign is read: 0.9 becomes 0 and is unused. Were
       // it taken as positive, it would be an output and this error would not come.
       c.inputs[mask_input] = standin::matrix(2, 2, {-1, 0, 0.9, -2});
     },
     {"mexquendel:noOutputs", "No outputs selected"}},
    {"MaxCompSingle",
     [](Call& c) { c.inputs[max_comp_input].kind = Kind::single; },
     {"mexquendel:maxcompNotRealDouble", "MAXCOMP must be real double"}},
    {"MaxCompLogicalBeforeData",
     [](Call& c) {
       // Both kinds are wrong, and MAXCOMP is checked before the data.
       c.inputs[max_comp_input].kind = Kind::logical;
       c.inputs[data_input].kind = Kind::logical;
     },
     {"mexquendel:maxcompNotRealDouble", "MAXCOMP must be real double"}},
    {"MaxCompPair",
     [](Call& c) {
       // MAXCOMP must have exactly one element. A pair and an empty matrix give the same message.
       c.inputs[max_comp_input] = standin::matrix(1, 2, {2, 3});
     },
     {"mexquendel:maxcompNotScalar", "Maxcomp must be a scalar"}},
    {"MaxCompEmpty",
     [](Call& c) { c.inputs[max_comp_input] = standin::zeros(0, 0); },
     {"mexquendel:maxcompNotScalar", "Maxcomp must be a scalar"}},
    {"MaxCompNegative",
     [](Call& c) { c.inputs[max_comp_input] = standin::scalar(-1); },
     {"mexquendel:negativeMaxcomp", "MAXCOMP cannot be negative"}},
    {"MaxCompMinusInf",
     [](Call& c) { c.inputs[max_comp_input] = standin::scalar(-inf); },
     {"mexquendel:negativeMaxcomp", "MAXCOMP cannot be negative"}},
    {"MaxCompOne",
     [](Call& c) { c.inputs[max_comp_input] = standin::scalar(1.9); },
     {"mexquendel:noLevelToSearch", "MAXCOMP must be 0 or more than the number of outputs"}},
    {"MaxCompEqualToTwoOutputs",
     [](Call& c) {
       // The smallest candidate has both outputs and one input, which is 3 entries. MAXCOMP 2
       // therefore leaves no level. In the case above, 1.9 truncates to 1, which equals the single
       // output of the valid mask.
       c.inputs[mask_input] = standin::matrix(2, 2, {-1, 1, -1, 1});
       c.inputs[max_comp_input] = standin::scalar(2);
     },
     {"mexquendel:noLevelToSearch", "MAXCOMP must be 0 or more than the number of outputs"}},
    {"DataCell",
     [](Call& c) { c.inputs[data_input].kind = Kind::cell; },
     {"mexquendel:classNotRealDouble", "data must be real double"}},
    {"DataStructBeforeMembership",
     [](Call& c) {
       // Both kinds are wrong, and the data is checked first.
       c.inputs[data_input].kind = Kind::structure;
       c.inputs[membership_input].kind = Kind::cell;
     },
     {"mexquendel:classNotRealDouble", "data must be real double"}},
    {"DataColumns",
     [](Call& c) { c.inputs[data_input] = standin::zeros(4, 3); },
     {"mexquendel:incompatibleMask", "Mask and data must have same number of column"}},
    {"DataColumnsBeforeMembership",
     [](Call& c) {
       // One column against the mask's two. The shape of the data is compared with the mask before
       // the membership's kind is checked.
       c.inputs[data_input] = standin::zeros(4, 1);
       c.inputs[membership_input].kind = Kind::int32;
     },
     {"mexquendel:incompatibleMask", "Mask and data must have same number of column"}},
    {"MaskDeeper",
     [](Call& c) {
       // A mask of 2 rows does not fit into 1 recording. The 5 × 5 membership matches the data in
       // neither direction, but its shape is checked later.
       c.inputs[data_input] = standin::zeros(1, 2);
       c.inputs[membership_input] = standin::zeros(5, 5);
     },
     {"mexquendel:maskTooDeep", "Mask deeper than number of recordings"}},
    {"MembershipLogical",
     [](Call& c) { c.inputs[membership_input].kind = Kind::logical; },
     {"mexquendel:membershipNotRealDouble", "MEMBERSHIP must be real double"}},
    {"MembershipRows",
     [](Call& c) { c.inputs[membership_input] = filled(3, 2, 1); },
     {"mexquendel:incompatibleMembership", "System too large"}},
    {"MembershipColumns",
     [](Call& c) { c.inputs[membership_input] = filled(4, 1, 1); },
     {"mexquendel:incompatibleMembership", "System too large"}},
    {"Method2SixValidInputs",
     [](Call& c) { set_method(c, 2, 6); },
     {"mexquendel:methodUnavailable", "Encara no funciona. meth=2"}},
    {"Method3SevenValidInputs",
     [](Call& c) { set_method(c, 3.5, 7); },
     {"mexquendel:methodUnavailable", "Encara no funciona. meth=3"}},
    {"Method2ChecksInputsFirst",
     [](Call& c) {
       // An unavailable method still goes through the checks of the inputs, so the empty selection
       // is reported and not the method.
       set_method(c, 2, 6);
       c.inputs[mask_input] = standin::zeros(2, 2);
     },
     {"mexquendel:noInputs", "No inputs selected"}},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name when a case
// fails. It must stay in the namespace of MessageCase.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class GatewayMessages : public testing::TestWithParam<MessageCase> {};

// Compares both identifier and text exactly. A refused call must also leave every output slot
// unset, so that no partial result reaches the caller.
TEST_P(GatewayMessages, TheFirstFailingCheckEndsTheCall) {
  Call call = valid_call();
  GetParam().change(call);
  const auto r = call.run();
  EXPECT_EQ(r.raised(), GetParam().error);
  for (const auto& output : r.outputs) EXPECT_FALSE(output.has_value());
}

// GoogleTest builds test names from the case names, which must therefore be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(InCheckOrder, GatewayMessages, testing::ValuesIn(message_cases),
                         [](const testing::TestParamInfo<MessageCase>& test) { return test.param.name; });

// The warnings about REPORT.DAT: one identifier for each kind of trouble.
TEST(Gateway, EachReportTroubleWarnsUnderAReasonOfItsOwn) {
  using mask_search::ReportTrouble;
  EXPECT_STREQ(mask_search::faults::report_warning_reason(ReportTrouble::cannot_open), "cannotOpenReport");
  EXPECT_STREQ(mask_search::faults::report_warning_reason(ReportTrouble::cannot_write), "cannotWriteReport");
  EXPECT_STREQ(mask_search::faults::report_warning_reason(ReportTrouble::cannot_close), "cannotCloseReport");
  // No trouble has no reason. The result is a null pointer and not an empty string, which is why
  // this line compares pointers where the others compare text.
  EXPECT_EQ(mask_search::faults::report_warning_reason(ReportTrouble::none), nullptr);
}

// The method is refused only after the gateway has obtained its nine blocks, so it has to release
// them itself before it raises the error.
TEST(Gateway, MethodsTwoAndThreeReleaseTheirBlocksBeforeTheMessage) {
  Call call = valid_call();
  set_method(call, 2, 6);
  const auto r = call.run();
  ASSERT_EQ(r.raised(), (standin::Message{"mexquendel:methodUnavailable", "Encara no funciona. meth=2"}));
  EXPECT_EQ(r.obtained().size(), 9u);
  // Compares sizes in order. Several blocks have the same size, so the next check compares block
  // numbers, which would also show two equal blocks released in each other's place.
  EXPECT_EQ(r.released(), r.obtained());
  EXPECT_EQ(r.released_blocks(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.blocks_left, 0u);
}

// The lower limit of the depth check: 2 recordings and a mask of 2 rows leave 2 - 2 + 1 = 1
// window, which is enough.
TEST(Gateway, AMaskAsDeepAsTheDataFitsOnce) {
  Call call = valid_call();
  call.inputs[data_input] = standin::matrix(2, 2, {0, 5, 1, 5});
  call.inputs[membership_input] = filled(2, 2, 1);
  const auto r = call.run();
  ASSERT_TRUE(r.ok()) << *r.error;
  // The output variable is constant, so its uncertainty is fully removed and only complexity
  // decides. The input at position 3 shares the last row with the output: span 1, quality 2 /
  // (1·2·2) = 0.5. Positions 1 and 2 have span 2 and reach only 0.25.
  EXPECT_EQ(r.output(0), standin::matrix(2, 2, {0, 0, -1, 1}));
}

// MAXCOMP and the number of levels it leaves (3 candidate inputs, 1 output).
struct LevelsCase {
  double max_comp;
  // MAXCOMP truncated, less the one output, and at most the three candidate inputs: 2.7 gives 2 -
  // 1 = 1 level, and 100 is held to 3. A value that truncates to 0, such as -0.5, sets no limit,
  // and NaN acts the same way.
  std::size_t levels;
};

void PrintTo(const LevelsCase& c, std::ostream* os) { *os << "MAXCOMP " << c.max_comp; }

class OutputShapes : public testing::TestWithParam<LevelsCase> {};

// Output 0 has the shape of the mask. Outputs 1 to 3 are columns with one row for each level
// searched, and output 4 sets one mask per level side by side.
TEST_P(OutputShapes, OneRowPerLevelAndOneMaskBlockPerLevel) {
  Call call = valid_call();
  call.inputs[max_comp_input] = standin::scalar(GetParam().max_comp);
  const auto r = call.run();
  ASSERT_TRUE(r.ok()) << *r.error;
  const std::size_t levels = GetParam().levels;
  ASSERT_EQ(r.outputs.size(), 5u);
  EXPECT_EQ(r.output(0).rows, 2u);
  EXPECT_EQ(r.output(0).cols, 2u);
  for (std::size_t slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(r.output(slot).rows, levels);
    EXPECT_EQ(r.output(slot).cols, 1u);
  }
  EXPECT_EQ(r.output(4).rows, 2u);
  // Each level adds a block as wide as the mask, here 2 columns, so three levels give a 2 × 6
  // matrix.
  EXPECT_EQ(r.output(4).cols, 2 * levels);
  // The best quality of each level with qualms 0, M / (span·P·N) times a reduction of 1, as the
  // output is constant. Level 1 uses position 3 alone: 2 / (1·2·2) = 0.5. Any two inputs reach
  // into the first mask row, so level 2 gives 2 / (2·3·2) = 1/6 and level 3 gives 2 / (2·4·2) =
  // 0.125.
  const float qualities[] = {0.5f, static_cast<float>(1.0 / 6.0), 0.125f};
  // Qualities are computed in single precision and handed out as doubles, so the expected floats
  // are widened too. A 1/6 computed directly in double would differ in its low bits.
  EXPECT_EQ(bits(r.output(3)), widened_bits({qualities, qualities + levels}));
}

// Includes both sides of the limits: 3 is one below the full size of 4 entries, and the values
// from 100 to infinity must not overflow when they are converted.
INSTANTIATE_TEST_SUITE_P(MaxComp, OutputShapes,
                         testing::Values(LevelsCase{0, 3}, LevelsCase{-0.5, 3}, LevelsCase{2.7, 1}, LevelsCase{3, 2},
                                         LevelsCase{4, 3}, LevelsCase{100, 3}, LevelsCase{1e12, 3}, LevelsCase{inf, 3},
                                         LevelsCase{nan, 3}));

// The gateway's nine blocks come first and go last, in the same order. Between
// them the search obtains, before it tells anything: the ranked data and,
// while it ranks, a workspace; the evaluation scratch of its one worker (no
// level this small is shared out), laid out for what its candidates can need,
// whole cache lines and one more for the alignment, in bytes; the candidates
// of the largest batch (level 2's three of three positions) and their
// measures, of 12 bytes each. The ranked data, the scratch, the candidates and
// the measures go last, in that order.
TEST(Gateway, ObtainsAndReleasesItsBlocksInAFixedOrder) {
  const auto r = valid_call().run();
  ASSERT_TRUE(r.ok()) << *r.error;

  // The geometry data: R = 4, N = 2, M = 2, so W = 3; inputs at positions 1, 2
  // and 3, the output at 4; level k has C(3, k) candidates of P = k + 1 entries.
  const std::vector<std::int32_t> classes{0, 1, 2, 3, 5, 5, 5, 5};
  const std::vector<float> memberships(8, 1.0f);
  const mask_search::SearchData data{classes, memberships, 4, 2, 2, 0.0f};
  // The expected sizes come from the search's own sizing functions, so a change in the layout of
  // the ranked data does not break this test, while a change in the order of blocks does.
  std::vector<std::uint32_t> storage(mask_search::ranked_data_words(data)),
      workspace(mask_search::ranking_workspace_words(data));
  // The data is really ranked here because the scratch size depends on the number of windows and
  // on the column bounds that ranking finds.
  const mask_search::RankedData ranked = mask_search::rank_data(data, storage, workspace);
  const std::vector<std::int32_t> inputs{1, 2, 3}, outputs{4};
  const mask_search::ScratchNeeds needs =
      mask_search::search_needs(ranked.windows, mask_search::column_bounds(ranked), inputs, outputs, 3);
  // Rounds up to a multiple of 64 and adds 64 more: a need of 100 bytes becomes 128 + 64 = 192.
  const std::size_t scratch_bytes = (mask_search::sparse_scratch_bytes(needs) + 63) / 64 * 64 + 64;
  const std::size_t ranked_bytes = 4 * storage.size(), workspace_bytes = 4 * workspace.size();

  using standin::BlockEvent;
  using What = BlockEvent::What;
  // Obtains and releases share one list, so the comparison also fixes how they interleave, which
  // separate lists would not show.
  std::vector<BlockEvent> expected;
  // The data's two uninitialised (mxMalloc, in bytes), the others zero-filled.
  const std::pair<std::size_t, std::size_t> gateway_blocks[] = {{32, 1}, {32, 1}, {3, 4}, {1, 4}, {4, 4},
                                                                {4, 4},  {4, 4},  {4, 4}, {16, 4}};
  // Blocks are numbered in the order they are obtained, from 0. The first two hold 4 × 2 values of
  // 4 bytes each, hence 32 bytes.
  for (std::size_t b = 0; b < 9; ++b)
    expected.push_back({What::obtain, b, gateway_blocks[b].first, gateway_blocks[b].second});
  // The search's blocks are uninitialised (mxMalloc), counted in bytes.
  const std::size_t measures_bytes = 3 * sizeof(mask_search::Measures);
  expected.push_back({What::obtain, 9, ranked_bytes, 1});
  expected.push_back({What::obtain, 10, workspace_bytes, 1});
  // The workspace goes back before the scratch is obtained, so the two are never held together.
  expected.push_back({What::release, 10, workspace_bytes, 1});
  expected.push_back({What::obtain, 11, scratch_bytes, 1});
  // Level 2 has 3 candidates of 3 positions, 9 numbers of 4 bytes. Level 1 needs 3·2 = 6 and level
  // 3 only 1·4 = 4, so one block of this size serves all levels.
  expected.push_back({What::obtain, 12, std::size_t{9} * 4, 1});
  expected.push_back({What::obtain, 13, measures_bytes, 1});
  // Block 10, the workspace, is absent from these releases because it has already gone back.
  expected.push_back({What::release, 9, ranked_bytes, 1});
  expected.push_back({What::release, 11, scratch_bytes, 1});
  expected.push_back({What::release, 12, std::size_t{9} * 4, 1});
  expected.push_back({What::release, 13, measures_bytes, 1});
  for (std::size_t b = 0; b < 9; ++b)
    expected.push_back({What::release, b, gateway_blocks[b].first, gateway_blocks[b].second});
  EXPECT_EQ(r.blocks, expected);
  EXPECT_EQ(r.blocks_left, 0u);
  EXPECT_EQ(r.arrays_left, 0u);
}

// Methods that are neither 1, 2 nor 3 are not an error. With four valid inputs the call succeeds
// and returns zeros in the full shapes that three levels would have.
TEST(Gateway, AnotherMethodReturnsZerosWithoutSearchOrReport) {
  TempWorkingDirectory directory;
  for (double method : {0.0, 4.0, -1.0, nan, inf}) {
    Call call = valid_call();
    call.globals["meth_search"] = standin::scalar(method);
    // A report is asked for, so its absence below is due to the method and not to the setting.
    call.globals["repo"] = standin::scalar(1);
    const auto r = call.run();
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.output(0), standin::zeros(2, 2));
    EXPECT_EQ(r.output(1), standin::zeros(3, 1));
    EXPECT_EQ(r.output(3), standin::zeros(3, 1));
    EXPECT_EQ(r.output(4), standin::zeros(2, 6));
    // The search's own blocks would start with a tenth, so a count of nine shows that no search
    // was begun.
    EXPECT_EQ(r.obtained().size(), 9u) << "only the gateway's blocks";
    EXPECT_EQ(r.blocks_left, 0u);
    EXPECT_FALSE(file_exists("REPORT.DAT"));
  }
}

// Two calls that must answer alike: values outside the whole numbers truncate,
// saturate or give 0 exactly as the plain values beside them. With qualms 1 the
// qualities are observation ratios, which change with which classes are equal.
struct AlikeCase {
  const char* name;
  // Each function changes its own copy of the same valid call. An empty one leaves that call as it
  // is, so the other side is compared with the plain call.
  std::function<void(Call&)> one;
  std::function<void(Call&)> other;
};

// Values are held column by column, so the first ones belong to variable 1. The list must not be
// longer than the matrix; four values, one for each recording, replace exactly that column.
void set_first_variable(Call& c, std::vector<double> classes) {
  std::copy(classes.begin(), classes.end(), c.inputs[data_input].values.begin());
}

// Both ends of the 32-bit range are exact as doubles, and so are the neighbours the cases below
// derive from them.
constexpr double int32_top = 2147483647.0;
constexpr double int32_bottom = -2147483648.0;

const AlikeCase alike_cases[] = {
    {"MethodOnePointNine", [](Call& c) { c.globals["meth_search"] = standin::scalar(1.9); }, [](Call&) {}},
    {"ClassNaNIsZero",
     [](Call& c) {
       // NaN has to fall together with the 0 of the first recording. As a class of its own it
       // would leave four distinct classes and change the observation ratios.
       set_first_variable(c, {0, nan, 2, 3});
     },
     [](Call& c) {
       set_first_variable(c, {0, 0, 2, 3});
     }},
    {"ClassFractionsTruncate",
     [](Call& c) {
       // Truncation is towards zero: 1.9 becomes 1 and -0.5 becomes 0, equal to the first
       // recording. Rounding down would make it -1, a new class.
       set_first_variable(c, {0, 1.9, 2, -0.5});
     },
     [](Call& c) {
       set_first_variable(c, {0, 1, 2, 0});
     }},
    {"ClassInfinitySaturates",
     [](Call& c) {
       // Infinity must meet the largest 32-bit value in the second recording, while the two values
       // below it stay distinct. Single precision could not keep them apart, since its steps just
       // below 2^31 are 128 wide.
       set_first_variable(c, {inf, int32_top, int32_top - 1, int32_top - 2});
     },
     [](Call& c) {
       set_first_variable(c, {int32_top, int32_top, int32_top - 1, int32_top - 2});
     }},
    {"ClassPastTheRangeSaturates",
     [](Call& c) {
       // The same at the lower end: -1e10 lies below the range and becomes its smallest value,
       // equal to the second recording.
       set_first_variable(c, {-1e10, int32_bottom, int32_bottom + 1, int32_bottom + 2});
     },
     [](Call& c) {
       set_first_variable(c, {int32_bottom, int32_bottom, int32_bottom + 1, int32_bottom + 2});
     }},
    {"MaskNaNIsUnused", [](Call& c) { c.inputs[mask_input].values[2] = nan; },
     [](Call& c) { c.inputs[mask_input].values[2] = 0; }},
    {"MaskMinusInfIsAnInput", [](Call& c) { c.inputs[mask_input].values[0] = -inf; }, [](Call&) {}},
    {"MaskInfIsAnOutput", [](Call& c) { c.inputs[mask_input].values[3] = inf; }, [](Call&) {}},
    {"QualmsNaNIsZero", [](Call& c) { c.globals["qualms"] = standin::scalar(nan); },
     [](Call& c) { c.globals["qualms"] = standin::scalar(0); }},
    {"QualmsOneHalfIsZero", [](Call& c) { c.globals["qualms"] = standin::scalar(0.5); },
     [](Call& c) { c.globals["qualms"] = standin::scalar(0); }},
    {"QualmsInfinityIsNotZero", [](Call& c) { c.globals["qualms"] = standin::scalar(inf); }, [](Call&) {}},
    {"MissDataNaNExcludesNothing", [](Call& c) { c.globals["miss_data"] = standin::scalar(nan); }, [](Call&) {}},
    {"MissDataTwoAndAHalfExcludesNothing", [](Call& c) { c.globals["miss_data"] = standin::scalar(2.5); },
     [](Call&) {}},
    {"SearchThreadsOne", [](Call& c) { c.globals["search_threads"] = standin::scalar(1); }, [](Call&) {}},
    {"SearchThreadsZeroIsEveryCore", [](Call& c) { c.globals["search_threads"] = standin::scalar(0); }, [](Call&) {}},
    // An empty search_threads, what a bare `global search_threads` gives, is
    // as if it were not declared.
    {"SearchThreadsEmptyIsUndeclared", [](Call& c) { c.globals["search_threads"] = standin::zeros(0, 0); },
     [](Call&) {}},
    {"SearchThreadsZeroByOneIsUndeclared", [](Call& c) { c.globals["search_threads"] = standin::zeros(0, 1); },
     [](Call& c) { c.globals["search_threads"] = standin::scalar(0); }},
    // A search of a few milliseconds shows no progress, whatever search_progress says.
    {"SearchProgressOff", [](Call& c) { c.globals["search_progress"] = standin::scalar(0); }, [](Call&) {}},
    {"SearchProgressOn", [](Call& c) { c.globals["search_progress"] = standin::scalar(1); }, [](Call&) {}},
    {"SearchProgressEmptyIsUndeclared", [](Call& c) { c.globals["search_progress"] = standin::zeros(0, 0); },
     [](Call&) {}},
    {"SearchThreadsFractionTruncates", [](Call& c) { c.globals["search_threads"] = standin::scalar(2.9); },
     [](Call& c) { c.globals["search_threads"] = standin::scalar(2); }},
    {"SearchThreadsInfinityIsTheMost", [](Call& c) { c.globals["search_threads"] = standin::scalar(inf); },
     [](Call& c) { c.globals["search_threads"] = standin::scalar(1e12); }},
};

void PrintTo(const AlikeCase& c, std::ostream* os) { *os << c.name; }

class AlikeCalls : public testing::TestWithParam<AlikeCase> {};

// Runs both calls on separate hosts and compares all five outputs bit for bit, so that even a
// difference in the last place or in the sign of a zero counts.
TEST_P(AlikeCalls, GiveTheSameOutputs) {
  Call one = valid_call();
  // Set before the case's own changes, so a case about qualms can still replace it. The call is
  // copied only afterwards, which gives both sides the same start.
  one.globals["qualms"] = standin::scalar(1);
  Call other = one;
  GetParam().one(one);
  GetParam().other(other);
  const auto a = one.run();
  const auto b = other.run();
  ASSERT_TRUE(a.ok()) << *a.error;
  ASSERT_TRUE(b.ok()) << *b.error;
  ASSERT_EQ(a.outputs.size(), 5u);
  for (std::size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(bits(a.output(slot)), bits(b.output(slot))) << slot;
  // Neither call may print anything, which also covers the cases that turn search_progress on.
  EXPECT_EQ(a.printed, "");
  EXPECT_EQ(b.printed, "");
}

INSTANTIATE_TEST_SUITE_P(Values, AlikeCalls, testing::ValuesIn(alike_cases),
                         [](const testing::TestParamInfo<AlikeCase>& test) { return test.param.name; });

}  // namespace
