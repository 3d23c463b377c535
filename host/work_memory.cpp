#include "host/work_memory.h"

#include "mex.h"

namespace host {

void* obtain_block(std::size_t count, std::size_t element_size) {
  void* block = mxCalloc(count, element_size);
  // MATLAB and Octave end the call themselves when they have no memory; this
  // makes sure of it for any host.
  if (block == nullptr && count != 0 && element_size != 0) mexErrMsgTxt("Out of memory.");
  return block;
}

void release_block(void* block) { mxFree(block); }

}  // namespace host
