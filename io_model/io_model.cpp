// Construction of the input/output model (io_model/io_model.h).
#include "io_model/io_model.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "io_model/brastow_faults.h"

namespace io_model {

namespace {

// The code of mask row r, column c.
std::int32_t code_at(const Mask& mask, std::size_t r, std::size_t c) { return mask.codes[c * mask.depth + r]; }

// Data index of model column k's sample in the window that starts at data row w (0-based).
std::size_t sample_index(const ModelPositions& positions, std::size_t rows, std::size_t w, std::size_t k) {
  return positions.col(k) * rows + w + positions.row(k);
}

// Windows are looked at in chunks of this many, their flags kept on the stack.
constexpr std::size_t window_chunk = 256;
using WindowFlags = std::array<std::uint8_t, window_chunk>;

// Flags the `count` windows from `first` on (at most window_chunk) that hold
// the missing-data code at a model sample: model column by model column, each
// a run of consecutive samples, compared without a branch.
void flag_missing_windows(const ModelPositions& positions, const Data& data, std::size_t first, std::size_t count,
                          std::int32_t miss_code, WindowFlags& dropped) {
  std::fill_n(dropped.begin(), count, std::uint8_t{0});
  for (std::size_t k = 0; k < positions.n_total; ++k) {
    const std::int32_t* classes = data.classes.data() + sample_index(positions, data.rows, first, k);
    for (std::size_t t = 0; t < count; ++t) dropped[t] |= static_cast<std::uint8_t>(classes[t] == miss_code);
  }
}

// Writes the `count` windows from data row `start` on into the model rows from
// `o` on: per model column, a run of consecutive samples into a run of
// consecutive cells of each output.
void write_windows(const Data& data, const Model& model, const ModelPositions& positions, std::size_t start,
                   std::size_t count, std::size_t o) {
  for (std::size_t k = 0; k < positions.n_total; ++k) {
    const std::size_t sample = sample_index(positions, data.rows, start, k);
    const std::size_t cell = k * model.rows + o;
    const std::int32_t* classes = data.classes.data() + sample;
    const double* memberships = data.memberships.data() + sample;
    const std::int32_t* sides = data.sides.data() + sample;
    double* class_cells = model.classes.data() + cell;
    double* membership_cells = model.memberships.data() + cell;
    double* side_cells = model.sides.data() + cell;
    // One loop for the three, as runs are often short. A plain copy keeps
    // every bit of a membership, -0 and NaN payloads too.
    for (std::size_t t = 0; t < count; ++t) {
      class_cells[t] = static_cast<double>(classes[t]);
      membership_cells[t] = memberships[t];
      side_cells[t] = static_cast<double>(sides[t]);
    }
  }
}

// Writes 0 into the model rows from `o` on, in every column of the three outputs.
void zero_rows_from(const Model& model, std::size_t n_total, std::size_t o) {
  for (std::size_t k = 0; k < n_total; ++k) {
    const auto first = static_cast<std::ptrdiff_t>(k * model.rows + o);
    const auto last = static_cast<std::ptrdiff_t>((k + 1) * model.rows);
    std::fill(model.classes.begin() + first, model.classes.begin() + last, 0.0);
    std::fill(model.memberships.begin() + first, model.memberships.begin() + last, 0.0);
    std::fill(model.sides.begin() + first, model.sides.begin() + last, 0.0);
  }
}

// Whether a non-zero code repeats, found in a sorted copy of the non-zero
// codes in `scratch`, which has room for all of them.
bool has_repeated_codes(std::span<const std::int32_t> codes, std::span<std::int32_t> scratch) {
  std::size_t count = 0;
  for (const std::int32_t code : codes)
    if (code != 0) scratch[count++] = code;
  const std::span<std::int32_t> nonzero = scratch.first(count);
  std::sort(nonzero.begin(), nonzero.end());
  return std::adjacent_find(nonzero.begin(), nonzero.end()) != nonzero.end();
}

// Model column (0-based) of a non-zero code of a mask numbered without gaps.
std::size_t model_column(std::int32_t code, const MaskCounts& counts) {
  if (code < 0) return static_cast<std::size_t>(-static_cast<std::int64_t>(code)) - 1;
  return counts.n_in + static_cast<std::size_t>(code) - 1;
}

// With no code repeated, inputs are 1 to n_in exactly when every input number
// lies in that range (likewise outputs); anything else would index past the
// model columns. Widened so that the number of INT32_MIN can be formed.
bool is_numbered_without_gaps(std::span<const std::int32_t> codes, const MaskCounts& counts) {
  for (const std::int32_t code : codes) {
    const std::int64_t number = code < 0 ? -static_cast<std::int64_t>(code) : code;
    const std::size_t limit = code < 0 ? counts.n_in : counts.n_out;
    if (code != 0 && static_cast<std::uint64_t>(number) > limit) return false;
  }
  return true;
}

}  // namespace

MaskAnalysis analyse_mask(const Mask& mask) {
  MaskCounts counts;
  for (std::size_t r = 0; r < mask.depth; ++r)
    for (std::size_t c = 0; c < mask.cols; ++c) {
      const std::int32_t code = code_at(mask, r, c);
      if (code < 0) ++counts.n_in;
      if (code > 0) {
        if (r + 1 != mask.depth) return {counts, faults::outputs_not_in_last_row};
        ++counts.n_out;
      }
    }
  if (counts.n_in == 0 || counts.n_out == 0) return {counts, faults::no_inputs_or_outputs};
  counts.n_total = counts.n_in + counts.n_out;
  return {counts, host::no_fault};
}

host::Fault build_model_positions(ModelPositions positions, const Mask& mask, const MaskCounts& counts) {
  // The positions hold the sorted copy of the codes until they are filled.
  if (has_repeated_codes(mask.codes, positions.values)) return faults::repeated_mask_entries;
  if (!is_numbered_without_gaps(mask.codes, counts)) return faults::mask_numbering_gaps;
  for (std::size_t r = 0; r < mask.depth; ++r)
    for (std::size_t c = 0; c < mask.cols; ++c) {
      const std::int32_t code = code_at(mask, r, c);
      if (code == 0) continue;
      const std::size_t k = model_column(code, counts);
      positions.values[k] = static_cast<std::int32_t>(r);
      positions.values[positions.n_total + k] = static_cast<std::int32_t>(c);
    }
  return host::no_fault;
}

host::Fault validate_triples(std::span<const double> memberships, std::span<const std::int32_t> sides) {
  for (std::size_t i = 0; i < memberships.size(); ++i) {
    if (auto fault = common::check_membership(memberships[i])) return fault;
    if (auto fault = common::check_side(sides[i])) return fault;
  }
  return host::no_fault;
}

WindowDropping window_dropping(common::MissingData missing) noexcept {
  return {missing.code, missing.code != 0, !common::miss_value_is_zero(missing.value)};
}

std::size_t count_model_rows(const ModelPositions& positions, const Data& data, std::size_t depth,
                             const WindowDropping& dropping) {
  const std::size_t windows = data.rows - depth + 1;
  if (!dropping.in_row_count) return windows;
  std::size_t kept = 0;
  WindowFlags dropped;
  for (std::size_t first = 0; first < windows; first += window_chunk) {
    const std::size_t count = std::min(window_chunk, windows - first);
    flag_missing_windows(positions, data, first, count, dropping.miss_code, dropped);
    std::size_t dropped_count = 0;
    for (std::size_t t = 0; t < count; ++t) dropped_count += dropped[t];
    kept += count - dropped_count;
  }
  return kept;
}

void fill_model(const Data& data, const Model& model, const WindowDropping& dropping, std::size_t depth,
                const ModelPositions& positions) {
  const std::size_t windows = data.rows - depth + 1;
  // Each window's dropping is decided once, a chunk of windows at a time; the
  // kept windows gather into runs, across chunks too, and each run is written
  // whole when a dropped window or the end of the rows closes it.
  WindowFlags dropped{};
  std::size_t o = 0;
  std::size_t run_start = 0;
  std::size_t run_length = 0;
  const auto write_run = [&] {
    write_windows(data, model, positions, run_start, run_length, o);
    o += run_length;
    run_length = 0;
  };
  for (std::size_t first = 0; first < windows && o + run_length < model.rows; first += window_chunk) {
    const std::size_t count = std::min(window_chunk, windows - first);
    if (dropping.in_fill) flag_missing_windows(positions, data, first, count, dropping.miss_code, dropped);
    for (std::size_t t = 0; t < count && o + run_length < model.rows; ++t) {
      if (dropped[t] != 0) {
        write_run();
        continue;
      }
      if (run_length == 0) run_start = first + t;
      ++run_length;
    }
  }
  write_run();
  zero_rows_from(model, positions.n_total, o);
}

}  // namespace io_model
