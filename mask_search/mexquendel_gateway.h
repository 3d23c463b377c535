// Gateway of the mexquendel plug-in: the host's call, checked and converted, handed to its core.
#ifndef TOOLBOX_MEXQUENDEL_GATEWAY_H
#define TOOLBOX_MEXQUENDEL_GATEWAY_H

#include "mex.h"

namespace mask_search {

void mexquendel_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace mask_search

#endif
