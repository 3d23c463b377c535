// What the mask search hands from one stage to the next.
#ifndef TOOLBOX_SEARCH_TYPES_H
#define TOOLBOX_SEARCH_TYPES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace mask_search {

// The qualitative data in the working forms that every evaluation reads in place.
struct SearchData {
  std::span<const std::int32_t> classes;  // R × N classes, column by column
  std::span<const float> memberships;     // R × N memberships, column by column
  std::size_t recordings = 0;             // R, rows of the data
  std::size_t variables = 0;              // N, columns of the data and of the mask
  std::size_t mask_depth = 0;             // M, rows of the mask (1 <= M <= R)
  float miss_data = 0.0f;                 // missing-data value; 0 excludes nothing
};

// The three measures of one mask, in single precision.
struct Measures {
  float entropy = 0.0f;    // H, shown as H(M)
  float reduction = 0.0f;  // U, uncertainty reduction
  float quality = 0.0f;    // Q, shown as Q(M)
};

}  // namespace mask_search

#endif
