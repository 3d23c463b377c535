// The stand-in host: a small in-process host that runs a plug-in gateway the way
// a real host does, for tests and benchmarks.
//
// It holds a workspace of globals, hands the gateway copies of the inputs,
// ends a call at mexErrMsgTxt (by an exception caught in `Host::call`), and
// records every work block obtained with mxCalloc and released with mxFree, so
// that a test can see what a call did. Whatever a call leaves behind (blocks,
// arrays, unreturned outputs) is reclaimed when the call ends, as a real host
// reclaims it.
#ifndef TOOLBOX_STANDIN_HOST_H
#define TOOLBOX_STANDIN_HOST_H

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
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

using Gateway = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// One mxCalloc or mxFree of a call, in call order. `block` numbers the blocks of a
// call from 0 in the order they were obtained.
struct BlockEvent {
  enum class What { obtain, release } what;
  std::size_t block;
  std::size_t count;
  std::size_t size;
  bool operator==(const BlockEvent&) const = default;
};

struct CallResult {
  std::optional<std::string> error;            // the message of mexErrMsgTxt, if the call ended so
  std::vector<std::string> warnings;           // messages of mexWarnMsgTxt, in order
  std::vector<std::optional<Matrix>> outputs;  // one per slot requested; empty where not filled
  std::vector<BlockEvent> blocks;              // every mxCalloc and mxFree, in order
  std::size_t blocks_left = 0;                 // blocks not released when the call ended
  std::size_t arrays_left = 0;                 // arrays created and neither returned nor destroyed

  bool ok() const { return !error.has_value(); }
  const Matrix& output(std::size_t slot) const { return outputs.at(slot).value(); }
  // The (count, size) of every block obtained, and of every block released, in order.
  std::vector<std::pair<std::size_t, std::size_t>> obtained() const;
  std::vector<std::pair<std::size_t, std::size_t>> released() const;
};

class Host {
 public:
  void set_global(const std::string& name, Matrix value) { globals_[name] = std::move(value); }
  void clear_global(const std::string& name) { globals_.erase(name); }
  void clear_globals() { globals_.clear(); }

  // mxCalloc refuses blocks of more bytes than this, returning null.
  void limit_block_bytes(std::size_t bytes) { block_byte_limit_ = bytes; }

  // Calls the gateway with `nlhs` requested outputs and the given inputs.
  CallResult call(Gateway gateway, int nlhs, const std::vector<Matrix>& inputs);

 private:
  std::map<std::string, Matrix> globals_;
  std::optional<std::size_t> block_byte_limit_;
  friend struct CallContext;
};

}  // namespace standin

#endif
