// PLACEHOLDER: to be replaced by the real gateway.
#include "io_model/brastow_gateway.h"

void brastow_gateway(int, mxArray*[], int, const mxArray*[]) { mexErrMsgTxt("not built yet"); }
