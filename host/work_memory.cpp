#include "host/work_memory.h"

#include "host/raise_fault.h"
#include "mex.h"

namespace host {

namespace {

// MATLAB and Octave end the call themselves when they have no memory; this
// makes sure of it for any host. The seam serves every plug-in, so the
// identifier takes the name of the function that is running (fault_owner).
void* obtained(void* block, std::size_t count, std::size_t element_size) {
  if (block == nullptr && count != 0 && element_size != 0)
    raise_fault(fault_owner(), {"outOfMemory", "Out of memory."});
  return block;
}

// mxMalloc takes bytes; a count whose bytes pass the size type is refused.
void* uninitialised(std::size_t count, std::size_t element_size) {
  if (element_size != 0 && count > static_cast<std::size_t>(-1) / element_size) return nullptr;
  return mxMalloc(count * element_size);
}

}  // namespace

void* obtain_block(std::size_t count, std::size_t element_size) {
  return obtained(mxCalloc(count, element_size), count, element_size);
}

void* try_obtain_block(std::size_t count, std::size_t element_size) { return mxCalloc(count, element_size); }

void* obtain_uninitialised_block(std::size_t count, std::size_t element_size) {
  return obtained(uninitialised(count, element_size), count, element_size);
}

void* try_obtain_uninitialised_block(std::size_t count, std::size_t element_size) {
  return uninitialised(count, element_size);
}

void release_block(void* block) { mxFree(block); }

}  // namespace host
