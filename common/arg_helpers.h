// Argument and global helpers shared by regenerate and brastow: host matrices
// and the globals miss_data, memb_shape and valida_dat, read with their checks.
// A fault comes back as a value, for the gateway to raise once its scopes are left.
#ifndef TOOLBOX_ARG_HELPERS_H
#define TOOLBOX_ARG_HELPERS_H

#include <cstddef>
#include <span>

#include "common/sample_values.h"
#include "host/fault.h"
#include "mex.h"

namespace common {

// A host matrix as the plug-ins read it: rows × cols doubles, column by column.
struct HostMatrix {
  std::span<const double> data;
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// Size and data of a real double matrix (the caller has checked its kind); checks nothing.
HostMatrix fetch_matrix(const mxArray* array);

// The global miss_data: declared, real double, 1 × 1.
host::Fault read_miss_data(MissingData& missing);
// The global memb_shape: 0 (bell) or 1 (triangle). The value must compare equal
// to 0 (so -0 passes), be NaN (taken as 0) or be exactly 1.
host::Fault read_memb_shape(int& memb_shape);
// The global valida_dat: its value truncated toward zero, which must be 0 or 1.
host::Fault read_valida_dat(int& valida_dat);

}  // namespace common

#endif
