#include "host/work_memory.h"

#include "mex.h"

namespace host {

void* obtain_block(std::size_t count, std::size_t element_size) { return mxCalloc(count, element_size); }

void release_block(void* block) { mxFree(block); }

}  // namespace host
