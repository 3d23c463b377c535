// PLACEHOLDER: to be replaced by the real gateway.
#include "mask_search/mexquendel_gateway.h"

void mexquendel_gateway(int, mxArray*[], int, const mxArray*[]) { mexErrMsgTxt("not built yet"); }
