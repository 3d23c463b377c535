// Gateway of the brastow plug-in: the host's call, checked and converted, handed to its core.
#ifndef TOOLBOX_BRASTOW_GATEWAY_H
#define TOOLBOX_BRASTOW_GATEWAY_H

#include "mex.h"

namespace io_model {

void brastow_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace io_model

#endif
