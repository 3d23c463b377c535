// The plain row count and fill of the input/output model, window by window and model column
// by model column, as the references of count_model_rows and fill_model in the
// tests and the benchmark.
#ifndef TOOLBOX_REFERENCE_IO_MODEL_REFERENCE_H
#define TOOLBOX_REFERENCE_IO_MODEL_REFERENCE_H

#include <cstddef>
#include <cstdint>

#include "io_model/io_model.h"

namespace io_model::reference {

inline std::size_t sample_index(const io_model::ModelPositions& positions, std::size_t rows, std::size_t w,
                                std::size_t k) {
  return positions.col(k) * rows + w + positions.row(k);
}

inline bool window_has_missing(const io_model::ModelPositions& positions, const io_model::Data& data, std::size_t w,
                               std::int32_t miss_code) {
  for (std::size_t k = 0; k < positions.n_total; ++k)
    if (data.classes[sample_index(positions, data.rows, w, k)] == miss_code) return true;
  return false;
}

inline std::size_t count_model_rows(const io_model::ModelPositions& positions, const io_model::Data& data,
                                    std::size_t depth, const io_model::WindowDropping& dropping) {
  const std::size_t windows = data.rows - depth + 1;
  if (!dropping.in_row_count) return windows;
  std::size_t kept = 0;
  for (std::size_t w = 0; w < windows; ++w)
    if (!window_has_missing(positions, data, w, dropping.miss_code)) ++kept;
  return kept;
}

// Fills a model whose cells hold zeros: rows left over keep them.
inline void fill_model(const io_model::Data& data, const io_model::Model& model,
                       const io_model::WindowDropping& dropping, std::size_t depth,
                       const io_model::ModelPositions& positions) {
  const std::size_t windows = data.rows - depth + 1;
  std::size_t o = 0;
  for (std::size_t w = 0; w < windows && o < model.rows; ++w) {
    if (dropping.in_fill && window_has_missing(positions, data, w, dropping.miss_code)) continue;
    for (std::size_t k = 0; k < positions.n_total; ++k) {
      const std::size_t sample = sample_index(positions, data.rows, w, k);
      const std::size_t cell = k * model.rows + o;
      model.classes[cell] = static_cast<double>(data.classes[sample]);
      model.memberships[cell] = data.memberships[sample];
      model.sides[cell] = static_cast<double>(data.sides[sample]);
    }
    ++o;
  }
}

// The plain repeat check: every code against every code after it.
inline bool has_repeated_codes(std::span<const std::int32_t> codes) {
  for (std::size_t a = 0; a < codes.size(); ++a)
    for (std::size_t b = a + 1; b < codes.size(); ++b)
      if (codes[a] != 0 && codes[a] == codes[b]) return true;
  return false;
}

}  // namespace io_model::reference

#endif
