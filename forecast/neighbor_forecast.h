// The nearest-neighbour forecast of a qualitative model's outputs, for each
// row of input triples, from the training rows of brastow's model.
//
// A triple lies on a line at class + side * (1 - membership). For each
// forecast row the candidates are the training rows whose input classes all
// equal the row's (all training rows when none has them, or when a class of
// the row is NaN); the K candidates nearest in the input positions (Euclidean
// distance, NaN distances last, the earlier row first among equal distances)
// are its neighbours, each weighted by 1 / (distance + 0.01). For each output
// the class of the largest summed weight wins (NaN sums ignored unless all
// are, a NaN class counts on its own, the lowest class first among equal
// sums); its position p is the weighted mean of the positions of the
// neighbours of that class, and the forecast is membership max(1 - |p|, 0.5)
// and side sign(p). Every sum is taken in the neighbours' order, from 0, so
// that the result is that of the toolbox's m-code rule bit for bit.
//
// The computations include no mex.h; their blocks come through the work
// memory seam (host/work_memory.h), obtained on the calling thread.
#ifndef TOOLBOX_NEIGHBOR_FORECAST_H
#define TOOLBOX_NEIGHBOR_FORECAST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace forecast {

// Triples of `rows` rows, column by column (rows × columns each).
struct Triples {
  std::span<const double> classes;
  std::span<const double> memberships;
  std::span<const double> sides;
  std::size_t rows = 0;
};

// Brastow's model of the training rows: its first `inputs` columns are the
// inputs, the rest the outputs.
struct Training {
  Triples triples;
  std::size_t inputs = 0;
  std::size_t outputs = 0;
};

// The forecast triples, rows × outputs each; `neighbor_rows` and `weights`
// (rows × neighbour_count(...), 1-based training rows nearest first) may be
// empty, and are filled only when they are not.
struct Forecast {
  std::span<double> classes;
  std::span<double> memberships;
  std::span<double> sides;
  std::span<double> neighbor_rows;
  std::span<double> weights;
};

// The training rows grouped by their input classes, and their positions,
// built once for every forecast row: blocks obtained by prepare_training.
struct PreparedTraining {
  Training training;
  std::span<std::uint32_t> grouped;     // rows without a NaN input class, by classes, then in training order
  std::span<double> positions;          // input positions, row by row, in training order
  std::span<double> grouped_positions;  // the same, in the order of `grouped`
  std::size_t group_rows = 0;           // rows in `grouped`
};

// A candidate of one forecast row: its distance and its place among the candidates.
struct Candidate {
  double distance;
  std::uint32_t place;
};

// The scratch of one worker: a candidate for every training row; for the
// neighbours (neighbor_count entries) their classes of one output, by class
// (the class as distance, the neighbour's number as place) and in neighbour
// order, their training rows (from 0) and weights; the forecast row's positions.
struct Scratch {
  std::span<Candidate> candidates;
  std::span<Candidate> classes;
  std::span<double> classes_of_output;
  std::span<std::uint32_t> rows;
  std::span<double> weights;
  std::span<double> query;
};

// The neighbours each forecast row has: min(k, training rows).
std::size_t neighbor_count(std::size_t k, std::size_t training_rows) noexcept;

// Obtains and fills the grouping of `training`; release_training gives it back.
PreparedTraining prepare_training(const Training& training);
void release_training(const PreparedTraining& prepared);

// The most workers a forecast uses.
inline constexpr std::size_t most_workers = 64;

// The scratch of each worker, in blocks obtained on the calling thread.
struct ScratchSet {
  std::array<Scratch, most_workers> each{};
  std::size_t workers = 0;
};

// The scratch of `workers` workers (at most most_workers), and its release.
ScratchSet obtain_scratch(std::size_t workers, std::size_t training_rows, std::size_t inputs, std::size_t neighbors);
void release_scratch(const ScratchSet& scratch);

// The forecast of rows first .. first + count − 1 of `queries` (rows ×
// inputs), with `k` neighbours and one worker's scratch.
void forecast_rows(const PreparedTraining& prepared, const Triples& queries, std::size_t k, std::size_t first,
                   std::size_t count, const Scratch& scratch, const Forecast& result);

// The workers that `threads` threads give a forecast of `rows` rows.
std::size_t forecast_workers(std::size_t threads, std::size_t rows) noexcept;

// Every row of `queries`, with one worker for each scratch of `scratch` (the
// calling thread alone for one): the same result for every number.
void forecast_all(const PreparedTraining& prepared, const Triples& queries, std::size_t k, const ScratchSet& scratch,
                  const Forecast& result);

}  // namespace forecast

#endif
