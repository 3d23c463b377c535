// Work memory of a computation, obtained from the host and released to it.
//
// Blocks come zero-filled from mxCalloc and go back through mxFree, so that a
// host that ends a call early reclaims them. The computations reach the host
// only through this seam.
#ifndef TOOLBOX_WORK_MEMORY_H
#define TOOLBOX_WORK_MEMORY_H

#include <cstddef>

namespace host {

// A zero-filled block of `count` elements of `element_size` bytes, or null if
// the host has none to give.
void* obtain_block(std::size_t count, std::size_t element_size);
void release_block(void* block);

template <class T>
T* obtain(std::size_t count) {
  return static_cast<T*>(obtain_block(count, sizeof(T)));
}

}  // namespace host

#endif
