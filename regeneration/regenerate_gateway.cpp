// PLACEHOLDER: to be replaced by the real gateway.
#include "regeneration/regenerate_gateway.h"

void regenerate_gateway(int, mxArray*[], int, const mxArray*[]) { mexErrMsgTxt("not built yet"); }
