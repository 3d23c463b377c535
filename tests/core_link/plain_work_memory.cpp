// The work memory seam without a host: blocks from the C heap.
#include <cstdlib>

#include "host/work_memory.h"

namespace host {

// A zero count or size is raised to 1, because the C library may answer a zero-byte request with
// null, which here would look like exhausted memory.
void* obtain_block(std::size_t count, std::size_t element_size) {
  void* block = std::calloc(count == 0 ? 1 : count, element_size == 0 ? 1 : element_size);
  // With no host to end the call, the process ends, so callers never receive null.
  if (block == nullptr) std::abort();
  return block;
}

// Here null does reach the caller, which must test for it.
void* try_obtain_block(std::size_t count, std::size_t element_size) {
  return std::calloc(count == 0 ? 1 : count, element_size == 0 ? 1 : element_size);
}

void* obtain_uninitialised_block(std::size_t count, std::size_t element_size) {
  void* block = std::malloc((count == 0 ? 1 : count) * (element_size == 0 ? 1 : element_size));
  if (block == nullptr) std::abort();
  return block;
}

void* try_obtain_uninitialised_block(std::size_t count, std::size_t element_size) {
  return std::malloc((count == 0 ? 1 : count) * (element_size == 0 ? 1 : element_size));
}

void release_block(void* block) { std::free(block); }

}  // namespace host
