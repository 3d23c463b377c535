// The stand-in host's side of the MEX interface and its call bookkeeping.
#include "standin_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "host/interrupt.h"
#include "host/progress.h"

// Implements the MEX calls over plain C++ objects and keeps the books of one gateway call at a
// time. Host::call builds a CallContext on its stack, points `active` at it, runs the gateway and
// then turns what was recorded into a CallResult. In between, the extern "C" functions that need
// the call's state reach it through context(), which also checks the thread. An error or an
// interrupt travels as an exception through the plug-in's frames to Host::call. Blocks and arrays
// belong to the context, so its destruction reclaims whatever the plug-in left.
struct mxArray_tag {
  standin::Matrix value;
};

namespace standin {

namespace {

// Thrown by mexErrMsgTxt and mexErrMsgIdAndTxt and caught by Host::call: the end of the call.
struct CallEnded {
  Message message;
};

// Thrown by host::raise_interrupt and caught by Host::call.
struct CallInterrupted {};

}  // namespace

// Everything one call obtains from the host, reclaimed when the call ends.
struct CallContext {
  Host& host;
  CallResult result;
  std::vector<std::unique_ptr<mxArray>> inputs;
  std::map<const mxArray*, std::unique_ptr<mxArray>> arrays;  // created during the call
  std::map<void*, std::size_t> blocks;                        // live block -> its number
  std::size_t blocks_obtained = 0;
  std::size_t block_requests = 0;
  std::thread::id thread = std::this_thread::get_id();

  // mxFree takes a block out of `blocks` as it frees it, so only blocks still live are freed here
  // and none twice.
  ~CallContext() {
    for (auto& [block, number] : blocks) std::free(block);
  }

  void end_call(std::string message, std::string id = {}) { throw CallEnded{{std::move(id), std::move(message)}}; }
  std::optional<std::size_t> block_byte_limit() const { return host.block_byte_limit_; }
  std::optional<std::size_t> interrupt_after() const { return host.interrupt_after_; }
  bool refused(std::size_t request) const { return host.refused_request_ == request; }
  bool output_terminal() const { return host.output_terminal_; }
  const std::string& function_name() const { return host.function_name_; }
  const Matrix* global(const std::string& name) const {
    auto found = host.globals_.find(name);
    return found == host.globals_.end() ? nullptr : &found->second;
  }
};

namespace {

// Set only by Host::call, while the gateway runs. Null means that no call is running.
CallContext* active = nullptr;

CallContext& context() {
  if (active == nullptr) throw std::logic_error("host call outside a gateway call");
  // A host's API serves the thread of the call only; a test cannot catch what
  // another thread throws, so the program stops.
  if (std::this_thread::get_id() != active->thread) {
    std::fputs("stand-in host: a host call from a thread other than the gateway's\n", stderr);
    std::abort();
  }
  return *active;
}

// The text of a printf-like format and its arguments, as a host formats a message.
TOOLBOX_STANDIN_PRINTF(1, 0) std::string format_message(const char* format, va_list arguments) {
  // vsnprintf uses up the list it is given and two passes are needed, so the measuring pass works
  // on a copy. For "%s" with "abc" the first pass gives 3, the buffer takes 4 bytes to hold the
  // terminator, and the resize cuts the text back to 3.
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return format;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

mxArray* adopt(std::unique_ptr<mxArray> array) {
  // Read before the move empties `array`. The map then owns the array, and the raw address is both
  // the plug-in's handle and the key by which mxDestroyArray and Host::call find it.
  mxArray* raw = array.get();
  context().arrays.emplace(raw, std::move(array));
  return raw;
}

BlockMode mode_from_environment() {
  const char* name = std::getenv("STANDIN_BLOCK_MODE");
  if (name == nullptr || *name == '\0' || std::strcmp(name, "plain") == 0) return BlockMode::plain;
  if (std::strcmp(name, "octave") == 0) return BlockMode::octave;
  std::fprintf(stderr, "stand-in host: STANDIN_BLOCK_MODE must be \"plain\" or \"octave\", not \"%s\"\n", name);
  std::abort();
}

BlockMode& current_block_mode() {
  // The environment is read once, at the first use, even when that use is set_block_mode; a mode
  // set later replaces what was read.
  static BlockMode mode = mode_from_environment();
  return mode;
}

// What Octave says when it cannot give a block.
std::string refusal_message(std::size_t count, std::size_t size) {
  // Here the product would wrap, so both factors are shown instead. With a 64-bit size type, a
  // count of 2^61 and a size of 8 pass the limit of 2^61 - 1, while 3 and 8 give "24 bytes".
  if (size != 0 && count > SIZE_MAX / size)
    return "failed to allocate " + std::to_string(count) + " x " + std::to_string(size) + " bytes of memory";
  return "failed to allocate " + std::to_string(count * size) + " bytes of memory";
}

}  // namespace

void set_block_mode(BlockMode mode) { current_block_mode() = mode; }
BlockMode block_mode() { return current_block_mode(); }

namespace {

// A block of mxCalloc (`zeroed`) or mxMalloc, as the block mode gives it.
void* obtain_block(std::size_t count, std::size_t size, bool zeroed) {
  CallContext& call = context();
  const BlockMode mode = block_mode();
  const std::size_t bytes = count * size;
  // Dividing back finds a product that wrapped: in 64 bits, 2^61 times 8 gives 0 bytes, and 0 / 8
  // is not 2^61. The request counter stands last in the chain, so a request refused for overflow
  // or for the byte limit does not advance it.
  const bool refused = (size != 0 && bytes / size != count) ||
                       (call.block_byte_limit() && bytes > *call.block_byte_limit()) ||
                       call.refused(call.block_requests++);
  void* block = nullptr;
  if (!refused) {
    // At least one byte is asked for, so that a request for zero bytes still gets an address, and
    // null below means only a refusal or a failed allocation.
    const std::size_t length = std::max<std::size_t>(bytes, 1);
    if (mode == BlockMode::plain) {
      block = zeroed ? std::calloc(length, 1) : std::malloc(length);
      if (block != nullptr && !zeroed) std::memset(block, uninitialised_byte, length);
    } else {
      block = std::malloc(length);
      if (block != nullptr && zeroed) std::memset(block, 0, length);
    }
  }
  if (block == nullptr) {
    // A plain host hands null to the plug-in, which must not take it for
    // memory; Octave ends the call.
    if (mode == BlockMode::octave) call.end_call(refusal_message(count, size));
    return nullptr;
  }
  // Only a block that was given takes a number and leaves an event, so the numbers run without
  // gaps and a refused request does not show in the record.
  const std::size_t number = call.blocks_obtained++;
  call.blocks.emplace(block, number);
  call.result.blocks.push_back({BlockEvent::What::obtain, number, count, size});
  return block;
}

}  // namespace

Matrix matrix(std::size_t rows, std::size_t cols, const std::vector<double>& by_rows) {
  if (by_rows.size() != rows * cols) throw std::invalid_argument("matrix: wrong number of values");
  Matrix m{rows, cols, std::vector<double>(rows * cols), Kind::real_double};
  // Turns row order into column order: a 2 × 3 matrix given as 1 2 3 4 5 6 is stored as 1 4 2 5 3
  // 6, the value of row 0, column 1 going to index 1 * 2 + 0 = 2.
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) m.values[j * rows + i] = by_rows[i * cols + j];
  return m;
}

Matrix matrix(std::size_t rows, std::size_t cols, std::initializer_list<double> by_rows) {
  return matrix(rows, cols, std::vector<double>(by_rows));
}

Matrix scalar(double value) { return Matrix{1, 1, {value}, Kind::real_double}; }

Matrix zeros(std::size_t rows, std::size_t cols) {
  return Matrix{rows, cols, std::vector<double>(rows * cols, 0.0), Kind::real_double};
}

Matrix column(const std::vector<double>& values) { return Matrix{values.size(), 1, values, Kind::real_double}; }

Matrix as_kind(Matrix value, Kind kind) {
  value.kind = kind;
  return value;
}

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << '[' << message.id << "] " << message.text;
}

std::optional<Message> CallResult::raised() const {
  // An interrupted call has no error text, so it gives nothing here; `interrupted` tells it from a
  // call that went well.
  if (!error) return std::nullopt;
  return Message{error_id, *error};
}

std::vector<std::pair<std::size_t, std::size_t>> CallResult::obtained() const {
  // The pairs are as the host call received them: an mxMalloc of 24 bytes appears as (24, 1), an
  // mxCalloc of 3 doubles as (3, 8).
  std::vector<std::pair<std::size_t, std::size_t>> sizes;
  for (const BlockEvent& e : blocks)
    if (e.what == BlockEvent::What::obtain) sizes.emplace_back(e.count, e.size);
  return sizes;
}

std::vector<std::pair<std::size_t, std::size_t>> CallResult::released() const {
  std::vector<std::pair<std::size_t, std::size_t>> sizes;
  for (const BlockEvent& e : blocks)
    if (e.what == BlockEvent::What::release) sizes.emplace_back(e.count, e.size);
  return sizes;
}

std::vector<std::size_t> CallResult::released_blocks() const {
  std::vector<std::size_t> numbers;
  for (const BlockEvent& e : blocks)
    if (e.what == BlockEvent::What::release) numbers.push_back(e.block);
  return numbers;
}

namespace {

// The work of the running Host::run, for the gateway that runs it.
const std::function<void()>* running_work = nullptr;

// A Gateway is a plain function pointer and cannot carry captured state, so the work reaches it
// through `running_work`.
void run_work(int, mxArray*[], int, const mxArray*[]) { (*running_work)(); }

}  // namespace

CallResult Host::run(const std::function<void()>& work) {
  running_work = &work;
  CallResult result = call(run_work, 0, {});
  running_work = nullptr;
  return result;
}

CallResult Host::call(Gateway gateway, int nlhs, const std::vector<Matrix>& inputs) {
  // A nested call would replace `active` and leave it null for the rest of the outer one.
  if (active != nullptr) throw std::logic_error("Host::call: a call is already running");
  CallContext call{*this, {}, {}, {}, {}, 0, 0, std::this_thread::get_id()};
  std::vector<const mxArray*> prhs;
  for (const Matrix& input : inputs) {
    // Each input is copied into a heap array of its own, so the pointers in `prhs` hold while the
    // vector grows, and a write by the gateway cannot reach the test's matrix.
    call.inputs.push_back(std::make_unique<mxArray>(mxArray{input}));
    prhs.push_back(call.inputs.back().get());
  }
  // A real host always offers at least one slot, for `ans`.
  std::vector<mxArray*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);

  active = &call;
  try {
    gateway(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
  } catch (const CallEnded& ended) {
    call.result.error = ended.message.text;
    call.result.error_id = ended.message.id;
  } catch (const CallInterrupted&) {
    call.result.interrupted = true;
  } catch (...) {
    // Any other exception goes on to the caller of Host::call. `active` is cleared first, or it
    // would point at a destroyed context and every later call would be turned away as nested.
    active = nullptr;
    throw;
  }
  active = nullptr;

  // Counted before the context frees the blocks, and however the call ended, so blocks left behind
  // at an error show as well.
  call.result.blocks_left = call.blocks.size();
  call.result.outputs.resize(static_cast<std::size_t>(std::max(nlhs, 0)));
  std::size_t returned = 0;
  if (call.result.ok()) {
    for (std::size_t slot = 0; slot < call.result.outputs.size(); ++slot) {
      // Only an array created during this call counts as an output; a slot that holds null or an
      // input's address stays empty.
      auto found = call.arrays.find(plhs[slot]);
      if (plhs[slot] == nullptr || found == call.arrays.end()) continue;
      call.result.outputs[slot] = found->second->value;
      ++returned;
    }
  }
  // After an error or an interrupt the count stays 0, whatever arrays were left.
  if (call.result.ok()) call.result.arrays_left = call.arrays.size() - returned;
  return std::move(call.result);
}

}  // namespace standin

using standin::context;
using standin::Kind;

extern "C" {

std::size_t mxGetM(const mxArray* array) { return array->value.rows; }
std::size_t mxGetN(const mxArray* array) { return array->value.cols; }
std::size_t mxGetNumberOfElements(const mxArray* array) { return array->value.rows * array->value.cols; }

double* mxGetPr(const mxArray* array) {
  // The other kinds keep their values as doubles too, so without this check a gateway that forgot
  // to test the type would read plausible numbers.
  if (array->value.kind != Kind::real_double)
    context().end_call("stand-in host: mxGetPr of an array that is not a real double matrix");
  if (array->value.values.empty()) return nullptr;
  return const_cast<double*>(array->value.values.data());
}

bool mxIsDouble(const mxArray* array) {
  // Complex and sparse arrays count as double, so a gateway that needs a full real matrix must
  // also ask mxIsComplex and mxIsSparse.
  const Kind k = array->value.kind;
  return k == Kind::real_double || k == Kind::complex_double || k == Kind::sparse_double;
}
bool mxIsComplex(const mxArray* array) { return array->value.kind == Kind::complex_double; }
bool mxIsSparse(const mxArray* array) { return array->value.kind == Kind::sparse_double; }

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity) {
  if (complexity != mxREAL) context().end_call("stand-in host: only real matrices are created");
  return standin::adopt(std::make_unique<mxArray>(mxArray{standin::zeros(rows, cols)}));
}

mxArray* mxCreateUninitNumericMatrix(mwSize rows, mwSize cols, mxClassID class_id, mxComplexity complexity) {
  if (class_id != mxDOUBLE_CLASS) context().end_call("stand-in host: only double matrices are created");
  if (complexity != mxREAL) context().end_call("stand-in host: only real matrices are created");
  standin::Matrix value{rows, cols, std::vector<double>(rows * cols, standin::unwritten), standin::Kind::real_double};
  return standin::adopt(std::make_unique<mxArray>(mxArray{std::move(value)}));
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  // Inputs are kept in `inputs`, not in `arrays`, so destroying one ends the call, as does
  // destroying the same array twice.
  if (context().arrays.erase(array) == 0) context().end_call("stand-in host: mxDestroyArray of an unknown array");
}

void* mxCalloc(std::size_t count, std::size_t size) { return standin::obtain_block(count, size, true); }

void* mxMalloc(std::size_t bytes) { return standin::obtain_block(bytes, 1, false); }

void mxFree(void* block) {
  if (block == nullptr) return;
  standin::CallContext& call = context();
  auto found = call.blocks.find(block);
  if (found == call.blocks.end()) call.end_call("stand-in host: mxFree of a block not obtained from the host");
  // The event is sought by number, not by address, because the allocator may give a freed address
  // to a later block. The number is read before the erase makes `found` invalid.
  std::size_t number = found->second;
  std::size_t count = 0;
  std::size_t size = 0;
  for (const standin::BlockEvent& e : call.result.blocks)
    if (e.block == number && e.what == standin::BlockEvent::What::obtain) {
      count = e.count;
      size = e.size;
    }
  call.result.blocks.push_back({standin::BlockEvent::What::release, number, count, size});
  call.blocks.erase(found);
  std::free(block);
}

mxArray* mexGetVariable(const char* workspace, const char* name) {
  standin::CallContext& call = context();
  if (std::strcmp(workspace, "global") != 0) return nullptr;
  const standin::Matrix* value = call.global(name);
  if (value == nullptr) return nullptr;
  // Each request gives a fresh copy owned by the call, so changes to it leave the global as it
  // was, and it counts in `arrays_left` unless it is destroyed or returned.
  return standin::adopt(std::make_unique<mxArray>(mxArray{*value}));
}

const char* mexFunctionName(void) { return context().function_name().c_str(); }

void mexErrMsgTxt(const char* message) { context().end_call(message); }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string message = standin::format_message(format, arguments);
  // The list must be closed before end_call, which throws and does not come back.
  va_end(arguments);
  context().end_call(std::move(message), id);
}

int mexPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = standin::format_message(format, arguments);
  va_end(arguments);
  context().result.printed += text;
  return static_cast<int>(text.size());
}

void mexWarnMsgTxt(const char* message) { context().result.warnings.push_back({"", message}); }

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = standin::format_message(format, arguments);
  va_end(arguments);
  context().result.warnings.push_back({id, std::move(text)});
}

}  // extern "C"

namespace host {

bool interrupt_pending() {
  standin::CallContext& call = context();
  // Counts the question even when no interrupt is set. After interrupt_after(2), questions 0 and 1
  // find none pending, and question 2 and those after it find one.
  const std::size_t asked = call.result.interrupt_polls++;
  return call.interrupt_after() && asked >= *call.interrupt_after();
}

void raise_interrupt() {
  // Called for its checks alone: a raise outside a call or from another thread stops here, before
  // the exception is thrown.
  context();
  throw standin::CallInterrupted{};
}

bool output_is_terminal() { return context().output_terminal(); }

}  // namespace host
