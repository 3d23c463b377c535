// The layout of REPORT.DAT's sections and their appending to the file.
#include "mask_search/report_file.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <vector>

#include "tests/mask_search/temp_directory.h"

namespace {

using mask_search::format_report_section;
using mask_search::ReportSection;
using mask_search::ReportTrouble;
using mask_search::SectionValues;

// Lines as written down, each followed by the platform's line end.
std::string lines(const std::vector<std::string>& text) {
  // An empty string in the list gives a blank line, and an empty list gives an empty text rather
  // than one line end.
  std::string joined;
  for (const std::string& line : text) joined.append(line).append(mask_search::report_line_end);
  return joined;
}

// The level prints one higher than it is passed: level 1 shows as 2 in the !C!= field.
std::string candidate_line(std::int64_t number, float entropy, float quality, std::int64_t level,
                           const std::vector<std::int32_t>& positions) {
  // The aggregate takes positions, level, entropy, quality and number in that order, which differs
  // from this helper's own parameters. Entropy and quality are both floats, so swapping them would
  // still compile.
  return format_report_section(ReportSection::candidate, {positions, level, entropy, quality, number});
}

std::string summary(std::int64_t number, float quality) {
  // A summary's text shows just the mask number and the quality, so the positions, the level and
  // the entropy are placeholders here.
  return format_report_section(ReportSection::level_summary, {{}, 0, 0.0f, quality, number});
}

std::vector<std::int32_t> positions_1_to(std::int32_t count) {
  std::vector<std::int32_t> positions(static_cast<std::size_t>(count));
  std::iota(positions.begin(), positions.end(), 1);
  return positions;
}

// Spells out a whole report by hand, so that a change to any column, blank line or row of
// asterisks shows up here first. The other layout tests check single fields and line shapes.
TEST(ReportLayout, WorkedExampleOfTwoLevels) {
  // The sections are joined with nothing between them, so each must bring its own blank lines and
  // end its last line. The third candidate's entropy of -0.0f must lose its sign, and its level 2
  // shows as 3.
  const std::string text = format_report_section(ReportSection::header, {}) +
                           candidate_line(1, 0.9183f, 0.3541f, 1, {1, 6}) +
                           candidate_line(2, 0.4591f, 0.6712f, 1, {2, 6}) + summary(2, 0.6712f) +
                           candidate_line(3, -0.0f, 0.8125f, 2, {1, 2, 6}) + summary(3, 0.8125f);
  EXPECT_EQ(text, lines({
                      "",
                      "",
                      " OPTIMAL MASK SELECTION:",
                      " =======================",
                      "",
                      " ----------    ENTROPY       QUALITY   COMPLEXITY    MASK CONFIGURATION",
                      "",
                      " MASK #     1 H(M)=  0.9183 Q(M)= 0.3541  !C!=    2       1,   6,",
                      " MASK #     2 H(M)=  0.4591 Q(M)= 0.6712  !C!=    2       2,   6,",
                      "",
                      "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    2",
                      "               WHICH HAS A QUALITY OF   0.6712",
                      " **********************************************************************",
                      "",
                      " MASK #     3 H(M)=  0.0000 Q(M)= 0.8125  !C!=    3       1,   2,   6,",
                      "",
                      "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    3",
                      "               WHICH HAS A QUALITY OF   0.8125",
                      " **********************************************************************",
                      "",
                  }));
}

TEST(ReportLayout, ThirteenPositionsContinueOnASecondLine) {
  // The list jumps from 10 to 13, so the text must show the values passed and not a running count.
  // The first line holds eleven positions, 1 to 10 and 13, and the comma after 13 moves to the
  // start of the next line.
  std::vector<std::int32_t> positions = positions_1_to(10);
  positions.insert(positions.end(), {13, 14, 15});
  EXPECT_EQ(candidate_line(417, 1.0312f, 0.0958f, 10, positions),
            lines({" MASK #   417 H(M)=  1.0312 Q(M)= 0.0958  !C!=   11       1,   2,   3,   4,   5,   6,   7,   "
                   "8,   9,  10,  13",
                   ",  14,  15,"}));
}

TEST(ReportLayout, OverflowingFieldsFillWithAsterisksWithoutMovingColumns) {
  // 123456 needs six columns of five and 12345 needs five of four, so both fields turn into
  // asterisks. 12.5 would be 12.5000, seven characters for six columns. -0.2500 is also seven, but
  // fits once its leading zero is dropped.
  EXPECT_EQ(candidate_line(123456, 12.5f, -0.25f, 1, {12345, 3}),
            lines({" MASK # ***** H(M)=  ****** Q(M)= -.2500  !C!=    2    ****,   3,"}));
}

// The position list's line shapes: where it breaks and whether a comma ends it.
struct PositionShape {
  std::int32_t positions;
  // Lengths in characters without the line end, one entry for each expected line.
  std::vector<std::size_t> line_lengths;
  // False where the last line is exactly full, as with 11 or 21 positions: the comma would open
  // the next line, and there is none.
  bool final_comma;
};

void PrintTo(const PositionShape& c, std::ostream* os) { *os << c.positions << " positions"; }

class PositionLines : public testing::TestWithParam<PositionShape> {};

// Splits the text at its line ends and checks each piece's length, the comma that opens every
// continuation line, and whether the last piece ends with a comma.
TEST_P(PositionLines, BreakAfterElevenThenEveryTen) {
  const PositionShape& shape = GetParam();
  std::string text = candidate_line(1, 0.0f, 0.0f, 1, positions_1_to(shape.positions));
  std::vector<std::string> got;
  const std::string_view end = mask_search::report_line_end;
  // Each round erases the line it has just stored together with its line end, so the next search
  // starts at the front again. Whatever is left after the loop had no line end.
  for (std::size_t at; (at = text.find(end)) != std::string::npos; text.erase(0, at + end.size()))
    got.push_back(text.substr(0, at));
  ASSERT_TRUE(text.empty()) << "the text must end with a line end";
  // This has to stop the test on a mismatch, because the loop below indexes the expected lengths
  // by the lines found and the last check needs at least one line.
  ASSERT_EQ(got.size(), shape.line_lengths.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].size(), shape.line_lengths[i]) << got[i];
    if (i > 0) {
      EXPECT_EQ(got[i].front(), ',') << got[i];
    }
  }
  EXPECT_EQ(got.back().back() == ',', shape.final_comma) << got.back();
}

// The text before the positions takes 55 characters and each position five, its comma included.
// Two positions give 55 + 10 = 65, and eleven give 55 + 55 - 1 = 109 as the last comma is held
// back. A full continuation line has its opening comma and ten positions less the last comma, 1 +
// 50 - 1 = 50. A single position left over gives 1 + 5 = 6.
INSTANTIATE_TEST_SUITE_P(Shapes, PositionLines,
                         testing::Values(PositionShape{2, {65}, true}, PositionShape{4, {75}, true},
                                         PositionShape{10, {105}, true}, PositionShape{11, {109}, false},
                                         PositionShape{12, {109, 6}, true}, PositionShape{21, {109, 50}, false},
                                         PositionShape{22, {109, 50, 6}, true}));

TEST(ReportLayout, TwelvePositionsEndWithAShortContinuation) {
  EXPECT_EQ(candidate_line(1, 0.0f, 0.0f, 11, positions_1_to(12)),
            lines({" MASK #     1 H(M)=  0.0000 Q(M)= 0.0000  !C!=   12       1,   2,   3,   4,   5,   6,   7,   "
                   "8,   9,  10,  11",
                   ",  12,"}));
}

struct RealCase {
  float value;
  const char* text;
};

// Nine significant digits tell any two floats apart, so 9.99994f and 9.99995f stay distinct in the
// test output.
void PrintTo(const RealCase& c, std::ostream* os) { *os << std::setprecision(9) << c.value << " as " << c.text; }

class RealField : public testing::TestWithParam<RealCase> {};

TEST_P(RealField, RoundsAndFitsSixColumns) { EXPECT_EQ(mask_search::real_field(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Values, RealField,
                         testing::Values(RealCase{0.0f, "0.0000"}, RealCase{-0.0f, "0.0000"},
                                         RealCase{-0.00004f, "0.0000"}, RealCase{-0.00006f, "-.0001"},
                                         RealCase{0.5f, "0.5000"}, RealCase{-0.25f, "-.2500"}, RealCase{1.5f, "1.5000"},
                                         RealCase{9.99994f, "9.9999"},
                                         // 9.99995f is 9.999950408..., which rounds up to 10.0000: seven columns.
                                         RealCase{9.99995f, "******"}, RealCase{12.5f, "******"},
                                         RealCase{-0.99994f, "-.9999"}, RealCase{-0.99996f, "******"},
                                         RealCase{-1.0f, "******"},
                                         // Exact ties at the fifth decimal round to even, as printf does.
                                         RealCase{0.03125f, "0.0312"}, RealCase{0.09375f, "0.0938"},
                                         RealCase{std::numeric_limits<float>::infinity(), "******"},
                                         RealCase{-std::numeric_limits<float>::infinity(), "******"},
                                         RealCase{std::numeric_limits<float>::quiet_NaN(), "******"},
                                         RealCase{std::numeric_limits<float>::max(), "******"}));

// The field as the standard library's exact conversion writes it, which macOS
// offers only from version 13.3 on and the field therefore does not use.
std::string real_field_by_to_chars(float value) {
  // For these values to_chars would write words such as inf or nan, which are short enough to pass
  // the width check below.
  if (!std::isfinite(value)) return "******";
  // The longest result is the largest float with a minus sign: 39 digits, the point and four
  // decimals, 45 characters in all.
  std::array<char, 64> buffer{};
  // Widening to double is exact, so rounding still happens once, here. No terminating zero is
  // written, which is why the string is built from the end pointer.
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value),
                                     std::chars_format::fixed, 4);
  std::string text(buffer.data(), written.ptr);
  // This must come before the next step, which would turn the negative zero into -.0000.
  if (text == "-0.0000") text = "0.0000";
  // Drops the zero between sign and point, so that -0.2500 becomes -.2500 and fits six columns.
  if (text.starts_with("-0.")) text.erase(1, 1);
  // The length is tested first because 6 - text.size() is unsigned and would wrap to a huge count
  // for a longer text.
  return text.size() > 6 ? "******" : std::string(6 - text.size(), ' ') + text;
}

TEST(RealField, AgreesWithTheExactConversionOfEveryScale) {
  // Random bit patterns of every sign and exponent below 16, subnormals
  // included, and every multiple of 2^-15 below 10, which holds every tie.
  std::mt19937 random(7);
  // The upper bound is the bit pattern of the largest float below 16, so infinities and NaN are
  // never drawn. Drawing bits rather than values gives tiny exponents the same share as large
  // ones.
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x417f'ffffu);
  for (int i = 0; i < 1'000'000; ++i) {
    // Even rounds stay positive and odd rounds get the sign bit, so each sign has half a million
    // values.
    const float value = std::bit_cast<float>(bits(random) | (i % 2 == 0 ? 0u : 0x8000'0000u));
    ASSERT_EQ(mask_search::real_field(value), real_field_by_to_chars(value)) << std::setprecision(9) << value;
  }
  // 32768 is 2^15, and every k here is small enough for the division to be exact. A float lies
  // halfway between two four-decimal values just when it is an odd multiple of 1/32, so this grid
  // meets all the ties: 0.03125 is k = 1024.
  for (int k = -10 * 32768; k <= 10 * 32768; ++k) {
    const float value = static_cast<float>(k) / 32768.0f;
    ASSERT_EQ(mask_search::real_field(value), real_field_by_to_chars(value)) << std::setprecision(9) << value;
  }
}

// The minus sign takes a column of its own, so a field of five holds -9999 to 99999. The smallest
// 32-bit integer is included because its negation does not fit in 32 bits.
TEST(ReportLayout, IntegerFieldsOverflowToTheirWidth) {
  EXPECT_EQ(mask_search::integer_field(7, 5), "    7");
  EXPECT_EQ(mask_search::integer_field(-9999, 5), "-9999");
  EXPECT_EQ(mask_search::integer_field(99999, 5), "99999");
  EXPECT_EQ(mask_search::integer_field(100000, 5), "*****");
  EXPECT_EQ(mask_search::integer_field(-10000, 5), "*****");
  EXPECT_EQ(mask_search::integer_field(std::numeric_limits<std::int32_t>::min(), 4), "****");
}

// The sections composed in place against their plain text, after text
// already gathered: every value of the tables above, random bit patterns of
// the measures, integers at the edges of their fields and of 64 bits, and
// candidates of 0 to 120 positions (several continuation lines).
TEST(ReportLayout, ComposedSectionsAreThePlainOnes) {
  // The fixed seed repeats the same inputs on each run, so a failing round number can be reached
  // again.
  std::mt19937 random(23);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x417f'ffffu);
  const std::vector<float> measures{0.0f,
                                    -0.0f,
                                    -0.00004f,
                                    -0.00006f,
                                    0.03125f,
                                    0.09375f,
                                    9.99994f,
                                    9.99995f,
                                    -0.99994f,
                                    -0.99996f,
                                    -1.0f,
                                    12.5f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::denorm_min()};
  const std::vector<std::int64_t> numbers{0, 1, -1, 9999, -9999, 99999, -10000, 100000, 1 << 30, INT64_MAX, INT64_MIN};
  // Each shows one higher in a field of five columns: 99998 as 99999, which just fits, while 99999
  // becomes 100000 and -10001 becomes -10000, which both overflow.
  const std::vector<std::int64_t> levels{-10001, -2, 0, 9998, 99998, 99999, 1 << 30};
  // Positions have four columns: 9999 and -999 fill them, 10000 and -1000 are the first values too
  // wide.
  const std::vector<std::int32_t> edges{0, 1, 9999, -999, -1000, 10000, INT32_MAX, INT32_MIN};
  // Takes the generator by reference, so every pick moves on the one sequence that the other draws
  // also use.
  const auto pick = [&random](const auto& table) { return table[random() % table.size()]; };
  // Edge values come in on every 2nd, 3rd, 5th or 7th round, depending on the field. These periods
  // share no factor, so within 210 rounds each mix of edge and random fields occurs.
  for (int i = 0; i < 200'000; ++i) {
    const auto measure = [&] {
      const std::uint32_t sign = random() % 2 == 0 ? 0u : 0x8000'0000u;
      return i % 3 == 0 ? pick(measures) : std::bit_cast<float>(bits(random) | sign);
    };
    // The remainder runs from 0 to 120, so a candidate without any position is tried as well.
    std::vector<std::int32_t> positions(random() % 121);
    for (std::int32_t& p : positions) p = i % 5 == 0 ? pick(edges) : static_cast<std::int32_t>(random() % 2000);
    // A level shows as k + 1: the edges of its field, k never near 2^63.
    const std::int64_t level = i % 7 == 0 ? pick(levels) : static_cast<std::int64_t>(random() % 40);
    // measure() is called twice, in order, and draws entropy and quality separately.
    const SectionValues values{positions, level, measure(), measure(),
                               i % 2 == 0 ? pick(numbers) : static_cast<std::int64_t>(random())};
    for (const ReportSection section :
         {ReportSection::header, ReportSection::candidate, ReportSection::level_summary}) {
      // The text already there is 8 to 307 characters long, so composing starts at many different
      // offsets in the string. It must come through unchanged in front of the section.
      std::string text = "gathered" + std::string(static_cast<std::size_t>(i % 300), '.');
      const std::string before = text;
      mask_search::append_report_section(text, section, values);
      ASSERT_EQ(text, before + format_report_section(section, values)) << i;
    }
  }
}

// Appending to the file itself, in a directory of its own.
class ReportAppending : public testing::Test {
 protected:
  // The tests name REPORT.DAT by a relative path, and the framework builds a new fixture for each
  // test, so no test sees the report of another.
  testing_support::TempWorkingDirectory directory;

  // Opens the file, writes the given sections and closes it.
  static ReportTrouble append(const std::vector<ReportSection>& sections) {
    mask_search::ReportFile report = mask_search::open_report();
    const std::vector<std::int32_t> positions{1, 6};
    // Every section gets the same values, so the expected candidate line and summary both carry
    // number 1 and quality 0.25. The write and close calls need no namespace prefix, as they are
    // found through their argument's type.
    for (ReportSection section : sections) write_report_section(report, section, {positions, 1, 0.5f, 0.25f, 1});
    // Closing writes what is still held back, such as a header or candidates with no summary after
    // them, and returns the trouble met along the way.
    return close_report(report);
  }
};

// Built during static initialisation, where the order against other files' globals is not fixed,
// so format_report_section must not depend on one that is set up at run time.
const std::string header_text = format_report_section(ReportSection::header, {});

TEST_F(ReportAppending, OpeningAloneCreatesAnEmptyFile) {
  EXPECT_EQ(append({}), ReportTrouble::none);
  ASSERT_TRUE(testing_support::file_exists("REPORT.DAT"));
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), "");
}

TEST_F(ReportAppending, SectionsFollowTheExistingText) {
  const std::string existing = lines({"earlier search", "", "last line"});
  testing_support::write_file("REPORT.DAT", existing);
  EXPECT_EQ(append({ReportSection::header, ReportSection::candidate}), ReportTrouble::none);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"),
            existing + header_text + candidate_line(1, 0.5f, 0.25f, 1, {1, 6}));
}

// The missing line end is added once, in front of the header, so the header's own two blank lines
// still follow.
TEST_F(ReportAppending, AnUnendedLastLineIsEndedBeforeTheFirstSection) {
  testing_support::write_file("REPORT.DAT", "no line end");
  EXPECT_EQ(append({ReportSection::header, ReportSection::level_summary}), ReportTrouble::none);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), lines({"no line end"}) + header_text + summary(1, 0.25f));
}

// The missing line end is added with the first write and not at opening, so a report that gets no
// section must leave the unended line as it is.
TEST_F(ReportAppending, NothingWrittenLeavesTheFileByteForByte) {
  testing_support::write_file("REPORT.DAT", "no line end");
  EXPECT_EQ(append({}), ReportTrouble::none);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), "no line end");
}

// Reads the file while the report is still open to see when text reaches it. Header and candidate
// are held until the summary arrives, then go out together, and the next candidate is held again.
TEST_F(ReportAppending, ALevelIsWrittenWithItsSummaryAndTheHeaderWithTheFirstLevel) {
  mask_search::ReportFile report = mask_search::open_report();
  const std::vector<std::int32_t> positions{1, 6};
  const SectionValues values{positions, 1, 0.5f, 0.25f, 1};
  write_report_section(report, ReportSection::header, values);
  write_report_section(report, ReportSection::candidate, values);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), "") << "nothing before the level's end";
  write_report_section(report, ReportSection::level_summary, values);
  const std::string first_level = header_text + candidate_line(1, 0.5f, 0.25f, 1, {1, 6}) + summary(1, 0.25f);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), first_level);
  write_report_section(report, ReportSection::candidate, values);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), first_level);
  EXPECT_EQ(close_report(report), ReportTrouble::none);
  // Closing writes the unfinished level without a summary. A report that is destroyed without
  // being closed leaves nothing of such a level.
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), first_level + candidate_line(1, 0.5f, 0.25f, 1, {1, 6}));
}

TEST_F(ReportAppending, WithoutALevelTheHeaderAloneIsWrittenAtClose) {
  mask_search::ReportFile report = mask_search::open_report();
  write_report_section(report, ReportSection::header, {});
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), "");
  EXPECT_EQ(close_report(report), ReportTrouble::none);
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), header_text);
}

// Whether the existing text lacks its last line end is decided at the first
// write, after whatever another writer appended since the file was opened.
struct LaterTextCase {
  const char* at_open;
  // Written by another stream between the opening of the report and its first write.
  const char* appended_since;
  bool line_end_added;
};

// The text with its line ends shown as \n.
std::string shown(std::string_view text) {
  std::string out = "\"";
  // Both branches are strings because the conditional needs one common type. Showing the line ends
  // keeps each case's description on a single line.
  for (const char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return out + '"';
}

void PrintTo(const LaterTextCase& c, std::ostream* os) {
  *os << shown(c.at_open) << " then " << shown(c.appended_since);
}

// The base fixture already derives from testing::Test, so the parameter comes in through the
// interface alone. TestWithParam would add a second Test base.
class TextAppendedSinceOpening : public ReportAppending, public testing::WithParamInterface<LaterTextCase> {};

TEST_P(TextAppendedSinceOpening, DecidesTheMissingLineEnd) {
  const LaterTextCase& c = GetParam();
  testing_support::write_file("REPORT.DAT", c.at_open);
  mask_search::ReportFile report = mask_search::open_report();
  // The unnamed stream is destroyed at the end of this statement, so its text is in the file
  // before the report writes anything. Binary mode keeps the line ends as given.
  std::ofstream("REPORT.DAT", std::ios::binary | std::ios::app) << c.appended_since;
  write_report_section(report, ReportSection::header, {});
  EXPECT_EQ(close_report(report), ReportTrouble::none);
  const std::string before = std::string(c.at_open) + c.appended_since;
  const std::string end = c.line_end_added ? std::string(mask_search::report_line_end) : "";
  EXPECT_EQ(testing_support::read_file("REPORT.DAT"), before + end + header_text);
}

// In the third case a decision made at opening would see an unended line and add a line end too
// many after " now ended". In the last the file is still empty, and an empty file needs no line
// end.
INSTANTIATE_TEST_SUITE_P(Cases, TextAppendedSinceOpening,
                         testing::Values(LaterTextCase{"", "unended", true}, LaterTextCase{"ended\n", "unended", true},
                                         LaterTextCase{"unended", " now ended\n", false},
                                         LaterTextCase{"", "", false}));

// Levels longer than the text held in memory, and a section longer than it, are
// written whole: the temporary file changes nothing in the text.
TEST_F(ReportAppending, LevelsLongerThanTheMemoryHeldAreWrittenWhole) {
  const std::vector<std::int32_t> short_mask{1, 6};
  // Each position takes five characters, so this one candidate makes about 1.5 million. Positions
  // above 9999 show as asterisks but keep their width.
  const std::vector<std::int32_t> long_mask = positions_1_to(300000);
  mask_search::ReportFile report = mask_search::open_report();
  std::string expected = header_text;
  write_report_section(report, ReportSection::header, {});
  // These candidates have 65 characters and a line end each, about 1.3 million in all, so the
  // level is already long before the single long section joins it.
  for (std::int64_t number = 1; number <= 20000; ++number) {
    write_report_section(report, ReportSection::candidate, {short_mask, 1, 0.5f, 0.25f, number});
    expected += candidate_line(number, 0.5f, 0.25f, 1, short_mask);
  }
  write_report_section(report, ReportSection::candidate, {long_mask, 1, 0.5f, 0.25f, 20001});
  expected += candidate_line(20001, 0.5f, 0.25f, 1, long_mask);
  write_report_section(report, ReportSection::level_summary, {{}, 1, 0.0f, 0.25f, 7});
  expected += summary(7, 0.25f);
  // Guards the test's own premise: if the memory limit were raised far enough, the text would no
  // longer exceed it and the test would prove nothing about long levels.
  ASSERT_GT(expected.size(), 2 * mask_search::report_memory_bytes);
  EXPECT_EQ(close_report(report), ReportTrouble::none);
  // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
  EXPECT_TRUE(testing_support::read_file("REPORT.DAT") == expected);
}

TEST_F(ReportAppending, ADirectoryOfThatNameCannotBeOpened) {
  std::filesystem::create_directory("REPORT.DAT");
  // The header is still written after the failed opening. That call has to be harmless, and
  // closing has to report the opening as the trouble.
  const ReportTrouble trouble = append({ReportSection::header});
  EXPECT_EQ(trouble, ReportTrouble::cannot_open);
  EXPECT_EQ(mask_search::report_warning(trouble),
            "Cannot open REPORT.DAT (" + testing_support::folder_open_reason + "); no report is written");
}

TEST_F(ReportAppending, AFullDeviceCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Opening the device through the link succeeds and each write to it fails for lack of space. The
  // trouble therefore appears at closing, when the held header is written, and is cannot_write
  // rather than cannot_open.
  std::filesystem::create_symlink("/dev/full", "REPORT.DAT");
  const ReportTrouble trouble = append({ReportSection::header});
  EXPECT_EQ(trouble, ReportTrouble::cannot_write);
  EXPECT_EQ(mask_search::report_warning(trouble),
            "Cannot write REPORT.DAT (No space left on device); the report is incomplete");
}

}  // namespace
