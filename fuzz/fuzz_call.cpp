// Decoding and encoding of fuzzed host calls.
#include "fuzz/fuzz_call.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace fuzzing {

namespace {

constexpr std::size_t kinds = 9;
constexpr std::uint8_t raw_tag = 240;
constexpr std::uint8_t repeat_tag = 128;

constexpr double inf = std::numeric_limits<double>::infinity();
// The position is the tag: byte 2 gives NaN and byte 15 gives -1.9. A reordering changes what
// saved byte strings mean, and a 17th entry would take tag 16 from -64.
constexpr std::array<double, 16> special = {0.0,
                                            -0.0,
                                            std::numeric_limits<double>::quiet_NaN(),
                                            inf,
                                            -inf,
                                            1e300,
                                            -1e300,
                                            std::numeric_limits<double>::denorm_min(),
                                            -std::numeric_limits<double>::min() / 2,
                                            2147483648.0,
                                            -2147483649.0,
                                            1e10,
                                            std::numeric_limits<double>::max(),
                                            0.5,
                                            2.9,
                                            -1.9};

// Holds a view of the bytes, not a copy, so they must outlive the reader. Once they run out, the
// position stays at the end and each further read gives 0.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  double raw_double() {
    std::uint64_t bits = 0;
    // Low byte first, as put_matrix writes it. The cast comes before the shift because an int
    // cannot be shifted by up to 56 bits.
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return std::bit_cast<double>(bits);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

double short_value(std::uint8_t tag) {
  if (tag < special.size()) return special[tag];
  if (tag < 144) return static_cast<double>(tag) - 80.0;            // -64 .. 63
  // Tag 176 gives 1, and the last one, 239, gives 95 / 32 = 2.96875.
  if (tag < raw_tag) return static_cast<double>(tag - 144) / 32.0;  // 0 .. 3 in steps of 1/32
  // Reached through value_of_byte only, as decode_value sends these tags to raw_double.
  return 0.0;
}

double decode_value(ByteReader& in) {
  const std::uint8_t tag = in.byte();
  return tag < raw_tag ? short_value(tag) : in.raw_double();
}

std::size_t decode_dimension(ByteReader& in, const std::vector<std::size_t>& earlier) {
  const std::uint8_t b = in.byte();
  // With nothing to repeat, high bytes are plain numbers too: 200 gives 200 % 33 = 2.
  if (b < repeat_tag || earlier.empty()) return b % 33u;
  // With earlier sizes 5 and 3, byte 131 gives (3 >> 1) % 2 = 1, hence 3, plus its low bit: 4.
  return earlier[((b - repeat_tag) >> 1) % earlier.size()] + (b & 1u);
}

standin::Matrix decode_matrix(ByteReader& in, std::size_t max_elements, std::vector<std::size_t>& earlier) {
  standin::Matrix m;
  m.kind = static_cast<standin::Kind>(in.byte() % kinds);
  m.rows = decode_dimension(in, earlier);
  m.cols = decode_dimension(in, earlier);
  // Rows are kept before columns: 20 by 10 under a limit of 96 becomes 20 by 4. The floor of 1
  // avoids a division by zero when the limit itself is 0.
  if (m.rows * m.cols > max_elements) {
    m.rows = std::min(m.rows, max_elements);
    m.cols = max_elements / std::max<std::size_t>(m.rows, 1);
  }
  // Recorded after the cut, so that a later repeat agrees with the size the matrix really has.
  earlier.push_back(m.rows);
  earlier.push_back(m.cols);
  m.values.resize(m.rows * m.cols);
  for (double& value : m.values) value = decode_value(in);
  return m;
}

// Each dimension takes one byte that is read back modulo 33, so only sizes up to 32 survive the
// round trip; 33 would return as 0.
void put_matrix(std::vector<std::uint8_t>& out, const standin::Matrix& m) {
  out.push_back(static_cast<std::uint8_t>(m.kind));
  out.push_back(static_cast<std::uint8_t>(m.rows));
  out.push_back(static_cast<std::uint8_t>(m.cols));
  for (const double value : m.values) {
    // Every value takes the raw form, even one with a short tag, so NaN bits and the sign of zero
    // are kept exactly.
    out.push_back(0xff);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace

Call decode_call(std::span<const std::uint8_t> bytes, const CallShape& shape) {
  ByteReader in(bytes);
  Call call;
  call.nlhs = in.byte() % 8;
  const std::size_t nrhs = in.byte() % (shape.most_inputs + 1);
  std::vector<std::size_t> earlier;
  // Adds an entry for each name, declared or not, because set_call_globals looks globals up by the
  // name's index. Their size limit is the last of the input limits.
  for (std::size_t g = 0; g < shape.globals.size(); ++g) {
    if (in.byte() & 1u)
      call.globals.emplace_back(decode_matrix(in, shape.input_elements.back(), earlier));
    else
      call.globals.emplace_back(std::nullopt);
  }
  earlier.clear();  // inputs agree with inputs
  for (std::size_t i = 0; i < nrhs; ++i) {
    // Inputs past the listed limits share the last one: with five limits, the seventh input uses
    // the fifth.
    const std::size_t limit = shape.input_elements[std::min(i, shape.input_elements.size() - 1)];
    call.inputs.push_back(decode_matrix(in, limit, earlier));
  }
  return call;
}

// Threads and the host fault are not written, so a decoded call has their defaults until a target
// sets them.
std::vector<std::uint8_t> encode_call(const Call& call) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(call.nlhs), static_cast<std::uint8_t>(call.inputs.size())};
  for (const auto& global : call.globals) {
    out.push_back(global ? 1 : 0);
    if (global) put_matrix(out, *global);
  }
  for (const standin::Matrix& input : call.inputs) put_matrix(out, input);
  return out;
}

void run_and_check(standin::Gateway gateway, const Call& call, const CallShape& shape) {
  // Made on the first run and kept until normal exit; an abort skips its destructor and leaves the
  // folder on disk.
  static const ScratchFolder scratch;
  scratch.run([&] { check_call(gateway, call, shape); });
}

double value_of_byte(std::uint8_t byte) { return short_value(byte); }

void set_call_globals(standin::Host& host, const Call& call, const CallShape& shape) {
  for (std::size_t g = 0; g < shape.globals.size(); ++g)
    if (call.globals[g]) host.set_global(shape.globals[g], *call.globals[g]);
  // Comes after the loop, so that for a shape that names search_threads itself this value is set
  // last.
  if (call.threads != 0) host.set_global("search_threads", standin::scalar(static_cast<double>(call.threads)));
  using Fault = Call::HostFault;
  switch (call.host_fault) {
    case Fault::none:
      break;
    case Fault::interrupt_1:
    case Fault::interrupt_2:
    case Fault::interrupt_3:
      // Relies on the three interrupts being numbered 1 to 3 in the enum; they pass 0, 1 and 2.
      host.interrupt_after(static_cast<std::size_t>(call.host_fault) - 1);
      break;
    case Fault::small_blocks:
      host.limit_block_bytes(4096);
      break;
    case Fault::third_block:
      host.refuse_block_request(2);
      break;
  }
}

// Sorts the result into three endings. An interrupt without an error must only have returned its
// work blocks, an error must carry a message and a proper identifier, and a success must also have
// filled its outputs and left no arrays.
void check_result(const standin::CallResult& result, std::span<const std::string> functions) {
  if (result.interrupted && !result.error) {
    if (result.blocks_left != 0) broken("a work block left behind at the interrupt");
    return;
  }
  if (!result.ok()) {
    if (result.error->empty()) broken("an empty message");
    const bool named = std::any_of(functions.begin(), functions.end(), [&](const std::string& function) {
      const std::string prefix = function + ":";
      // The size test demands a reason after the colon: "brastow:" alone does not count.
      return result.error_id.starts_with(prefix) && result.error_id.size() > prefix.size();
    });
    if (!named) {
      std::fprintf(stderr, "identifier \"%s\": %s\n", result.error_id.c_str(), result.error->c_str());
      broken("a message without the function's identifier");
    }
    return;
  }
  for (const auto& output : result.outputs)
    if (!output) broken("a requested output left unfilled");
  if (result.blocks_left != 0) broken("a work block left behind");
  if (result.arrays_left != 0) broken("an array left behind");
}

void check_call(standin::Gateway gateway, const Call& call, const CallShape& shape) {
  standin::Host host;
  host.set_function_name(shape.plugin);
  set_call_globals(host, call, shape);
  check_result(host.call(gateway, call.nlhs, call.inputs), std::span(&shape.plugin, 1));
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "toolbox_fuzz_XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so the path is taken from the pattern
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) broken("no temporary folder");
  path_ = pattern;
  // Home is the folder current at construction, not at each run. Open descriptors let run switch
  // folders without looking up a path again.
  home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  scratch_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_ < 0 || scratch_ < 0) broken("cannot open the working folders");
}

ScratchFolder::~ScratchFolder() {
  close(home_);
  close(scratch_);
  std::error_code ignored;
  // The error_code form reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::run(const std::function<void()>& work) const {
  if (fchdir(scratch_) != 0) broken("cannot enter the scratch folder");
  work();
  // Must come before the return home, as the name is relative to the current folder. The result is
  // ignored because a run may write no report.
  std::remove("REPORT.DAT");  // a report from every run would fill the disk
  if (fchdir(home_) != 0) broken("cannot return to the working folder");
}

// Caps that keep a run in the millisecond range: a search's work grows as
// 2^(inputs) with the mask's inputs, so the mask is kept to 8 entries.
const CallShape& mexquendel_shape() {
  // Five limits under the default of 8 inputs: the sixth to eighth take the last limit, 8, and so
  // do the globals.
  static const CallShape shape{"mexquendel", {"qualms", "repo", "meth_search", "miss_data"}, {96, 96, 8, 4, 8}};
  return shape;
}

// The significance test's inputs: those of mexquendel, then N, the
// surrogate, the seed, a named mask and a part.
const CallShape& significance_shape() {
  // The closing 9 raises the most inputs from the default, matching the nine limits, so no input
  // has to share one.
  static const CallShape shape{
      "qualitative_significance", {"qualms", "repo", "meth_search", "miss_data"}, {96, 96, 8, 4, 4, 4, 4, 8, 4}, 9};
  return shape;
}

const CallShape& search_parts_shape() {
  static const CallShape shape{
      "qualitative_search_plan", {"qualms", "repo", "meth_search", "miss_data"}, {96, 96, 8, 4, 4}};
  return shape;
}

const CallShape& regenerate_shape() {
  // The last limit also holds for both globals, which therefore have at most 4 elements.
  static const CallShape shape{"regenerate", {"miss_data", "memb_shape"}, {64, 64, 64, 16, 32, 4}};
  return shape;
}

const CallShape& beam_search_shape() {
  static const CallShape shape{
      "qualitative_search_beam", {"qualms", "repo", "meth_search", "miss_data"}, {96, 96, 8, 4, 8}};
  return shape;
}

const CallShape& brastow_shape() {
  static const CallShape shape{"brastow", {"miss_data", "valida_dat"}, {96, 96, 96, 32, 4}};
  return shape;
}

const CallShape& qualitative_neighbors_shape() {
  // Ten limits for the gateway's ten inputs. Counts from 0 to 10 are drawn, so calls with too few
  // inputs are tried as well, and the global may have up to 96 elements, which reaches the check
  // for a scalar.
  static const CallShape shape{"qualitative_neighbors", {"search_threads"}, {96, 96, 96, 2, 64, 64, 64, 8, 2, 96}, 10};
  return shape;
}

}  // namespace fuzzing
