// libFuzzer target: the mexquendel gateway called through the stand-in host with
// calls decoded from the fuzzer's bytes, on 1 to 4 threads, some of them
// interrupted or refused work blocks.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_call.h"
#include "fuzz/gateways.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::CallShape& shape = fuzzing::mexquendel_shape();
  fuzzing::Call call = fuzzing::decode_call({data, size}, shape);
  // The first byte's high bits, which nlhs leaves unread, choose 1 to 4
  // threads, so that the crew, its stops and its refusals are reached.
  call.threads = 1 + (size == 0 ? 0 : data[0] >> 6);
  // Its bits 3 to 5 choose a fault of the host in some inputs: the user's
  // interrupt after a few polls, or refused work blocks.
  const unsigned fault = size == 0 ? 0 : (data[0] >> 3) & 7u;
  if (fault >= 3) call.host_fault = static_cast<fuzzing::Call::HostFault>(fault - 2);
  fuzzing::run_and_check(fuzzing::mexquendel, call, shape);
  return 0;
}
