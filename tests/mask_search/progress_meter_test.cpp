// The progress meter on a fake clock and sink: nothing for a short search,
// a line at most every half second once a search is expected to be long,
// levels, counts, elapsed and left as the line says them; and a search told
// to a meter gives the outputs and REPORT.DAT it gives without one.
#include "mask_search/progress_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/progress.h"
#include "mask_search/search_driver.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using mask_search::ProgressMeter;

// What the meter showed, with the clock's time of each line.
class RecordingSink final : public mask_search::ProgressSink {
 public:
  explicit RecordingSink(const double& now) : now_(now) {}
  void show(std::string_view line) override {
    lines.emplace_back(line);
    times.push_back(now_);
  }
  void end() override { ++ends; }

  std::vector<std::string> lines;
  std::vector<double> times;
  int ends = 0;

 private:
  const double& now_;
};

// Tells the meter every candidate of levels 1..levels of n_in inputs and one
// output, the clock moving on `seconds_per_entry` for each mask entry of a
// candidate, and each level's summary.
void run_search(ProgressMeter& meter, double& now, std::size_t n_in, std::size_t levels, double seconds_per_entry) {
  std::int64_t number = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    // C(n_in, k) candidates; the records need no positions.
    double count = 1;
    for (std::size_t i = 1; i <= k; ++i) count = count * static_cast<double>(n_in - i + 1) / static_cast<double>(i);
    for (std::uint64_t c = 0; c < static_cast<std::uint64_t>(std::llround(count)); ++c) {
      now += seconds_per_entry * static_cast<double>(k + 1);
      meter.on_candidate({{}, k, {}, ++number});
    }
    meter.on_level_summary({k, 0.5f, number});
  }
  meter.finish();
}

TEST(ProgressMeter, AShortSearchShowsNothing) {
  double now = 100.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      12, 1, 6, [&now] { return now; }, sink);
  // 2,509 candidates of about 5 entries at 0.3 ms an entry: about 4 s in all.
  run_search(meter, now, 12, 6, 0.0003);
  EXPECT_GT(now - 100.0, 3.0);
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(sink.ends, 0);
}

TEST(ProgressMeter, ALongSearchShowsALineAtMostEveryHalfSecondAfterTheFirstSecond) {
  double now = 0.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      12, 1, 6, [&now] { return now; }, sink);
  run_search(meter, now, 12, 6, 0.003);  // about 40 s
  ASSERT_GT(sink.lines.size(), 40u);
  EXPECT_GE(sink.times.front(), 1.0);
  EXPECT_LT(sink.times.front(), 1.1);
  for (std::size_t i = 1; i < sink.times.size(); ++i) EXPECT_GE(sink.times[i] - sink.times[i - 1], 0.5) << i;
  EXPECT_EQ(sink.ends, 1);
  meter.finish();
  EXPECT_EQ(sink.ends, 1);
  EXPECT_EQ(sink.lines.front().substr(0, 26), "mexquendel: level 3 of 6, ");
  EXPECT_EQ(sink.lines.back().substr(0, 26), "mexquendel: level 6 of 6, ");
}

// Its estimate of the time left, weighing candidates by their entries, is
// right for a search whose every entry costs the same.
TEST(ProgressMeter, EstimatesTheTimeLeftFromThePaceSoFar) {
  double now = 0.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      12, 1, 6, [&now] { return now; }, sink);
  run_search(meter, now, 12, 6, 0.003);
  const double total = now;
  for (std::size_t i = 0; i < sink.lines.size(); i += 10) {
    const std::string& line = sink.lines[i];
    const std::size_t about = line.find("about ");
    ASSERT_NE(about, std::string::npos) << line;
    const std::string left = line.substr(about + 6, line.find(" left") - about - 6);
    const std::size_t colon = left.find(':');
    const double shown = std::stod(left.substr(0, colon)) * 60 + std::stod(left.substr(colon + 1));
    EXPECT_NEAR(shown, total - sink.times[i], 1.5) << line;
  }
}

// A search whose early candidates are quick is judged again every half
// second: its line starts once the whole is expected to take long.
TEST(ProgressMeter, StartsOnceTheSearchTurnsOutLong) {
  double now = 0.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      12, 1, 6, [&now] { return now; }, sink);
  // 14,797 entries in all: at 0.2 ms an entry the whole would take 3 s; from
  // 1.5 s on, an entry takes 10 ms.
  std::int64_t number = 0;
  double slowed = 0.0;
  for (std::size_t k = 1; k <= 6 && sink.lines.empty(); ++k) {
    double count = 1;
    for (std::size_t i = 1; i <= k; ++i) count = count * static_cast<double>(12 - i + 1) / static_cast<double>(i);
    for (int c = 0; c < static_cast<int>(std::lround(count)) && sink.lines.empty(); ++c) {
      now += (now < 1.5 ? 0.0002 : 0.01) * static_cast<double>(k + 1);
      if (now >= 1.5 && slowed == 0.0) slowed = now;
      meter.on_candidate({{}, k, {}, ++number});
    }
  }
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_GT(slowed, 0.0);
  EXPECT_GT(sink.times[0], slowed);
  EXPECT_LT(sink.times[0], slowed + 3.0);
}

TEST(ProgressMeter, SaturatesLevelTotalsPastSixtyFourBits) {
  double now = 0.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      100, 1, 50, [&now] { return now; }, sink);
  std::int64_t number = 0;
  for (int c = 0; c < 100; ++c) {
    now += 0.1;
    meter.on_candidate({{}, 1, {}, ++number});
  }
  meter.on_level_summary({1, 0.5f, number});
  for (int c = 0; c < 32; ++c) {
    now += 0.1;
    meter.on_candidate({{}, 50, {}, ++number});
  }
  ASSERT_FALSE(sink.lines.empty());
  const std::string& line = sink.lines.back();
  EXPECT_EQ(line.substr(0, 28), "mexquendel: level 50 of 50, ") << line;
  EXPECT_NE(line.find(" of 18446744073709551615 masks, "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" years left")) << line;
}

// A search that is stopped, or left by an error of the host that unwinds
// through its caller, ends the line it showed, on a terminal and off one,
// through the host's progress line on the stand-in host.
TEST(ProgressMeter, EndsItsLineWhenTheSearchStopsOrAnErrorUnwinds) {
  class HostSink final : public mask_search::ProgressSink {
   public:
    void show(std::string_view line) override { host::show_progress(line); }
    void end() override { host::end_progress(); }
  };
  enum class End { stopped, host_error };
  struct Case {
    End end;
    bool terminal;
  };
  const Case cases[] = {{End::stopped, true}, {End::stopped, false}, {End::host_error, true}, {End::host_error, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << static_cast<int>(c.end) << " terminal " << c.terminal);
    standin::Host host;
    host.set_output_terminal(c.terminal);
    const standin::CallResult result = host.run([&c] {
      double now = 0.0;
      HostSink sink;
      ProgressMeter meter(
          12, 1, 6, [&now] { return now; }, sink);
      // Levels 1 to 3 of a search of about 40 s, then the end.
      std::int64_t number = 0;
      for (std::size_t k = 1; k <= 3; ++k)
        for (int i = 0; i < (k == 1 ? 12 : k == 2 ? 66 : 220); ++i) {
          now += 0.003 * static_cast<double>(k + 1);
          meter.on_candidate({{}, k, {}, ++number});
        }
      if (c.end == End::host_error) mexErrMsgIdAndTxt("test:failed", "%s", "failed");
    });
    EXPECT_EQ(result.ok(), c.end == End::stopped);
    const std::string& printed = result.printed;
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n') << printed;
    EXPECT_EQ(printed.find("mexquendel: level 3 of 6, "), c.terminal ? 1 : 0) << printed;
    if (c.terminal) {
      EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    } else {
      EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
    }
  }
}

struct DurationCase {
  double seconds;
  const char* text;
};

TEST(ProgressMeter, DurationsInMinutesAndHours) {
  const DurationCase cases[] = {{0, "0:00"},
                                {0.99, "0:00"},
                                {59.9, "0:59"},
                                {60, "1:00"},
                                {3599.5, "59:59"},
                                {3600, "1:00:00"},
                                {90061, "25:01:01"},
                                {359999, "99:59:59"},
                                {360000, "4 days"},
                                {86400.0 * 999.9, "999 days"},
                                {86400.0 * 1000, "2 years"},
                                {31557600.0 * 123456789, "123456789 years"},
                                {-5, "0:00"},
                                {std::numeric_limits<double>::quiet_NaN(), "0:00"},
                                {1e300, "more than 10^18 years"},
                                {std::numeric_limits<double>::infinity(), "more than 10^18 years"}};
  for (const DurationCase& c : cases) EXPECT_EQ(mask_search::duration_text(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(mask_search::progress_line(3, 8, 12345, 39711, 12.5, 40.2),
            "mexquendel: level 3 of 8, 12345 of 39711 masks, 0:12 elapsed, about 0:40 left");
}

// The meter changes nothing of what the search gives: a whole search on the
// stand-in host, told to a meter whose clock makes it look long, gives the
// same outputs and REPORT.DAT as without one.
TEST(ProgressMeter, ChangesNoOutputNorTheReport) {
  using namespace testing_support;
  TempWorkingDirectory directory;
  std::vector<double> by_rows;
  for (std::size_t r = 0; r < 30; ++r)
    for (std::size_t c = 0; c < 4; ++c) by_rows.push_back(static_cast<double>((r * (c + 2) + r / 3 + c) % 3));
  const SearchInputs inputs{standin::matrix(30, 4, by_rows), filled(30, 4, 1.0),
                            standin::matrix(2, 4, {-1, -1, -1, -1, -1, -1, -1, 1}), standin::scalar(0)};
  standin::Host host;
  set_search_globals(host, {.qualms = 1, .repo = 1});
  const standin::CallResult plain = search(host, inputs);
  ASSERT_TRUE(plain.ok());
  const std::string plain_report = read_file("REPORT.DAT");
  std::filesystem::remove("REPORT.DAT");

  double now = 0.0;
  RecordingSink sink(now);
  ProgressMeter meter(
      7, 1, 7, [&now] { return now += 0.5; }, sink);
  const standin::CallResult metered = host.run([&] {
    // The gateway's own path, with the meter handed to the driver.
    mask_search::HostData data;
    data.classes = inputs.classes.values;
    data.memberships = inputs.memberships.values;
    data.mask = inputs.mask.values;
    data.recordings = 30;
    data.mask_dimensions = {2, 4};
    data.quality_switch = 1;
    data.report_mode = mask_search::ReportMode::write;
    std::vector<std::int32_t> classes(120), ints(80);  // the lists (7 and 1), the candidate (8), level masks (64)
    std::vector<float> memberships(120), floats(24);
    std::vector<double> best(8), entropy(7), reduction(7), quality(7), masks(56);
    const mask_search::WorkStorage work{classes,
                                        memberships,
                                        std::span(ints).subspan(0, 7),
                                        std::span(ints).subspan(7, 1),
                                        std::span(ints).subspan(8, 8),
                                        std::span(floats).subspan(0, 8),
                                        std::span(floats).subspan(8, 8),
                                        std::span(floats).subspan(16, 8),
                                        std::span(ints).subspan(16, 64)};
    const mask_search::SearchOutputs outputs{best, entropy, reduction, quality, masks};
    const mask_search::SearchResult result = mask_search::run_mask_search(data, 8, work, outputs, {1}, &meter);
    meter.finish();
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(std::vector<double>(best.begin(), best.end()), plain.output(0).values);
    EXPECT_EQ(std::vector<double>(quality.begin(), quality.end()), plain.output(3).values);
    EXPECT_EQ(std::vector<double>(masks.begin(), masks.end()), plain.output(4).values);
  });
  ASSERT_TRUE(metered.ok()) << *metered.error;
  EXPECT_FALSE(sink.lines.empty());
  EXPECT_EQ(sink.ends, 1);
  EXPECT_TRUE(read_file("REPORT.DAT") == plain_report);
}

}  // namespace
