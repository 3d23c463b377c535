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
typedef enum { mxUNKNOWN_CLASS = 0, mxDOUBLE_CLASS = 6 } mxClassID;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);
std::size_t mxGetNumberOfElements(const mxArray* array);
double* mxGetPr(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
// Its cells hold a garbage pattern (signalling NaNs) until the plug-in writes them.
mxArray* mxCreateUninitNumericMatrix(mwSize rows, mwSize cols, mxClassID class_id, mxComplexity complexity);
void mxDestroyArray(mxArray* array);

void* mxCalloc(std::size_t count, std::size_t size);
// Its bytes are not initialised.
void* mxMalloc(std::size_t bytes);
void mxFree(void* block);

// printf-like formats are checked as such, so that a message handed over as
// the format instead of as its argument is a compiler warning.
#if defined(__GNUC__)
#define TOOLBOX_STANDIN_PRINTF(format_index, first_index) __attribute__((format(printf, format_index, first_index)))
#else
#define TOOLBOX_STANDIN_PRINTF(format_index, first_index)
#endif

int mexPrintf(const char* format, ...) TOOLBOX_STANDIN_PRINTF(1, 2);
mxArray* mexGetVariable(const char* workspace, const char* name);
const char* mexFunctionName(void);
void mexErrMsgTxt(const char* message);
void mexErrMsgIdAndTxt(const char* id, const char* format, ...) TOOLBOX_STANDIN_PRINTF(2, 3);
void mexWarnMsgTxt(const char* message);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) TOOLBOX_STANDIN_PRINTF(2, 3);

}  // extern "C"

#endif
