// The host's entry into the significance test's plug-in.
#include "mex.h"
#include "significance/significance_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  significance::significance_gateway(nlhs, plhs, nrhs, prhs);
}
