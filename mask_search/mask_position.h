// Mask positions: the number (row − 1)·N + variable of one entry of an M × N
// mask, with 1-based rows and variables, as candidates and recorded masks hold them.
#ifndef TOOLBOX_MASK_POSITION_H
#define TOOLBOX_MASK_POSITION_H

#include <cstddef>
#include <cstdint>

namespace mask_search {

// One entry of the mask, 1-based.
struct MaskEntry {
  std::size_t row = 0;
  std::size_t variable = 0;
};

// The position of `entry` in a mask of `variables` columns.
constexpr std::int32_t mask_position(MaskEntry entry, std::size_t variables) noexcept {
  return static_cast<std::int32_t>((entry.row - 1) * variables + entry.variable);
}

// The entry at `position` (1 or more) of a mask of `variables` columns.
constexpr MaskEntry mask_entry(std::int32_t position, std::size_t variables) noexcept {
  const auto index = static_cast<std::size_t>(position) - 1;
  return {index / variables + 1, index % variables + 1};
}

}  // namespace mask_search

#endif
