// Gateway of qualitative_neighbors: checks the counts, the global
// search_threads and the eight to ten inputs in their order, creates the outputs,
// obtains the work blocks, forecasts and releases the blocks. Every fault is
// raised by qualitative_neighbors_gateway itself, once every other scope has been left,
// as "qualitative_neighbors:<reason>"; so is the user's interrupt, which the
// forecast asks about on the calling thread.
#include "forecast/neighbors_gateway.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/arg_helpers.h"
#include "common/int_conversion.h"
#include "common/system_resources.h"
#include "forecast/neighbor_forecast.h"
#include "forecast/neighbors_faults.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/interrupt.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"

namespace forecast {

namespace {

using common::HostMatrix;
using host::Fault;

enum Input {
  IN_CLASS = 0,
  IN_MEMBERSHIP = 1,
  IN_SIDE = 2,
  IN_INPUTS = 3,
  IN_NEW_CLASS = 4,
  IN_NEW_MEMBERSHIP = 5,
  IN_NEW_SIDE = 6,
  IN_NEIGHBORS = 7,
  IN_ROWS = 8,
  IN_VALUES = 9,
  INPUT_COUNT = 10
};
enum Output {
  OUT_CLASS = 0,
  OUT_MEMBERSHIP = 1,
  OUT_SIDE = 2,
  OUT_NEIGHBORS = 3,
  OUT_WEIGHTS = 4,
  OUT_UNSEEN = 5,
  OUT_MEANS = 6,
  OUTPUT_COUNT = 7
};

// The most threads a forecast uses, whatever the machine or the global says.
constexpr std::size_t most_threads = most_workers;

// The checked call.
struct Arguments {
  HostMatrix classes, memberships, sides;  // training, rows × (inputs + outputs)
  std::size_t inputs = 0;
  HostMatrix new_classes, new_memberships, new_sides;  // forecast rows × inputs
  std::size_t neighbors = 0;                           // the largest of K
  const mxArray* counts = nullptr;                     // K, checked
  HostMatrix values;                                   // VALUES: rows of C × columns, or none
  std::size_t threads = 1;
  std::size_t first = 0;  // the run of training rows forecast from, from 0
  std::size_t count = 0;
};

// The threads of a forecast, as a search takes them: the global search_threads
// truncated toward zero; when it is absent, empty or 0, every CPU the process
// may run on; at most most_threads.
Fault read_threads(std::size_t& threads) {
  const host::GlobalRead read = host::read_global("search_threads");
  double requested = 0.0;
  if (read.declared && !(read.real_double && (read.rows == 0 || read.cols == 0))) {
    if (!read.real_double || read.rows != 1 || read.cols != 1) return faults::search_threads_not_scalar;
    if (std::isnan(read.first) || read.first < 0.0) return faults::negative_search_threads;
    requested = read.first;
  }
  const std::int32_t count = common::truncate_to_int32(requested);
  threads = std::min(count == 0 ? common::usable_cpus() : static_cast<std::size_t>(count), most_threads);
  return host::no_fault;
}

// A real double matrix of the size of `like` into `matrix`.
bool fetch_alike(const mxArray* array, const HostMatrix& like, HostMatrix& matrix) {
  if (!host::is_real_double(array)) return false;
  matrix = common::fetch_matrix(array);
  return matrix.rows == like.rows && matrix.cols == like.cols;
}

// A real double scalar that is a whole number from `low` to `high`.
bool whole_number(const mxArray* array, std::int32_t low, std::size_t high, std::size_t& value) {
  if (!host::is_real_double(array) || mxGetNumberOfElements(array) != 1) return false;
  const double given = host::real_values(array)[0];
  const std::int32_t whole = common::truncate_to_int32(given);
  if (static_cast<double>(whole) != given || whole < low) return false;
  value = static_cast<std::size_t>(whole);
  return value <= high;
}

// K: a whole number from 1 up, or a vector of them; `largest` the largest.
bool check_counts(const mxArray* array, std::size_t& largest) {
  if (!host::is_real_double(array) || mxGetNumberOfElements(array) == 0) return false;
  if (mxGetM(array) != 1 && mxGetN(array) != 1) return false;
  const double* given = host::real_values(array);
  largest = 0;
  for (std::size_t i = 0; i < mxGetNumberOfElements(array); ++i) {
    const std::int32_t whole = common::truncate_to_int32(given[i]);
    if (static_cast<double>(whole) != given[i] || whole < 1) return false;
    largest = std::max(largest, static_cast<std::size_t>(whole));
  }
  return true;
}

// C, then M and S of its size.
Fault check_training(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_CLASS])) return faults::class_not_real_double;
  arguments.classes = common::fetch_matrix(prhs[IN_CLASS]);
  if (!fetch_alike(prhs[IN_MEMBERSHIP], arguments.classes, arguments.memberships))
    return faults::membership_not_real_double;
  if (!fetch_alike(prhs[IN_SIDE], arguments.classes, arguments.sides)) return faults::side_not_real_double;
  if (!whole_number(prhs[IN_INPUTS], 1, arguments.classes.cols, arguments.inputs)) return faults::bad_inputs;
  if (arguments.classes.rows > std::numeric_limits<std::uint32_t>::max()) return faults::too_many_rows;
  return host::no_fault;
}

// NEW_CLASS with INPUTS columns, then NEW_MEMBERSHIP and NEW_SIDE of its size.
Fault check_new_rows(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_NEW_CLASS])) return faults::new_class_not_real_double;
  arguments.new_classes = common::fetch_matrix(prhs[IN_NEW_CLASS]);
  if (arguments.new_classes.cols != arguments.inputs) return faults::new_class_not_real_double;
  if (!fetch_alike(prhs[IN_NEW_MEMBERSHIP], arguments.new_classes, arguments.new_memberships))
    return faults::new_membership_not_real_double;
  if (!fetch_alike(prhs[IN_NEW_SIDE], arguments.new_classes, arguments.new_sides))
    return faults::new_side_not_real_double;
  return host::no_fault;
}

// ROWS, [FIRST, LAST]: whole numbers with 1 <= FIRST <= LAST <= the rows of C.
Fault check_rows(const mxArray* array, Arguments& arguments) {
  if (!host::is_real_double(array) || mxGetNumberOfElements(array) != 2) return faults::bad_rows;
  const double* given = host::real_values(array);
  const std::int32_t first = common::truncate_to_int32(given[0]);
  const std::int32_t last = common::truncate_to_int32(given[1]);
  if (static_cast<double>(first) != given[0] || static_cast<double>(last) != given[1]) return faults::bad_rows;
  if (first < 1 || last < first || static_cast<std::size_t>(last) > arguments.classes.rows) return faults::bad_rows;
  arguments.first = static_cast<std::size_t>(first) - 1;
  arguments.count = static_cast<std::size_t>(last - first) + 1;
  return host::no_fault;
}

Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Arguments& arguments) {
  if (nrhs < INPUT_COUNT - 2 || nrhs > INPUT_COUNT) return faults::wrong_input_count;
  if (nlhs > OUTPUT_COUNT) return faults::wrong_output_count;
  if (const Fault fault = read_threads(arguments.threads)) return fault;
  if (const Fault fault = check_training(prhs, arguments)) return fault;
  if (const Fault fault = check_new_rows(prhs, arguments)) return fault;
  if (!check_counts(prhs[IN_NEIGHBORS], arguments.neighbors)) return faults::bad_neighbors;
  arguments.counts = prhs[IN_NEIGHBORS];
  if (arguments.new_classes.rows != 0 && arguments.classes.rows == 0) return faults::no_training;
  arguments.count = arguments.classes.rows;
  // ROWS empty: all rows, for a call that gives VALUES.
  if (nrhs > IN_ROWS && !(host::is_real_double(prhs[IN_ROWS]) && mxGetNumberOfElements(prhs[IN_ROWS]) == 0))
    if (const Fault fault = check_rows(prhs[IN_ROWS], arguments)) return fault;
  if (nrhs > IN_VALUES) {
    if (!host::is_real_double(prhs[IN_VALUES])) return faults::bad_values;
    arguments.values = common::fetch_matrix(prhs[IN_VALUES]);
    if (arguments.values.rows != arguments.classes.rows) return faults::bad_values;
  }
  return host::no_fault;
}

// The neighbour counts of K, where it holds more than one (none otherwise:
// the forecast of K alone), in a work block; release_counts gives it back.
std::span<const std::size_t> obtain_counts(const mxArray* array) {
  const std::size_t count = mxGetNumberOfElements(array);
  if (count <= 1) return {};
  const std::span<std::size_t> counts = host::obtain_uninitialised_span<std::size_t>(count);
  const double* given = host::real_values(array);
  for (std::size_t i = 0; i < count; ++i) counts[i] = static_cast<std::size_t>(common::truncate_to_int32(given[i]));
  return counts;
}

void release_counts(std::span<const std::size_t> counts) {
  if (!counts.empty()) host::release_block(const_cast<std::size_t*>(counts.data()));
}

Triples triples_of(const HostMatrix& classes, const HostMatrix& memberships, const HostMatrix& sides) {
  return {classes.data, memberships.data, sides.data, classes.rows, classes.rows};
}

// The training rows FIRST to LAST, read in place.
Triples training_rows(const Arguments& arguments) {
  const Triples all = triples_of(arguments.classes, arguments.memberships, arguments.sides);
  if (all.rows == 0) return all;
  return {all.classes.subspan(arguments.first), all.memberships.subspan(arguments.first),
          all.sides.subspan(arguments.first), arguments.count, all.rows};
}

// The outputs asked for (the first also when none is); a forecast triple
// that is not asked for goes to a work block instead, the neighbours' rows
// and weights nowhere.
struct Outputs {
  Forecast result;
  std::array<double*, 3> blocks{};  // the work blocks of triples not asked for
};

Outputs create_outputs(int nlhs, mxArray* plhs[], const Arguments& arguments) {
  const std::size_t rows = arguments.new_classes.rows;
  const std::size_t forecasts = mxGetNumberOfElements(arguments.counts);
  const std::size_t outputs = (arguments.classes.cols - arguments.inputs) * forecasts;
  const std::size_t count = neighbor_count(arguments.neighbors, arguments.count);
  const int asked = std::max(nlhs, 1);  // the first is the host's ans without one
  Outputs created;
  const std::array<std::span<double>*, 3> triples{&created.result.classes, &created.result.memberships,
                                                  &created.result.sides};
  for (int o = OUT_CLASS; o <= OUT_SIDE; ++o) {
    const auto slot = static_cast<std::size_t>(o);
    if (o < asked) {
      *triples[slot] = host::create_unfilled_output(plhs[o], rows, outputs);
    } else {
      *triples[slot] = host::obtain_uninitialised_span<double>(std::max<std::size_t>(rows * outputs, 1));
      created.blocks[slot] = triples[slot]->data();
      *triples[slot] = triples[slot]->first(rows * outputs);
    }
  }
  if (asked > OUT_NEIGHBORS)
    created.result.neighbor_rows = host::create_unfilled_output(plhs[OUT_NEIGHBORS], rows, count);
  if (asked > OUT_WEIGHTS) created.result.weights = host::create_unfilled_output(plhs[OUT_WEIGHTS], rows, count);
  if (asked > OUT_UNSEEN) created.result.unseen = host::create_unfilled_output(plhs[OUT_UNSEEN], rows, 1);
  if (asked > OUT_MEANS) {
    created.result.measured = {arguments.values.data, arguments.values.rows, arguments.values.cols};
    created.result.means = host::create_unfilled_output(plhs[OUT_MEANS], rows, arguments.values.cols * forecasts);
  }
  return created;
}

void release_outputs(const Outputs& outputs) {
  for (double* block : outputs.blocks)
    if (block != nullptr) host::release_block(block);
}

// The forecast of every row, with the grouping and scratch obtained and
// released around it; false where an interrupt stopped it.
bool forecast_call(const Arguments& arguments, const Forecast& result) {
  const std::size_t outputs = arguments.classes.cols - arguments.inputs;
  const Training training{training_rows(arguments), arguments.inputs, outputs, arguments.first};
  const Triples queries = triples_of(arguments.new_classes, arguments.new_memberships, arguments.new_sides);
  const Prepared prepared = prepare(training, queries);
  const ScratchSet scratch = obtain_scratch(forecast_workers(arguments.threads, queries.rows), training.triples.rows,
                                            training.inputs, arguments.neighbors);
  const bool complete = forecast_all(prepared, queries, arguments.neighbors, scratch, result, host::interrupt_pending);
  release_scratch(scratch);
  release(prepared);
  return complete;
}

// How the call ends: with a fault, interrupted, or neither.
struct CallEnd {
  Fault fault;
  bool interrupted = false;
};

// The whole call but the raising of its fault or interrupt.
CallEnd run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  Arguments arguments;
  if (const Fault fault = check_call(nlhs, nrhs, prhs, arguments)) return {fault};
  Outputs outputs = create_outputs(nlhs, plhs, arguments);
  outputs.result.counts = obtain_counts(arguments.counts);
  const bool complete = forecast_call(arguments, outputs.result);
  release_counts(outputs.result.counts);
  release_outputs(outputs);
  return {host::no_fault, !complete};
}

}  // namespace

void qualitative_neighbors_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const CallEnd end = run_call(nlhs, plhs, nrhs, prhs);
  if (end.interrupted) host::raise_interrupt();
  if (end.fault) host::raise_fault(faults::plugin, end.fault);
}

}  // namespace forecast
