// A hint to the system about large work blocks.
#ifndef TOOLBOX_HUGE_PAGES_H
#define TOOLBOX_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mask_search {

// Asks the system to back the whole 2 MiB pages of a large block with huge
// pages where it offers them on request: a thread then first touches the
// block in a few hundred page faults instead of a few hundred thousand, which
// contend with each other across threads. A hint: nothing changes where the
// system declines it, or has no such request.
inline void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + huge_page - 1) / huge_page * huge_page;
  const std::uintptr_t end = (start + bytes) / huge_page * huge_page;
  if (end > first) ::madvise(static_cast<std::byte*>(block) + (first - start), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace mask_search

#endif
