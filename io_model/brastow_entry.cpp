// The host's entry into the brastow plug-in.
#include "io_model/brastow_gateway.h"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  io_model::brastow_gateway(nlhs, plhs, nrhs, prhs);
}
