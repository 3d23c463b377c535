// Gateway of the significance test's MEX file: the checks of mexquendel,
// then those of the surrogates, the measured search as mexquendel runs it
// (with its report) and the surrogates' searches.
#ifndef TOOLBOX_SIGNIFICANCE_GATEWAY_H
#define TOOLBOX_SIGNIFICANCE_GATEWAY_H

#include "mex.h"

namespace significance {

// [SURROGATE_QUALITY, NAMED_QUALITY, MASK, ENTROPY, REDUCTION, QUALITY, MASKS] =
//   f(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N, KIND, SEED, NAMED, PART)
// with PART empty (the measured search and every surrogate), or
// [SURROGATE_QUALITY, NAMED_QUALITY] = f(..., [FIRST COUNT]) (NAMED_QUALITY
// optional) for surrogates
// FIRST .. FIRST + COUNT − 1 of N alone (none for COUNT 0: the checks and
// the named mask's quality). Faults go to the host as
// "qualitative_significance:<reason>".
void significance_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace significance

#endif
