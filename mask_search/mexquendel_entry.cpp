// The host's entry into the mexquendel plug-in.
#include "mask_search/mexquendel_gateway.h"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  mask_search::mexquendel_gateway(nlhs, plhs, nrhs, prhs);
}
