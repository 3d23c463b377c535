// Mask positions and the entries they name.
#include "mask_search/mask_position.h"

#include <gtest/gtest.h>

namespace {

using mask_search::mask_entry;
using mask_search::mask_position;

TEST(MaskPosition, NumbersEntriesAlongRows) {
  // A 3 × 4 mask: positions 1 to 4 in row 1, 5 to 8 in row 2, 9 to 12 in row 3.
  struct Case {
    std::int32_t position;
    std::size_t row, variable;
  };
  const Case cases[] = {{1, 1, 1}, {4, 1, 4}, {5, 2, 1}, {7, 2, 3}, {8, 2, 4}, {12, 3, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(mask_position({c.row, c.variable}, 4), c.position);
    const mask_search::MaskEntry entry = mask_entry(c.position, 4);
    EXPECT_EQ(entry.row, c.row) << c.position;
    EXPECT_EQ(entry.variable, c.variable) << c.position;
  }
}

TEST(MaskPosition, EveryPositionOfAMaskComesBackFromItsEntry) {
  for (std::size_t variables = 1; variables <= 5; ++variables)
    for (std::int32_t position = 1; position <= 20; ++position)
      EXPECT_EQ(mask_position(mask_entry(position, variables), variables), position) << variables;
}

}  // namespace
