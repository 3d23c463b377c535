// A host call decoded from the fuzzer's bytes, and the encoding of a call into
// such bytes for the seed corpora.
//
// The bytes are read front to back; missing bytes read as 0, so every byte
// string is a call. In order:
//   nlhs (byte % 8), nrhs (byte % 9, or modulo the shape's most inputs + 1);
//   for each global the plug-in reads: a byte whose low bit declares it, then its matrix;
//   the nrhs inputs, each a matrix.
// A matrix is its kind (byte % 9, a standin::Kind), its rows and its columns,
// then its values column by column. A dimension byte below 128 is a number from
// 0 to 32; from 128 up it repeats a dimension of an earlier matrix, or that
// dimension plus one (the low bit), so that shapes that agree, and masks one
// row deeper than the data, are common. Matrices are cut to a largest number of
// elements, so that one run stays fast. A value is one byte: a special value
// (0, -0, NaN, ±Inf, ±1e300, subnormals, values past 32 bits, ...), a whole
// number from -64 to 63, a multiple of 1/32 from 0 to 3, or (from 240 up) the
// bits of the double in the next 8 bytes.
#ifndef TOOLBOX_FUZZ_FUZZ_CALL_H
#define TOOLBOX_FUZZ_FUZZ_CALL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "standin_host.h"

namespace fuzzing {

// What a target's calls look like.
struct CallShape {
  std::string plugin;                       // the plug-in's name, which begins every identifier it raises
  std::vector<std::string> globals;         // the globals the plug-in reads
  std::vector<std::size_t> input_elements;  // largest elements of input i; the last holds for the rest
  std::size_t most_inputs = 8;              // nrhs is a byte modulo most_inputs + 1
};

struct Call {
  int nlhs = 0;
  std::vector<std::optional<standin::Matrix>> globals;  // one per name of the shape; nullopt: not declared
  std::vector<standin::Matrix> inputs;
  // The search's threads: when not 0, the global search_threads of the call
  // (a target sets it from its bytes, so that the crew runs in some calls).
  std::size_t threads = 0;
  // What the host does to the call (a target sets it from its bytes): 0
  // nothing; the user's interrupt after 1 to 3 polls; blocks of more than
  // 4 KB refused; the third block refused.
  enum class HostFault { none, interrupt_1, interrupt_2, interrupt_3, small_blocks, third_block } host_fault{};
};

Call decode_call(std::span<const std::uint8_t> bytes, const CallShape& shape);
// A value of one byte, as a matrix's values read it (the tag of a raw
// double reads as 0).
double value_of_byte(std::uint8_t byte);
// Sets the call's globals, its threads' among them, and its host fault on `host`.
void set_call_globals(standin::Host& host, const Call& call, const CallShape& shape);
// What a call promises, as check_call checks it, where its identifier may
// begin with any of `functions`.
void check_result(const standin::CallResult& result, std::span<const std::string> functions);
// Bytes that decode to `call`, which must respect the shape's limits.
std::vector<std::uint8_t> encode_call(const Call& call);

// Makes the call and stops the process (a crash for the fuzzer) when its result
// breaks what every call promises: a call ends with a message under an identifier
// "<plug-in>:<reason>", or it fills every
// requested output and leaves no work block and no array behind.
void check_call(standin::Gateway gateway, const Call& call, const CallShape& shape);

// check_call in a temporary working folder of the process's own, so that the
// reports that searches write go there and are removed after each run. A crash
// inside a call leaves the fuzzer in that folder: give it an absolute
// -artifact_prefix.
void run_and_check(standin::Gateway gateway, const Call& call, const CallShape& shape);

// A temporary folder, entered for the length of one piece of work.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  void run(const std::function<void()>& work) const;

 private:
  std::string path_;
  int home_ = -1;
  int scratch_ = -1;
};

// The shapes of the plug-ins' calls.
const CallShape& mexquendel_shape();
const CallShape& significance_shape();
const CallShape& regenerate_shape();
const CallShape& brastow_shape();
const CallShape& qualitative_neighbors_shape();
const CallShape& beam_search_shape();
// The calls of the split search's three operations: the inputs of a plan
// after its operation; a target makes the parts, results and merges.
const CallShape& search_parts_shape();

}  // namespace fuzzing

#endif
