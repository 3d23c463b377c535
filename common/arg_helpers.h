// Argument and global helpers shared by regenerate and brastow: host matrices
// and the globals miss_data, memb_shape and valida_dat, read with their checks.
// The readers of globals end the call through mexErrMsgTxt on a fault, with
// nothing but the gateway's plain scope alive.
#ifndef TOOLBOX_ARG_HELPERS_H
#define TOOLBOX_ARG_HELPERS_H

#include <cstddef>
#include <span>

#include "common/sample_values.h"
#include "mex.h"

namespace toolbox {

// A host matrix as the plug-ins read it: rows × cols doubles, column by column.
struct HostMatrix {
  std::span<const double> data;
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// Ends the call with `message` when `failed`; true tells the gateway to return
// at once (for a host whose error call came back).
bool reject(bool failed, const char* message);
// The same for an argument that is not a real double matrix, whose data must not be read.
bool reject_unless_real_double(const mxArray* array, const char* message);

// Size and data of a real double matrix (the caller has checked its kind); checks nothing.
HostMatrix fetch_matrix(const mxArray* array);

// The global miss_data: declared, real double, 1 × 1.
MissingData read_miss_data();
// The global memb_shape: 0 (bell) or 1 (triangle). The value must compare equal
// to 0 (so -0 passes), be NaN (taken as 0) or be exactly 1.
int read_memb_shape();
// The global valida_dat: its value truncated toward zero, which must be 0 or 1.
int read_valida_dat();

}  // namespace toolbox

#endif
