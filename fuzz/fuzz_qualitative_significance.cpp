// libFuzzer target: the significance test's gateway called through the
// stand-in host with calls decoded from the fuzzer's bytes. N is held to a
// few surrogates, so that one run stays fast: every larger valid N searches
// as these do, only longer.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_call.h"
#include "fuzz/gateways.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::CallShape& shape = fuzzing::significance_shape();
  fuzzing::Call call = fuzzing::decode_call({data, size}, shape);
  constexpr std::size_t count_input = 4;
  constexpr double most_fuzzed = 6.0;
  if (call.inputs.size() > count_input && call.inputs[count_input].values.size() == 1) {
    double& count = call.inputs[count_input].values[0];
    if (count > most_fuzzed && count <= 2147483647.0 && count == std::trunc(count)) count = most_fuzzed;
  }
  fuzzing::run_and_check(fuzzing::significance, call, shape);
  return 0;
}
