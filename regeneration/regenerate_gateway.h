// Gateway of the regenerate plug-in: the host's call, checked and converted, handed to its core.
#ifndef TOOLBOX_REGENERATE_GATEWAY_H
#define TOOLBOX_REGENERATE_GATEWAY_H

#include "mex.h"

namespace regeneration {

void regenerate_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace regeneration

#endif
