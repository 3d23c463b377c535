// Gateway of a search in parts (qualitative_search_parts): its plan, the
// evaluation of one part, and the merge of the parts' results, chosen by the
// first input (1, 2 or 3).
#ifndef TOOLBOX_SEARCH_PARTS_GATEWAY_H
#define TOOLBOX_SEARCH_PARTS_GATEWAY_H

#include "mex.h"

namespace split_search {

void search_parts_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace split_search

#endif
