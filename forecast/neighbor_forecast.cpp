// The nearest-neighbour forecast (forecast/neighbor_forecast.h). The
// neighbours are selected exactly: nth_element and a sort of the nearest
// under one total order, (distance with NaN last, place among the
// candidates), which is the order of a stable full sort.
#include "forecast/neighbor_forecast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/work_memory.h"
#include "mask_search/thread_crew.h"

// Every product and sum is rounded on its own, as the m-code rounds it: no
// fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace forecast {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Forecast rows that a worker takes at a time.
constexpr std::size_t rows_per_item = 64;

double position_of(double class_value, double membership, double side) {
  return class_value + side * (1.0 - membership);
}

double sign_of(double value) {
  if (std::isnan(value)) return nan;
  if (value > 0.0) return 1.0;
  if (value < 0.0) return -1.0;
  return 0.0;
}

// The candidates' order: nearer first, NaN distances last, the earlier place
// first among equal distances.
bool nearer(const Candidate& a, const Candidate& b) {
  const bool a_nan = std::isnan(a.distance);
  const bool b_nan = std::isnan(b.distance);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.distance != b.distance) return a.distance < b.distance;
  return a.place < b.place;
}

// Classes in ascending order, the earlier neighbour first among equal ones.
bool lower_class(const Candidate& a, const Candidate& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.place < b.place;
}

double class_at(const Triples& triples, std::size_t row, std::size_t column) {
  return triples.classes[row + column * triples.rows];
}

bool has_nan_class(const Triples& triples, std::size_t row, std::size_t columns) {
  for (std::size_t j = 0; j < columns; ++j)
    if (std::isnan(class_at(triples, row, j))) return true;
  return false;
}

// -1, 0 or 1 as training row `row`'s input classes come before, equal or
// after those of forecast row `query` (no NaN among either).
int compare_classes(const Training& training, std::size_t row, const Triples& queries, std::size_t query) {
  for (std::size_t j = 0; j < training.inputs; ++j) {
    const double a = class_at(training.triples, row, j);
    const double b = class_at(queries, query, j);
    if (a < b) return -1;
    if (b < a) return 1;
  }
  return 0;
}

// The range of prepared.grouped whose input classes equal those of forecast
// row `query`; empty when none has them.
struct Range {
  std::size_t first = 0;
  std::size_t last = 0;
};

Range find_group(const PreparedTraining& prepared, const Triples& queries, std::size_t query) {
  const std::span<const std::uint32_t> grouped = prepared.grouped.first(prepared.group_rows);
  const Training& training = prepared.training;
  const auto low = std::partition_point(grouped.begin(), grouped.end(), [&](std::uint32_t row) {
    return compare_classes(training, row, queries, query) < 0;
  });
  const auto high = std::partition_point(
      low, grouped.end(), [&](std::uint32_t row) { return compare_classes(training, row, queries, query) == 0; });
  return {static_cast<std::size_t>(low - grouped.begin()), static_cast<std::size_t>(high - grouped.begin())};
}

// The forecast row's candidates: the training rows of its group, or all.
struct Candidates {
  std::span<const double> positions;    // row by row
  std::span<const std::uint32_t> rows;  // training row of each; empty: the place is the row
  std::size_t count = 0;
};

Candidates candidates_of(const PreparedTraining& prepared, const Triples& queries, std::size_t query) {
  const std::size_t inputs = prepared.training.inputs;
  if (!has_nan_class(queries, query, inputs)) {
    const Range group = find_group(prepared, queries, query);
    if (group.last > group.first)
      return {std::span<const double>(prepared.grouped_positions).subspan(group.first * inputs),
              std::span<const std::uint32_t>(prepared.grouped).subspan(group.first, group.last - group.first),
              group.last - group.first};
  }
  return {prepared.positions, {}, prepared.training.triples.rows};
}

// The distances of the candidates to `query` (the forecast row's positions),
// and the nearest `count` of them first, in order.
void select_nearest(const Candidates& candidates, std::span<const double> query, std::size_t count,
                    std::span<Candidate> scratch) {
  const std::size_t inputs = query.size();
  for (std::size_t c = 0; c < candidates.count; ++c) {
    const double* position = candidates.positions.data() + c * inputs;
    double squared = 0.0;
    for (std::size_t j = 0; j < inputs; ++j) {
      const double difference = position[j] - query[j];
      squared += difference * difference;
    }
    scratch[c] = {std::sqrt(squared), static_cast<std::uint32_t>(c)};
  }
  const auto begin = scratch.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(candidates.count);
  const auto nearest = begin + static_cast<std::ptrdiff_t>(count);
  if (nearest < end) std::nth_element(begin, nearest, end, nearer);
  std::sort(begin, nearest, nearer);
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
  bool any_nan_weight = false;
  for (const double weight : weights) any_nan_weight = any_nan_weight || std::isnan(weight);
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
      score += weights[sorted[last++].place];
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

// Writes forecast row `row`'s triple of output `output` from its neighbours.
void forecast_output(const Training& training, std::size_t output, std::span<const std::uint32_t> rows,
                     std::span<const double> weights, const Scratch& scratch, std::size_t row,
                     std::size_t forecast_rows, const Forecast& result) {
  const Triples& triples = training.triples;
  const std::size_t column = training.inputs + output;
  const std::size_t count = rows.size();
  const std::span<double> classes = scratch.classes_of_output.first(count);
  std::size_t with_class = 0;
  bool any_nan_class = false;
  for (std::size_t n = 0; n < count; ++n) {
    classes[n] = class_at(triples, rows[n], column);
    if (std::isnan(classes[n]))
      any_nan_class = true;
    else
      scratch.classes[with_class++] = {classes[n], static_cast<std::uint32_t>(n)};
  }
  const std::span<Candidate> sorted = scratch.classes.first(with_class);
  std::sort(sorted.begin(), sorted.end(), lower_class);
  const Winner winner = winning_class(sorted, classes, weights, any_nan_class);

  double numerator = 0.0;
  double denominator = 0.0;
  const auto add = [&](std::size_t n) {
    const std::size_t at = rows[n] + column * triples.rows;
    const double position = triples.sides[at] * (1.0 - triples.memberships[at]);
    numerator += weights[n] * position;
    denominator += weights[n];
  };
  if (winner.is_single) {
    add(winner.single);
  } else {
    for (std::size_t s = winner.first; s < winner.last; ++s) add(sorted[s].place);
  }
  const double p = numerator / denominator;
  const double membership = 1.0 - std::abs(p);
  const std::size_t at = row + output * forecast_rows;
  result.classes[at] = winner.class_value;
  result.memberships[at] = (std::isnan(membership) || membership < 0.5) ? 0.5 : membership;
  result.sides[at] = sign_of(p);
}

void forecast_row(const PreparedTraining& prepared, const Triples& queries, std::size_t k, std::size_t row,
                  const Scratch& scratch, const Forecast& result) {
  const Training& training = prepared.training;
  const std::size_t inputs = training.inputs;
  for (std::size_t j = 0; j < inputs; ++j) {
    const std::size_t at = row + j * queries.rows;
    scratch.query[j] = position_of(queries.classes[at], queries.memberships[at], queries.sides[at]);
  }
  const Candidates candidates = candidates_of(prepared, queries, row);
  const std::size_t count = neighbor_count(k, candidates.count);
  select_nearest(candidates, scratch.query, count, scratch.candidates);
  for (std::size_t n = 0; n < count; ++n) {
    const Candidate& near = scratch.candidates[n];
    scratch.rows[n] = candidates.rows.empty() ? near.place : candidates.rows[near.place];
    scratch.weights[n] = 1.0 / (near.distance + 0.01);
  }
  const std::span<const std::uint32_t> rows = scratch.rows.first(count);
  const std::span<const double> weights = scratch.weights.first(count);
  // Fewer candidates than neighbours (a small group) leave row 0 and weight 0.
  const std::size_t columns = neighbor_count(k, training.triples.rows);
  for (std::size_t n = 0; n < columns && !result.neighbor_rows.empty(); ++n)
    result.neighbor_rows[row + n * queries.rows] = n < count ? static_cast<double>(rows[n]) + 1.0 : 0.0;
  for (std::size_t n = 0; n < columns && !result.weights.empty(); ++n)
    result.weights[row + n * queries.rows] = n < count ? weights[n] : 0.0;
  for (std::size_t o = 0; o < training.outputs; ++o)
    forecast_output(training, o, rows, weights, scratch, row, queries.rows, result);
}

// The forecast of a row when there is no training row: NaN triples.
void forecast_without_training(const Triples& queries, std::size_t outputs, std::size_t first, std::size_t count,
                               const Forecast& result) {
  for (std::size_t o = 0; o < outputs; ++o)
    for (std::size_t row = first; row < first + count; ++row) {
      const std::size_t at = row + o * queries.rows;
      result.classes[at] = nan;
      result.memberships[at] = 0.5;
      result.sides[at] = nan;
    }
}

template <class T>
std::span<T> block(std::size_t count) {
  return host::obtain_uninitialised_span<T>(std::max<std::size_t>(count, 1)).first(count);
}

}  // namespace

std::size_t neighbor_count(std::size_t k, std::size_t training_rows) noexcept { return std::min(k, training_rows); }

PreparedTraining prepare_training(const Training& training) {
  const Triples& triples = training.triples;
  const std::size_t rows = triples.rows;
  const std::size_t inputs = training.inputs;
  PreparedTraining prepared{training, block<std::uint32_t>(rows), block<double>(rows * inputs),
                            block<double>(rows * inputs), 0};
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t j = 0; j < inputs; ++j) {
      const std::size_t at = r + j * rows;
      prepared.positions[r * inputs + j] = position_of(triples.classes[at], triples.memberships[at], triples.sides[at]);
    }
    // A row with a NaN input class equals no forecast row's classes.
    if (!has_nan_class(triples, r, inputs)) prepared.grouped[prepared.group_rows++] = static_cast<std::uint32_t>(r);
  }
  const auto grouped = prepared.grouped.first(prepared.group_rows);
  std::sort(grouped.begin(), grouped.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (std::size_t j = 0; j < inputs; ++j) {
      const double x = class_at(triples, a, j);
      const double y = class_at(triples, b, j);
      if (x < y) return true;
      if (y < x) return false;
    }
    return a < b;
  });
  for (std::size_t g = 0; g < prepared.group_rows; ++g)
    std::copy_n(prepared.positions.begin() + static_cast<std::ptrdiff_t>(grouped[g] * inputs), inputs,
                prepared.grouped_positions.begin() + static_cast<std::ptrdiff_t>(g * inputs));
  return prepared;
}

void release_training(const PreparedTraining& prepared) {
  host::release_block(prepared.grouped.data());
  host::release_block(prepared.positions.data());
  host::release_block(prepared.grouped_positions.data());
}

ScratchSet obtain_scratch(std::size_t workers, std::size_t training_rows, std::size_t inputs, std::size_t neighbors) {
  ScratchSet set;
  set.workers = std::clamp<std::size_t>(workers, 1, most_workers);
  const std::size_t count = neighbor_count(neighbors, training_rows);
  for (std::size_t w = 0; w < set.workers; ++w)
    set.each[w] = {block<Candidate>(training_rows), block<Candidate>(count), block<double>(count),
                   block<std::uint32_t>(count),     block<double>(count),    block<double>(inputs)};
  return set;
}

void release_scratch(const ScratchSet& scratch) {
  for (std::size_t w = 0; w < scratch.workers; ++w) {
    const Scratch& each = scratch.each[w];
    host::release_block(each.candidates.data());
    host::release_block(each.classes.data());
    host::release_block(each.classes_of_output.data());
    host::release_block(each.rows.data());
    host::release_block(each.weights.data());
    host::release_block(each.query.data());
  }
}

void forecast_rows(const PreparedTraining& prepared, const Triples& queries, std::size_t k, std::size_t first,
                   std::size_t count, const Scratch& scratch, const Forecast& result) {
  if (prepared.training.triples.rows == 0) {
    forecast_without_training(queries, prepared.training.outputs, first, count, result);
    return;
  }
  for (std::size_t row = first; row < first + count; ++row) forecast_row(prepared, queries, k, row, scratch, result);
}

std::size_t forecast_workers(std::size_t threads, std::size_t rows) noexcept {
  const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
  return std::clamp<std::size_t>(std::min(threads, items), 1, most_workers);
}

void forecast_all(const PreparedTraining& prepared, const Triples& queries, std::size_t k, const ScratchSet& scratch,
                  const Forecast& result) {
  const std::size_t rows = queries.rows;
  if (scratch.workers <= 1) {
    forecast_rows(prepared, queries, k, 0, rows, scratch.each[0], result);
    return;
  }
  const std::size_t items = (rows + rows_per_item - 1) / rows_per_item;
  mask_search::ThreadCrew crew(scratch.workers);
  crew.run_batch(
      items, 1, std::min(crew.workers(), scratch.workers), nullptr, [&](std::size_t worker, std::size_t item) {
        const std::size_t first = item * rows_per_item;
        forecast_rows(prepared, queries, k, first, std::min(rows_per_item, rows - first), scratch.each[worker], result);
      });
}

}  // namespace forecast
