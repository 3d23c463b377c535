// Gateway of qualitative_search_beam: mexquendel's globals and checks in
// mexquendel's order, then WIDTH; the five outputs, the work blocks, the beam
// search, the blocks released. Every fault, and the user's interrupt, is
// raised by beam_search_gateway itself once every block is released; faults
// and warnings go to the host as "qualitative_search_beam:<reason>".
#include "beam_search/beam_search_gateway.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "beam_search/beam_search.h"
#include "common/int_conversion.h"
#include "common/system_resources.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/interrupt.h"
#include "host/progress.h"
#include "host/raise_fault.h"
#include "mask_search/mexquendel_faults.h"
#include "mask_search/mexquendel_gateway.h"
#include "mask_search/progress_meter.h"

namespace beam_search {

namespace {

using host::Fault;
using mask_search::CheckedCall;
using mask_search::Globals;

// Prefixes every fault and warning identifier raised here, and is also passed to the progress
// meter.
constexpr const char* plugin = "qualitative_search_beam";

// Positions in prhs. EXCHANGE comes last because it may be left out, so INPUT_COUNT - 1 is also a
// valid argument count.
enum Input {
  IN_CLASS = 0,
  IN_MEMBERSHIP = 1,
  IN_MASK = 2,
  IN_MAX_COMP = 3,
  IN_WIDTH = 4,
  IN_EXCHANGE = 5,
  INPUT_COUNT = 6
};
enum Output {
  OUT_BEST_MASK = 0,
  OUT_LEVEL_ENTROPY = 1,
  OUT_LEVEL_REDUCTION = 2,
  OUT_LEVEL_QUALITY = 3,
  OUT_LEVEL_MASKS = 4,
  OUTPUT_COUNT = 5
};

constexpr Fault not_level_search{"notLevelSearch", "The beam search needs the level search: meth_search = 1"};
constexpr Fault wrong_input_count{mask_search::faults::wrong_input_count,
                                  "qualitative_search_beam needs 5 or 6 inputs: CLASS, MEMBERSHIP, MASK, MAXCOMP, "
                                  "WIDTH, EXCHANGE"};
constexpr Fault width_not_real_double{"widthNotRealDouble", "WIDTH must be real double"};
constexpr Fault width_not_scalar{"widthNotScalar", "WIDTH must be a scalar"};
constexpr Fault width_below_one{"badWidth", "WIDTH must be 1 or more, or Inf"};
constexpr Fault exchange_not_real_double{"exchangeNotRealDouble", "EXCHANGE must be real double"};
constexpr Fault exchange_not_scalar{"exchangeNotScalar", "EXCHANGE must be a scalar"};
// The limit 2^31 - 2 is the INT32_MAX - 1 that check_exchange passes on; the two must change
// together.
constexpr Fault bad_exchange{"badExchange", "EXCHANGE must be a whole number from 0 to 2^31 - 2"};

// Searches of more masks than this warn at their start, as mexquendel's do.
constexpr std::uint64_t long_search_masks = 1'000'000'000;

// Rounds up: 1'000'000 bytes give 1 and 1'000'001 give 2. Testing the remainder, instead of adding
// 999'999 first, cannot overflow near the largest value.
std::uint64_t megabytes(std::uint64_t bytes) { return bytes / 1'000'000 + (bytes % 1'000'000 != 0); }

// WIDTH truncated toward zero; from the largest 32-bit value up, Inf
// included, every mask of every level.
Fault check_width(const mxArray* width, std::uint64_t& masks) {
  if (!host::is_real_double(width)) return width_not_real_double;
  // An empty array has no elements and is refused here, before element 0 is read.
  if (mxGetNumberOfElements(width) != 1) return width_not_scalar;
  const double value = host::real_values(width)[0];
  // NaN needs its own test because it compares false with 1.0. The range is tested before
  // truncation, so 0.5 is refused while 1.9 passes and becomes 1.
  if (std::isnan(value) || value < 1.0) return width_below_one;
  const std::int32_t whole = common::truncate_to_int32(value);
  // A WIDTH of 2147483646 is still taken literally; one more switches to full_width.
  masks = whole == INT32_MAX ? full_width : static_cast<std::uint64_t>(whole);
  return host::no_fault;
}

// EXCHANGE, a whole number of masks from 0 below the largest 32-bit value.
Fault check_exchange(const mxArray* exchange, std::uint64_t& masks) {
  if (!host::is_real_double(exchange)) return exchange_not_real_double;
  if (mxGetNumberOfElements(exchange) != 1) return exchange_not_scalar;
  if (!common::read_whole_number(host::real_values(exchange)[0], INT32_MAX - 1, masks)) return bad_exchange;
  return host::no_fault;
}

// Globals, the method and the counts of arguments, then the inputs in
// mexquendel's order, then WIDTH and EXCHANGE.
Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Globals& globals, CheckedCall& call, BeamWidth& width) {
  if (const Fault fault = mask_search::read_globals(globals)) return fault;
  if (globals.method != 1) return not_level_search;
  // Must precede every use of prhs by position, since entries past nrhs do not exist.
  if (nrhs != INPUT_COUNT - 1 && nrhs != INPUT_COUNT) return wrong_input_count;
  if (nlhs != OUTPUT_COUNT) return mask_search::faults::wrong_output_count;
  if (const Fault fault = mask_search::check_mask(prhs[IN_MASK], call)) return fault;
  if (const Fault fault = mask_search::check_max_complexity(prhs[IN_MAX_COMP], call)) return fault;
  if (const Fault fault = mask_search::check_data(prhs[IN_CLASS], prhs[IN_MEMBERSHIP], call)) return fault;
  if (const Fault fault = check_width(prhs[IN_WIDTH], width.width)) return fault;
  // Without EXCHANGE, width.exchange keeps the caller's 0, which means no exchange rounds.
  if (nrhs == INPUT_COUNT)
    if (const Fault fault = check_exchange(prhs[IN_EXCHANGE], width.exchange)) return fault;
  // Planning and searching read these settings from host_data, so they must be in place before
  // either starts.
  call.host_data.quality_switch = globals.quality_switch;
  call.host_data.report_mode = globals.report_mode;
  call.host_data.miss_data = globals.miss_data;
  return host::no_fault;
}

mask_search::SearchOutputs create_outputs(mxArray* plhs[], const CheckedCall& call) {
  const mask_search::MaskDimensions dimensions = call.host_data.mask_dimensions;
  mask_search::SearchOutputs outputs;
  outputs.best_mask = host::create_output(plhs[OUT_BEST_MASK], dimensions.rows, dimensions.cols);
  outputs.level_entropy = host::create_output(plhs[OUT_LEVEL_ENTROPY], call.levels, 1);
  outputs.level_reduction = host::create_output(plhs[OUT_LEVEL_REDUCTION], call.levels, 1);
  outputs.level_quality = host::create_output(plhs[OUT_LEVEL_QUALITY], call.levels, 1);
  // The masks of the levels lie side by side: 3 levels of 4 x 5 masks make a 4 x 15 matrix.
  outputs.level_masks = host::create_output(plhs[OUT_LEVEL_MASKS], dimensions.rows, call.levels * dimensions.cols);
  return outputs;
}

// The progress line through the host's print function, on a steady clock.
class HostProgress final : public mask_search::ProgressSink {
 public:
  void show(std::string_view line) override { host::show_progress(line); }
  void end() override { host::end_progress(); }
};

// Only differences between two readings mean anything; a steady clock keeps them from going
// negative when the system time is changed.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the call ends with: a fault to raise, or the interrupt.
struct CallEnd {
  Fault fault;
  mask_search::FaultText text;
  bool interrupted = false;
};

// Records how the call ended in `end` and returns normally, so that its vectors and progress
// objects are destroyed before beam_search_gateway raises anything.
void run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  Globals globals;
  CheckedCall call;
  BeamWidth width{1, 0};
  if (const Fault fault = check_call(nlhs, nrhs, prhs, globals, call, width)) {
    end.fault = fault;
    return;
  }

  // The memory of the search, checked before anything is asked of the host.
  SearchControl control{globals.threads, host::interrupt_pending};
  control.memory_budget_bytes = common::memory_budget_bytes();
  const mask_search::SearchPlan plan =
      plan_beam_search(call.host_data, call.max_complexity, width, mask_search::call_bytes(call), control);
  // Zero threads means that the search does not fit the budget. The need is rounded up and the
  // budget down, so a need above the budget never shows as the smaller number.
  if (plan.threads == 0) {
    std::snprintf(end.text.text.data(), end.text.text.size(),
                  "Out of memory: this search needs %llu MB of work memory, and %llu MB can be obtained; lower WIDTH "
                  "or MAXCOMP, or search fewer recordings",
                  static_cast<unsigned long long>(megabytes(plan.needed_bytes)),
                  static_cast<unsigned long long>(control.memory_budget_bytes / 1'000'000));
    end.fault = {mask_search::faults::search_out_of_memory, end.text.text.data()};
    return;
  }
  // The search runs on the planned thread count, because work memory depends on the number of
  // workers.
  control.threads = plan.threads;

  // Nothing is created for the host before this point, so a refused call leaves plhs untouched.
  const mask_search::SearchOutputs outputs = create_outputs(plhs, call);
  const mask_search::WorkStorage work = mask_search::obtain_storage(call);
  // Upper bounds, not exact counts. With 10 candidate inputs, width 3 and no exchange, three
  // levels give 10, min(45, 3·9) = 27 and min(120, 3·8) = 24, 61 in all.
  const std::vector<std::uint64_t> bounds = level_bounds(call.counts.n_in, call.levels, width);
  std::uint64_t masks = 0;
  // The sum stops at UINT64_MAX instead of wrapping, as a wrapped total could fall below the
  // warning threshold.
  for (const std::uint64_t level : bounds) masks = level > UINT64_MAX - masks ? UINT64_MAX : masks + level;
  if (masks > long_search_masks)
    host::raise_warning(plugin, mask_search::faults::long_search,
                        ("This search evaluates up to " + std::to_string(masks) +
                         " candidate masks and may take very long; press Ctrl-C to stop it, or lower WIDTH or MAXCOMP")
                            .c_str());
  // Declared before the meter that is given it, so it is destroyed after it.
  HostProgress shown;
  mask_search::ProgressMeter meter(bounds, call.counts.n_out, steady_seconds, shown, plugin);
  // The meter observes the search only if the progress global is set, but the level callback
  // always runs, replacing each level's bound with its actual mask count.
  const mask_search::SearchResult searched = run_beam_search(
      call.host_data, call.max_complexity, width, work, outputs, control, globals.progress ? &meter : nullptr,
      [&](std::size_t level, std::uint64_t count) { meter.set_level_total(level, count); });
  meter.finish();
  // An interrupt is only noted here, so the storage below is still released; the caller raises it
  // afterwards.
  end.interrupted = searched.interrupted;
  if (searched.report_trouble)
    host::raise_warning(plugin, mask_search::faults::report_warning_reason(searched.report_trouble.kind),
                        mask_search::report_warning(searched.report_trouble).c_str());
  mask_search::release_storage(work);
}

}  // namespace

// `end` lives here so that a fault's text is still valid when it is raised. A fault and an
// interrupt never come together: run_call returns on a fault before the search starts.
void beam_search_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CallEnd end;
  run_call(nlhs, plhs, nrhs, prhs, end);
  if (end.interrupted) host::raise_interrupt();
  if (end.fault) host::raise_fault(plugin, end.fault);
}

}  // namespace beam_search
