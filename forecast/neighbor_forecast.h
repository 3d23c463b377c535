// The nearest-neighbour forecast of a qualitative model's outputs, for each
// row of input triples, from the training rows of brastow's model.
//
// A triple lies on a line at class + side * (1 - membership). For each
// forecast row the candidates are the training rows whose input classes all
// equal the row's (all training rows when none has them, or when a class of
// the row is NaN); the K candidates nearest in the input positions (Euclidean
// distance, NaN distances last, the earlier row first among equal distances)
// are its neighbours, each weighted by 1 / (distance + 0.01). For each output
// the class of the largest summed weight wins (NaN sums passed over unless
// all are, a NaN class counts on its own, the lowest class first among equal
// sums); its position p is the weighted mean of the positions of the
// neighbours of that class, and the forecast is membership max(1 - |p|, 0.5)
// and side sign(p). Every sum is taken in the neighbours' order, from 0, so
// that the result is that of the toolbox's m-code rule bit for bit.
//
// The computations include no mex.h; their blocks come through the work
// memory seam (host/work_memory.h), obtained and released on the calling
// thread; the workers of the thread crew only compute.
#ifndef TOOLBOX_NEIGHBOR_FORECAST_H
#define TOOLBOX_NEIGHBOR_FORECAST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace forecast {

// Triples of `rows` rows, column by column: column j starts `stride`
// elements after column j − 1 (0: rows, the columns one after the other),
// so that a run of rows of a larger matrix is read in place.
struct Triples {
  std::span<const double> classes;
  std::span<const double> memberships;
  std::span<const double> sides;
  std::size_t rows = 0;
  std::size_t stride = 0;
};

// Brastow's model of the training rows: its first `inputs` columns are the
// inputs, the rest the outputs. The neighbours' rows are numbered from
// `first_row` + 1 (the rows of the whole matrix where the triples are a run
// of its rows).
struct Training {
  Triples triples;
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  std::size_t first_row = 0;
};

// Measured values of the training rows that a forecast averages over its
// neighbours: `rows` × `columns`, column by column, one row for each row of
// the whole matrix whose run the training triples are (row first_row + r of
// it for training row r).
struct Values {
  std::span<const double> values;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// The forecast triples, rows × outputs for each neighbour count (those of
// `counts` one after the other; of K alone where `counts` is empty);
// `neighbor_rows` and `weights` (rows × neighbor_count(K, training rows):
// 1-based training rows, nearest first, and their weights) and `unseen`
// (rows: 1 where no training row has the row's input classes, else 0) may be
// empty, and are filled only when not. `means`, rows × measured.columns for
// each count, are the weighted means of the measured values of the
// neighbours, those that are NaN left out (NaN where none is left).
struct Forecast {
  std::span<double> classes;
  std::span<double> memberships;
  std::span<double> sides;
  std::span<double> neighbor_rows;
  std::span<double> weights;
  std::span<double> unseen;
  std::span<const std::size_t> counts{};  // each from 1 to K
  Values measured{};
  std::span<double> means{};
};

// A candidate of one forecast row: its distance and its training row (from 0),
// which orders equal distances.
struct Candidate {
  double distance;
  std::uint32_t row;
};

// A training row and its key, as the ordering sorts them.
struct Keyed {
  std::uint64_t key;
  std::uint32_t row;
};

// Candidates in scan order: those whose input positions are all finite by
// their position in the input that the scan goes along, then the others
// (key NaN); equal keys by row.
struct ScanSet {
  std::span<std::uint32_t> rows;
  std::span<double> keys;       // the position in the scan's input, or NaN
  std::span<double> positions;  // the input positions, row by row
};

inline constexpr std::uint32_t no_group = std::numeric_limits<std::uint32_t>::max();

// The grid of a set of candidates of several inputs: it divides `dims`
// inputs (in ascending order) into cells, a position p lying in cell
// min(cells − 1, floor((p − low) × scale)) along each; its entries lie
// cell by cell (the first input's cell the slowest). Its cells' offsets in
// the set and the bounds of its columns lie in the slices of
// Prepared::cell_first and Prepared::bounds that begin at `slice`. Two
// inputs at most: a third made the rings of a search cost more than the
// candidates it passed over, on the sets the fit's choice searches.
inline constexpr std::size_t most_grid_dims = 2;

struct Grid {
  std::size_t dims = 1;
  std::array<std::uint32_t, most_grid_dims> input{};
  std::array<std::uint32_t, most_grid_dims> cells{};  // set by the grid's maker
  std::array<double, most_grid_dims> low{};
  std::array<double, most_grid_dims> scale{};
  std::size_t slice = 0;
};

// The training rows grouped by their input classes (rows with a NaN input
// class equal no forecast row and are in no group), each group in scan
// order; all training rows in scan order when a forecast row has no group;
// and the group of every forecast row. Blocks obtained by prepare.
struct Prepared {
  Training training;
  std::span<double> positions;            // training rows × inputs, row by row
  std::span<double> row_keys;             // each training row's first position, NaN where one is not finite
  std::span<Keyed> room;                  // for ordering, twice the grouped rows, then twice all rows
  ScanSet grouped;                        // the rows of group g at group_first[g] .. group_first[g + 1] − 1
  std::span<std::uint32_t> group_first;   // groups + 1 entries
  std::span<std::uint32_t> group_column;  // the input each group's scan goes along (or a mark: a small set
                                          // searched whole, a grid, a group no row reads); last, all rows'
  std::span<Grid> grids;                  // of each group, then of all rows, where marked so
  std::span<std::uint32_t> cell_first;    // the cells' first entries, from the set's first (cells + 1)
  std::span<double> bounds;               // the columns' bounds, along each input of the grid: the least
                                          // position from each column on, the greatest up to each
  std::size_t groups = 0;
  std::span<std::uint32_t> query_group;  // of each forecast row, or no_group
  bool all_needed = false;
  ScanSet all;          // when all_needed
  bool direct = false;  // few forecast rows: none of the above, each row from the training rows
};

// The scratch of one worker: a candidate for every training row; for the
// neighbours (neighbor_count entries) their classes of one output, by class
// (the class as distance, the neighbour's number as row) and in neighbour
// order, and their weights; the forecast row's positions; room for choosing
// the input that a set's scan goes along; the squared distances of the
// nearest kept while they are sought (neighbor_count entries).
struct Scratch {
  std::span<Candidate> candidates;
  std::span<Candidate> classes;
  std::span<double> classes_of_output;
  std::span<double> weights;
  std::span<double> query;
  std::span<double> sample;
  std::span<double> squared;
};

// The most workers a forecast uses.
inline constexpr std::size_t most_workers = 64;

struct ScratchSet {
  std::array<Scratch, most_workers> each{};
  std::size_t workers = 0;
};

// The neighbours of each forecast row: min(k, training rows).
std::size_t neighbor_count(std::size_t k, std::size_t training_rows) noexcept;

// The workers that `threads` threads give a forecast of `rows` rows.
std::size_t forecast_workers(std::size_t threads, std::size_t rows) noexcept;

// Obtains the blocks of a forecast of `queries` (rows × inputs) from
// `training`, groups the training rows and finds each forecast row's group
// (for a few forecast rows, nothing: each is forecast from a pass over the
// training rows); release gives the blocks back.
Prepared prepare(const Training& training, const Triples& queries);
void release(const Prepared& prepared);

// The scratch of `workers` workers (1 to most_workers), and its release.
ScratchSet obtain_scratch(std::size_t workers, std::size_t training_rows, std::size_t inputs, std::size_t k);
void release_scratch(const ScratchSet& scratch);

// Orders the candidate sets and forecasts every row of `queries` with `k`
// neighbours, one worker for each scratch (the calling thread alone for
// one): the same result for every number of workers. `stop_requested`
// (null: never) is asked on the calling thread alone, between the rows a
// worker takes at a time, or every poll of the thread crew; once it says
// yes the forecast stops, with rows not written, and returns false.
bool forecast_all(const Prepared& prepared, const Triples& queries, std::size_t k, const ScratchSet& scratch,
                  const Forecast& result, bool (*stop_requested)() = nullptr);

}  // namespace forecast

#endif
