// Host arrays as the gateways meet them: what kind an input is, what a global
// holds, and outputs.
#ifndef TOOLBOX_HOST_ARRAYS_H
#define TOOLBOX_HOST_ARRAYS_H

#include <cstddef>
#include <span>

#include "mex.h"

namespace host {

// A full, real matrix of doubles: the only kind whose data real_values gives as doubles.
inline bool is_real_double(const mxArray* array) {
  return mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

// The values of a real double matrix, column by column; null or any pointer
// when it is empty. A host's interleaved complex API (MATLAB's mex -R2018a,
// Octave's mkoctfile -R2018a) names the call mxGetDoubles, the separate one
// (the default) mxGetPr; on real doubles both give the same.
inline double* real_values(const mxArray* array) {
#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
  return mxGetDoubles(array);
#else
  return mxGetPr(array);
#endif
}

// What a host global holds, read from its copy at once; the copy is then
// destroyed, so that no pointer into it outlives the read.
struct GlobalRead {
  bool declared = false;
  bool real_double = false;
  std::size_t rows = 0;  // the size, of a real double matrix only
  std::size_t cols = 0;
  double first = 0.0;  // the first element, of a real double matrix that has one
};

inline GlobalRead read_global(const char* name) {
  mxArray* copy = mexGetVariable("global", name);
  GlobalRead global;
  if (copy == nullptr) return global;
  global.declared = true;
  global.real_double = is_real_double(copy);
  if (global.real_double) {
    global.rows = mxGetM(copy);
    global.cols = mxGetN(copy);
    if (global.rows != 0 && global.cols != 0) global.first = *real_values(copy);
  }
  mxDestroyArray(copy);
  return global;
}

// A zero-filled rows × cols real output, stored in its slot at once; its data.
inline std::span<double> create_output(mxArray*& slot, std::size_t rows, std::size_t cols) {
  slot = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
  return {real_values(slot), rows * cols};
}

// An uninitialised rows × cols real output, stored in its slot at once; its
// data, every cell of which the caller must write.
inline std::span<double> create_unfilled_output(mxArray*& slot, std::size_t rows, std::size_t cols) {
  slot = mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxDOUBLE_CLASS, mxREAL);
  return {real_values(slot), rows * cols};
}

}  // namespace host

#endif
