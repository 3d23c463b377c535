// CPUs and memory from what Linux tells a process (its affinity mask,
// /proc and the cgroup files); the plain answers elsewhere.
#include "common/system_resources.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace common {

namespace system_resources_detail {

namespace {

// The text of a small file (/proc, cgroup files), or empty when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  // The size is tested before each append, so a long file is cut off soon after 1 MiB; the text
  // can pass that mark by less than one buffer.
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20)) text.append(buffer, got);
  // The error flag must be read before fclose ends the stream. A read that broke off midway gives
  // nothing, so no caller parses a cut text.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

// The result is a view into the caller's characters, valid only as long as they are. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole decimal number and nothing else.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Trimming comes first because from_chars skips no blanks and these files end in a newline.
  text = trim(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "max" and "-1" fail in from_chars, as does a number past 64 bits; "12 kB" parses as 12 but
  // stops before the end of the text. All of them give nothing.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An absent file and one that holds no plain number give the same empty answer, which the callers
// take as no limit.
std::optional<std::uint64_t> read_number(const std::string& path) {
  const std::optional<std::string> text = read_small_file(path);
  if (!text) return std::nullopt;
  return parse_number(*text);
}

// Compares whole names between commas: "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool lists_controller(std::string_view controllers, std::string_view wanted) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

// The folders that hold the process's cgroup and each of its ancestors for
// `controller`: in the v2 tree under `root` ("0::<path>"), and in the v1
// folder of that controller ("<n>:<controllers>:<path>"). Folders that do not
// exist (a cgroup path of another namespace) are left for the caller to miss.
std::vector<std::string> cgroup_folders(const std::string& root, std::string_view membership,
                                        std::string_view controller) {
  std::vector<std::string> folders;
  while (!membership.empty()) {
    const std::size_t end = membership.find('\n');
    const std::string_view line = membership.substr(0, end);
    // The line is taken off before any test, so that each `continue` below still moves on to the
    // next one.
    membership.remove_prefix(end == std::string_view::npos ? membership.size() : end + 1);
    const std::size_t first = line.find(':');
    // Only the first two colons divide the line; later ones belong to the path.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view path = trim(line.substr(second + 1));
    std::string base;
    if (line.substr(0, first) == "0" && controllers.empty())
      base = root;
    else if (lists_controller(controllers, controller))
      base = root + "/" + std::string(controllers);
    else
      continue;
    // The cgroup itself, then each ancestor up to the root of the tree.
    while (true) {
      while (!path.empty() && path.back() == '/') path.remove_suffix(1);
      // With root "/sys/fs/cgroup", the line "0::/a/b" gives "/sys/fs/cgroup/a/b", then
      // "/sys/fs/cgroup/a", then "/sys/fs/cgroup" itself, pushed with an empty path just before
      // the loop ends.
      folders.push_back(base + std::string(path));
      if (path.empty()) break;
      path = path.substr(0, path.rfind('/'));
    }
  }
  return folders;
}

// An empty `least` stands for no limit so far, so the first value is taken whatever its size.
template <class T>
void keep_least(std::optional<T>& least, T value) {
  if (!least || value < *least) least = value;
}

}  // namespace

// Each folder is tried for both the v2 and the v1 files, and those that are absent add nothing.
// The least is kept because an ancestor's quota also binds the groups below it.
std::optional<std::size_t> cgroup_cpu_limit(const std::string& cgroup_root, std::string_view membership) {
  std::optional<std::size_t> least;
  const auto allow = [&least](std::uint64_t quota, std::uint64_t period) {
    // A zero period would divide by zero below; a zero quota is passed over as if none were set.
    if (quota == 0 || period == 0) return;
    // Rounds up without adding to the quota first, which could overflow: 150000 / 100000 gives 1 +
    // 1 = 2, and 50000 / 100000 gives 0 + 1 = 1, so the result is at least 1.
    const std::uint64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    keep_least(least, static_cast<std::size_t>(std::min<std::uint64_t>(cpus, std::numeric_limits<std::size_t>::max())));
  };
  for (const std::string& folder : cgroup_folders(cgroup_root, membership, "cpu")) {
    // v2: "max 100000" (no quota) or "<quota> <period>".
    if (const std::optional<std::string> max = read_small_file(folder + "/cpu.max")) {
      const std::string_view text = trim(*max);
      const std::size_t blank = text.find(' ');
      if (blank != std::string_view::npos) {
        const auto quota = parse_number(text.substr(0, blank));
        const auto period = parse_number(text.substr(blank + 1));
        if (quota && period) allow(*quota, *period);
      }
    }
    // v1: a quota of -1 is none, and reads as no number here.
    const auto quota = read_number(folder + "/cpu.cfs_quota_us");
    const auto period = read_number(folder + "/cpu.cfs_period_us");
    if (quota && period) allow(*quota, *period);
  }
  return least;
}

std::optional<std::uint64_t> cgroup_memory_room(const std::string& cgroup_root, std::string_view membership) {
  std::optional<std::uint64_t> least;
  const auto room = [&least](std::optional<std::uint64_t> limit, std::optional<std::uint64_t> usage) {
    // An unknown usage counts as 0, leaving the whole limit. The comparison guards the unsigned
    // subtraction: limit 1000 with usage 1200 gives 0 instead of wrapping round.
    if (limit) keep_least(least, *limit > usage.value_or(0) ? *limit - usage.value_or(0) : 0);
  };
  for (const std::string& folder : cgroup_folders(cgroup_root, membership, "memory")) {
    // v2: "max" is no limit, and reads as no number here.
    room(read_number(folder + "/memory.max"), read_number(folder + "/memory.current"));
    room(read_number(folder + "/memory.limit_in_bytes"), read_number(folder + "/memory.usage_in_bytes"));
  }
  return least;
}

std::optional<std::uint64_t> kilobyte_field(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The length test must come first, as it keeps the index of the colon inside the line. The
    // colon itself rules out longer names that merely begin with `name`.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    line = trim(line.substr(name.size() + 1));
    if (line.size() < 2 || line.substr(line.size() - 2) != "kB") return std::nullopt;
    const auto kilobytes = parse_number(line.substr(0, line.size() - 2));
    // Checked before the multiplication, so the product cannot overflow: "MemAvailable:  2048 kB"
    // gives 2048 × 1024 = 2097152.
    if (!kilobytes || *kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
    return *kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace system_resources_detail

namespace {

// hardware_concurrency() may return 0 when the count is unknown; that becomes 1.
std::size_t hardware_cpus() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

#if defined(__linux__)

namespace {

namespace detail = system_resources_detail;

constexpr const char* cgroup_root = "/sys/fs/cgroup";

// CPUs in the affinity mask, with a mask large enough for any machine.
std::optional<std::size_t> affinity_cpus() noexcept {
  // The kernel refuses with EINVAL a mask smaller than its own, so the size doubles from 1024 up
  // to 1048576 CPUs. Any other error ends the attempt.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (set == nullptr) return std::nullopt;
    // The size in bytes, rounded up to whole mask words; the system call and the count must both
    // use it.
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    const bool got = sched_getaffinity(0, size, set) == 0;
    const int count = got ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got) return count > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count)) : std::nullopt;
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The room left under a resource limit whose use is the /proc/self/status field `use`.
std::optional<std::uint64_t> rlimit_room(int resource, const std::string& status, std::string_view use) {
  rlimit limit{};
  // The soft limit is the one that is enforced, so it is the one read.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // A field that is not found counts as no use, which leaves the whole limit as room.
  const std::uint64_t used = detail::kilobyte_field(status, use).value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::size_t usable_cpus() noexcept {
  // Building the strings and folder lists can throw, and an exception leaving a noexcept function
  // would end the process.
  try {
    std::size_t cpus = affinity_cpus().value_or(hardware_cpus());
    const std::string membership = detail::read_small_file("/proc/self/cgroup").value_or("");
    // A quota can only lower the count: 8 CPUs in the mask with a quota of 2 give 2, while a quota
    // of 16 leaves 8.
    if (const auto quota = detail::cgroup_cpu_limit(cgroup_root, membership)) cpus = std::min(cpus, *quota);
    return std::max<std::size_t>(cpus, 1);
  } catch (...) {
    return hardware_cpus();
  }
}

std::uint64_t memory_budget_bytes() noexcept {
  try {
    std::optional<std::uint64_t> least;
    // Readings that are empty are skipped, so one unreadable source does not disturb the others.
    const auto keep = [&least](std::optional<std::uint64_t> room) {
      if (room) detail::keep_least(least, *room);
    };
    keep(detail::kilobyte_field(detail::read_small_file("/proc/meminfo").value_or(""), "MemAvailable"));
    keep(detail::cgroup_memory_room(cgroup_root, detail::read_small_file("/proc/self/cgroup").value_or("")));
    const std::string status = detail::read_small_file("/proc/self/status").value_or("");
    keep(rlimit_room(RLIMIT_AS, status, "VmSize"));
    keep(rlimit_room(RLIMIT_DATA, status, "VmData"));
    return least.value_or(std::numeric_limits<std::uint64_t>::max());
  } catch (...) {
    return std::numeric_limits<std::uint64_t>::max();
  }
}

#else

std::size_t usable_cpus() noexcept { return hardware_cpus(); }

// No reading is taken on these systems, so the answer is the same value that stands for nothing
// known.
std::uint64_t memory_budget_bytes() noexcept { return std::numeric_limits<std::uint64_t>::max(); }

#endif

bool standard_output_is_terminal() noexcept {
#if defined(_WIN32)
  // _isatty promises only a non-zero value for a terminal, unlike isatty below, which returns
  // exactly 1.
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) == 1;
#endif
}

}  // namespace common
