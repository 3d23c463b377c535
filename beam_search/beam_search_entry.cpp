// The host's entry into the beam search plug-in.
#include "beam_search/beam_search_gateway.h"
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  beam_search::beam_search_gateway(nlhs, plhs, nrhs, prhs);
}
