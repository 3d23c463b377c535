// The host's entry into the qualitative_neighbors plug-in.
#include "forecast/neighbors_gateway.h"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  forecast::qualitative_neighbors_gateway(nlhs, plhs, nrhs, prhs);
}
