// Tests of what kind of host array a value is, before its data are read as doubles.
#ifndef TOOLBOX_ARRAY_CHECKS_H
#define TOOLBOX_ARRAY_CHECKS_H

#include "mex.h"

namespace host {

// A full, real matrix of doubles: the only kind whose data mxGetPr gives as doubles.
inline bool is_real_double(const mxArray* array) {
  return mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

}  // namespace host

#endif
