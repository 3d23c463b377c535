// Gateway of the qualitative_neighbors plug-in: the host's call, checked and
// converted, handed to the forecast core (forecast/neighbor_forecast.h).
#ifndef TOOLBOX_NEIGHBORS_GATEWAY_H
#define TOOLBOX_NEIGHBORS_GATEWAY_H

#include "mex.h"

namespace forecast {

void qualitative_neighbors_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace forecast

#endif
