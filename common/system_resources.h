// What the machine lets this process use: CPUs to run on and memory still to
// be had. Host-free; every answer is read afresh, since affinity, limits and
// free memory change while a host session runs.
#ifndef TOOLBOX_SYSTEM_RESOURCES_H
#define TOOLBOX_SYSTEM_RESOURCES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// CPUs this process may run on: its affinity mask where the system has one,
// capped by a cgroup CPU quota where one is set (rounded up);
// std::thread::hardware_concurrency() elsewhere. At least 1.
std::size_t usable_cpus() noexcept;

// Bytes this process may still obtain: the least of the memory the system
// has available, the room left under a cgroup memory limit, and the room left
// under RLIMIT_AS and RLIMIT_DATA, each where it is set or known. UINT64_MAX
// where nothing is known.
std::uint64_t memory_budget_bytes() noexcept;

// Whether this process's standard output is a terminal, where a line can be
// shown again in place.
bool standard_output_is_terminal() noexcept;

// The readings behind the two answers, on text and folders given, so that
// tests can hand them made-up cgroup trees.
namespace system_resources_detail {

// The CPUs a cgroup CPU quota allows (quota / period, rounded up), the least
// along the process's cgroup and its ancestors, under `cgroup_root` (a cgroup
// v2 tree, or v1 controller folders beneath it); `membership` is the text of
// /proc/self/cgroup. Empty when no quota is set.
std::optional<std::size_t> cgroup_cpu_limit(const std::string& cgroup_root, std::string_view membership);

// The bytes left under a cgroup memory limit (limit − usage), the least along
// the process's cgroup and its ancestors. Empty when no limit is set.
std::optional<std::uint64_t> cgroup_memory_room(const std::string& cgroup_root, std::string_view membership);

// The value of a "Name:   <number> kB" line of /proc/meminfo or
// /proc/self/status text, in bytes.
std::optional<std::uint64_t> kilobyte_field(std::string_view text, std::string_view name);

}  // namespace system_resources_detail

}  // namespace common

#endif
