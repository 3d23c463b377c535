// The host's entry into the plug-in of a search in parts.
#include "mask_search/search_parts_gateway.h"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  mask_search::search_parts_gateway(nlhs, plhs, nrhs, prhs);
}
