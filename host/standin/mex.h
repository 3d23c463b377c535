// Host calls of the plug-ins, as our stand-in host provides them.
//
// Only what the plug-ins use of the published MEX interface is declared here,
// with the signatures that interface gives them. A real host's build puts its
// own mex.h on the include path instead of this folder.
#ifndef TOOLBOX_STANDIN_MEX_H
#define TOOLBOX_STANDIN_MEX_H

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);
std::size_t mxGetNumberOfElements(const mxArray* array);
double* mxGetPr(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
void mxDestroyArray(mxArray* array);

void* mxCalloc(std::size_t count, std::size_t size);
void mxFree(void* block);

mxArray* mexGetVariable(const char* workspace, const char* name);
void mexErrMsgTxt(const char* message);
void mexWarnMsgTxt(const char* message);

}  // extern "C"

#endif
