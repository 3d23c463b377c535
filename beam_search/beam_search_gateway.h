// Gateway of the beam search (qualitative_search_beam): mexquendel's globals,
// checks and outputs, and one more input, the width of the beam.
#ifndef TOOLBOX_BEAM_SEARCH_GATEWAY_H
#define TOOLBOX_BEAM_SEARCH_GATEWAY_H

#include "mex.h"

namespace beam_search {

void beam_search_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace beam_search

#endif
