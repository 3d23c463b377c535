// One candidate mask measured on a batch of surrogates at once. The
// surrogates' ranked data differ only in the columns that the surrogates
// reorder; where evaluate_sparse would add every window into its dense
// table, the part of each window's key and smallest membership that the
// columns not reordered give is formed once for the batch, and each
// surrogate adds only its reordered columns' part, window by window in
// window order, into the dense table, whose measures
// (measures_of_dense_table) are then evaluate_sparse's bit for bit. A
// candidate that reads no reordered column is measured once for the batch;
// any other candidate (a column with the missing-data class, or keys too
// many for the dense table) by evaluate_sparse on each surrogate.
#ifndef TOOLBOX_BATCH_EVALUATION_H
#define TOOLBOX_BATCH_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "mask_search/sparse_evaluation.h"

namespace significance {

// The tables of one evaluating thread besides its SparseScratch.
struct BatchScratch {
  std::span<std::uint32_t> keys;           // W: each window's key over the columns not reordered
  std::span<float> smallest;               // W: its smallest membership over them (from 1)
  std::span<std::size_t> bases;            // P: each sampling variable's sample of window 0, in R × N
  std::span<std::uint32_t> weights;        // P: the weight of its rank in the key
  std::span<std::uint8_t> moved;           // P: whether its column is reordered
  std::span<std::uint32_t> input_windows;  // the dense cells: windows of each input key, all 0 between calls
  std::span<float> masses;                 // twice the dense cells: two tables of masses alone, all 0 between calls
};

// Measures `candidate` (mask positions, its first `inputs` the inputs) on
// every surrogate of `views`, whose ranked data agree in every column for
// which `reordered` (N) is 0 (`positive`: every membership of the data that
// is not NaN is above 0, so that the dense table needs no window counts
// where the input states' windows are shared): quality[s] is bit for bit
// evaluate_sparse(views[s], candidate, inputs, ...).quality where that is
// above floors[s], and otherwise not above floors[s] either (a surrogate's
// search keeps only its best, so a candidate that cannot pass it need not be
// measured exactly: mask_search::quality_of_dense_table_above). `scratch` (laid
// out for the candidates of the search) serves every view; its layers are
// left holding keys of views[0]'s data or none, so the caller drops them
// (layers = 0) whenever views[0]'s data change.
void evaluate_batch(std::span<const mask_search::RankedData> views, std::span<const std::uint8_t> reordered,
                    bool positive, std::span<const std::int32_t> candidate, std::size_t inputs,
                    mask_search::SparseScratch& scratch, const BatchScratch& batch, int quality_switch,
                    std::span<const float> floors, std::span<float> quality);

}  // namespace significance

#endif
