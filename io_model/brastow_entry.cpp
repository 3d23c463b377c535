// The host's entry into the brastow plug-in.
#include "mex.h"
#include "io_model/brastow_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { brastow_gateway(nlhs, plhs, nrhs, prhs); }
