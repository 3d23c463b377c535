#include "host/work_memory.h"

#include "host/raise_fault.h"
#include "mex.h"

namespace host {

void* obtain_block(std::size_t count, std::size_t element_size) {
  void* block = mxCalloc(count, element_size);
  // MATLAB and Octave end the call themselves when they have no memory; this
  // makes sure of it for any host. The seam serves every plug-in, so the
  // identifier takes the name of the one that is running.
  if (block == nullptr && count != 0 && element_size != 0)
    raise_fault(mexFunctionName(), {"outOfMemory", "Out of memory."});
  return block;
}

void* try_obtain_block(std::size_t count, std::size_t element_size) { return mxCalloc(count, element_size); }

void release_block(void* block) { mxFree(block); }

}  // namespace host
