// The host's entry into the plug-in of a search in parts.
#include "mex.h"
#include "split_search/search_parts_gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  split_search::search_parts_gateway(nlhs, plhs, nrhs, prhs);
}
