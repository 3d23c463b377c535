// Work memory of a computation, obtained from the host and released to it.
//
// Blocks come zero-filled from mxCalloc, or uninitialised from mxMalloc, and
// go back through mxFree, so that a host that ends a call early reclaims them. A host that has no memory to give
// ends the call itself, so a block of obtain_block is always obtained; one of
// try_obtain_block may be refused (null) where the host returns null rather
// than ending the call. The computations reach the host only through this seam.
#ifndef TOOLBOX_WORK_MEMORY_H
#define TOOLBOX_WORK_MEMORY_H

#include <cstddef>
#include <span>

namespace host {

// A zero-filled block of `count` elements of `element_size` bytes.
void* obtain_block(std::size_t count, std::size_t element_size);
// The same, or null where the host refuses the block without ending the call.
void* try_obtain_block(std::size_t count, std::size_t element_size);
// A block whose bytes are whatever the host leaves in them (mxMalloc): the
// host neither zeroes nor touches it, so that its pages are first touched
// where it is first written, by the thread that uses it.
void* obtain_uninitialised_block(std::size_t count, std::size_t element_size);
// The same, or null where the host refuses the block without ending the call.
void* try_obtain_uninitialised_block(std::size_t count, std::size_t element_size);
void release_block(void* block);

template <class T>
T* obtain(std::size_t count) {
  return static_cast<T*>(obtain_block(count, sizeof(T)));
}

template <class T>
std::span<T> obtain_span(std::size_t count) {
  return {obtain<T>(count), count};
}

template <class T>
std::span<T> obtain_uninitialised_span(std::size_t count) {
  return {static_cast<T*>(obtain_uninitialised_block(count, sizeof(T))), count};
}

}  // namespace host

#endif
