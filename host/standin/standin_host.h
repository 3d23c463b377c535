// The stand-in host: a small in-process host that runs a plug-in gateway the way
// a real host does, for tests and benchmarks.
//
// It holds a workspace of globals, hands the gateway copies of the inputs,
// ends a call at mexErrMsgTxt or mexErrMsgIdAndTxt (by an exception caught in
// `Host::call`), records every warning with its identifier, and
// records every work block obtained with mxCalloc or mxMalloc and released
// with mxFree, so that a test can see what a call did. Its blocks behave in
// one of two ways (`BlockMode`). It can simulate the user's interrupt
// (host/interrupt.h), and it stops the program when a host call comes from
// any thread but the one that called the gateway. Whatever a call leaves behind (blocks,
// arrays, unreturned outputs) is reclaimed when the call ends, as a real host
// reclaims it.
#ifndef TOOLBOX_STANDIN_HOST_H
#define TOOLBOX_STANDIN_HOST_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

namespace standin {

// What kind of host array a value is; only `real_double` is a real double matrix.
enum class Kind { real_double, complex_double, sparse_double, single, int32, logical, text, cell, structure };

// A host value as a test writes and reads it: rows × cols values, column by column.
struct Matrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> values;
  Kind kind = Kind::real_double;

  double at(std::size_t row, std::size_t col) const { return values[col * rows + row]; }
  bool operator==(const Matrix&) const = default;
};

// An rows × cols matrix from its values given row by row, as one writes it down.
Matrix matrix(std::size_t rows, std::size_t cols, std::initializer_list<double> by_rows);
Matrix matrix(std::size_t rows, std::size_t cols, const std::vector<double>& by_rows);
Matrix scalar(double value);
Matrix zeros(std::size_t rows, std::size_t cols);
Matrix column(const std::vector<double>& values);
// The same shape and values, held as another kind of array.
Matrix as_kind(Matrix value, Kind kind);

// What the cells of an uninitialised matrix hold until they are written: a
// signalling NaN with a payload of its own, which no computation gives, so
// that a test sees any cell left unwritten.
inline constexpr double unwritten = std::bit_cast<double>(std::uint64_t{0x7FF4'DEAD'BEEF'0BADu});
inline bool is_unwritten(double value) { return std::bit_cast<std::uint64_t>(value) == 0x7FF4'DEAD'BEEF'0BADu; }

using Gateway = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// How the host's work blocks behave, for every Host of the program.
//   plain   mxCalloc gives a block that the system zero-fills (std::calloc,
//           whose large blocks are zeroed lazily as their pages are first
//           touched); mxMalloc gives a block filled with the byte
//           `uninitialised_byte`, so that a test sees a reliance on zeros; a
//           block the host refuses is null, and the call goes on.
//   octave  as Octave 7 gives them: mxCalloc zero-fills the whole block on the
//           calling thread before it returns, mxMalloc gives it as the system
//           allocator does, untouched; a block the host refuses ends the call
//           at once with the error Octave raises, "failed to allocate N bytes
//           of memory" without an identifier, thrown through the plug-in's
//           frames (its destructors run, and a catch-all in it would catch it).
// The environment variable STANDIN_BLOCK_MODE ("plain", the default, or
// "octave") chooses the mode at the start of the program; any other value
// stops the program at its first block.
enum class BlockMode { plain, octave };
void set_block_mode(BlockMode mode);
BlockMode block_mode();
inline constexpr unsigned char uninitialised_byte = 0xA5;

// Sets the block mode for the lifetime of the guard, for a test that is about
// one kind of host, then restores the mode before it.
class ScopedBlockMode {
 public:
  explicit ScopedBlockMode(BlockMode mode) : previous_(block_mode()) { set_block_mode(mode); }
  ~ScopedBlockMode() { set_block_mode(previous_); }
  ScopedBlockMode(const ScopedBlockMode&) = delete;
  ScopedBlockMode& operator=(const ScopedBlockMode&) = delete;

 private:
  BlockMode previous_;
};

// One mxCalloc, mxMalloc or mxFree of a call, in call order. `block` numbers the blocks of a
// call from 0 in the order they were obtained.
struct BlockEvent {
  enum class What { obtain, release } what;
  std::size_t block;
  std::size_t count;
  std::size_t size;
  bool operator==(const BlockEvent&) const = default;
};

// A message as the plug-in raised it: its identifier, empty when it was raised
// without one (mexErrMsgTxt, mexWarnMsgTxt), and its text, formatted.
struct Message {
  std::string id;
  std::string text;
  bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Message& message);

struct CallResult {
  std::optional<std::string> error;            // the text of the error that ended the call, if it ended so
  std::string error_id;                        // the error's identifier; empty when it had none
  bool interrupted = false;                    // the call ended by raising the interrupt
  std::size_t interrupt_polls = 0;             // how often the call asked whether an interrupt is pending
  std::vector<Message> warnings;               // every warning, in order
  std::string printed;                         // all that mexPrintf printed, in order
  std::vector<std::optional<Matrix>> outputs;  // one per slot requested; empty where not filled
  std::vector<BlockEvent> blocks;              // every block obtained and released, in order
  std::size_t blocks_left = 0;                 // blocks not released when the call ended
  std::size_t arrays_left = 0;                 // arrays created and neither returned nor destroyed

  bool ok() const { return !error.has_value() && !interrupted; }
  // The error with its identifier, if the call ended with one.
  std::optional<Message> raised() const;
  const Matrix& output(std::size_t slot) const { return outputs.at(slot).value(); }
  // The (count, size) of every block obtained, and of every block released, in order.
  std::vector<std::pair<std::size_t, std::size_t>> obtained() const;
  std::vector<std::pair<std::size_t, std::size_t>> released() const;
  // The number of every block released, in the order of release.
  std::vector<std::size_t> released_blocks() const;
};

class Host {
 public:
  void set_global(const std::string& name, Matrix value) { globals_[name] = std::move(value); }
  void clear_global(const std::string& name) { globals_.erase(name); }
  void clear_globals() { globals_.clear(); }

  // What mexFunctionName gives: the name under which the plug-in is called.
  void set_function_name(std::string name) { function_name_ = std::move(name); }

  // mxCalloc and mxMalloc refuse blocks of more bytes than this (as the
  // block mode refuses: null, or the end of the call).
  void limit_block_bytes(std::size_t bytes) { block_byte_limit_ = bytes; }
  // mxCalloc and mxMalloc refuse the request of this number (0 for the first
  // block asked for in a call) in every later call.
  void refuse_block_request(std::size_t request) { refused_request_ = request; }
  // The user interrupts every later call after it has asked `polls` times
  // whether an interrupt is pending: the next question, and every one after
  // it, finds one pending.
  void interrupt_after(std::size_t polls) { interrupt_after_ = polls; }
  void clear_interrupt() { interrupt_after_.reset(); }
  // Whether the host's output is a terminal (host::output_is_terminal) in
  // later calls; a terminal at first.
  void set_output_terminal(bool terminal) { output_terminal_ = terminal; }

  // Calls the gateway with `nlhs` requested outputs and the given inputs.
  CallResult call(Gateway gateway, int nlhs, const std::vector<Matrix>& inputs);
  // Runs `work` as the body of a call without inputs or outputs, so that it
  // may use the host's API (work memory, messages) as a gateway does.
  CallResult run(const std::function<void()>& work);

 private:
  std::map<std::string, Matrix> globals_;
  std::optional<std::size_t> block_byte_limit_;
  std::optional<std::size_t> interrupt_after_;
  std::optional<std::size_t> refused_request_;
  bool output_terminal_ = true;
  std::string function_name_ = "standin";
  friend struct CallContext;
};

}  // namespace standin

#endif
