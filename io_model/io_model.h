// Construction of the input/output model: the mask laid over qualitative data
// at every row where it fits, one model row per kept window and one model
// column per non-zero mask entry (inputs by number, then outputs by number).
// Also the mask checks and the check of every membership and side. Faults come
// back as host::Fault for the gateway to report.
#ifndef TOOLBOX_IO_MODEL_H
#define TOOLBOX_IO_MODEL_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/sample_values.h"
#include "host/fault.h"

namespace io_model {

// The mask codes, depth × cols, column by column: 0 unused, -k input number k,
// +k output number k.
struct Mask {
  std::span<const std::int32_t> codes;
  std::size_t depth = 0;
  std::size_t cols = 0;
};

struct MaskCounts {
  std::size_t n_in = 0;
  std::size_t n_out = 0;
  std::size_t n_total = 0;
};

// The qualitative data, rows × cols each, column by column.
struct Data {
  std::span<const std::int32_t> classes;
  std::span<const double> memberships;
  std::span<const std::int32_t> sides;
  std::size_t rows = 0;
};

// The three outputs, model rows × n_total each, column by column.
struct Model {
  std::span<double> classes;
  std::span<double> memberships;
  std::span<double> sides;
  std::size_t rows = 0;
};

// The mask position of every model column: the first n_total entries hold its
// 0-based mask row, the next n_total its 0-based mask (and data) column.
struct ModelPositions {
  std::span<std::int32_t> values;
  std::size_t n_total = 0;

  std::size_t row(std::size_t k) const { return static_cast<std::size_t>(values[k]); }
  std::size_t col(std::size_t k) const { return static_cast<std::size_t>(values[n_total + k]); }
};

struct MaskAnalysis {
  MaskCounts counts;
  host::Fault fault;
};

// Counts inputs and outputs; outputs stand only in the last row, and both must be present.
MaskAnalysis analyse_mask(const Mask& mask);

// Fills `positions` (2 × n_total, with n_total the count of non-zero codes
// that analyse_mask gives) after checking that no non-zero code repeats and
// that inputs and outputs are numbered 1 to n_in and 1 to n_out. The repeat
// check sorts a copy of the non-zero codes in `positions` before they are
// filled.
host::Fault build_model_positions(ModelPositions positions, const Mask& mask, const MaskCounts& counts);

// Checks every membership and then every side, sample by sample in column-major order.
host::Fault validate_triples(std::span<const double> memberships, std::span<const std::int32_t> sides);

// The windows are the data.rows - depth + 1 placements of a mask that fits the
// data (depth from 1 to data.rows). A window is missing when one of its model
// samples holds the missing-data code.

// Where missing windows are dropped: from the row count when the missing-data
// code is not 0, and in the fill when the missing-data value is not zero (NaN
// counts as zero). The two agree except for a value strictly between -1 and 1
// other than 0: its code is 0, so the model keeps a row for every window, while
// the fill still skips the windows that hold class 0 and the rows left over at
// the bottom stay 0.
struct WindowDropping {
  std::int32_t miss_code = 0;
  bool in_row_count = false;
  bool in_fill = false;
};

WindowDropping window_dropping(common::MissingData missing) noexcept;

// The number of model rows: every window, less the missing ones when the row
// count drops them.
std::size_t count_model_rows(const ModelPositions& positions, const Data& data, std::size_t depth,
                             const WindowDropping& dropping);

// Writes the windows into the model rows one after the other, skipping the
// missing ones when the fill drops them, until the model rows are full; rows
// left over at the bottom get 0. Every cell of the model is written once, so
// its outputs may come uninitialised.
void fill_model(const Data& data, const Model& model, const WindowDropping& dropping, std::size_t depth,
                const ModelPositions& positions);

}  // namespace io_model

#endif
