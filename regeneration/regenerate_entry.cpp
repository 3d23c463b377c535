// The host's entry into the regenerate plug-in.
#include "mex.h"
#include "regeneration/regenerate_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  regeneration::regenerate_gateway(nlhs, plhs, nrhs, prhs);
}
