// libFuzzer target: the beam search's gateway called through the stand-in host
// with calls decoded from the fuzzer's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_call.h"
#include "fuzz/gateways.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::CallShape& shape = fuzzing::beam_search_shape();
  fuzzing::run_and_check(fuzzing::qualitative_search_beam, fuzzing::decode_call({data, size}, shape), shape);
  return 0;
}
