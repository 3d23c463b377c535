// CPUs and memory as the machine lets the process use them: affinity and
// resource limits set in a child process, and cgroup trees made up in a
// temporary folder.
#include "common/system_resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/mask_search/temp_directory.h"

namespace {

namespace detail = common::system_resources_detail;
using testing_support::in_child_with_deadline;

constexpr std::uint64_t mib = std::uint64_t{1024} * 1024;

// Read to the end of the stream, because files under /proc report no useful size. "self" is the
// process that opens the file, so a call made in the child gives the child's own figures.
std::string status_text() {
  std::ifstream in("/proc/self/status");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first `count` CPUs of the process's affinity mask, or none when it has fewer.
std::optional<cpu_set_t> first_cpus(int count) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return std::nullopt;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  // Takes the lowest-numbered CPUs of the mask: from {0, 2, 5} with a count of 2 it chooses {0,
  // 2}. Only CPUs already allowed are chosen, as the numbers need not start at 0 or be
  // consecutive.
  for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE} && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  if (taken < count) return std::nullopt;
  return chosen;
}

TEST(UsableCpus, FollowsTheAffinityMask) {
  const std::size_t unrestricted = common::usable_cpus();
  ASSERT_GE(unrestricted, 1u);
  for (const int count : {1, 2, 3}) {
    const std::optional<cpu_set_t> cpus = first_cpus(count);
    // A count is skipped where the mask has too few CPUs or the unrestricted figure is already
    // below it, since narrowing the mask could not raise that figure.
    if (!cpus || unrestricted < static_cast<std::size_t>(count)) continue;
    // The narrowed mask ends with the child, so the next count again starts from the full mask. A
    // failure comes back as text, which cannot equal the number expected below.
    const std::string said = in_child_with_deadline([&cpus] {
      if (sched_setaffinity(0, sizeof *cpus, &*cpus) != 0) return std::string("sched_setaffinity failed");
      return std::to_string(common::usable_cpus());
    });
    EXPECT_EQ(said, std::to_string(count));
  }
}

// A resource limit set `room` bytes above what the process uses now leaves a
// budget of about `room` (the process grows a little between the two).
struct LimitCase {
  // Also the suffix of the test's name, so it must be unique in the suite and made of letters,
  // digits or underscores.
  const char* name;
  int resource;
  const char* use;  // the field of /proc/self/status that the limit counts
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class MemoryBudget : public testing::TestWithParam<LimitCase> {};

TEST_P(MemoryBudget, IsTheRoomLeftUnderALimit) {
  const LimitCase limit = GetParam();
  const std::string said = in_child_with_deadline([&limit] {
    // Use is measured inside the child and just before the limit is set, so that little growth
    // falls between the two. The field is converted to bytes, the unit setrlimit takes for these
    // limits.
    const std::optional<std::uint64_t> used = detail::kilobyte_field(status_text(), limit.use);
    if (!used) return std::string("no ") + limit.use;
    // Soft and hard limit are both lowered. An unprivileged process cannot raise its hard limit
    // again, which is one reason to do this in a child.
    const rlimit set{*used + 64 * mib, *used + 64 * mib};
    if (setrlimit(limit.resource, &set) != 0) return std::string("setrlimit failed");
    return std::to_string(common::memory_budget_bytes());
  });
  // The failure texts of the child and of its runner start with a letter, so a leading digit marks
  // a real budget. Stopping here shows that text, where std::stoull would throw on it.
  ASSERT_TRUE(!said.empty() && std::isdigit(static_cast<unsigned char>(said[0]))) << said;
  const std::uint64_t budget = std::stoull(said);
  EXPECT_LE(budget, 64 * mib);
  // The 16 MiB between the two bounds allow for what the child takes up after measuring its use.
  EXPECT_GE(budget, 48 * mib);
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryBudget,
                         testing::Values(LimitCase{"AddressSpace", RLIMIT_AS, "VmSize"},
                                         LimitCase{"Data", RLIMIT_DATA, "VmData"}),
                         [](const testing::TestParamInfo<LimitCase>& test) { return test.param.name; });

TEST(MemoryBudgetUnlimited, IsNoMoreThanTheAvailableMemory) {
  std::ifstream in("/proc/meminfo");
  const std::string meminfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<std::uint64_t> available = detail::kilobyte_field(meminfo, "MemAvailable");
  ASSERT_TRUE(available.has_value());
  const std::uint64_t budget = common::memory_budget_bytes();
  EXPECT_GT(budget, 0u);
  // Free memory moves while the tests run; the budget read it in between.
  EXPECT_LE(budget, *available + 1024 * mib);
}

// MemAvailableX stands before MemAvailable, so a match on the start of the name alone would give
// 1024 bytes. A missing name, a value that is not a number, a missing kB unit and a number too
// large for 64 bits give no value.
TEST(KilobyteField, ReadsTheNamedLineOnly) {
  const std::string text = "MemTotal:       32000000 kB\nMemAvailableX:  1 kB\nMemAvailable:   23944292 kB\n";
  EXPECT_EQ(detail::kilobyte_field(text, "MemAvailable"), std::optional<std::uint64_t>(23944292ull * 1024));
  EXPECT_EQ(detail::kilobyte_field(text, "MemTotal"), std::optional<std::uint64_t>(32000000ull * 1024));
  EXPECT_EQ(detail::kilobyte_field(text, "MemFree"), std::nullopt);
  EXPECT_EQ(detail::kilobyte_field("VmSize:\t  abc kB\n", "VmSize"), std::nullopt);
  EXPECT_EQ(detail::kilobyte_field("VmSize:\t  12\n", "VmSize"), std::nullopt);
  EXPECT_EQ(detail::kilobyte_field("VmSize: 99999999999999999999 kB", "VmSize"), std::nullopt);
}

// ---- Made-up cgroup trees ----

class CgroupTree : public testing::Test {
 protected:
  // Writes `text` to the file `path` under the tree's root, making its folders.
  void put(const std::string& path, const std::string& text) {
    const std::filesystem::path file = folder_.path() / path;
    std::filesystem::create_directories(file.parent_path());
    // Opening truncates, so a second put to the same path replaces the text. The temporary stream
    // closes at the end of the statement, so the text is in the file before the next call reads
    // it.
    std::ofstream(file) << text;
  }
  std::string root() const { return folder_.path().string(); }

 private:
  testing_support::TempWorkingDirectory folder_;
};

// Quota over period, in turn: 250000 / 100000 = 2.5 rounds up to 3; the parent's 200000 / 100000 =
// 2 is then the lesser; at last 5000 / 100000 = 0.05 becomes 1. No file at all, or "max", means no
// limit.
TEST_F(CgroupTree, CpuQuotaOfVersion2RoundsUpAndTakesTheLeastAncestor) {
  const std::string membership = "0::/jobs/job7\n";
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::nullopt);
  put("jobs/job7/cpu.max", "max 100000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::nullopt);
  put("jobs/job7/cpu.max", "250000 100000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::optional<std::size_t>(3));
  put("jobs/cpu.max", "200000 100000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::optional<std::size_t>(2));
  // Less than one CPU's worth still allows one.
  put("jobs/job7/cpu.max", "5000 100000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::optional<std::size_t>(1));
}

TEST_F(CgroupTree, CpuQuotaOfVersion1IsReadInTheCpuControllerFolder) {
  // Each line holds an id, the controllers and a path. The folder is named by the whole controller
  // list, "cpu,cpuacct", and the path is looked up below it. A quota of -1 means none; 150000 /
  // 100000 = 1.5 rounds up to 2.
  const std::string membership = "5:memory:/other\n4:cpu,cpuacct:/docker/abc\n0::/\n";
  put("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n");
  put("cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::nullopt);
  put("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n");
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::optional<std::size_t>(2));
  // A quota in the memory controller's folder is no CPU quota.
  put("memory/other/cpu.cfs_quota_us", "100000\n");
  put("memory/other/cpu.cfs_period_us", "100000\n");
  // Had the memory folder counted, its 100000 / 100000 = 1 would have been the least.
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), membership), std::optional<std::size_t>(2));
}

TEST_F(CgroupTree, ACgroupPathOfAnotherNamespaceFallsBackToTheRoot) {
  // Inside a container the tree's root is the container's own cgroup.
  put("cpu.max", "400000 100000\n");
  put("memory.max", "1000000\n");
  put("memory.current", "250000\n");
  // The path does not exist in the tree, so the files at its root decide: 400000 / 100000 = 4
  // CPUs, and 1000000 - 250000 = 750000 bytes.
  EXPECT_EQ(detail::cgroup_cpu_limit(root(), "0::/not/here\n"), std::optional<std::size_t>(4));
  EXPECT_EQ(detail::cgroup_memory_room(root(), "0::/not/here\n"), std::optional<std::uint64_t>(750000));
}

TEST_F(CgroupTree, MemoryRoomIsTheLeastLimitLessUsage) {
  const std::string membership = "0::/a/b\n";
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::nullopt);
  put("a/b/memory.max", "max\n");
  put("a/b/memory.current", "4096\n");
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::nullopt);
  put("a/b/memory.max", "1048576\n");
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::optional<std::uint64_t>(1048576 - 4096));
  put("a/memory.max", "524288\n");
  put("a/memory.current", "500000\n");
  // The parent leaves 524288 - 500000 = 24288 bytes, less than the 1044480 of the group itself.
  // What counts is the least room, not the room under the nearest limit.
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::optional<std::uint64_t>(24288));
  // Usage past the limit leaves no room, not a wrapped-around one.
  put("a/memory.current", "600000\n");
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::optional<std::uint64_t>(0));
}

TEST_F(CgroupTree, MemoryRoomOfVersion1) {
  const std::string membership = "9:memory:/process_api/x\n";
  // This limit is 2^63 - 4096, which the kernel reports where none is set. It is treated as an
  // ordinary number, so the room is a huge value rather than none, until the parent's 100000000 -
  // 30000000 = 70000000 is less.
  put("memory/process_api/x/memory.limit_in_bytes", "9223372036854771712\n");
  put("memory/process_api/x/memory.usage_in_bytes", "20164608\n");
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership),
            std::optional<std::uint64_t>(9223372036854771712ull - 20164608ull));
  put("memory/process_api/memory.limit_in_bytes", "100000000\n");
  put("memory/process_api/memory.usage_in_bytes", "30000000\n");
  EXPECT_EQ(detail::cgroup_memory_room(root(), membership), std::optional<std::uint64_t>(70000000));
}

// The standard output laid on a pseudo-terminal, /dev/null and a pipe in
// turn, then put back.
TEST(StandardOutput, IsATerminalOnlyWhereItGoesToOne) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  const int null = open("/dev/null", O_WRONLY);
  int pipe_ends[2] = {-1, -1};
  ASSERT_GE(terminal, 0);
  ASSERT_GE(null, 0);
  ASSERT_EQ(pipe(pipe_ends), 0);
  struct Case {
    const char* name;
    int descriptor;
    bool terminal;
  };
  const Case cases[] = {{"pseudo-terminal", terminal, true}, {"/dev/null", null, false}, {"pipe", pipe_ends[1], false}};
  // Text still buffered would otherwise be written later to whichever descriptor then stands in
  // for the standard output.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  // Answers are only collected while the output is redirected. A failing assertion in the loop
  // would print into the substitute, and a fatal one would return before the output is put back.
  std::vector<bool> seen;
  for (const Case& c : cases) {
    if (dup2(c.descriptor, STDOUT_FILENO) < 0) break;
    seen.push_back(common::standard_output_is_terminal());
  }
  dup2(saved, STDOUT_FILENO);
  for (const int descriptor : {saved, terminal, null, pipe_ends[0], pipe_ends[1], master}) close(descriptor);
  // A dup2 that failed ended the loop early; this catches it, so no case passes unchecked.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].terminal) << cases[i].name;
}

}  // namespace
