// Gateway of the significance test: reads the globals and checks the inputs
// as mexquendel does, then N, the surrogate, the seed, the named mask, the
// part, the shift's room and its columns, in that order and before anything is written;
// runs the measured search as mexquendel runs it, REPORT.DAT included, and
// the surrogates' searches, which write no report. Every fault and the
// user's interrupt are raised once every block is released.
#include "significance/significance_gateway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/int_conversion.h"
#include "common/system_resources.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/interrupt.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"
#include "mask_search/combinations.h"
#include "mask_search/mexquendel_faults.h"
#include "mask_search/mexquendel_gateway.h"
#include "mask_search/search_driver.h"
#include "significance/significance_faults.h"
#include "significance/surrogate_search.h"

namespace significance {

namespace {

using host::Fault;
using mask_search::CheckedCall;
using mask_search::FaultText;
using mask_search::MaskDimensions;

// Positions in prhs. A call must pass exactly INPUT_COUNT arguments, so an optional one (the named
// mask, the part) is passed as an empty real double array, not left out.
enum Input {
  IN_CLASS = 0,
  IN_MEMBERSHIP = 1,
  IN_MASK = 2,
  IN_MAX_COMP = 3,
  IN_COUNT = 4,
  IN_KIND = 5,
  IN_SEED = 6,
  IN_NAMED = 7,
  IN_PART = 8,
  INPUT_COUNT = 9
};
// OUT_SEARCH is the first of five consecutive outputs of the measured search (2 to 6), hence
// WHOLE_OUTPUTS = 2 + 5 = 7. A part returns at most the first two.
enum Output { OUT_SURROGATES = 0, OUT_NAMED = 1, OUT_SEARCH = 2, WHOLE_OUTPUTS = 7, PART_OUTPUTS = 2 };

// A part gives its table, and the named mask's quality when asked for.
bool part_outputs(int nlhs) { return nlhs == 1 || nlhs == PART_OUTPUTS; }

// The largest int32: a value checked against it keeps its worth through truncate_to_int32.
constexpr double most_surrogates = 2147483647.0;

// A real double scalar that is a whole number from `low` to `high`.
bool whole_scalar(const mxArray* array, double low, double high, double& value) {
  // Type and element count are tested first, because the next line reads element 0.
  if (!host::is_real_double(array) || mxGetNumberOfElements(array) != 1) return false;
  value = host::real_values(array)[0];
  // A NaN fails both comparisons and an infinity fails one of the finite bounds, so neither
  // passes. `value` is already written when this returns false; callers use it only on true.
  return value >= low && value <= high && value == std::trunc(value);
}

// What the surrogates' checks give.
struct SurrogateCall {
  std::uint64_t count = 0;  // N
  SurrogateKind kind = SurrogateKind::shuffle;
  std::uint32_t seed = 0;
  // PART's FIRST counts from 1, so one less than given; 0 for a whole call.
  std::uint64_t first = 0;  // the part's first surrogate, from 0
  // How many surrogates this call searches: N for a whole call, COUNT for a part, which may be 0.
  std::uint64_t searched = 0;
  bool whole = true;
  // This order lets one list serve as a candidate: the first `named_inputs` positions are the
  // inputs, the rest the outputs.
  std::vector<std::int32_t> named;  // positions: inputs, then outputs; empty when none is named
  std::size_t named_inputs = 0;
};

// A named mask of the candidates: its size, its inputs where the
// candidates' are, and exactly their outputs.
Fault check_named(const mxArray* named, const CheckedCall& call, SurrogateCall& surrogates) {
  // An empty array means no mask is named. `named` then stays empty, which later makes run_call
  // pass a null mask to the search.
  if (host::is_real_double(named) && mxGetNumberOfElements(named) == 0) return host::no_fault;
  const MaskDimensions dimensions = call.host_data.mask_dimensions;
  if (!host::is_real_double(named) || mxGetM(named) != dimensions.rows || mxGetN(named) != dimensions.cols)
    return faults::not_a_candidate;
  // The size test above comes first, so that the values can be counted and listed with the
  // candidates' dimensions.
  const std::span<const double> values{host::real_values(named), mxGetNumberOfElements(named)};
  const mask_search::CandidateCounts counts = mask_search::count_mask_entries(values, dimensions);
  // Cheap refusals by count before any list is built: no input, more inputs than the search has
  // levels, or a number of outputs other than the candidates'.
  if (counts.n_in == 0 || counts.n_in > call.levels || counts.n_out != call.counts.n_out)
    return faults::not_a_candidate;
  std::vector<std::int32_t> inputs(counts.n_in), outputs(counts.n_out), candidate_inputs(call.counts.n_in),
      candidate_outputs(call.counts.n_out);
  mask_search::build_mask_lists(values, dimensions, inputs, outputs);
  mask_search::build_mask_lists(call.host_data.mask, dimensions, candidate_inputs, candidate_outputs);
  // Outputs must match position by position, inputs only be a subset. std::includes needs both
  // input lists in ascending order, so this relies on the order in which build_mask_lists writes
  // them. With candidate inputs {1, 4, 6}, the inputs {1, 6} pass and {1, 5} do not.
  if (outputs != candidate_outputs ||
      !std::includes(candidate_inputs.begin(), candidate_inputs.end(), inputs.begin(), inputs.end()))
    return faults::not_a_candidate;
  surrogates.named = inputs;
  surrogates.named.insert(surrogates.named.end(), outputs.begin(), outputs.end());
  surrogates.named_inputs = inputs.size();
  return host::no_fault;
}

// Fills `surrogates` step by step and stops at the first fault, so the order of the tests decides
// which fault a call with several gets. The part comes last because its bounds depend on N.
Fault check_surrogates(const mxArray* prhs[], const CheckedCall& call, SurrogateCall& surrogates) {
  double value = 0.0;
  if (!whole_scalar(prhs[IN_COUNT], 1.0, most_surrogates, value)) return faults::bad_surrogate_count;
  surrogates.count = static_cast<std::uint64_t>(common::truncate_to_int32(value));
  if (!whole_scalar(prhs[IN_KIND], 1.0, 2.0, value)) return faults::unknown_surrogate;
  surrogates.kind = common::truncate_to_int32(value) == 1 ? SurrogateKind::shuffle : SurrogateKind::shift;
  if (!whole_scalar(prhs[IN_SEED], 0.0, most_surrogates, value)) return faults::bad_seed;
  surrogates.seed = static_cast<std::uint32_t>(common::truncate_to_int32(value));
  if (const Fault fault = check_named(prhs[IN_NAMED], call, surrogates)) return fault;
  surrogates.searched = surrogates.count;
  const mxArray* part = prhs[IN_PART];
  if (!host::is_real_double(part)) return faults::bad_part;
  if (mxGetNumberOfElements(part) != 0) {
    const double* range = host::real_values(part);
    const auto bound = static_cast<double>(surrogates.count);
    // The ranges are written as negated conditions so that a NaN is refused too. COUNT may reach
    // to the last surrogate and no further: with N = 100 and FIRST = 91, it is at most 100 - 91 +
    // 1 = 10.
    if (mxGetNumberOfElements(part) != 2 || !(range[0] >= 1.0 && range[0] <= bound) ||
        range[0] != std::trunc(range[0]) || !(range[1] >= 0.0 && range[1] <= bound - range[0] + 1.0) ||
        range[1] != std::trunc(range[1]))
      return faults::bad_part;
    // Even a part that spans 1 to N is not whole: it gives no outputs of the measured search and
    // is held to one or two outputs.
    surrogates.whole = false;
    surrogates.first = static_cast<std::uint64_t>(common::truncate_to_int32(range[0])) - 1;
    surrogates.searched = static_cast<std::uint64_t>(common::truncate_to_int32(range[1]));
  }
  return host::no_fault;
}

// What a call ends with: a fault, with its message made for the call where
// it has numbers, or the interrupt.
struct CallEnd {
  // For the faults with numbers, the message points into `text` below, so this object must stay in
  // place until the fault is raised.
  Fault fault;
  FaultText text;
  bool interrupted = false;
};

// The bound in the message follows from its two conditions: with depth 3 the shift is at least 4
// and leaves at least 4 rows, so 2 * 3 + 2 = 8 recordings are needed.
void describe_shift_room(const CheckedCall& call, CallEnd& end) {
  const std::size_t depth = call.host_data.mask_dimensions.rows;
  std::snprintf(end.text.text.data(), end.text.text.size(),
                "A shift must be longer than the mask's depth (%zu) and leave as many rows: it needs at least %zu "
                "recordings, and the data have %zu",
                depth, 2 * depth + 2, call.host_data.recordings);
  end.fault = {faults::shift_too_long, end.text.text.data()};
}

void describe_memory(std::uint64_t needed, std::uint64_t budget, CallEnd& end) {
  const auto megabytes = [](std::uint64_t bytes) {
    // The need is rounded up and the budget below rounded down, so a need above the budget also
    // reads as larger: 1,500,000 against 1,200,000 bytes gives 2 MB and 1 MB. The remainder is
    // tested separately because adding 999,999 first could overflow for a need near the top of the
    // range.
    const std::uint64_t rounded_up = bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0);
    return static_cast<unsigned long long>(rounded_up);
  };
  std::snprintf(end.text.text.data(), end.text.text.size(),
                "Out of memory: these searches need %llu MB of work memory, and %llu MB can be obtained; lower "
                "MAXCOMP or search fewer recordings",
                megabytes(needed), static_cast<unsigned long long>(budget / 1'000'000));
  end.fault = {faults::out_of_memory, end.text.text.data()};
}

// An upper bound of the distinct classes of each column, and whether it may
// hold the missing-data class, from the host's data.
std::vector<mask_search::ColumnBound> column_bounds(const mask_search::HostData& data) {
  const std::size_t r = data.recordings, n = data.mask_dimensions.cols;
  // Narrowed to float, as the value put into search.data is, so that the bound and the search
  // compare classes with the same number.
  const double missing = static_cast<float>(data.miss_data);
  std::vector<mask_search::ColumnBound> columns(n);
  for (std::size_t v = 0; v < n; ++v) {
    // Held in 64 bits because the difference of two int32 classes can exceed int32.
    std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
    for (std::size_t t = 0; t < r; ++t) {
      const std::int32_t value = common::truncate_to_int32(data.classes[v * r + t]);
      low = std::min<std::int64_t>(low, value);
      high = std::max<std::int64_t>(high, value);
      // A missing-data value of 0 means that no class counts as missing.
      columns[v].missing = columns[v].missing || (missing != 0.0 && static_cast<double>(value) == missing);
    }
    // The distinct classes can exceed neither the span of the values nor the number of recordings:
    // classes from 2 to 5 give at most 4, while 1 and 1000 in 50 recordings are held to 50.
    columns[v].radix = static_cast<std::uint32_t>(std::min<std::int64_t>(high - low + 1, static_cast<std::int64_t>(r)));
  }
  return columns;
}

// The working forms of the data, as the measured search converts them.
void convert_data(const mask_search::HostData& data, const mask_search::WorkStorage& work) {
  // Needed for a part only, where no measured search runs to fill these blocks before the
  // surrogates read them.
  std::transform(data.classes.begin(), data.classes.end(), work.classes.begin(),
                 [](double value) { return common::truncate_to_int32(value); });
  std::transform(data.memberships.begin(), data.memberships.end(), work.memberships.begin(),
                 [](double value) { return static_cast<float>(value); });
}

// Leaves by returning, with the outcome in `end`, so that its vectors are destroyed before the
// caller raises anything. Checks come first, then the reckoning of memory, then outputs and work
// blocks, and last the searches; every fault return stands ahead of the first block obtained.
void run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  mask_search::Globals globals;
  CheckedCall call;
  SurrogateCall surrogates;
  if (const Fault fault = mask_search::read_globals(globals)) return void(end.fault = fault);
  if (globals.method != 1) return void(end.fault = faults::not_level_search);
  // Only the possible counts (1, 2 or 7) can be tested here, since PART is not yet read. The test
  // must precede the checks below, which index prhs up to IN_PART.
  if (nrhs != INPUT_COUNT || (nlhs != WHOLE_OUTPUTS && !part_outputs(nlhs))) return void(end.fault = faults::bad_call);
  if (const Fault fault = mask_search::check_mask(prhs[IN_MASK], call)) return void(end.fault = fault);
  if (const Fault fault = mask_search::check_max_complexity(prhs[IN_MAX_COMP], call)) return void(end.fault = fault);
  if (const Fault fault = mask_search::check_data(prhs[IN_CLASS], prhs[IN_MEMBERSHIP], call))
    return void(end.fault = fault);
  if (const Fault fault = check_surrogates(prhs, call, surrogates)) return void(end.fault = fault);
  // Now that PART is known, the output count must agree with it: seven for a whole call, fewer for
  // a part.
  if (surrogates.whole != (nlhs == WHOLE_OUTPUTS)) return void(end.fault = faults::bad_call);
  if (surrogates.kind == SurrogateKind::shift &&
      !shift_possible(call.host_data.recordings, call.host_data.mask_dimensions.rows))
    return describe_shift_room(call, end);
  std::vector<std::int32_t> input_list(call.counts.n_in), output_list(call.counts.n_out);
  mask_search::build_mask_lists(call.host_data.mask, call.host_data.mask_dimensions, input_list, output_list);
  // With no column to reorder, each surrogate would equal the measured data and the test would
  // compare the search with itself.
  if (reordered_columns(surrogates.kind, {input_list, output_list}, call.host_data.mask_dimensions.cols).empty())
    return void(end.fault = faults::no_other_column);
  call.host_data.quality_switch = globals.quality_switch;
  // A part runs no measured search, so it has no report to write.
  call.host_data.report_mode = surrogates.whole ? globals.report_mode : mask_search::ReportMode::none;
  call.host_data.miss_data = globals.miss_data;

  // The memory of both searches, reckoned before anything is asked of the host.
  const std::size_t levels = call.levels;
  // Bytes of the result table in doubles; `held` adds the same number of floats for `best`. With 5
  // levels and 1000 surrogates that is 40,000 and 20,000 bytes. Both searches are planned with
  // `held` counted in.
  const std::uint64_t table_bytes = mask_search::saturating_product(levels, surrogates.searched) * sizeof(double);
  const std::uint64_t held = mask_search::call_bytes(call) + table_bytes +
                             mask_search::saturating_product(levels, surrogates.searched) * sizeof(float);
  mask_search::SearchControl control{globals.threads, host::interrupt_pending};
  control.memory_budget_bytes = common::memory_budget_bytes();
  if (surrogates.whole) {
    const mask_search::SearchPlan plan = mask_search::plan_search(call.host_data, call.max_complexity, held, control);
    // No threads in the plan means that the measured search does not fit the budget even at its
    // smallest.
    if (plan.threads == 0) return describe_memory(plan.needed_bytes, control.memory_budget_bytes, end);
    // Limits the measured search; the surrogates' workers are reckoned below from globals.threads
    // instead.
    control.threads = plan.threads;
  }
  SurrogateSearch search;
  search.lists = {input_list, output_list};
  // A mask cannot have more inputs than there are candidates: 5 levels with 3 candidate inputs
  // leave 3 to search. The result table still has a row for each of the 5.
  search.levels = std::min(levels, call.counts.n_in);
  search.quality_switch = globals.quality_switch;
  search.kind = surrogates.kind;
  search.seed = surrogates.seed;
  search.first = surrogates.first;
  search.count = static_cast<std::size_t>(surrogates.searched);
  const MaskDimensions dimensions = call.host_data.mask_dimensions;
  // The two empty spans are the classes and memberships. They are set once the work blocks are
  // filled; until then only the sizes are used, to reckon memory.
  search.data = {{},
                 {},
                 call.host_data.recordings,
                 dimensions.cols,
                 dimensions.rows,
                 static_cast<float>(call.host_data.miss_data)};
  const std::vector<mask_search::ColumnBound> bounds = column_bounds(call.host_data);
  const std::size_t workers = surrogate_workers(search, bounds, globals.threads, held, control.memory_budget_bytes);
  // Not even one worker fits, so the message states the need of a single one on top of what the
  // call holds.
  if (workers == 0)
    return describe_memory(
        held + surrogate_work_bytes(search.data, bounds, search.lists, search.levels, 1, search.count),
        control.memory_budget_bytes, end);

  // Outputs and blocks; the measured search, then the surrogates.
  const std::span<double> table = host::create_output(plhs[OUT_SURROGATES], levels, search.count);
  // Takes the named mask's quality when the caller did not ask for it, so that named[0] can be
  // written in either case.
  double unasked = 0.0;
  const std::span<double> named =
      nlhs > OUT_NAMED ? host::create_output(plhs[OUT_NAMED], 1, 1) : std::span(&unasked, 1);
  const mask_search::WorkStorage work = mask_search::obtain_storage(call);
  // Sized by `levels`, though the search may fill fewer levels for each surrogate. Like `work`, it
  // must be released before this function ends.
  const std::span<float> best = host::obtain_span<float>(levels * search.count);
  bool searched = true;
  if (surrogates.whole) {
    mask_search::SearchOutputs outputs;
    outputs.best_mask = host::create_output(plhs[OUT_SEARCH], dimensions.rows, dimensions.cols);
    outputs.level_entropy = host::create_output(plhs[OUT_SEARCH + 1], levels, 1);
    outputs.level_reduction = host::create_output(plhs[OUT_SEARCH + 2], levels, 1);
    outputs.level_quality = host::create_output(plhs[OUT_SEARCH + 3], levels, 1);
    outputs.level_masks = host::create_output(plhs[OUT_SEARCH + 4], dimensions.rows, levels * dimensions.cols);
    const mask_search::SearchResult result =
        mask_search::run_mask_search(call.host_data, call.max_complexity, work, outputs, control);
    searched = !result.interrupted;
    // Trouble with the report is a warning only: the measured results stand and the surrogates are
    // still searched.
    if (result.report_trouble)
      host::raise_warning(faults::plugin, mask_search::faults::report_warning_reason(result.report_trouble.kind),
                          mask_search::report_warning(result.report_trouble).c_str());
  } else {
    convert_data(call.host_data, work);
  }
  // Skipped after an interrupt of the measured search. Otherwise `work` now holds the converted
  // data, from run_mask_search or convert_data, and the surrogates read it there.
  if (searched) {
    search.data.classes = work.classes;
    search.data.memberships = work.memberships;
    const NamedMask mask{surrogates.named, surrogates.named_inputs};
    // Stays NaN when no mask is named, and is then what the caller gets as that output.
    float named_quality = std::numeric_limits<float>::quiet_NaN();
    // `best` comes back packed by search.levels, while the table has `levels` rows, so the copy
    // below uses two strides. With 5 levels and 3 searched, the second surrogate's best[3] to
    // best[5] go to table[5] to table[7].
    searched =
        search_surrogates(search, workers, control, best, surrogates.named.empty() ? nullptr : &mask, named_quality);
    named[0] = named_quality;
    // Levels past the candidate inputs are searched by no mask, as in mexquendel.
    for (std::size_t j = 0; j < search.count; ++j)
      for (std::size_t k = 0; k < search.levels; ++k) table[j * levels + k] = best[j * search.levels + k];
  }
  // Reached after an interrupt as well, since that only clears `searched`; both blocks are thus
  // given back before the interrupt is raised.
  host::release_block(best.data());
  mask_search::release_storage(work);
  end.interrupted = !searched;
}

}  // namespace

// Raising is left to this outer function, where run_call's locals are gone but `end`, which holds
// the message text, is still alive. The interrupt and a fault do not occur together: run_call
// returns at a fault, before it sets `interrupted`.
void significance_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CallEnd end;
  run_call(nlhs, plhs, nrhs, prhs, end);
  if (end.interrupted) host::raise_interrupt();
  if (end.fault) host::raise_fault(faults::plugin, end.fault);
}

}  // namespace significance
