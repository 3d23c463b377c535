// Gateway of mexquendel: reads the globals, checks the inputs in a fixed order,
// creates the five outputs and the work blocks, runs the search, releases the blocks.
// Every fault, and the user's interrupt, is raised by mexquendel_gateway
// itself, once the checking and searching code has returned and every block
// is released, so that no scope is left open when the call ends; faults and
// warnings go to the host as "mexquendel:<reason>".
#include "mask_search/mexquendel_gateway.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "common/int_conversion.h"
#include "common/system_resources.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/interrupt.h"
#include "host/progress.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"
#include "mask_search/level_search.h"
#include "mask_search/mexquendel_faults.h"
#include "mask_search/progress_meter.h"
#include "mask_search/search_driver.h"

namespace mask_search {

namespace {

using host::Fault;

// The argument slots of a level search.
enum Input { IN_CLASS = 0, IN_MEMBERSHIP = 1, IN_MASK = 2, IN_MAX_COMP = 3 };
enum Output {
  OUT_BEST_MASK = 0,
  OUT_LEVEL_ENTROPY = 1,
  OUT_LEVEL_REDUCTION = 2,
  OUT_LEVEL_QUALITY = 3,
  OUT_LEVEL_MASKS = 4,
  OUTPUT_COUNT = 5
};

// A host global of the search and its faults.
struct GlobalName {
  const char* name;
  const faults::GlobalFaults& faults;
};

constexpr GlobalName qualms_global{"qualms", faults::qualms};
constexpr GlobalName repo_global{"repo", faults::repo};
constexpr GlobalName meth_search_global{"meth_search", faults::meth_search};
constexpr GlobalName miss_data_global{"miss_data", faults::miss_data};

// The optional global that chooses the number of evaluating threads.
constexpr const char* search_threads_name = "search_threads";
// The optional global that turns the progress line of a long search off (0) or on.
constexpr const char* search_progress_name = "search_progress";
constexpr Fault search_progress_not_scalar{"searchProgressNotScalar",
                                           "Global variable search_progress must be a real double scalar"};
// The most threads a search uses, whatever the machine or the global says.
constexpr std::size_t most_search_threads = 64;
// Searches of more candidates than this warn at their start.
constexpr std::uint64_t long_search_candidates = 1'000'000'000;

std::string long_search_warning(std::uint64_t candidates) {
  return "This search evaluates " + std::to_string(candidates) +
         " candidate masks and may take very long; press Ctrl-C to stop it, or lower MAXCOMP";
}

std::uint64_t megabytes(std::uint64_t bytes) { return bytes / 1'000'000 + (bytes % 1'000'000 != 0); }

struct GlobalValue {
  double value = 0.0;
  Fault fault;
};

// The first element of a global.
GlobalValue read_search_global(const GlobalName& global) {
  const host::GlobalRead read = host::read_global(global.name);
  if (!read.declared) return {0.0, global.faults.undeclared};
  if (!read.real_double) return {0.0, global.faults.not_real_double};
  if (read.rows == 0 || read.cols == 0) return {0.0, global.faults.empty};
  return {read.first, host::no_fault};
}

// Whether a long search shows its progress: search_progress truncated toward
// zero is not 0, or the global is absent or empty.
Fault read_progress_global(bool& progress) {
  const host::GlobalRead read = host::read_global(search_progress_name);
  progress = true;
  if (!read.declared || (read.real_double && (read.rows == 0 || read.cols == 0))) return host::no_fault;
  if (!read.real_double || read.rows != 1 || read.cols != 1) return search_progress_not_scalar;
  progress = common::truncate_to_int32(read.first) != 0;
  return host::no_fault;
}

Fault check_argument_counts(int method, int nrhs, int nlhs) {
  if (method == 1 && nrhs != 4) return faults::method_1_inputs;
  if (method == 2 && nrhs != 6) return faults::method_2_inputs;
  if (method == 3 && nrhs != 7) return faults::method_3_inputs;
  // Other methods search nothing, but inputs 1 to 4 are still checked.
  if (nrhs < 4) return faults::too_few_inputs;
  if (nlhs != OUTPUT_COUNT) return faults::wrong_output_count;
  return host::no_fault;
}

std::span<const double> data_of(const mxArray* array) {
  return {host::real_values(array), mxGetNumberOfElements(array)};
}

}  // namespace

// The threads of a search: the global search_threads truncated toward zero;
// when it is absent, empty (what a bare `global` declaration gives) or 0,
// every CPU the process may run on; at most most_search_threads.
Fault read_threads_global(std::size_t& threads) {
  const host::GlobalRead read = host::read_global(search_threads_name);
  double requested = 0.0;
  if (read.declared && !(read.real_double && (read.rows == 0 || read.cols == 0))) {
    if (!read.real_double || read.rows != 1 || read.cols != 1) return faults::search_threads_not_scalar;
    if (std::isnan(read.first) || read.first < 0.0) return faults::negative_search_threads;
    requested = read.first;
  }
  const std::int32_t count = common::truncate_to_int32(requested);
  threads = std::min(count == 0 ? common::usable_cpus() : static_cast<std::size_t>(count), most_search_threads);
  return host::no_fault;
}

Fault read_globals(Globals& globals) {
  const GlobalValue qualms = read_search_global(qualms_global);
  if (qualms.fault) return qualms.fault;
  const GlobalValue repo = read_search_global(repo_global);
  if (repo.fault) return repo.fault;
  const GlobalValue method = read_search_global(meth_search_global);
  if (method.fault) return method.fault;
  const GlobalValue miss_data = read_search_global(miss_data_global);
  if (miss_data.fault) return miss_data.fault;
  std::size_t threads = 1;
  if (const Fault fault = read_threads_global(threads)) return fault;
  bool progress = true;
  if (const Fault fault = read_progress_global(progress)) return fault;
  globals = {common::truncate_to_int32(qualms.value),
             report_mode(common::truncate_to_int32(repo.value)),
             common::truncate_to_int32(method.value),
             miss_data.value,
             threads,
             progress};
  return host::no_fault;
}

Fault check_mask(const mxArray* mask, CheckedCall& call) {
  if (!host::is_real_double(mask)) return faults::mask_not_real_double;
  call.host_data.mask_dimensions = {mxGetM(mask), mxGetN(mask)};
  call.host_data.mask = data_of(mask);
  call.counts = count_mask_entries(call.host_data.mask, call.host_data.mask_dimensions);
  if (call.counts.n_in == 0) return faults::no_inputs;
  if (call.counts.n_out == 0) return faults::no_outputs;
  return host::no_fault;
}

Fault check_max_complexity(const mxArray* max_comp, CheckedCall& call) {
  if (!host::is_real_double(max_comp)) return faults::maxcomp_not_real_double;
  if (mxGetM(max_comp) * mxGetN(max_comp) != 1) return faults::maxcomp_not_scalar;
  const std::int32_t c = common::truncate_to_int32(host::real_values(max_comp)[0]);
  if (c < 0) return faults::negative_maxcomp;
  const std::size_t entries = call.counts.n_in + call.counts.n_out;
  const auto limit = static_cast<std::size_t>(c);
  call.max_complexity = (c == 0 || limit >= entries) ? entries : limit;
  // No level to search: an output of no rows, or of a negative count, has no meaning.
  if (call.max_complexity <= call.counts.n_out) return faults::no_level_to_search;
  call.levels = call.max_complexity - call.counts.n_out;
  return host::no_fault;
}

Fault check_data(const mxArray* classes, const mxArray* memberships, CheckedCall& call) {
  const MaskDimensions dimensions = call.host_data.mask_dimensions;
  if (!host::is_real_double(classes)) return faults::class_not_real_double;
  const std::size_t recordings = mxGetM(classes);
  if (mxGetN(classes) != dimensions.cols) return faults::incompatible_mask;
  if (dimensions.rows > recordings) return faults::mask_too_deep;
  if (!host::is_real_double(memberships)) return faults::membership_not_real_double;
  if (mxGetM(memberships) != recordings) return faults::incompatible_membership;
  if (mxGetN(memberships) != dimensions.cols) return faults::incompatible_membership;
  call.host_data.recordings = recordings;
  call.host_data.classes = data_of(classes);
  call.host_data.memberships = data_of(memberships);
  return host::no_fault;
}

// The bytes of the gateway's own blocks and of the five outputs.
std::uint64_t call_bytes(const CheckedCall& call) {
  const std::uint64_t samples = std::uint64_t{call.host_data.recordings} * call.host_data.mask_dimensions.cols;
  const std::uint64_t mc = call.max_complexity;
  const std::uint64_t blocks = 2 * samples + call.counts.n_in + call.counts.n_out + 4 * mc + mc * mc;
  const MaskDimensions dimensions = call.host_data.mask_dimensions;
  const std::uint64_t mask = std::uint64_t{dimensions.rows} * dimensions.cols;
  const std::uint64_t outputs = mask + 3 * std::uint64_t{call.levels} + mask * call.levels;
  return 4 * blocks + sizeof(double) * outputs;
}

void describe_memory_shortage(const SearchPlan& plan, std::uint64_t budget, FaultText& text) {
  std::snprintf(text.text.data(), text.text.size(),
                "Out of memory: this search needs %llu MB of work memory, and %llu MB can be obtained; lower MAXCOMP "
                "or search fewer recordings",
                static_cast<unsigned long long>(megabytes(plan.needed_bytes)),
                static_cast<unsigned long long>(budget / 1'000'000));
}

// The nine call-long blocks, in this order, each of elements of 4 bytes; the
// data's two uninitialised, the others zero-filled.
WorkStorage obtain_storage(const CheckedCall& call) {
  const std::size_t samples = call.host_data.recordings * call.host_data.mask_dimensions.cols;
  const std::size_t mc = call.max_complexity;
  WorkStorage work;
  // The search writes every element of the data before it reads one.
  work.classes = host::obtain_uninitialised_span<std::int32_t>(samples);
  work.memberships = host::obtain_uninitialised_span<float>(samples);
  work.input_list = host::obtain_span<std::int32_t>(call.counts.n_in);
  work.output_list = host::obtain_span<std::int32_t>(call.counts.n_out);
  work.candidate = host::obtain_span<std::int32_t>(mc);
  work.level_entropy = host::obtain_span<float>(mc);
  work.level_reduction = host::obtain_span<float>(mc);
  work.level_quality = host::obtain_span<float>(mc);
  work.level_masks = host::obtain_span<std::int32_t>(mc * mc);
  return work;
}

// Releases the nine blocks in the order they were obtained.
void release_storage(const WorkStorage& work) {
  host::release_block(work.classes.data());
  host::release_block(work.memberships.data());
  host::release_block(work.input_list.data());
  host::release_block(work.output_list.data());
  host::release_block(work.candidate.data());
  host::release_block(work.level_entropy.data());
  host::release_block(work.level_reduction.data());
  host::release_block(work.level_quality.data());
  host::release_block(work.level_masks.data());
}

namespace {

// Steps up to the creation of the outputs: globals, then inputs in their order.
Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Globals& globals, CheckedCall& call) {
  if (const Fault fault = read_globals(globals)) return fault;
  if (const Fault fault = check_argument_counts(globals.method, nrhs, nlhs)) return fault;
  if (const Fault fault = check_mask(prhs[IN_MASK], call)) return fault;
  if (const Fault fault = check_max_complexity(prhs[IN_MAX_COMP], call)) return fault;
  if (const Fault fault = check_data(prhs[IN_CLASS], prhs[IN_MEMBERSHIP], call)) return fault;
  call.host_data.quality_switch = globals.quality_switch;
  call.host_data.report_mode = globals.report_mode;
  call.host_data.miss_data = globals.miss_data;
  return host::no_fault;
}

SearchOutputs create_outputs(mxArray* plhs[], const CheckedCall& call) {
  const MaskDimensions dimensions = call.host_data.mask_dimensions;
  SearchOutputs outputs;
  outputs.best_mask = host::create_output(plhs[OUT_BEST_MASK], dimensions.rows, dimensions.cols);
  outputs.level_entropy = host::create_output(plhs[OUT_LEVEL_ENTROPY], call.levels, 1);
  outputs.level_reduction = host::create_output(plhs[OUT_LEVEL_REDUCTION], call.levels, 1);
  outputs.level_quality = host::create_output(plhs[OUT_LEVEL_QUALITY], call.levels, 1);
  outputs.level_masks = host::create_output(plhs[OUT_LEVEL_MASKS], dimensions.rows, call.levels * dimensions.cols);
  return outputs;
}

void warn_about_report(const ReportTrouble& trouble) {
  if (trouble)
    host::raise_warning(faults::plugin, faults::report_warning_reason(trouble.kind), report_warning(trouble).c_str());
}

// A search of more candidates than anyone waits for says so before it starts.
void warn_about_length(const CheckedCall& call) {
  const std::uint64_t candidates = candidate_count(call.counts.n_in, call.levels);
  if (candidates > long_search_candidates)
    host::raise_warning(faults::plugin, faults::long_search, long_search_warning(candidates).c_str());
}

// The progress line through the host's print function, on a steady clock.
class HostProgress final : public ProgressSink {
 public:
  void show(std::string_view line) override { host::show_progress(line); }
  void end() override { host::end_progress(); }
};

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the call ends with: a fault to raise, or the interrupt.
struct CallEnd {
  Fault fault;
  FaultText text;  // the message of `fault`, where it is made for the call
  bool interrupted = false;
};

// The whole call but the raising of its fault or interrupt.
void run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  Globals globals;
  CheckedCall call;
  if (const Fault fault = check_call(nlhs, nrhs, prhs, globals, call)) {
    end.fault = fault;
    return;
  }

  // The memory of the search, checked before anything is asked of the host.
  SearchControl control{globals.threads, host::interrupt_pending};
  if (globals.method == 1) {
    control.memory_budget_bytes = common::memory_budget_bytes();
    const SearchPlan plan = plan_search(call.host_data, call.max_complexity, call_bytes(call), control);
    if (plan.threads == 0) {
      describe_memory_shortage(plan, control.memory_budget_bytes, end.text);
      end.fault = {faults::search_out_of_memory, end.text.text.data()};
      return;
    }
    control.threads = plan.threads;
  }

  const SearchOutputs outputs = create_outputs(plhs, call);
  const WorkStorage work = obtain_storage(call);
  if (globals.method == 1) {
    warn_about_length(call);
    // The line shown ends before any warning or the interrupt is raised, and
    // as the meter goes where an error of the host unwinds the call.
    HostProgress shown;
    ProgressMeter meter(call.counts.n_in, call.counts.n_out, call.levels, steady_seconds, shown);
    const SearchResult searched = run_mask_search(call.host_data, call.max_complexity, work, outputs, control,
                                                  globals.progress ? &meter : nullptr);
    meter.finish();
    end.interrupted = searched.interrupted;
    warn_about_report(searched.report_trouble);
  } else if (globals.method == 2) {
    end.fault = faults::method_2_unavailable;
  } else if (globals.method == 3) {
    end.fault = faults::method_3_unavailable;
  }
  release_storage(work);
}

}  // namespace

void mexquendel_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CallEnd end;
  run_call(nlhs, plhs, nrhs, prhs, end);
  if (end.interrupted) host::raise_interrupt();
  if (end.fault) host::raise_fault(faults::plugin, end.fault);
}

}  // namespace mask_search
