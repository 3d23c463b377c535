// Host arrays as the gateways meet them: what kind an input is, and outputs.
#ifndef TOOLBOX_HOST_ARRAYS_H
#define TOOLBOX_HOST_ARRAYS_H

#include <cstddef>
#include <span>

#include "mex.h"

namespace host {

// A full, real matrix of doubles: the only kind whose data mxGetPr gives as doubles.
inline bool is_real_double(const mxArray* array) {
  return mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

// A zero-filled rows × cols real output, stored in its slot at once; its data.
inline std::span<double> create_output(mxArray*& slot, std::size_t rows, std::size_t cols) {
  slot = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
  return {mxGetPr(slot), rows * cols};
}

}  // namespace host

#endif
