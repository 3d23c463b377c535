// The memory budget of a search: the plan chooses the most threads whose work
// memory fits, and a search that fits on no thread ends with outOfMemory,
// saying how much it needs, before any block is obtained and before
// REPORT.DAT is created. The address-space limits are set in forked children.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/system_resources.h"
#include "mask_search/search_driver.h"
#include "standin_host.h"
#include "tests/child_process.h"
#include "tests/mask_search/search_call.h"
#include "tests/mask_search/temp_directory.h"

namespace {

using namespace testing_support;

// 200,000 recordings of 4 variables of 3 to 5 classes, a 2 × 4 mask of 7
// candidate inputs and 1 output, MAXCOMP 4: 63 candidates, every level
// large enough to be shared out.
// With `distinct`, every class of the first variable differs: its candidates
// sort their windows, and the work memory outgrows the data.
struct Data {
  std::size_t recordings = 200000;
  std::vector<double> classes, memberships, mask{-1, -1, -1, -1, -1, -1, -1, 1};
  explicit Data(bool distinct = false) {
    std::mt19937 random(4);
    for (std::size_t v = 0; v < 4; ++v)
      for (std::size_t t = 0; t < recordings; ++t) {
        classes.push_back(distinct && v == 0
                              ? static_cast<double>(t)
                              : std::uniform_int_distribution<int>(0, static_cast<int>(2 + v % 3))(random));
        memberships.push_back(std::uniform_real_distribution<double>(0.5, 1.0)(random));
      }
  }
  mask_search::HostData host_data() const {
    return {classes, memberships, mask, recordings, {2, 4}, 1, mask_search::ReportMode::write, -1.0};
  }
  SearchInputs inputs() const {
    std::vector<double> by_rows(classes.size()), membership_rows(classes.size());
    for (std::size_t t = 0; t < recordings; ++t)
      for (std::size_t v = 0; v < 4; ++v) {
        by_rows[t * 4 + v] = classes[v * recordings + t];
        membership_rows[t * 4 + v] = memberships[v * recordings + t];
      }
    return {standin::matrix(recordings, 4, by_rows), standin::matrix(recordings, 4, membership_rows),
            standin::matrix(2, 4, {-1, -1, -1, -1, -1, -1, -1, 1}), standin::scalar(4)};
  }
};

mask_search::SearchPlan plan_with(const Data& data, std::size_t threads, std::uint64_t budget) {
  mask_search::SearchControl control;
  control.threads = threads;
  control.memory_budget_bytes = budget;
  return mask_search::plan_search(data.host_data(), 4, 0, control);
}

TEST(SearchPlan, TakesTheMostThreadsThatFitTheBudget) {
  const Data data;
  EXPECT_EQ(plan_with(data, 7, std::uint64_t{1} << 40).threads, 7u);
  // What one thread needs, the data's class ranges read since nothing fits:
  // the ranked data, the workspaces or the scratch, the batch.
  const mask_search::SearchPlan free = plan_with(data, 7, 1);
  EXPECT_EQ(free.threads, 0u);
  EXPECT_GT(free.needed_bytes, 200000u * 4 * 4);
  EXPECT_GE(plan_with(data, 7, free.needed_bytes).threads, 1u);
  EXPECT_EQ(plan_with(data, 7, free.needed_bytes - 1).threads, 0u);
  // More budget, more threads, never more than asked for.
  std::size_t last = 1;
  for (std::uint64_t budget = free.needed_bytes; budget < free.needed_bytes + (std::uint64_t{1} << 30);
       budget += std::uint64_t{1} << 24) {
    const std::size_t threads = plan_with(data, 7, budget).threads;
    EXPECT_GE(threads, last);
    EXPECT_LE(threads, 7u);
    last = threads;
  }
  EXPECT_EQ(last, 7u);
  // Where nothing is known, more threads than one take at most 1 GiB more.
  EXPECT_EQ(plan_with(data, 7, UINT64_MAX).threads, 7u);
}

// The address space this process has now, from /proc/self/statm.
std::uint64_t address_space_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// In a child: the address space limited to what it has now and `room` more.
bool limit_address_space(std::uint64_t room) {
  const rlim_t limit = address_space_bytes() + room;
  const rlimit as{limit, limit};
  return ::setrlimit(RLIMIT_AS, &as) == 0;
}

// The address sanitizer reserves terabytes of address space for its shadow
// memory, so that a limit of the address space leaves it none.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

std::string outcome(const standin::CallResult& r) {
  if (r.ok()) return "ok";
  if (!r.error) return "interrupted";
  return "[" + r.error_id + "] " + *r.error;
}

TEST(SearchMemory, ASearchThatFitsOnNoThreadEndsBeforeAnyBlockAndLeavesNoReport) {
  if (address_sanitizer) GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
  TempWorkingDirectory directory;
  const Data data(true);
  const SearchInputs inputs = data.inputs();
  const std::string said = in_child_with_deadline([&] {
    standin::Host host;
    set_search_globals(host, {.qualms = 1, .repo = 1, .miss_data = -1});
    // Room for two copies of the two data inputs (the call's list and the
    // host's arrays) and a little more, but not for the search.
    const std::uint64_t inputs_bytes = 2 * sizeof(double) * data.classes.size();
    if (plan_with(data, 1, 1).needed_bytes < (std::uint64_t{24} << 20)) return std::string("too small a search");
    if (!limit_address_space(2 * inputs_bytes + (std::uint64_t{12} << 20))) return std::string("setrlimit failed");
    const standin::CallResult r = search(host, inputs);
    std::string text = outcome(r);
    if (!r.blocks.empty()) text += " | blocks were obtained";
    if (std::filesystem::exists("REPORT.DAT")) text += " | REPORT.DAT was created";
    return text;
  });
  EXPECT_TRUE(
      std::regex_match(said, std::regex(R"(\[mexquendel:outOfMemory\] Out of memory: this search needs [0-9]+ MB )"
                                        R"(of work memory, and [0-9]+ MB can be obtained; lower MAXCOMP or search )"
                                        R"(fewer recordings)")))
      << "<" << said << ">";
}

// A limit under which one thread fits but seven do not: the default search
// runs on the threads that fit and gives what one thread gives.
TEST(SearchMemory, ASearchThatFitsOnOneThreadSucceedsWithMoreAskedFor) {
  if (address_sanitizer) GTEST_SKIP() << "an address-space limit leaves the address sanitizer no room";
  TempWorkingDirectory directory;
  const Data data;
  const SearchInputs inputs = data.inputs();
  const mask_search::SearchPlan one = plan_with(data, 1, 1);
  standin::Host host;
  set_search_globals(host, {.qualms = 1, .repo = 0, .miss_data = -1, .search_threads = 1});
  const standin::CallResult alone = search(host, inputs);
  ASSERT_TRUE(alone.ok()) << *alone.error;
  const std::string said = in_child_with_deadline([&] {
    standin::Host limited;
    set_search_globals(limited, {.qualms = 1, .repo = 0, .miss_data = -1, .search_threads = 7});
    // One thread's work memory, two copies of the two data inputs (the
    // call's list and the host's arrays), and a little more for the host.
    const std::uint64_t inputs_bytes = 2 * sizeof(double) * data.classes.size();
    if (!limit_address_space(one.needed_bytes + 2 * inputs_bytes + (std::uint64_t{8} << 20)))
      return std::string("setrlimit failed");
    if (plan_with(data, 7, common::memory_budget_bytes()).threads >= 7)
      return std::string("the limit leaves room for 7");
    const standin::CallResult r = search(limited, inputs);
    if (!r.ok()) return outcome(r);
    return r.outputs == alone.outputs ? std::string("same") : std::string("other outputs");
  });
  EXPECT_EQ(said, "same");
}

}  // namespace
