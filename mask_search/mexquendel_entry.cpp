// The host's entry into the mexquendel plug-in.
#include "mex.h"
#include "mask_search/mexquendel_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { mexquendel_gateway(nlhs, plhs, nrhs, prhs); }
