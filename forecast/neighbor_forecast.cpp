// The nearest-neighbour forecast (forecast/neighbor_forecast.h).
//
// The neighbours are selected exactly under one total order, (distance with
// NaN last, training row), which is the order of the m-code's stable full
// sort of the candidates (those of a group lie in training order), so the
// order in which candidates are met does not change the result. A forecast
// row whose positions are all finite, among a set of more than brute_rows
// candidates, searches them through a structure: with one input, it scans
// them outward from its own position and stops on each side where that
// coordinate alone puts every further candidate beyond the K-th nearest;
// with several, it visits the cells of a grid over the (at most two)
// inputs that spread most in rings around its own cell, passing over cells
// and ending the rings where the bounds of the grid's columns put every
// candidate there beyond the K-th nearest. Both are exact: the squared
// distance is computed as 0 + d1² + d2² + ..., partial sums of terms that
// are not negative, so it is never below the same sum over fewer inputs,
// and a bound's rounded difference is never above a candidate's. Other
// forecast rows compute every candidate's distance.
#include "forecast/neighbor_forecast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "common/int_conversion.h"
#include "host/work_memory.h"
#include "mask_search/thread_crew.h"

// Every product and sum is rounded on its own, as the m-code rounds it: no
// fused multiply-add (for GCC, which has no such pragma, the builds pass
// -ffp-contract=off; x86-64 without -march has no fused multiply-add anyway).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

namespace forecast {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Forecast rows that a worker takes at a time.
constexpr std::size_t rows_per_item = 64;
// Rows of a set of candidates that choose the input of its scan.
constexpr std::size_t scan_sample = 256;
// Sets of at least this many rows choose the input of their scan by the
// crowding of band_sample of their rows.
constexpr std::size_t band_rows = 4096;
constexpr std::size_t band_sample = 128;
// At most this many forecast rows are forecast straight from the training
// rows: grouping and ordering them costs about as many passes over them.
constexpr std::size_t direct_rows = 16;
// Sets of candidates of at most this many rows are not ordered for a scan:
// each forecast row computes every candidate's distance and selects the
// nearest, which costs less than ordering them and scanning.
constexpr std::size_t brute_rows = 128;
// The scan input of such a set.
constexpr std::uint32_t unordered = std::numeric_limits<std::uint32_t>::max();
// That of a larger set of several inputs, searched through its grid.
constexpr std::uint32_t gridded = unordered - 1;
// That of a group no forecast row reads, which is not ordered.
constexpr std::uint32_t unused = unordered - 2;
// The entries of a grid's cell, on average (at most).
constexpr std::size_t cell_rows = 8;

double position_of(double class_value, double membership, double side) {
  return class_value + side * (1.0 - membership);
}

double sign_of(double value) {
  if (std::isnan(value)) return nan;
  if (value > 0.0) return 1.0;
  if (value < 0.0) return -1.0;
  return 0.0;
}

bool all_finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// The candidates' order: nearer first, NaN distances last, the earlier row
// first among equal distances.
bool nearer(const Candidate& a, const Candidate& b) {
  const bool a_nan = std::isnan(a.distance);
  const bool b_nan = std::isnan(b.distance);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.distance != b.distance) return a.distance < b.distance;
  return a.row < b.row;
}

// The same as a function object, which the sorts inline.
constexpr auto by_nearness = [](const Candidate& a, const Candidate& b) { return nearer(a, b); };

// Classes in ascending order, the earlier neighbour first among equal ones.
bool lower_class(const Candidate& a, const Candidate& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.row < b.row;
}

// Where the element of `row` and `column` lies in the triples' spans.
std::size_t element(const Triples& triples, std::size_t row, std::size_t column) {
  return row + column * (triples.stride != 0 ? triples.stride : triples.rows);
}

double class_at(const Triples& triples, std::size_t row, std::size_t column) {
  return triples.classes[element(triples, row, column)];
}

bool has_nan_class(const Triples& triples, std::size_t row, std::size_t columns) {
  for (std::size_t j = 0; j < columns; ++j)
    if (std::isnan(class_at(triples, row, j))) return true;
  return false;
}

// -1, 0 or 1 as the input classes of row a of `x` come before, equal or
// after those of row b of `y` (no NaN among either).
int compare_classes(const Triples& x, std::size_t a, const Triples& y, std::size_t b, std::size_t inputs) {
  for (std::size_t j = 0; j < inputs; ++j) {
    const double u = class_at(x, a, j);
    const double v = class_at(y, b, j);
    if (u < v) return -1;
    if (v < u) return 1;
  }
  return 0;
}

template <class T>
std::span<T> block(std::size_t count) {
  return host::obtain_uninitialised_span<T>(std::max<std::size_t>(count, 1)).first(count);
}

ScanSet obtain_scan_set(std::size_t rows, std::size_t inputs) {
  return {block<std::uint32_t>(rows), block<double>(rows), block<double>(rows * inputs)};
}

void release_scan_set(const ScanSet& set) {
  host::release_block(set.rows.data());
  host::release_block(set.keys.data());
  host::release_block(set.positions.data());
}

// The packing of input classes into one number, when every class of the
// grouped rows is a whole 32-bit number and the combinations are few: the
// lowest class and the span of each input column; the combination's number
// orders the combinations as their classes do.
struct Packing {
  bool packed = false;
  std::size_t buckets = 1;
};

constexpr std::size_t most_columns = 64;

struct ColumnRanges {
  std::array<std::int64_t, most_columns> low{};
  std::array<std::int64_t, most_columns> span{};
};

bool whole_class(double value) {
  return static_cast<double>(common::truncate_to_int32(value)) == value && std::abs(value) < 2147483647.0;
}

Packing find_packing(const Training& training, ColumnRanges& ranges) {
  const Triples& triples = training.triples;
  const std::size_t inputs = training.inputs;
  if (inputs > most_columns) return {};
  std::array<std::int64_t, most_columns> high{};
  bool any = false;
  for (std::size_t r = 0; r < triples.rows; ++r) {
    if (has_nan_class(triples, r, inputs)) continue;
    for (std::size_t j = 0; j < inputs; ++j) {
      const double value = class_at(triples, r, j);
      if (!whole_class(value)) return {};
      const std::int64_t c = common::truncate_to_int32(value);
      ranges.low[j] = any ? std::min(ranges.low[j], c) : c;
      high[j] = any ? std::max(high[j], c) : c;
    }
    any = true;
  }
  // Few combinations: at most four buckets a row, and at least 64.
  const std::size_t limit = std::max<std::size_t>(4 * triples.rows, 64);
  std::size_t buckets = 1;
  for (std::size_t j = 0; j < inputs && any; ++j) {
    ranges.span[j] = high[j] - ranges.low[j] + 1;
    const auto span = static_cast<std::size_t>(ranges.span[j]);
    if (span > limit / buckets) return {};
    buckets *= span;
  }
  return {true, buckets};
}

// The bucket of row `row` of `triples` (no NaN input class), or no_group
// when a class lies outside the packing.
std::size_t bucket_of(const Triples& triples, std::size_t row, std::size_t inputs, const ColumnRanges& ranges,
                      std::size_t buckets) {
  std::size_t bucket = 0;
  for (std::size_t j = 0; j < inputs; ++j) {
    const double value = class_at(triples, row, j);
    if (!whole_class(value)) return no_group;
    const std::int64_t offset = std::int64_t{common::truncate_to_int32(value)} - ranges.low[j];
    if (offset < 0 || offset >= ranges.span[j]) return no_group;
    bucket = bucket * static_cast<std::size_t>(ranges.span[j]) + static_cast<std::size_t>(offset);
  }
  return bucket < buckets ? bucket : no_group;
}

// The grouped rows in training order within their groups, by a counting sort
// of the packed classes; the groups are the buckets.
void group_by_buckets(Prepared& prepared, const ColumnRanges& ranges, std::size_t buckets,
                      std::span<std::uint32_t> bucket_of_row) {
  const Training& training = prepared.training;
  const Triples& triples = training.triples;
  prepared.groups = buckets;
  const std::span<std::uint32_t> first = prepared.group_first;
  std::fill(first.begin(), first.end(), 0U);
  for (std::size_t r = 0; r < triples.rows; ++r) {
    const std::size_t bucket =
        has_nan_class(triples, r, training.inputs) ? no_group : bucket_of(triples, r, training.inputs, ranges, buckets);
    bucket_of_row[r] = static_cast<std::uint32_t>(bucket);
    if (bucket != no_group) ++first[bucket + 1];
  }
  for (std::size_t b = 0; b < buckets; ++b) first[b + 1] += first[b];
  // Each bucket's next free place; the starts are shifted back after.
  for (std::size_t r = 0; r < triples.rows; ++r)
    if (bucket_of_row[r] != no_group) prepared.grouped.rows[first[bucket_of_row[r]]++] = static_cast<std::uint32_t>(r);
  for (std::size_t b = buckets; b > 0; --b) first[b] = first[b - 1];
  first[0] = 0;
}

// The same by a sort of the rows by their classes, for classes that do not pack.
void group_by_sort(Prepared& prepared, std::size_t grouped_rows) {
  const Training& training = prepared.training;
  const Triples& triples = training.triples;
  const std::span<std::uint32_t> rows = prepared.grouped.rows.first(grouped_rows);
  std::size_t at = 0;
  for (std::size_t r = 0; r < triples.rows; ++r)
    if (!has_nan_class(triples, r, training.inputs)) rows[at++] = static_cast<std::uint32_t>(r);
  std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int order = compare_classes(triples, a, triples, b, training.inputs);
    return order != 0 ? order < 0 : a < b;
  });
  std::size_t groups = 0;
  for (std::size_t g = 0; g < grouped_rows; ++g)
    if (g == 0 || compare_classes(triples, rows[g - 1], triples, rows[g], training.inputs) != 0)
      prepared.group_first[groups++] = static_cast<std::uint32_t>(g);
  prepared.group_first[groups] = static_cast<std::uint32_t>(grouped_rows);
  prepared.groups = groups;
}

// The group of forecast row `row`: the one of its classes, or no_group.
std::uint32_t group_of_query(const Prepared& prepared, const Triples& queries, std::size_t row, const Packing& packing,
                             const ColumnRanges& ranges) {
  const Training& training = prepared.training;
  if (has_nan_class(queries, row, training.inputs)) return no_group;
  if (packing.packed) {
    const std::size_t bucket = bucket_of(queries, row, training.inputs, ranges, packing.buckets);
    if (bucket == no_group || prepared.group_first[bucket] == prepared.group_first[bucket + 1]) return no_group;
    return static_cast<std::uint32_t>(bucket);
  }
  // The groups lie in the order of their classes.
  std::size_t low = 0;
  std::size_t high = prepared.groups;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::uint32_t first = prepared.grouped.rows[prepared.group_first[middle]];
    const int order = compare_classes(training.triples, first, queries, row, training.inputs);
    if (order == 0) return static_cast<std::uint32_t>(middle);
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return no_group;
}

// A number that orders as the double does: -0 as +0, NaN after every other.
std::uint64_t order_bits(double value) {
  if (std::isnan(value)) return std::numeric_limits<std::uint64_t>::max();
  const auto bits = std::bit_cast<std::uint64_t>(value + 0.0);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Sorts `items` by key, stably, through `spare` (of the same size): a radix
// sort of 11-bit digits, which passes over a digit that every key shares.
void radix_sort(std::span<Keyed> items, std::span<Keyed> spare) {
  constexpr unsigned digit_bits = 11;
  constexpr std::size_t digits = std::size_t{1} << digit_bits;
  std::array<std::size_t, digits> count{};
  std::span<Keyed> from = items;
  std::span<Keyed> to = spare;
  for (unsigned shift = 0; shift < 64; shift += digit_bits) {
    count.fill(0);
    for (const Keyed& item : from) ++count[(item.key >> shift) & (digits - 1)];
    if (count[(from[0].key >> shift) & (digits - 1)] == from.size()) continue;
    std::size_t start = 0;
    for (std::size_t& c : count) start += std::exchange(c, start);
    for (const Keyed& item : from) to[count[(item.key >> shift) & (digits - 1)]++] = item;
    std::swap(from, to);
  }
  if (from.data() != items.data()) std::copy(from.begin(), from.end(), items.begin());
}

// The input whose positions, among at most 256 rows of the set spread
// evenly, take the most distinct values (the first among equal counts): the
// one the scan goes along, which stops soonest where few rows share it.
std::size_t distinct_column(const ScanSet& set, std::size_t first, std::size_t last, const Prepared& prepared,
                            std::span<double> sample) {
  const std::size_t inputs = prepared.training.inputs;
  const std::size_t count = last - first;
  const std::size_t taken = std::min<std::size_t>(count, scan_sample);
  std::size_t best = 0;
  std::size_t most = 0;
  for (std::size_t j = 0; j < inputs && taken > 0; ++j) {
    for (std::size_t i = 0; i < taken; ++i) {
      const std::size_t row = set.rows[first + i * count / taken];
      sample[i] = prepared.positions[row * inputs + j];
    }
    std::sort(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(taken),
              [](double a, double b) { return order_bits(a) < order_bits(b); });
    std::size_t distinct = 1;
    for (std::size_t i = 1; i < taken; ++i)
      if (order_bits(sample[i]) != order_bits(sample[i - 1])) ++distinct;
    if (distinct > most) {
      most = distinct;
      best = j;
    }
  }
  return best;
}

// The input along which the fewest rows of a large set lie as near as
// their nearest: among at most band_sample rows spread evenly whose
// positions are all finite, each row's squared distance to its nearest
// other sampled row, and for each input the pairs of rows nearer than that
// in that input alone (those a scan along it would pass); the input of the
// fewest (the first among equal counts), or that of distinct_column where
// fewer than two rows are sampled. Where the rows crowd along one input
// (many values alike, as a dead zone gives) its distinct values may be many
// and the scan along it long; the count sees the crowd.
std::size_t band_column(const ScanSet& set, std::size_t first, std::size_t last, const Prepared& prepared,
                        std::span<double> sample) {
  const std::size_t inputs = prepared.training.inputs;
  const std::size_t count = last - first;
  const std::size_t wanted = std::min<std::size_t>(count, band_sample);
  // sample: band_sample rows of positions, then their squared distances.
  const std::span<double> nearest = sample.subspan(band_sample * inputs, band_sample);
  std::size_t taken = 0;
  for (std::size_t i = 0; i < wanted; ++i) {
    const std::size_t row = set.rows[first + i * count / wanted];
    if (std::isnan(prepared.row_keys[row])) continue;
    std::copy_n(prepared.positions.begin() + static_cast<std::ptrdiff_t>(row * inputs), inputs,
                sample.begin() + static_cast<std::ptrdiff_t>(taken * inputs));
    ++taken;
  }
  if (taken < 2) return distinct_column(set, first, last, prepared, sample);
  const auto at = [&](std::size_t a, std::size_t j) { return sample[a * inputs + j]; };
  for (std::size_t a = 0; a < taken; ++a) {
    nearest[a] = std::numeric_limits<double>::infinity();
    for (std::size_t b = 0; b < taken; ++b) {
      if (b == a) continue;
      double squared = 0.0;
      for (std::size_t j = 0; j < inputs; ++j) squared += (at(a, j) - at(b, j)) * (at(a, j) - at(b, j));
      nearest[a] = std::min(nearest[a], squared);
    }
  }
  std::size_t best = 0;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (std::size_t j = 0; j < inputs; ++j) {
    std::size_t passed = 0;
    for (std::size_t a = 0; a < taken; ++a)
      for (std::size_t b = 0; b < taken; ++b)
        if (b != a && (at(a, j) - at(b, j)) * (at(a, j) - at(b, j)) <= nearest[a]) ++passed;
    if (passed < fewest) {
      fewest = passed;
      best = j;
    }
  }
  return best;
}

// The input a set's scan goes along: one input has no choice; a large set
// of several inputs by band_column, a small one by distinct_column.
std::size_t scan_column(const ScanSet& set, std::size_t first, std::size_t last, const Prepared& prepared,
                        std::span<double> sample) {
  if (prepared.training.inputs <= 1) return 0;
  if (last - first >= band_rows) return band_column(set, first, last, prepared, sample);
  return distinct_column(set, first, last, prepared, sample);
}

// Puts entries first .. last − 1 of `set`, whose rows are given in training
// order, in scan order along input `column` (by the rows' positions there,
// NaN for a row with a position that is not finite, then by row) and fills
// their keys and positions. `room` holds twice the set's entries.
void order_scan(const ScanSet& set, std::size_t first, std::size_t last, std::size_t column, const Prepared& prepared,
                std::span<Keyed> room) {
  const std::size_t count = last - first;
  if (count == 0) return;
  const std::size_t inputs = prepared.training.inputs;
  const auto key = [&](std::size_t row) {
    return std::isnan(prepared.row_keys[row]) ? nan : prepared.positions[row * inputs + column];
  };
  const std::span<Keyed> items = room.subspan(2 * first, count);
  for (std::size_t c = 0; c < count; ++c) items[c] = {order_bits(key(set.rows[first + c])), set.rows[first + c]};
  // The rows come in training order and the sort is stable: equal keys stay by row.
  radix_sort(items, room.subspan(2 * first + count, count));
  for (std::size_t c = first; c < last; ++c) {
    const std::size_t row = items[c - first].row;
    set.rows[c] = items[c - first].row;
    set.keys[c] = key(row);
    std::copy_n(prepared.positions.begin() + static_cast<std::ptrdiff_t>(row * inputs), inputs,
                set.positions.begin() + static_cast<std::ptrdiff_t>(c * inputs));
  }
}

// Fills the positions of entries first .. last − 1 of `set`, whose rows are
// given in training order, in that order (a set that is not scanned).
void copy_unordered(const ScanSet& set, std::size_t first, std::size_t last, const Prepared& prepared) {
  const std::size_t inputs = prepared.training.inputs;
  for (std::size_t c = first; c < last; ++c)
    std::copy_n(prepared.positions.begin() + static_cast<std::ptrdiff_t>(set.rows[c] * inputs), inputs,
                set.positions.begin() + static_cast<std::ptrdiff_t>(c * inputs));
}

// The cell of position `p` along an input of a grid: floor((p − low) ×
// scale) within 0 .. cells − 1, which never decreases as p grows (each
// step rounds in a way that never decreases), so that a cell further along
// holds only positions above every one of a cell before it.
std::size_t cell_of(double p, double low, double scale, std::uint32_t cells) {
  const double at = std::floor((p - low) * scale);
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<std::size_t>(common::truncate_to_int32(at));
}

// The least and greatest bound of column i along dimension d of a grid,
// in its slice of Prepared::bounds: for each dimension its cells' least
// positions, then their greatest.
struct GridBounds {
  std::array<std::span<const double>, most_grid_dims> least;
  std::array<std::span<const double>, most_grid_dims> most;
};

GridBounds grid_bounds(const Grid& grid, std::span<const double> bounds) {
  GridBounds view;
  std::size_t at = grid.slice;
  for (std::size_t d = 0; d < grid.dims; ++d) {
    view.least[d] = bounds.subspan(at, grid.cells[d]);
    view.most[d] = bounds.subspan(at + grid.cells[d], grid.cells[d]);
    at += 2 * std::size_t{grid.cells[d]};
  }
  return view;
}

// The cell of an entry whose positions are `position`: dimension by
// dimension, the first the slowest.
std::size_t cell_index(const Grid& grid, const double* position) {
  std::size_t cell = 0;
  for (std::size_t d = 0; d < grid.dims; ++d)
    cell = cell * grid.cells[d] + cell_of(position[grid.input[d]], grid.low[d], grid.scale[d], grid.cells[d]);
  return cell;
}

// The grid of `count` entries (rows `rows`, positions all finite): along
// the inputs whose positions spread most (up to most_grid_dims, the first
// among equal spreads, those that do not spread left out), about cell_rows
// entries a cell and at least 3 cells along each input it divides.
Grid shape_grid(std::span<const std::uint32_t> rows, const Prepared& prepared) {
  const std::size_t inputs = prepared.training.inputs;
  std::array<double, most_columns> spread{};
  std::array<double, most_columns> low{};
  for (std::size_t j = 0; j < inputs; ++j) {
    double least = prepared.positions[rows[0] * inputs + j];
    double most = least;
    for (const std::uint32_t row : rows) {
      least = std::min(least, prepared.positions[row * inputs + j]);
      most = std::max(most, prepared.positions[row * inputs + j]);
    }
    spread[j] = most - least;
    low[j] = least;
  }
  // The widest first, the first among equal spreads.
  std::array<std::uint32_t, most_columns> order{};
  for (std::size_t j = 0; j < inputs; ++j) order[j] = static_cast<std::uint32_t>(j);
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(inputs), [&](std::uint32_t x, std::uint32_t y) {
    return spread[x] > spread[y] || (spread[x] == spread[y] && x < y);
  });
  const std::size_t whole_cells = rows.size() / cell_rows;  // whole cells of cell_rows rows
  const double cells = std::max(1.0, static_cast<double>(whole_cells));
  std::size_t dims = std::min(inputs, most_grid_dims);
  while (dims > 0 && !(spread[order[dims - 1]] > 0.0)) --dims;
  while (dims > 1 && std::pow(cells, 1.0 / static_cast<double>(dims)) < 3.0) --dims;
  Grid grid;
  grid.cells.fill(1);
  grid.dims = std::max<std::size_t>(dims, 1);
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(grid.dims));
  const double side = dims == 0 ? 1.0 : std::floor(std::pow(cells, 1.0 / static_cast<double>(dims)) + 1e-9);
  for (std::size_t d = 0; d < grid.dims; ++d) {
    const std::uint32_t j = order[d];
    grid.input[d] = j;
    grid.low[d] = low[j];
    grid.cells[d] = dims == 0 ? 1U : static_cast<std::uint32_t>(std::max(1.0, std::min(side, cells)));
    grid.scale[d] = dims == 0 ? 0.0 : grid.cells[d] / spread[j];
  }
  return grid;
}

// Puts entries first .. last − 1 of `set` (rows in training order) in the
// order of a grid (shape_grid): those whose positions are all finite first,
// cell by cell, then the others (key NaN); fills their positions, the
// cells' offsets and the columns' bounds in the slices that begin at
// `slice`, and returns the grid. `room` holds twice the entries.
Grid order_grid(const ScanSet& set, std::size_t first, std::size_t last, std::size_t slice, const Prepared& prepared,
                std::span<Keyed> room) {
  const std::size_t inputs = prepared.training.inputs;
  const auto begin = set.rows.begin();
  const auto finite =
      std::partition(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last),
                     [&](std::uint32_t row) { return !std::isnan(prepared.row_keys[row]); });
  const auto count = static_cast<std::size_t>(finite - begin) - first;
  Grid grid;
  grid.cells.fill(1);
  if (count > 0) grid = shape_grid(std::span<const std::uint32_t>(set.rows).subspan(first, count), prepared);
  grid.slice = slice;
  const auto position = [&](std::uint32_t row) { return prepared.positions.data() + row * inputs; };
  // The entries cell by cell, by a stable counting sort.
  std::size_t total = 1;
  for (std::size_t d = 0; d < grid.dims; ++d) total *= grid.cells[d];
  const std::span<std::uint32_t> offsets = prepared.cell_first.subspan(slice, total + 1);
  std::fill(offsets.begin(), offsets.end(), 0U);
  const std::span<Keyed> keyed = room.subspan(2 * first, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t row = set.rows[first + i];
    keyed[i] = {cell_index(grid, position(row)), row};
    ++offsets[keyed[i].key + 1];
  }
  for (std::size_t c = 0; c < total; ++c) offsets[c + 1] += offsets[c];
  for (std::size_t i = 0; i < count; ++i) set.rows[first + offsets[keyed[i].key]++] = keyed[i].row;
  for (std::size_t c = total; c > 0; --c) offsets[c] = offsets[c - 1];
  offsets[0] = 0;
  // The bounds of the columns along each dimension: the least position
  // from each column on and the greatest up to each.
  constexpr double infinity = std::numeric_limits<double>::infinity();
  std::size_t at = slice;
  std::array<std::span<double>, most_grid_dims> least{};
  std::array<std::span<double>, most_grid_dims> most{};
  for (std::size_t d = 0; d < grid.dims; ++d) {
    least[d] = prepared.bounds.subspan(at, grid.cells[d]);
    most[d] = prepared.bounds.subspan(at + grid.cells[d], grid.cells[d]);
    at += 2 * std::size_t{grid.cells[d]};
    std::fill(least[d].begin(), least[d].end(), infinity);
    std::fill(most[d].begin(), most[d].end(), -infinity);
  }
  for (std::size_t s = first; s < first + count; ++s) {
    const double* p = position(set.rows[s]);
    for (std::size_t d = 0; d < grid.dims; ++d) {
      const std::size_t i = cell_of(p[grid.input[d]], grid.low[d], grid.scale[d], grid.cells[d]);
      least[d][i] = std::min(least[d][i], p[grid.input[d]]);
      most[d][i] = std::max(most[d][i], p[grid.input[d]]);
    }
  }
  for (std::size_t d = 0; d < grid.dims; ++d) {
    for (std::size_t i = grid.cells[d] - 1; i > 0; --i) least[d][i - 1] = std::min(least[d][i - 1], least[d][i]);
    for (std::size_t i = 1; i < grid.cells[d]; ++i) most[d][i] = std::max(most[d][i], most[d][i - 1]);
  }
  std::fill(set.keys.begin() + static_cast<std::ptrdiff_t>(first),
            set.keys.begin() + static_cast<std::ptrdiff_t>(first + count), 0.0);
  std::fill(set.keys.begin() + static_cast<std::ptrdiff_t>(first + count),
            set.keys.begin() + static_cast<std::ptrdiff_t>(last), nan);
  copy_unordered(set, first, last, prepared);
  return grid;
}

// A forecast row's candidates: its group's, or all training rows.
struct Candidates {
  std::span<const std::uint32_t> rows;
  std::span<const double> keys;
  std::span<const double> positions;
  std::size_t column = 0;  // the input of the keys, or a mark
  std::size_t set = 0;     // the group, or groups for all rows
};

Candidates candidates_of(const Prepared& prepared, std::size_t row) {
  const std::uint32_t group = prepared.query_group[row];
  if (group == no_group)
    return {prepared.all.rows, prepared.all.keys, prepared.all.positions, prepared.group_column[prepared.groups],
            prepared.groups};
  const std::size_t first = prepared.group_first[group];
  const std::size_t count = prepared.group_first[group + 1] - first;
  const std::size_t inputs = prepared.training.inputs;
  return {std::span<const std::uint32_t>(prepared.grouped.rows).subspan(first, count),
          std::span<const double>(prepared.grouped.keys).subspan(first, count),
          std::span<const double>(prepared.grouped.positions).subspan(first * inputs, count * inputs),
          prepared.group_column[group], group};
}

// The squared distance of a candidate's positions to the forecast row's:
// 0 + d1² + d2² + ..., in that order; its distance is the square root.
double squared_distance(const double* position, std::span<const double> query) {
  double squared = 0.0;
  for (std::size_t j = 0; j < query.size(); ++j) {
    const double difference = position[j] - query[j];
    squared += difference * difference;
  }
  return squared;
}

double distance_to(const double* position, std::span<const double> query) {
  return std::sqrt(squared_distance(position, query));
}

// A squared distance above that of the farthest kept times this has a
// square root above the farthest kept distance: the square root halves the
// relative gap, which stays above two units in the last place once each
// product is rounded, and so do the rounded roots.
constexpr double farther_factor = 1.0 + 0x1p-48;

// The nearest `count` candidates met so far, in order (best), and their
// squared distances.
struct Nearest {
  std::span<Candidate> best;
  std::span<double> squared;
  std::size_t count = 0;
  std::size_t size = 0;
};

// Whether every candidate whose squared distance is at least `squared` is
// farther than all `count` kept (false while fewer are kept): its square
// root above the farthest kept distance, the root taken only where the
// squares alone do not tell.
bool all_farther(const Nearest& nearest, double squared) {
  if (nearest.size < nearest.count) return false;
  const std::size_t last = nearest.count - 1;
  if (squared <= nearest.squared[last]) return false;
  if (squared > nearest.squared[last] * farther_factor) return true;
  return std::sqrt(squared) > nearest.best[last].distance;
}

// Keeps candidate `row` at squared distance `squared` among the nearest, in
// the order of nearer (the square root is monotone, so a candidate whose
// square is clearly above the farthest kept one's is no nearer, nor is a
// NaN distance once `count` are kept, unless the farthest kept is NaN too;
// both are passed over without a square root).
// The first of these tests, apart and inline, as most candidates that a
// search meets fail it.
inline bool clearly_farther(const Nearest& nearest, double squared) {
  if (nearest.size != nearest.count) return false;
  const std::size_t last = nearest.count - 1;
  const bool last_nan = std::isnan(nearest.best[last].distance);
  return std::isnan(squared) ? !last_nan : (!last_nan && squared > nearest.squared[last] * farther_factor);
}

void offer(Nearest& nearest, double squared, std::uint32_t row) {
  const std::size_t count = nearest.count;
  if (clearly_farther(nearest, squared)) return;
  const Candidate candidate{std::sqrt(squared), row};
  if (nearest.size == count && !nearer(candidate, nearest.best[count - 1])) return;
  std::size_t at = nearest.size < count ? nearest.size++ : count - 1;
  for (; at > 0 && nearer(candidate, nearest.best[at - 1]); --at) {
    nearest.best[at] = nearest.best[at - 1];
    nearest.squared[at] = nearest.squared[at - 1];
  }
  nearest.best[at] = candidate;
  nearest.squared[at] = squared;
}

// The nearest `count` candidates of a forecast row whose positions are all
// finite, first in `best`, in order; `squared` has room for `count`.
void scan_nearest(const Candidates& candidates, std::span<const double> query, std::size_t count,
                  std::span<Candidate> best, std::span<double> squared) {
  const std::span<const double> keys = candidates.keys;
  const auto finite = static_cast<std::size_t>(
      std::partition_point(keys.begin(), keys.end(), [](double key) { return !std::isnan(key); }) - keys.begin());
  Nearest nearest{best, squared, count};
  const auto examine = [&](std::size_t s) {
    const double square = squared_distance(candidates.positions.data() + s * query.size(), query);
    if (!clearly_farther(nearest, square)) offer(nearest, square, candidates.rows[s]);
  };
  // Whether candidate s, and every one beyond it on its side, is farther than all kept.
  const auto beyond = [&](std::size_t s) {
    const double difference = keys[s] - query[candidates.column];
    return all_farther(nearest, difference * difference);
  };
  const double at = query[candidates.column];
  auto right = static_cast<std::size_t>(
      std::lower_bound(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(finite), at) - keys.begin());
  std::size_t left = right;  // candidates 0 .. left − 1 lie to the left
  bool left_open = left > 0;
  bool right_open = right < finite;
  while (left_open || right_open) {
    const bool take_right = !left_open || (right_open && keys[right] - at <= at - keys[left - 1]);
    if (take_right) {
      if (beyond(right)) {
        right_open = false;
      } else {
        examine(right);
        right_open = ++right < finite;
      }
    } else if (beyond(left - 1)) {
      left_open = false;
    } else {
      examine(left - 1);
      left_open = --left > 0;
    }
  }
  for (std::size_t s = finite; s < keys.size(); ++s) examine(s);
}

// The nearest `count` candidates of a forecast row whose positions are all
// finite from a grid, first in `best`, in order: the cells in rings of
// growing distance (in cells) around the row's cell, a cell passed over
// where the bounds of its columns put all its entries beyond all kept, and
// the rings ended where those of the columns beyond the last ring do. A
// column's bound lies between the row and every entry of the columns on
// that side (the cells order the positions), so each rounded difference
// and square is no larger than an entry's, and the squared distance sums
// terms that are not negative in the inputs' order, so it is never less
// than the bounds' squares summed in that order; the entries with a
// position that is not finite are offered last.
void grid_nearest(const Candidates& candidates, const Grid& grid, const Prepared& prepared,
                  std::span<const double> query, std::size_t count, std::span<Candidate> best,
                  std::span<double> squared) {
  const std::size_t inputs = query.size();
  const std::span<const double> keys = candidates.keys;
  const auto finite = static_cast<std::size_t>(
      std::partition_point(keys.begin(), keys.end(), [](double key) { return !std::isnan(key); }) - keys.begin());
  Nearest nearest{best, squared, count};
  const auto examine = [&](std::size_t s) {
    const double square = squared_distance(candidates.positions.data() + s * inputs, query);
    if (!clearly_farther(nearest, square)) offer(nearest, square, candidates.rows[s]);
  };
  const std::span<const std::uint32_t> offsets =
      std::span<const std::uint32_t>(prepared.cell_first).subspan(grid.slice);
  const GridBounds bounds = grid_bounds(grid, prepared.bounds);
  const std::size_t dims = grid.dims;
  std::array<std::ptrdiff_t, most_grid_dims> home{};
  std::array<std::ptrdiff_t, most_grid_dims> cells{};
  for (std::size_t d = 0; d < dims; ++d) {
    home[d] = static_cast<std::ptrdiff_t>(cell_of(query[grid.input[d]], grid.low[d], grid.scale[d], grid.cells[d]));
    cells[d] = grid.cells[d];
  }
  // The gap between the row and column i along dimension d (0 in its own).
  const auto gap = [&](std::size_t d, std::ptrdiff_t i) {
    const auto u = static_cast<std::size_t>(i);
    const double q = query[grid.input[d]];
    return i > home[d] ? bounds.least[d][u] - q : (i < home[d] ? q - bounds.most[d][u] : 0.0);
  };
  const auto visit = [&](const std::array<std::ptrdiff_t, most_grid_dims>& at) {
    double bound = 0.0;
    std::size_t cell = 0;
    for (std::size_t d = 0; d < dims; ++d) {
      const double g = gap(d, at[d]);
      bound += g * g;
      cell = cell * grid.cells[d] + static_cast<std::size_t>(at[d]);
    }
    if (all_farther(nearest, bound)) return;
    for (std::size_t s = offsets[cell]; s < offsets[cell + 1]; ++s) examine(s);
  };
  for (std::ptrdiff_t ring = 0;; ++ring) {
    // Every cell of the cube of this ring within the grid that lies on its
    // surface, the first dimension the slowest.
    std::array<std::ptrdiff_t, most_grid_dims> low{};
    std::array<std::ptrdiff_t, most_grid_dims> high{};
    for (std::size_t d = 0; d < dims; ++d) {
      low[d] = std::max<std::ptrdiff_t>(0, home[d] - ring);
      high[d] = std::min(cells[d] - 1, home[d] + ring);
    }
    std::array<std::ptrdiff_t, most_grid_dims> at = low;
    for (bool more = true; more;) {
      bool surface = false;
      for (std::size_t d = 0; d < dims; ++d) surface = surface || at[d] == home[d] - ring || at[d] == home[d] + ring;
      if (surface) visit(at);
      more = false;
      for (std::size_t d = dims; d-- > 0;) {
        if (at[d] < high[d]) {
          ++at[d];
          more = true;
          break;
        }
        at[d] = low[d];
      }
    }
    // The entries beyond this ring lie beyond one of its sides.
    double beyond = std::numeric_limits<double>::infinity();
    bool any = false;
    for (std::size_t d = 0; d < dims; ++d)
      for (const std::ptrdiff_t i : {home[d] + ring + 1, home[d] - ring - 1})
        if (i >= 0 && i < cells[d]) {
          const double g = gap(d, i);
          beyond = std::min(beyond, g * g);
          any = true;
        }
    if (!any || all_farther(nearest, beyond)) break;
  }
  for (std::size_t s = finite; s < keys.size(); ++s) examine(s);
}

// The nearest `count` candidates of `query` (the forecast row's positions),
// first in `scratch`, in order.
void select_nearest(const Candidates& candidates, const Prepared& prepared, std::span<const double> query,
                    std::size_t count, std::span<Candidate> scratch, std::span<double> squared) {
  if (candidates.column == gridded && all_finite(query)) {
    grid_nearest(candidates, prepared.grids[candidates.set], prepared, query, count, scratch, squared);
    return;
  }
  if (candidates.column != unordered && candidates.column != gridded && all_finite(query)) {
    scan_nearest(candidates, query, count, scratch, squared);
    return;
  }
  const std::size_t total = candidates.rows.size();
  for (std::size_t c = 0; c < total; ++c)
    scratch[c] = {distance_to(candidates.positions.data() + c * query.size(), query), candidates.rows[c]};
  const auto begin = scratch.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(total);
  const auto nearest = begin + static_cast<std::ptrdiff_t>(count);
  if (nearest < end) std::nth_element(begin, nearest, end, by_nearness);
  std::sort(begin, nearest, by_nearness);
}

// The winning class of one output and the neighbours that hold it.
struct Winner {
  double class_value = nan;
  std::size_t first = 0;  // its run in the sorted classes, or
  std::size_t last = 0;
  std::size_t single = 0;  // the one neighbour of a NaN class
  bool is_single = false;
};

// The summed weight of each class of the neighbours, as max takes it: NaN
// sums are passed over unless all are NaN (then the first class wins), the
// first of equal sums wins. `sorted` holds the neighbours with a class, by
// class and then in neighbour order.
Winner winning_class(std::span<const Candidate> sorted, std::span<const double> classes,
                     std::span<const double> weights, bool any_nan_class) {
  Winner winner;
  double best = nan;
  const bool any_nan_weight = std::any_of(weights.begin(), weights.end(), [](double w) { return std::isnan(w); });
  bool first_slot = true;
  const auto consider = [&](double score, const Winner& slot) {
    // The first class stands until a sum beats it; a NaN sum is beaten by any number.
    if (first_slot || (!std::isnan(score) && (std::isnan(best) || score > best))) {
      best = score;
      winner = slot;
      first_slot = false;
    }
  };
  for (std::size_t first = 0; first < sorted.size();) {
    std::size_t last = first;
    double score = 0.0;
    while (last < sorted.size() && sorted[last].distance == sorted[first].distance)
      score += weights[sorted[last++].row];
    // Without a NaN class the sums are taken over every neighbour, so that one
    // NaN weight makes every sum NaN.
    if (!any_nan_class && any_nan_weight) score = nan;
    consider(score, {sorted[first].distance, first, last, 0, false});
    first = last;
  }
  if (any_nan_class) {
    for (std::size_t n = 0; n < classes.size(); ++n)
      if (std::isnan(classes[n])) consider(0.0 + weights[n], {nan, 0, 0, n, true});
  }
  return winner;
}

// Writes forecast row `row`'s triple of output `output` from its neighbours,
// into column `slot` of the forecast triples.
void forecast_output(const Training& training, std::size_t output, std::span<const Candidate> nearest,
                     const Scratch& scratch, std::size_t row, std::size_t forecast_rows, std::size_t slot,
                     const Forecast& result) {
  const Triples& triples = training.triples;
  const std::size_t column = training.inputs + output;
  const std::size_t count = nearest.size();
  const std::span<double> classes = scratch.classes_of_output.first(count);
  const std::span<const double> weights = scratch.weights.first(count);
  std::size_t with_class = 0;
  bool any_nan_class = false;
  for (std::size_t n = 0; n < count; ++n) {
    classes[n] = class_at(triples, nearest[n].row, column);
    if (std::isnan(classes[n]))
      any_nan_class = true;
    else
      scratch.classes[with_class++] = {classes[n], static_cast<std::uint32_t>(n)};
  }
  const std::span<Candidate> sorted = scratch.classes.first(with_class);
  std::sort(sorted.begin(), sorted.end(), [](const Candidate& a, const Candidate& b) { return lower_class(a, b); });
  const Winner winner = winning_class(sorted, classes, weights, any_nan_class);

  double numerator = 0.0;
  double denominator = 0.0;
  const auto add = [&](std::size_t n) {
    const std::size_t at = element(triples, nearest[n].row, column);
    const double position = triples.sides[at] * (1.0 - triples.memberships[at]);
    numerator += weights[n] * position;
    denominator += weights[n];
  };
  if (winner.is_single) {
    add(winner.single);
  } else {
    for (std::size_t s = winner.first; s < winner.last; ++s) add(sorted[s].row);
  }
  const double p = numerator / denominator;
  const double membership = 1.0 - std::abs(p);
  const std::size_t at = row + slot * forecast_rows;
  result.classes[at] = winner.class_value;
  result.memberships[at] = (std::isnan(membership) || membership < 0.5) ? 0.5 : membership;
  result.sides[at] = sign_of(p);
}

// A weighted sum of measured values as the m-code takes it: a value that
// is NaN or whose weight is 0 left out, NaN where the weights sum to 0.
struct WeightedSum {
  double total = 0.0;
  double sum = 0.0;

  void add(double value, double weight) {
    if (std::isnan(value) || weight == 0.0) return;
    total += weight;
    sum += weight * value;
  }
  [[nodiscard]] double mean() const { return total == 0.0 ? nan : sum / total; }
};

// Writes forecast row `row`'s weighted means of the measured values of its
// `nearest` neighbours, block `block` of the means: as the m-code takes
// them, the weights and products summed in neighbour order from 0, a
// neighbour whose value is NaN or whose weight is 0 left out (which adds
// +0 there, and the sums are never -0), NaN where the weights sum to 0.
void write_means(const Training& training, std::span<const Candidate> nearest, const Scratch& scratch, std::size_t row,
                 std::size_t forecast_rows, std::size_t block, const Forecast& result) {
  const Values& measured = result.measured;
  for (std::size_t j = 0; j < measured.columns; ++j) {
    const std::span<const double> column = measured.values.subspan(j * measured.rows, measured.rows);
    WeightedSum means;
    for (std::size_t n = 0; n < nearest.size(); ++n)
      means.add(column[nearest[n].row + training.first_row], scratch.weights[n]);
    result.means[row + (block * measured.columns + j) * forecast_rows] = means.mean();
  }
}

// The most distinct classes of an output that one pass over the
// neighbours keeps apart for every neighbour count at once; neighbours of
// more classes are forecast count by count.
constexpr std::size_t pass_classes = 16;

// One class's sums over the neighbours met: their weights (the class's
// score and its mean's denominator, summed in the same order) and their
// weighted positions.
struct ClassSums {
  double class_value;
  double weights;
  double numerator;
};

// Writes forecast row `row`'s triple of output `output` for each count of
// result.counts (which do not decrease) in one pass over its `nearest`
// neighbours: each class's sums grow neighbour by neighbour from 0, in
// neighbour order, as forecast_output sums them over the first neighbours
// of a count, and a count's winner and mean are taken where its first
// neighbours end, by forecast_output's rule. False where the neighbours
// hold more than pass_classes classes (some counts may then be written).
bool forecast_output_counts(const Training& training, std::size_t output, std::span<const Candidate> nearest,
                            const Scratch& scratch, std::size_t row, std::size_t forecast_rows,
                            const Forecast& result) {
  const Triples& triples = training.triples;
  const std::size_t column = training.inputs + output;
  const std::size_t count = nearest.size();
  const std::span<const double> weights = scratch.weights.first(count);
  const auto position = [&](std::size_t n) {
    const std::size_t at = element(triples, nearest[n].row, column);
    return triples.sides[at] * (1.0 - triples.memberships[at]);
  };
  std::array<ClassSums, pass_classes> sums{};
  std::size_t classes = 0;      // in ascending order of class
  std::size_t nan_classes = 0;  // the neighbours of a NaN class, in order, in scratch.classes
  bool any_nan_weight = false;
  std::size_t n = 0;
  for (std::size_t f = 0; f < result.counts.size(); ++f) {
    for (const std::size_t first = std::min(result.counts[f], count); n < first; ++n) {
      const double weight = weights[n];
      any_nan_weight = any_nan_weight || std::isnan(weight);
      const double class_value = class_at(triples, nearest[n].row, column);
      if (std::isnan(class_value)) {
        scratch.classes[nan_classes++] = {class_value, static_cast<std::uint32_t>(n)};
        continue;
      }
      std::size_t c = 0;
      while (c < classes && sums[c].class_value < class_value) ++c;
      if (c == classes || sums[c].class_value != class_value) {
        if (classes == pass_classes) return false;
        std::copy_backward(sums.begin() + static_cast<std::ptrdiff_t>(c),
                           sums.begin() + static_cast<std::ptrdiff_t>(classes),
                           sums.begin() + static_cast<std::ptrdiff_t>(classes + 1));
        sums[c] = {class_value, 0.0, 0.0};
        ++classes;
      }
      sums[c].weights += weight;
      sums[c].numerator += weight * position(n);
    }
    // The winner as winning_class takes it, and its mean.
    double best = nan;
    bool first_slot = true;
    double class_value = nan;
    double numerator = 0.0;
    double denominator = 0.0;
    const auto consider = [&](double score, double value, double top, double bottom) {
      if (first_slot || (!std::isnan(score) && (std::isnan(best) || score > best))) {
        best = score;
        class_value = value;
        numerator = top;
        denominator = bottom;
        first_slot = false;
      }
    };
    const bool nan_sums = nan_classes == 0 && any_nan_weight;
    for (std::size_t c = 0; c < classes; ++c)
      consider(nan_sums ? nan : sums[c].weights, sums[c].class_value, sums[c].numerator, sums[c].weights);
    for (std::size_t i = 0; i < nan_classes; ++i) {
      const std::size_t single = scratch.classes[i].row;
      consider(0.0 + weights[single], nan, 0.0 + weights[single] * position(single), 0.0 + weights[single]);
    }
    const double p = numerator / denominator;
    const double membership = 1.0 - std::abs(p);
    const std::size_t at = row + (f * training.outputs + output) * forecast_rows;
    result.classes[at] = class_value;
    result.memberships[at] = (std::isnan(membership) || membership < 0.5) ? 0.5 : membership;
    result.sides[at] = sign_of(p);
  }
  return true;
}

// Writes forecast row `row`'s weighted means for each count of
// result.counts (which do not decrease) in one pass over its `nearest`
// neighbours, the sums of write_means growing neighbour by neighbour and
// read where each count's first neighbours end.
void write_means_counts(const Training& training, std::span<const Candidate> nearest, const Scratch& scratch,
                        std::size_t row, std::size_t forecast_rows, const Forecast& result) {
  const Values& measured = result.measured;
  for (std::size_t j = 0; j < measured.columns; ++j) {
    const std::span<const double> column = measured.values.subspan(j * measured.rows, measured.rows);
    WeightedSum means;
    std::size_t n = 0;
    for (std::size_t f = 0; f < result.counts.size(); ++f) {
      for (const std::size_t first = std::min(result.counts[f], nearest.size()); n < first; ++n)
        means.add(column[nearest[n].row + training.first_row], scratch.weights[n]);
      result.means[row + (f * measured.columns + j) * forecast_rows] = means.mean();
    }
  }
}

// Writes forecast row `row` from its `nearest` neighbours, in order.
void write_row(const Training& training, const Triples& queries, std::size_t k, std::size_t row,
               std::span<const Candidate> nearest, bool unseen, const Scratch& scratch, const Forecast& result) {
  const std::size_t count = nearest.size();
  for (std::size_t n = 0; n < count; ++n) scratch.weights[n] = 1.0 / (nearest[n].distance + 0.01);
  // Fewer candidates than neighbours (a small group) leave row 0 and weight 0.
  const std::size_t columns = neighbor_count(k, training.triples.rows);
  for (std::size_t n = 0; n < columns && !result.neighbor_rows.empty(); ++n)
    result.neighbor_rows[row + n * queries.rows] =
        n < count ? static_cast<double>(nearest[n].row) + static_cast<double>(training.first_row) + 1.0 : 0.0;
  for (std::size_t n = 0; n < columns && !result.weights.empty(); ++n)
    result.weights[row + n * queries.rows] = n < count ? scratch.weights[n] : 0.0;
  if (!result.unseen.empty()) result.unseen[row] = unseen ? 1.0 : 0.0;
  if (result.counts.empty()) {
    for (std::size_t o = 0; o < training.outputs; ++o)
      forecast_output(training, o, nearest, scratch, row, queries.rows, o, result);
    write_means(training, nearest, scratch, row, queries.rows, 0, result);
    return;
  }
  // The first min(count, candidates) neighbours are the nearest of that
  // count: counts that do not decrease are read from one pass.
  if (std::is_sorted(result.counts.begin(), result.counts.end())) {
    for (std::size_t o = 0; o < training.outputs; ++o) {
      if (forecast_output_counts(training, o, nearest, scratch, row, queries.rows, result)) continue;
      for (std::size_t f = 0; f < result.counts.size(); ++f)
        forecast_output(training, o, nearest.first(std::min(result.counts[f], count)), scratch, row, queries.rows,
                        f * training.outputs + o, result);
    }
    write_means_counts(training, nearest, scratch, row, queries.rows, result);
    return;
  }
  for (std::size_t f = 0; f < result.counts.size(); ++f) {
    const std::span<const Candidate> first = nearest.first(std::min(result.counts[f], count));
    for (std::size_t o = 0; o < training.outputs; ++o)
      forecast_output(training, o, first, scratch, row, queries.rows, f * training.outputs + o, result);
    write_means(training, first, scratch, row, queries.rows, f, result);
  }
}

void query_positions(const Triples& queries, std::size_t row, const Scratch& scratch) {
  for (std::size_t j = 0; j < scratch.query.size(); ++j) {
    const std::size_t at = element(queries, row, j);
    scratch.query[j] = position_of(queries.classes[at], queries.memberships[at], queries.sides[at]);
  }
}

void forecast_row(const Prepared& prepared, const Triples& queries, std::size_t k, std::size_t row,
                  const Scratch& scratch, const Forecast& result) {
  query_positions(queries, row, scratch);
  const Candidates candidates = candidates_of(prepared, row);
  const std::size_t count = neighbor_count(k, candidates.rows.size());
  select_nearest(candidates, prepared, scratch.query, count, scratch.candidates, scratch.squared);
  write_row(prepared.training, queries, k, row, scratch.candidates.first(count), prepared.query_group[row] == no_group,
            scratch, result);
}

// The squared distance of training row `row` to the forecast row's
// positions, each position computed as prepare computes it, the terms
// summed as distance_to sums them.
double training_squared(const Triples& triples, std::size_t row, std::span<const double> query) {
  double squared = 0.0;
  for (std::size_t j = 0; j < query.size(); ++j) {
    const std::size_t at = element(triples, row, j);
    const double difference = position_of(triples.classes[at], triples.memberships[at], triples.sides[at]) - query[j];
    squared += difference * difference;
  }
  return squared;
}

// The forecast of a row straight from the training rows, without grouping
// them first: for a call of few forecast rows, each one pass over them (two
// where no training row has its input classes), keeping the nearest as it
// goes.
void forecast_row_directly(const Training& training, const Triples& queries, std::size_t k, std::size_t row,
                           const Scratch& scratch, const Forecast& result) {
  const Triples& triples = training.triples;
  query_positions(queries, row, scratch);
  const std::size_t count = neighbor_count(k, triples.rows);
  Nearest nearest{scratch.candidates.first(count), scratch.squared.first(count), count};
  std::size_t found = 0;
  if (!has_nan_class(queries, row, training.inputs)) {
    for (std::size_t r = 0; r < triples.rows; ++r)
      if (!has_nan_class(triples, r, training.inputs) &&
          compare_classes(triples, r, queries, row, training.inputs) == 0) {
        ++found;
        offer(nearest, training_squared(triples, r, scratch.query), static_cast<std::uint32_t>(r));
      }
  }
  const bool unseen = found == 0;
  if (unseen) {
    for (std::size_t r = 0; r < triples.rows; ++r)
      offer(nearest, training_squared(triples, r, scratch.query), static_cast<std::uint32_t>(r));
  }
  write_row(training, queries, k, row, nearest.best.first(nearest.size), unseen, scratch, result);
}

void forecast_rows(const Prepared& prepared, const Triples& queries, std::size_t k, std::size_t first,
                   std::size_t count, const Scratch& scratch, const Forecast& result) {
  for (std::size_t row = first; row < first + count; ++row) forecast_row(prepared, queries, k, row, scratch, result);
}

// Item `item` of the ordering: group `item`, or the set of all rows after
// the groups; `sample` is the worker's room for choosing the scan's input.
void order_item(const Prepared& prepared, std::size_t item, std::span<double> sample) {
  if (item < prepared.groups) {
    const std::size_t first = prepared.group_first[item];
    const std::size_t last = prepared.group_first[item + 1];
    if (prepared.group_column[item] == unused) return;
    if (last - first <= brute_rows) {
      prepared.group_column[item] = unordered;
      copy_unordered(prepared.grouped, first, last, prepared);
      return;
    }
    if (prepared.training.inputs > 1 && prepared.training.inputs <= most_columns) {
      prepared.group_column[item] = gridded;
      prepared.grids[item] = order_grid(prepared.grouped, first, last, first + item, prepared, prepared.room);
      return;
    }
    const std::size_t column = scan_column(prepared.grouped, first, last, prepared, sample);
    prepared.group_column[item] = static_cast<std::uint32_t>(column);
    order_scan(prepared.grouped, first, last, column, prepared, prepared.room);
  } else {
    const std::size_t rows = prepared.training.triples.rows;
    if (rows <= brute_rows) {
      prepared.group_column[prepared.groups] = unordered;
      copy_unordered(prepared.all, 0, rows, prepared);
      return;
    }
    if (prepared.training.inputs > 1 && prepared.training.inputs <= most_columns) {
      prepared.group_column[prepared.groups] = gridded;
      prepared.grids[prepared.groups] =
          order_grid(prepared.all, 0, rows, prepared.grouped.rows.size() + prepared.groups, prepared,
                     prepared.room.subspan(2 * prepared.grouped.rows.size()));
      return;
    }
    const std::size_t column = scan_column(prepared.all, 0, rows, prepared, sample);
    prepared.group_column[prepared.groups] = static_cast<std::uint32_t>(column);
    // Room of its own: the groups are ordered at the same time.
    order_scan(prepared.all, 0, rows, column, prepared, prepared.room.subspan(2 * prepared.grouped.rows.size()));
  }
}

}  // namespace

std::size_t neighbor_count(std::size_t k, std::size_t training_rows) noexcept { return std::min(k, training_rows); }

std::size_t forecast_workers(std::size_t threads, std::size_t rows) noexcept {
  // A thread's start and end cost about as much as forecasting this many rows.
  constexpr std::size_t rows_per_worker = 1024;
  if (rows <= direct_rows) return 1;
  const std::size_t enough = (rows + rows_per_worker - 1) / rows_per_worker;
  return std::clamp<std::size_t>(std::min(threads, enough), 1, most_workers);
}

Prepared prepare(const Training& training, const Triples& queries) {
  const Triples& triples = training.triples;
  const std::size_t rows = triples.rows;
  const std::size_t inputs = training.inputs;
  if (queries.rows <= direct_rows) {
    Prepared direct;
    direct.training = training;
    direct.direct = true;
    return direct;
  }
  ColumnRanges ranges;
  const Packing packing = find_packing(training, ranges);
  std::size_t grouped_rows = 0;
  for (std::size_t r = 0; r < rows; ++r)
    if (!has_nan_class(triples, r, inputs)) ++grouped_rows;
  Prepared prepared;
  prepared.training = training;
  prepared.positions = block<double>(rows * inputs);
  prepared.row_keys = block<double>(rows);
  prepared.room = block<Keyed>(2 * (grouped_rows + rows));
  prepared.grouped = obtain_scan_set(grouped_rows, inputs);
  prepared.group_first = block<std::uint32_t>((packing.packed ? packing.buckets : grouped_rows) + 1);
  prepared.query_group = block<std::uint32_t>(queries.rows);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t j = 0; j < inputs; ++j) {
      const std::size_t at = element(triples, r, j);
      prepared.positions[r * inputs + j] = position_of(triples.classes[at], triples.memberships[at], triples.sides[at]);
    }
  for (std::size_t r = 0; r < rows; ++r) {
    const std::span<const double> position = prepared.positions.subspan(r * inputs, inputs);
    prepared.row_keys[r] = all_finite(position) ? position[0] : nan;
  }
  if (packing.packed) {
    const std::span<std::uint32_t> bucket_of_row = block<std::uint32_t>(rows);
    group_by_buckets(prepared, ranges, packing.buckets, bucket_of_row);
    host::release_block(bucket_of_row.data());
  } else {
    group_by_sort(prepared, grouped_rows);
  }
  for (std::size_t q = 0; q < queries.rows; ++q) {
    prepared.query_group[q] = group_of_query(prepared, queries, q, packing, ranges);
    prepared.all_needed = prepared.all_needed || prepared.query_group[q] == no_group;
  }
  // Only the groups that forecast rows read are ordered.
  prepared.group_column = block<std::uint32_t>(prepared.groups + 1);
  std::fill(prepared.group_column.begin(), prepared.group_column.end(), unused);
  for (std::size_t q = 0; q < queries.rows; ++q)
    if (prepared.query_group[q] != no_group) prepared.group_column[prepared.query_group[q]] = 0;
  prepared.group_column[prepared.groups] = 0;
  // The grids' slices: group g's from its first entry + g, all rows' after
  // the groups', each with room for its entries + 1 offsets and bounds.
  const std::size_t slices = inputs > 1 ? grouped_rows + prepared.groups + rows + 1 : 0;
  prepared.grids = block<Grid>(inputs > 1 ? prepared.groups + 1 : 0);
  prepared.cell_first = block<std::uint32_t>(slices);
  prepared.bounds = block<double>(slices);
  if (prepared.all_needed) {
    prepared.all = obtain_scan_set(rows, inputs);
    for (std::size_t r = 0; r < rows; ++r) prepared.all.rows[r] = static_cast<std::uint32_t>(r);
  }
  return prepared;
}

void release(const Prepared& prepared) {
  if (prepared.direct) return;
  host::release_block(prepared.positions.data());
  host::release_block(prepared.row_keys.data());
  host::release_block(prepared.room.data());
  release_scan_set(prepared.grouped);
  host::release_block(prepared.group_first.data());
  host::release_block(prepared.query_group.data());
  host::release_block(prepared.group_column.data());
  host::release_block(prepared.grids.data());
  host::release_block(prepared.cell_first.data());
  host::release_block(prepared.bounds.data());
  if (prepared.all_needed) release_scan_set(prepared.all);
}

ScratchSet obtain_scratch(std::size_t workers, std::size_t training_rows, std::size_t inputs, std::size_t k) {
  ScratchSet set;
  set.workers = std::clamp<std::size_t>(workers, 1, most_workers);
  const std::size_t count = neighbor_count(k, training_rows);
  for (std::size_t w = 0; w < set.workers; ++w)
    set.each[w] = {block<Candidate>(training_rows),
                   block<Candidate>(count),
                   block<double>(count),
                   block<double>(count),
                   block<double>(inputs),
                   block<double>(std::max(scan_sample, band_sample * (inputs + 1))),
                   block<double>(count)};
  return set;
}

void release_scratch(const ScratchSet& scratch) {
  for (std::size_t w = 0; w < scratch.workers; ++w) {
    const Scratch& each = scratch.each[w];
    host::release_block(each.candidates.data());
    host::release_block(each.classes.data());
    host::release_block(each.classes_of_output.data());
    host::release_block(each.weights.data());
    host::release_block(each.query.data());
    host::release_block(each.sample.data());
    host::release_block(each.squared.data());
  }
}

bool forecast_all(const Prepared& prepared, const Triples& queries, std::size_t k, const ScratchSet& scratch,
                  const Forecast& result, bool (*stop_requested)()) {
  const std::size_t rows = queries.rows;
  if (rows == 0) return true;
  const auto asked = [stop_requested] { return stop_requested != nullptr && stop_requested(); };
  if (prepared.direct) {
    for (std::size_t row = 0; row < rows; ++row) {
      if (asked()) return false;
      forecast_row_directly(prepared.training, queries, k, row, scratch.each[0], result);
    }
    return true;
  }
  const std::size_t orderings = prepared.groups + (prepared.all_needed ? 1 : 0);
  const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
  const auto forecast_item = [&](std::size_t worker, std::size_t item) {
    const std::size_t first = item * rows_per_item;
    forecast_rows(prepared, queries, k, first, std::min(rows_per_item, rows - first), scratch.each[worker], result);
  };
  const auto order = [&](std::size_t worker, std::size_t item) {
    order_item(prepared, item, scratch.each[worker].sample);
  };
  if (scratch.workers <= 1) {
    // The calling thread alone: asked before each item, as the crew's
    // calling thread asks when it works alone.
    for (std::size_t item = 0; item < orderings; ++item) {
      if (asked()) return false;
      order(0, item);
    }
    for (std::size_t item = 0; item < items; ++item) {
      if (asked()) return false;
      forecast_item(0, item);
    }
    return true;
  }
  mask_search::ThreadCrew crew(scratch.workers);
  const std::size_t workers = std::min(crew.workers(), scratch.workers);
  return crew.run_batch(orderings, 1, workers, stop_requested, order) &&
         crew.run_batch(items, 1, workers, stop_requested, forecast_item);
}

}  // namespace forecast
