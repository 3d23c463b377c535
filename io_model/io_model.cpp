// Construction of the input/output model (io_model/io_model.h).
#include "io_model/io_model.h"

#include <algorithm>

namespace io_model {

namespace {

// The code of mask row r, column c.
std::int32_t code_at(const Mask& mask, std::size_t r, std::size_t c) { return mask.codes[c * mask.depth + r]; }

// Data index of model column k's sample in the window that starts at data row w (0-based).
std::size_t sample_index(const ModelPositions& positions, std::size_t rows, std::size_t w, std::size_t k) {
  return positions.col(k) * rows + w + positions.row(k);
}

bool window_has_missing(const ModelPositions& positions, const Data& data, std::size_t w, std::int32_t miss_code) {
  for (std::size_t k = 0; k < positions.n_total; ++k)
    if (data.classes[sample_index(positions, data.rows, w, k)] == miss_code) return true;
  return false;
}

void write_window(const Data& data, const Model& model, const ModelPositions& positions, std::size_t w, std::size_t o) {
  for (std::size_t k = 0; k < positions.n_total; ++k) {
    const std::size_t sample = sample_index(positions, data.rows, w, k);
    const std::size_t cell = k * model.rows + o;
    model.classes[cell] = static_cast<double>(data.classes[sample]);
    model.memberships[cell] = data.memberships[sample];  // a plain copy keeps every bit, -0 and NaN payloads too
    model.sides[cell] = static_cast<double>(data.sides[sample]);
  }
}

bool has_repeated_codes(std::span<const std::int32_t> codes) {
  for (std::size_t a = 0; a < codes.size(); ++a)
    if (codes[a] != 0 &&
        std::find(codes.begin() + static_cast<std::ptrdiff_t>(a) + 1, codes.end(), codes[a]) != codes.end())
      return true;
  return false;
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
        if (r + 1 != mask.depth) return {counts, {"ERROR: Outputs must only appear in last row of the MASK."}};
        ++counts.n_out;
      }
    }
  if (counts.n_in == 0 || counts.n_out == 0) return {counts, {"ERROR: The MASK must have inputs and outputs."}};
  counts.n_total = counts.n_in + counts.n_out;
  return {counts, toolbox::no_fault};
}

toolbox::Fault build_model_positions(ModelPositions positions, const Mask& mask, const MaskCounts& counts) {
  if (has_repeated_codes(mask.codes)) return {"ERROR: La m\xE0scara te entrades repetides."};
  if (!is_numbered_without_gaps(mask.codes, counts))
    return {"ERROR: The MASK inputs and outputs must be numbered from 1 without gaps."};
  for (std::size_t r = 0; r < mask.depth; ++r)
    for (std::size_t c = 0; c < mask.cols; ++c) {
      const std::int32_t code = code_at(mask, r, c);
      if (code == 0) continue;
      const std::size_t k = model_column(code, counts);
      positions.values[k] = static_cast<std::int32_t>(r);
      positions.values[positions.n_total + k] = static_cast<std::int32_t>(c);
    }
  return toolbox::no_fault;
}

toolbox::Fault validate_triples(std::span<const double> memberships, std::span<const std::int32_t> sides) {
  for (std::size_t i = 0; i < memberships.size(); ++i) {
    if (auto fault = toolbox::check_membership(memberships[i])) return fault;
    if (auto fault = toolbox::check_side(sides[i])) return fault;
  }
  return toolbox::no_fault;
}

std::size_t count_model_rows(const ModelPositions& positions, const Data& data, std::size_t depth,
                             std::int32_t miss_code) {
  const std::size_t windows = data.rows - depth + 1;
  if (miss_code == 0) return windows;
  std::size_t kept = 0;
  for (std::size_t w = 0; w < windows; ++w)
    if (!window_has_missing(positions, data, w, miss_code)) ++kept;
  return kept;
}

void fill_model(const Data& data, const Model& model, toolbox::MissingData missing, std::size_t depth,
                const ModelPositions& positions) {
  if (toolbox::miss_value_is_zero(missing.value)) {
    for (std::size_t o = 0; o < model.rows; ++o) write_window(data, model, positions, o, o);
    return;
  }
  const std::size_t windows = data.rows - depth + 1;
  std::size_t o = 0;
  for (std::size_t w = 0; w < windows && o < model.rows; ++w)
    if (!window_has_missing(positions, data, w, missing.code)) write_window(data, model, positions, w, o++);
}

}  // namespace io_model
