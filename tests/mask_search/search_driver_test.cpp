// The search driver: the candidate lists, the placing of masks in the outputs, and
// the report file's opening and closing around a search.
#include "mask_search/search_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>

#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
using mask_search::MaskDimensions;

using testing_support::inf;
using testing_support::nan;

// Both functions get the same mask, so the counts and the lists must agree on which entries are
// used. Positions count from 1 along the rows of the 2 × 4 mask: -1.9 is at 3, 1.2 at 4, -inf in
// the second row at 4 + 2 = 6, inf at 7 and -1e10 at 8.
TEST(MaskLists, EntriesCountBySignOfTheirTruncation) {
  // -0.5 and 0.7 truncate to 0 and NaN gives 0: unused. -1.9, -inf and -1e10 are
  // inputs; 1.2 and inf are outputs.
  const standin::Matrix mask = standin::matrix(2, 4,
                                               {-0.5, 0.7, -1.9, 1.2,  //
                                                nan, -inf, inf, -1e10});
  const MaskDimensions shape{2, 4};
  const mask_search::CandidateCounts counts = mask_search::count_mask_entries(mask.values, shape);
  EXPECT_EQ(counts.n_in, 3u);
  EXPECT_EQ(counts.n_out, 2u);
  // The lists are sized before the call, to the 3 inputs and 2 outputs counted above, and are
  // filled in place.
  std::vector<std::int32_t> inputs(3), outputs(2);
  mask_search::build_mask_lists(mask.values, shape, inputs, outputs);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{3, 6, 8}));
  EXPECT_EQ(outputs, (std::vector<std::int32_t>{4, 7}));
}

// The matrix is written by rows here but holds its values column by column, as 0 -1 -1 -1 0 1.
// Numbering in storage order would give the inputs 2, 3, 4; along the rows they are 2, 4, 5.
TEST(MaskLists, PositionsRunAlongRowsAndInputsAreNumberedInThatOrder) {
  const standin::Matrix mask = standin::matrix(2, 3, {0, -1, 0, -1, -1, 1});
  const MaskDimensions shape{2, 3};
  std::vector<std::int32_t> inputs(3), outputs(1);
  mask_search::build_mask_lists(mask.values, shape, inputs, outputs);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{2, 4, 5}));
  EXPECT_EQ(outputs, (std::vector<std::int32_t>{6}));

  std::vector<double> best(6);
  // The first two of the three positions are inputs and the rest outputs. Inputs get -1, -2 in
  // list order and the output gets 1, so position 5, the second input, becomes -2.
  mask_search::place_mask(std::vector<std::int32_t>{2, 5, 6}, 2, shape, 0, best);
  EXPECT_EQ(best, standin::matrix(2, 3, {0, -1, 0, 0, -2, 1}).values);
}

TEST(MaskLists, PlacingFillsOneBlockAndSkipsPositionZero) {
  const MaskDimensions shape{2, 3};
  std::vector<double> blocks(12);  // two 2 × 3 blocks
  // The offset 3 counts columns, not values or blocks: the second block starts at column 4.
  // Position 1 lands in row 1, column 4, and position 6 in row 2, column 6.
  mask_search::place_mask(std::vector<std::int32_t>{1, 6}, 1, shape, 3, blocks);
  mask_search::place_mask(std::vector<std::int32_t>{0, 0}, 1, shape, 0, blocks);  // a level without a mask
  EXPECT_EQ(blocks, standin::matrix(2, 6,
                                    {0, 0, 0, -1, 0, 0,  //
                                     0, 0, 0, 0, 0, 1})
                        .values);
}

TEST(ReportMode, ZeroLeavesTheFileOneWritesAnyOtherSwitchOnlyCreates) {
  using mask_search::report_mode;
  using mask_search::ReportMode;
  // The mode is chosen by the exact value, not by sign or size, so the extremes of the integer
  // range fall with 2 and -1.
  EXPECT_EQ(report_mode(0), ReportMode::none);
  EXPECT_EQ(report_mode(1), ReportMode::write);
  for (const std::int32_t other :
       {2, -1, -2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()})
    EXPECT_EQ(report_mode(other), ReportMode::create_only) << other;
}

class SearchDriver : public testing::Test {
 protected:
  TempWorkingDirectory directory;
  standin::Host host;

  // All globals are set anew for each call, so a test can search twice with different switches and
  // nothing else changes between the calls.
  standin::CallResult search_with_repo(double repo) {
    set_search_globals(host, {.qualms = 0, .repo = repo});
    return search(host, geometry_inputs());
  }
};

// What a report switch does to REPORT.DAT, which holds `before` (or is missing) at the start.
struct RepoCase {
  // Kept as a double, as the global is, so that fractions, NaN and infinity go through the same
  // conversion as in a real call.
  double repo;
  std::optional<std::string> before;
  std::optional<std::string> after;  // nullopt: no file; "report": the old text then a whole report
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RepoCase; without it a failing case would be shown as raw bytes.
void PrintTo(const RepoCase& c, std::ostream* os) {
  *os << "repo " << c.repo << (c.before ? " over an existing file" : " with no file");
}

class ReportSwitch : public SearchDriver, public testing::WithParamInterface<RepoCase> {};

TEST_P(ReportSwitch, OpensWritesOrLeavesTheFile) {
  const RepoCase& c = GetParam();
  if (c.before) write_file("REPORT.DAT", *c.before);
  const auto r = search_with_repo(c.repo);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_TRUE(r.warnings.empty());
  if (!c.after) {
    EXPECT_FALSE(file_exists("REPORT.DAT"));
  } else if (*c.after == "report") {
    const std::string text = read_file("REPORT.DAT");
    // A report opens with two line ends even in a new file, where the old text counts as empty.
    EXPECT_TRUE(text.starts_with(c.before.value_or("") + std::string(mask_search::report_line_end) +
                                 std::string(mask_search::report_line_end) + " OPTIMAL MASK SELECTION:"))
        << text;
    // Numbers run on through the levels: three inputs give 3 + 3 + 1 = 7 candidates, so number 7
    // shows that the last level was written too.
    EXPECT_NE(text.find(" MASK #     7 "), std::string::npos) << text;
  } else {
    EXPECT_EQ(read_file("REPORT.DAT"), *c.after);
  }
}

const std::string old_text = std::string("old line") + std::string(mask_search::report_line_end);

// The fractions tell truncation from rounding: rounded, 0.7 would write a report and 1.5 would
// become 2 and leave an empty file.
INSTANTIATE_TEST_SUITE_P(Values, ReportSwitch,
                         testing::Values(RepoCase{0.7, std::nullopt, std::nullopt},     // truncates to 0: not touched
                                         RepoCase{nan, std::nullopt, std::nullopt},     // NaN gives 0
                                         RepoCase{1.5, std::nullopt, "report"},         // truncates to 1
                                         RepoCase{1.0, old_text, "report"},             // after the existing text
                                         RepoCase{2.0, std::nullopt, ""},               // created, nothing written
                                         RepoCase{inf, std::nullopt, ""},               // saturates: not 0, not 1
                                         RepoCase{-1.0, "no line end", "no line end"},  // left byte for byte
                                         RepoCase{-2.0, old_text, old_text}));

TEST_F(SearchDriver, TwoCallsAppendTwoReportsNumberedFromOne) {
  ASSERT_TRUE(search_with_repo(1).ok());
  const std::string first = read_file("REPORT.DAT");
  ASSERT_TRUE(search_with_repo(1).ok());
  const std::string both = read_file("REPORT.DAT");
  // Equal halves mean that the second call starts its numbering again and carries nothing over
  // from the first.
  EXPECT_EQ(both, first + first);
  const std::string end(mask_search::report_line_end);
  // The first report ends with a line of stars and two line ends, and the next begins with two
  // more. The first of the four ends the star line, which leaves three empty lines.
  EXPECT_NE(both.find(std::string(70, '*') + end + end + end + end + " OPTIMAL MASK SELECTION:"), std::string::npos)
      << "three empty lines between the calls";
}

TEST_F(SearchDriver, AReportThatCannotBeOpenedWarnsAndTheSearchStillAnswers) {
  const auto plain = search_with_repo(0);
  ASSERT_TRUE(plain.ok()) << *plain.error;
  // A folder of that name makes the opening fail. The plain search has to come first with switch
  // 0, which creates no file that would stand in the folder's way.
  std::filesystem::create_directory("REPORT.DAT");
  const auto r = search_with_repo(1);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.warnings,
            (std::vector<standin::Message>{
                {"mexquendel:cannotOpenReport",
                 "Cannot open REPORT.DAT (" + testing_support::folder_open_reason + "); no report is written"}}));
  EXPECT_EQ(r.outputs, plain.outputs);
  EXPECT_EQ(r.blocks_left, 0u);
}

TEST_F(SearchDriver, AReportThatCannotBeWrittenWarnsAndTheSearchStillAnswers) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto plain = search_with_repo(0);
  // Opening /dev/full succeeds and writing to it fails for lack of space, so this reaches the
  // write error and not the opening error of the test above.
  std::filesystem::create_symlink("/dev/full", "REPORT.DAT");
  const auto r = search_with_repo(1);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(
      r.warnings,
      (std::vector<standin::Message>{{"mexquendel:cannotWriteReport",
                                      "Cannot write REPORT.DAT (No space left on device); the report is incomplete"}}));
  EXPECT_EQ(r.outputs, plain.outputs);
}

// Only the sign of an entry matters: inputs and outputs are numbered by position.
TEST_F(SearchDriver, MagnitudesOfTheEntriesDoNotNumberTheMask) {
  set_search_globals(host, {.qualms = 1});
  SearchInputs inputs = ties_inputs();
  const auto plain = search(host, inputs);
  // The entries truncate to -3, -1 and 7, which have the same signs as the mask -1 -1 1 of the
  // plain search.
  inputs.mask = standin::matrix(1, 3, {-3, -1.5, 7});
  const auto r = search(host, inputs);
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.outputs, plain.outputs);
  // All three candidates tie at Q = 1, and the one with input 1 alone is returned. Its entries are
  // -1 and 1, not the -3 and 7 that were passed in.
  EXPECT_EQ(r.output(0), standin::matrix(1, 3, {-1, 0, 1}));
}

}  // namespace
