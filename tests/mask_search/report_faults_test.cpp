// REPORT.DAT when things go wrong around it: a file-size limit that stops a write
// midway, a search killed mid-way, files and folders the user may not write, and
// several processes appending at once. Each runs in a child process of its own.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <ostream>
#include <regex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "mask_search/report_file.h"
#include "tests/child_process.h"
#include "tests/mask_search/report_writers.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using mask_search::ReportSection;
using namespace testing_support;
using testing_support::wait_with_deadline;

const std::string summary_end = std::string(" ").append(70, '*').append("\n\n");

// ---- Child processes ----

// Runs `work` in a forked child and returns the text it hands back, or a note
// that it did not end normally or by its deadline.
std::string in_child(const std::function<std::string()>& work) { return in_child_with_deadline(work); }

std::string joined(const std::vector<standin::Message>& messages) {
  std::string all;
  for (const standin::Message& message : messages)
    all += (all.empty() ? "" : " | ") + ("[" + message.id + "] ") + message.text;
  return all;
}

// ---- Searches and their reports ----

// A search of `inputs` candidate inputs and one output over `recordings` rows
// of three classes: 2^inputs - 1 candidates in `inputs` levels.
SearchInputs level_search_inputs(int inputs, std::size_t recordings) {
  const std::size_t columns = static_cast<std::size_t>(inputs) + 1;
  std::vector<double> by_rows;
  for (std::size_t r = 0; r < recordings; ++r)
    for (std::size_t c = 0; c < columns; ++c) by_rows.push_back(static_cast<double>((r * (c + 2) + r / 3 + c) % 3));
  std::vector<double> mask(columns, -1.0);
  mask.back() = 1.0;
  return {standin::matrix(recordings, columns, by_rows), filled(recordings, columns, 1.0),
          standin::matrix(1, columns, mask), standin::scalar(0.0)};
}

// A search with report switch `repo`; the outputs and the warnings.
standin::CallResult search_with_repo(const SearchInputs& inputs, double repo) {
  standin::Host host;
  set_search_globals(host, {.qualms = 0, .repo = repo});
  return search(host, inputs);
}

// In a child: the search with and without its report gives the same outputs; the
// warnings of the report's search.
std::string search_and_warnings(const SearchInputs& inputs) {
  const standin::CallResult plain = search_with_repo(inputs, 0);
  const standin::CallResult reported = search_with_repo(inputs, 1);
  if (!plain.ok() || !reported.ok()) return "a search failed";
  if (reported.outputs != plain.outputs) return "the report changed the outputs";
  return joined(reported.warnings);
}

// The report that the search appends to an empty file, made in a folder of its own.
std::string full_report(const SearchInputs& inputs) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path folder = here / "reference";
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  search_with_repo(inputs, 1);
  std::string text = read_file("REPORT.DAT");
  std::filesystem::current_path(here);
  std::filesystem::remove_all(folder);
  return text;
}

// The report as its writes hand it over: the header with the first level, then a
// level each, every one ending with its summary.
std::vector<std::string> report_groups(const std::string& text) {
  std::vector<std::string> groups;
  for (std::size_t start = 0, end; (end = text.find(summary_end, start)) != std::string::npos;
       start = end + summary_end.size())
    groups.push_back(text.substr(start, end + summary_end.size() - start));
  return groups;
}

bool is_report_line(const std::string& line) {
  static const std::set<std::string> fixed{
      "",
      " OPTIMAL MASK SELECTION:",
      " =======================",
      " ----------    ENTROPY       QUALITY   COMPLEXITY    MASK CONFIGURATION",
      std::string(" ").append(70, '*'),
  };
  static const std::regex patterns(
      R"( MASK # [ 0-9*]{5} H\(M\)=  [ 0-9.*-]{6} Q\(M\)= [ 0-9.*-]{6}  !C!=[ 0-9*]{5}    [ 0-9*-]{4}(,[ 0-9*-]{4}){0,10},?)"
      R"(|(,[ 0-9*-]{4}){1,10},?)"
      R"(| {15}BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #[ 0-9*-]{5})"
      R"(| {15}WHICH HAS A QUALITY OF   [ 0-9.*-]{6})");
  return fixed.contains(line) || std::regex_match(line, patterns);
}

// The first line of `text` that is not a report line, or "" when all are; the
// text must end with a line end.
std::string first_foreign_line(const std::string& text) {
  if (!text.empty() && text.back() != '\n') return "(the text does not end with a line end)";
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (!is_report_line(line)) return line.empty() ? "(empty)" : line;
  }
  return "";
}

// ---- A file-size limit ----

// A file-size limit that lets `whole_groups` of the report's writes through and
// stops the next one midway, or just at its start.
struct SizeLimitCase {
  const char* existing;
  std::size_t whole_groups;
  bool midway;
};

// "an empty file", "an ended line", "an unended line".
std::string described(const std::string& text) {
  if (text.empty()) return "an empty file";
  return text.back() == '\n' ? "an ended line" : "an unended line";
}

void PrintTo(const SizeLimitCase& c, std::ostream* os) {
  *os << c.whole_groups << " writes fit after " << described(c.existing) << ", the next stops "
      << (c.midway ? "midway" : "at once");
}

class ReportUnderASizeLimit : public testing::TestWithParam<SizeLimitCase> {
 protected:
  TempWorkingDirectory directory;
};

TEST_P(ReportUnderASizeLimit, CutsTheFileBackToItsLengthBeforeTheFailedWrite) {
  const SizeLimitCase& c = GetParam();
  const SearchInputs inputs = level_search_inputs(4, 12);
  const std::vector<std::string> groups = report_groups(full_report(inputs));
  ASSERT_GT(groups.size(), c.whole_groups);

  const std::string existing = c.existing;
  const bool unended = !existing.empty() && existing.back() != '\n';
  std::string kept = existing;
  if (c.whole_groups > 0) {
    if (unended) kept += "\n";
    for (std::size_t i = 0; i < c.whole_groups; ++i) kept += groups[i];
  }
  std::size_t limit = kept.size() + (c.midway ? groups[c.whole_groups].size() / 2 : 0);
  if (c.whole_groups == 0 && unended && c.midway) ++limit;  // the added line end goes through, then is cut back
  write_file("REPORT.DAT", existing);

  const std::string warnings = in_child([&] {
    const rlim_t bytes = limit;
    const rlimit size_limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return std::string("setrlimit failed");
    ::signal(SIGXFSZ, SIG_IGN);
    return search_and_warnings(inputs);
  });
  EXPECT_EQ(warnings,
            "[mexquendel:cannotWriteReport] Cannot write REPORT.DAT (File too large); the report is incomplete");
  EXPECT_EQ(read_file("REPORT.DAT"), kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportUnderASizeLimit,
                         testing::Values(SizeLimitCase{"", 0, true}, SizeLimitCase{"earlier search\n", 0, true},
                                         SizeLimitCase{"unended", 0, true}, SizeLimitCase{"unended", 0, false},
                                         SizeLimitCase{"earlier search\n", 1, true}, SizeLimitCase{"unended", 2, true},
                                         SizeLimitCase{"earlier search\n", 2, false}));

// Sections written straight to the file in a child under a file-size limit.
std::string write_under_limit(std::size_t limit, const std::function<void(mask_search::ReportFile&)>& write,
                              mask_search::ReportPace pace = mask_search::ReportPace::as_searched) {
  return in_child([&] {
    const rlim_t bytes = limit;
    const rlimit size_limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return std::string("setrlimit failed");
    ::signal(SIGXFSZ, SIG_IGN);
    mask_search::ReportFile report = mask_search::open_report(pace);
    write(report);
    return mask_search::report_warning(close_report(report));
  });
}

// The files of the working folder other than REPORT.DAT.
std::string other_files() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename() != "REPORT.DAT") names += entry.path().filename().string() + " ";
  return names;
}

// Levels longer than the text held in memory: a short level 1 with the header,
// then `level_2_lines` candidate lines of `positions` with their summary; told
// as a search tells them (staged) and at once (written under the lock as made).
class LongLevels : public testing::TestWithParam<mask_search::ReportPace> {
 protected:
  TempWorkingDirectory directory;
  const std::string existing = "earlier search\n";
  const std::string too_large = "Cannot write REPORT.DAT (File too large); the report is incomplete";
  std::string level_1;  // with the header
  std::string level_2;

  void make_levels(std::size_t level_2_lines, const std::vector<std::int32_t>& positions) {
    const std::vector<std::int32_t> short_mask{1, 6};
    level_1 = mask_search::format_report_section(ReportSection::header, {});
    for (std::int64_t number = 1; number <= 3; ++number)
      level_1 += mask_search::format_report_section(ReportSection::candidate, {short_mask, 1, 0.5f, 0.25f, number});
    level_1 += mask_search::format_report_section(ReportSection::level_summary, {{}, 1, 0.0f, 0.25f, 1});
    level_2.clear();
    for (std::size_t i = 1; i <= level_2_lines; ++i)
      level_2 += mask_search::format_report_section(ReportSection::candidate,
                                                    {positions, 2, 0.5f, 0.25f, static_cast<std::int64_t>(3 + i)});
    level_2 += mask_search::format_report_section(ReportSection::level_summary, {{}, 2, 0.0f, 0.25f, 4});
    positions_ = positions;
    level_2_lines_ = level_2_lines;
  }

  // Writes level 1, then level 2 without its summary when `abandoned`.
  void write_levels(mask_search::ReportFile& report, bool abandoned) const {
    const std::vector<std::int32_t> short_mask{1, 6};
    write_report_section(report, ReportSection::header, {});
    for (std::int64_t number = 1; number <= 3; ++number)
      write_report_section(report, ReportSection::candidate, {short_mask, 1, 0.5f, 0.25f, number});
    write_report_section(report, ReportSection::level_summary, {{}, 1, 0.0f, 0.25f, 1});
    for (std::size_t i = 1; i <= level_2_lines_; ++i)
      write_report_section(report, ReportSection::candidate,
                           {positions_, 2, 0.5f, 0.25f, static_cast<std::int64_t>(3 + i)});
    if (!abandoned) write_report_section(report, ReportSection::level_summary, {{}, 2, 0.0f, 0.25f, 4});
  }

 private:
  std::vector<std::int32_t> positions_;
  std::size_t level_2_lines_ = 0;
};

// A level of many lines, and one of a single candidate line, longer than the
// text held in memory: written whole, and where a write fails midway, cut back
// to the file as it was before the level, whatever part of it was written.
TEST_P(LongLevels, AFailedWriteCutsTheWholeLevelBack) {
  const mask_search::ReportPace pace = GetParam();
  std::vector<std::int32_t> long_mask(500000);
  std::iota(long_mask.begin(), long_mask.end(), 1);
  for (const auto& [lines, positions] : {std::pair<std::size_t, std::vector<std::int32_t>>{30000, {1, 2, 6}},
                                         std::pair<std::size_t, std::vector<std::int32_t>>{1, long_mask}}) {
    make_levels(lines, positions);
    ASSERT_GT(level_2.size(), 2 * mask_search::report_memory_bytes);
    write_file("REPORT.DAT", existing);
    EXPECT_EQ(write_under_limit(
                  existing.size() + level_1.size() + level_2.size() + 10,
                  [&](auto& report) { write_levels(report, false); }, pace),
              "");
    EXPECT_TRUE(read_file("REPORT.DAT") == existing + level_1 + level_2) << lines;
    for (const std::size_t part : {level_2.size() / 3, level_2.size() - 10}) {
      write_file("REPORT.DAT", existing);
      EXPECT_EQ(write_under_limit(
                    existing.size() + level_1.size() + part, [&](auto& report) { write_levels(report, false); }, pace),
                too_large);
      const std::string text = read_file("REPORT.DAT");
      EXPECT_TRUE(text == existing + level_1) << lines << " lines, " << part << ": " << text.size() << " bytes";
    }
    EXPECT_EQ(other_files(), "");
  }
}

// A search abandoned inside a level (an interrupt) leaves the file with the
// levels before it, and no temporary file of its own behind, also while the
// level waits (told at once, what of it is made is in the file by then).
TEST_P(LongLevels, AnAbandonedLevelLeavesNothingOfIt) {
  make_levels(30000, {1, 2, 6});
  write_file("REPORT.DAT", existing);
  {
    mask_search::ReportFile report = mask_search::open_report(GetParam());
    write_levels(report, true);
    const std::string waiting = read_file("REPORT.DAT");
    if (GetParam() == mask_search::ReportPace::as_searched)
      EXPECT_TRUE(waiting == existing + level_1);
    else
      EXPECT_TRUE(waiting.size() > existing.size() + level_1.size() + mask_search::report_memory_bytes &&
                  waiting.starts_with(existing + level_1 + level_2.substr(0, 1000)));
    EXPECT_EQ(other_files(), "");
  }
  EXPECT_TRUE(read_file("REPORT.DAT") == existing + level_1);
  EXPECT_EQ(other_files(), "");
}

INSTANTIATE_TEST_SUITE_P(Paces, LongLevels,
                         testing::Values(mask_search::ReportPace::as_searched, mask_search::ReportPace::at_once),
                         [](const testing::TestParamInfo<mask_search::ReportPace>& pace) {
                           return pace.param == mask_search::ReportPace::at_once ? "AtOnce" : "AsSearched";
                         });

// The user's interrupt at points spread over a search whose middle levels are
// longer than the text held in memory (levels 7 to 9 of 16 inputs): the file
// ends with the last level finished before it, every time. On one thread the
// search asks before every candidate, so that the points fall evenly.
TEST(InterruptedSearch, LeavesWholeLevelsOnly) {
  TempWorkingDirectory directory;
  const SearchInputs inputs = level_search_inputs(16, 24);
  const std::string full = full_report(inputs);
  const std::vector<std::string> groups = report_groups(full);
  std::size_t longest = 0;
  for (const std::string& group : groups) longest = std::max(longest, group.size());
  ASSERT_GT(longest, mask_search::report_memory_bytes);
  standin::Host host;
  set_search_globals(host, {.qualms = 0, .repo = 1, .search_threads = 1});
  const std::size_t polls = search(host, inputs).interrupt_polls;
  ASSERT_GT(polls, 60000u);
  std::filesystem::remove("REPORT.DAT");
  std::size_t previous_levels = 0;
  constexpr std::size_t steps = 40;
  for (std::size_t step = 1; step < steps; ++step) {
    host.interrupt_after(polls * step / steps);
    const standin::CallResult r = search(host, inputs);
    EXPECT_TRUE(r.interrupted) << step;
    EXPECT_EQ(r.blocks_left, 0u);
    const std::string text = read_file("REPORT.DAT");
    std::string levels;
    std::size_t count = 0;
    while (count < groups.size() && levels.size() < text.size()) levels += groups[count++];
    EXPECT_TRUE(text == levels) << step << "/" << steps << " of the polls: " << text.size() << " bytes";
    EXPECT_GE(count, previous_levels);
    previous_levels = count;
    std::filesystem::remove("REPORT.DAT");
  }
  EXPECT_GT(previous_levels, 8u);
}

// ---- A search killed mid-way ----

// Starts the search in a child, kills it once the file holds `bytes`, and
// returns what the file holds then; `killed` tells whether it was still running.
std::string kill_search_after(const SearchInputs& inputs, std::uintmax_t bytes, bool& killed) {
  std::filesystem::remove("REPORT.DAT");
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    search_with_repo(inputs, 1);
    ::_exit(0);
  }
  const auto written = [] {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size("REPORT.DAT", missing);
    return missing ? 0 : size;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (written() < bytes && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // The kill comes between two writes: with the file's lock held here, the
  // search cannot be inside one (a kill inside a write may cut it at a page,
  // which no program can prevent).
  const int file = ::open("REPORT.DAT", O_WRONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (file >= 0 && ::fcntl(file, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
  ::kill(child, SIGKILL);
  int status = 0;
  wait_with_deadline(child, status, std::chrono::seconds(30));
  if (file >= 0) ::close(file);
  killed = WIFSIGNALED(status);
  return read_file("REPORT.DAT");
}

TEST(KilledSearch, LeavesOnlyWholeLinesOfItsReport) {
  TempWorkingDirectory directory;
  const SearchInputs inputs = level_search_inputs(12, 40);
  const std::string full = full_report(inputs);
  std::size_t cut = 0;  // kills that ended a search before its last line
  for (const std::uintmax_t bytes : {std::uintmax_t{1}, std::uintmax_t{20000}, std::uintmax_t{150000}}) {
    SCOPED_TRACE(bytes);
    bool killed = false;
    const std::string text = kill_search_after(inputs, bytes, killed);
    EXPECT_GE(text.size(), bytes);
    EXPECT_EQ(first_foreign_line(text), "");
    EXPECT_TRUE(full.starts_with(text)) << "the file holds " << text.size()
                                        << " bytes that are no prefix of the report";
    // A child may be killed after its last write, on its way out: the whole
    // report is then the right content.
    if (killed && text.size() < full.size()) ++cut;
  }
  if (cut == 0) GTEST_SKIP() << "every search had written its whole report before its kill";
}

// ---- Files and folders that cannot be used ----

constexpr uid_t unprivileged = 65534;  // the conventional "nobody"

// In a child: gives up root's rights, so that file permissions apply, after
// handing the working folder and the report to the unprivileged user. "" when
// that worked or was not needed.
std::string act_as_unprivileged_user() {
  if (::geteuid() != 0) return "";
  if (::chown(".", unprivileged, unprivileged) != 0) return "skip: cannot hand the folder over";
  if (::lchown("REPORT.DAT", unprivileged, unprivileged) != 0 && errno != ENOENT)
    return "skip: cannot hand REPORT.DAT over";
  if (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged) != 0 || ::setuid(unprivileged) != 0)
    return "skip: cannot give up root's rights";
  return "";
}

struct UnusableCase {
  const char* what;
  std::function<void()> prepare;  // run in the working folder before the search
  bool as_unprivileged_user;
  const char* warning;
  std::optional<std::string> after;  // what REPORT.DAT holds afterwards; nullopt: no such regular file
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.what; }

class UnusableReport : public testing::TestWithParam<UnusableCase> {
 protected:
  TempWorkingDirectory directory;
};

TEST_P(UnusableReport, WarnsWithTheReasonAndTheSearchStillAnswers) {
  const UnusableCase& c = GetParam();
  if (c.what == std::string("a link to a full device") && !std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  c.prepare();
  const std::string said = in_child([&] {
    if (c.as_unprivileged_user) {
      std::string note = act_as_unprivileged_user();
      if (!note.empty()) return note;
    }
    return search_and_warnings(level_search_inputs(3, 10));
  });
  ::chmod(".", 0700);
  if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6) << " (running as root)";
  EXPECT_EQ(said, c.warning);
  if (c.after) {
    EXPECT_EQ(read_file("REPORT.DAT"), *c.after);
  } else {
    EXPECT_FALSE(std::filesystem::is_regular_file("REPORT.DAT"));
  }
}

const char* const denied =
    "[mexquendel:cannotOpenReport] Cannot open REPORT.DAT (Permission denied); no report is written";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableReport,
    testing::Values(
        UnusableCase{"a read-only file",
                     [] {
                       write_file("REPORT.DAT", "kept\n");
                       ::chmod("REPORT.DAT", 0444);
                     },
                     true, denied, "kept\n"},
        UnusableCase{"an unwritable current folder", [] { ::chmod(".", 0555); }, true, denied, std::nullopt},
        UnusableCase{"a folder of that name", [] { std::filesystem::create_directory("REPORT.DAT"); }, false,
                     "[mexquendel:cannotOpenReport] Cannot open REPORT.DAT (Is a directory); no report is written",
                     std::nullopt},
        UnusableCase{"a link to a full device", [] { std::filesystem::create_symlink("/dev/full", "REPORT.DAT"); },
                     false,
                     "[mexquendel:cannotWriteReport] Cannot write REPORT.DAT (No space left on device); the report is "
                     "incomplete",
                     std::nullopt}),
    [](const testing::TestParamInfo<UnusableCase>& test) {
      std::string name = test.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A report the user may write but not read: its last byte cannot be seen, so
// the file is taken as ending with a line end and the search's lines follow
// it directly, as they follow any ended text.
TEST(UnreadableReport, IsTakenAsEndingWithALineEnd) {
  TempWorkingDirectory directory;
  const SearchInputs inputs = level_search_inputs(3, 10);
  const std::string report = full_report(inputs);
  write_file("REPORT.DAT", "kept\n");
  ::chmod("REPORT.DAT", 0200);
  const std::string said = in_child([&] {
    std::string note = act_as_unprivileged_user();
    if (!note.empty()) return note;
    if (::geteuid() == 0) return std::string("skip: still root");
    if (::open("REPORT.DAT", O_RDONLY | O_CLOEXEC) >= 0) return std::string("skip: the file is readable");
    return search_and_warnings(inputs);
  });
  ::chmod(".", 0700);
  ::chmod("REPORT.DAT", 0600);
  if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
  EXPECT_TRUE(read_file("REPORT.DAT") == "kept\n" + report) << read_file("REPORT.DAT").substr(0, 40);
}

// ---- Several writers at once ----

// How the writers of one test write: reports of `levels` levels, level k of
// `base + k % 4` candidates.
struct WritersCase {
  const char* name;
  std::int64_t levels;
  std::int64_t base;
};

void PrintTo(const WritersCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentReports : public testing::TestWithParam<WritersCase> {};

// Short levels, which each go out in one write, and levels longer than the
// text held in memory, which wait partly in a temporary file.
TEST_P(ConcurrentReports, InterleaveOnlyBetweenLevels) {
  const WritersCase& c = GetParam();
  TempWorkingDirectory directory;
  constexpr int writers = 4;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char ignored;
      while (::read(start[0], &ignored, 1) < 0 && errno == EINTR) {
      }  // all start together when the parent closes its end
      ::_exit(write_reports(w, true, c.levels, c.base) == "a write failed" ? 1 : 0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    EXPECT_TRUE(wait_with_deadline(child, status, std::chrono::seconds(30)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string text = read_file("REPORT.DAT");
  ASSERT_EQ(first_foreign_line(text), "");
  // Each level is whole and names its writer in its first candidate line; taken
  // together in the order of the file, a writer's levels are its reports.
  std::map<int, std::string> by_writer;
  std::size_t levels = 0;
  for (const std::string& group : report_groups(text)) {
    const std::size_t line = group.find(" MASK #");
    ASSERT_NE(line, std::string::npos) << group;
    by_writer[std::stoi(group.substr(line + 55, 4)) - 1] += group;
    ++levels;
  }
  EXPECT_EQ(levels, static_cast<std::size_t>(writers) * 2 * static_cast<std::size_t>(c.levels));
  for (int w = 0; w < writers; ++w)
    EXPECT_TRUE(by_writer[w] == write_reports(w, false, c.levels, c.base)) << "writer " << w;
  EXPECT_EQ(other_files(), "");
}

INSTANTIATE_TEST_SUITE_P(Levels, ConcurrentReports,
                         testing::Values(WritersCase{"Short", 60, 1}, WritersCase{"LongerThanTheMemoryHeld", 3, 15000}),
                         [](const testing::TestParamInfo<WritersCase>& test) { return test.param.name; });

}  // namespace
