// Gateway of a search in parts: the plan, the evaluation of one part and the
// merge, behind one entry that the toolbox's m-functions call with the
// operation first (a fourth tells the memory budget). The plan checks the
// globals and the inputs as mexquendel does, a part the inputs alike and its
// own column, a merge the columns it is given; each raises its faults as
// "<function>:<reason>" once every block is released.
#include "split_search/search_parts_gateway.h"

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
#include "split_search/search_part.h"

namespace split_search {

using mask_search::build_mask_lists;
using mask_search::call_bytes;
using mask_search::candidate_count;
using mask_search::CandidateRange;
using mask_search::check_data;
using mask_search::check_mask;
using mask_search::check_max_complexity;
using mask_search::CheckedCall;
using mask_search::describe_memory_shortage;
using mask_search::FaultText;
using mask_search::Globals;
using mask_search::MaskDimensions;
using mask_search::obtain_storage;
using mask_search::plan_search;
using mask_search::read_globals;
using mask_search::read_threads_global;
using mask_search::release_storage;
using mask_search::report_warning;
using mask_search::ReportMode;
using mask_search::ReportTrouble;
using mask_search::SearchControl;
using mask_search::SearchOutputs;
using mask_search::SearchPlan;
using mask_search::WorkStorage;
namespace faults = mask_search::faults;

namespace {

using host::Fault;

// These names prefix the raised faults, so an error is told under the m-function the user called
// rather than under the one entry that serves them all.
constexpr const char* plan_plugin = "qualitative_search_plan";
constexpr const char* part_plugin = "qualitative_search_part";
constexpr const char* merge_plugin = "qualitative_search_merge";

// The values start at 1 because search_parts_gateway uses 0 for a first input that is not a real
// double scalar, and 0 must match no operation.
enum Operation { PLAN = 1, PART = 2, MERGE = 3, BUDGET = 4 };
// The inputs after the operation.
enum Input { IN_CLASS = 1, IN_MEMBERSHIP = 2, IN_MASK = 3, IN_MAX_COMP = 4, IN_PARTS = 5, IN_PART = 5 };
// These places overlap those of Input: place 3 is the mask for a plan or a part, and the result
// columns for a merge. Each enum holds only under its own operation.
enum MergeInput { IN_PART_COLUMNS = 1, IN_PART_LENGTHS = 2, IN_RESULT_COLUMNS = 3, IN_RESULT_LENGTHS = 4 };

constexpr Fault bad_operation{"badCall", "qualitative_search_parts is called by the qualitative_search_* functions"};
constexpr Fault not_level_search{"notLevelSearch", "Only the level search (meth_search = 1) can be split into parts"};
constexpr Fault parts_not_positive{"partCountNotPositive", "N must be a positive whole number"};
constexpr Fault too_many_parts{"tooManyParts", "N must not exceed 1048576 parts"};
constexpr Fault too_many_candidates{
    "tooManyCandidates", "This search has more than 2^53 candidate masks and cannot be split; lower MAXCOMP"};
constexpr Fault corrupt_part{"corruptPart", "PART is not a whole, unchanged part of a plan"};
constexpr Fault part_of_other_search{
    "otherSearch", "PART belongs to another search: the data, the mask or MAXCOMP differ from those planned"};

// The array must already be known to be real double: run_part and split_columns both test
// is_real_double before they come here.
std::span<const double> values_of(const mxArray* array) {
  return {host::real_values(array), mxGetNumberOfElements(array)};
}

// What a call ends with: a fault, with its message made for the call when
// it names a part, or the interrupt.
struct CallEnd {
  // Set together with a fault. It is read only when a fault is raised, so a call that ends well
  // may leave it null.
  const char* plugin = nullptr;
  Fault fault;
  // Holds the characters of a message made for the call, to which the fault then refers. The
  // CallEnd therefore has to live in search_parts_gateway until the fault is raised, and is handed
  // down by reference.
  FaultText text;
  // The interrupt is recorded here and raised by search_parts_gateway, after run_part has released
  // its blocks and its vectors are gone.
  bool interrupted = false;
  ReportTrouble report_trouble;  // told as a warning of the merge
};

// Returns nothing, so that a void function can record its fault and leave in one statement: return
// fail(...). The first fault found is thus the one told, and the order of the checks decides which
// that is.
void fail(CallEnd& end, const char* plugin, Fault fault) {
  end.plugin = plugin;
  end.fault = fault;
}

// The four inputs of a search, checked as mexquendel checks them.
Fault check_inputs(const mxArray* prhs[], CheckedCall& call) {
  // A call with several bad inputs is told of the mask first, then MAXCOMP, then the data. The
  // plan and the part both check through here, so they report alike.
  if (const Fault fault = check_mask(prhs[IN_MASK], call)) return fault;
  if (const Fault fault = check_max_complexity(prhs[IN_MAX_COMP], call)) return fault;
  return check_data(prhs[IN_CLASS], prhs[IN_MEMBERSHIP], call);
}

// The mask lists of a checked call.
void mask_lists(const CheckedCall& call, std::vector<std::int32_t>& input_list,
                std::vector<std::int32_t>& output_list) {
  // The counts come from check_inputs, which must have succeeded first; the lists need their full
  // size before build_mask_lists fills them.
  input_list.resize(call.counts.n_in);
  output_list.resize(call.counts.n_out);
  build_mask_lists(call.host_data.mask, call.host_data.mask_dimensions, input_list, output_list);
}

void run_plan(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  Globals globals;
  CheckedCall call;
  if (const Fault fault = read_globals(globals)) return fail(end, plan_plugin, fault);
  // The method is tested before the number of inputs, so a wrong meth_search is told even to a
  // call whose arguments are wrong too.
  if (globals.method != 1) return fail(end, plan_plugin, not_level_search);
  // The operation and five inputs: this must hold before prhs is read up to place 5.
  if (nrhs != 6 || nlhs != 1) return fail(end, plan_plugin, bad_operation);
  if (const Fault fault = check_inputs(prhs, call)) return fail(end, plan_plugin, fault);
  const mxArray* count = prhs[IN_PARTS];
  // Written as a negated >= because every comparison with NaN is false: NaN is refused here along
  // with 0 and negative values.
  if (!host::is_real_double(count) || mxGetNumberOfElements(count) != 1 || !(host::real_values(count)[0] >= 1.0))
    return fail(end, plan_plugin, parts_not_positive);
  // The bound is tested on the double, before the conversion to 32 bits, so infinity or 1e300
  // never reaches truncate_to_int32. What passes is at most 2^20 and fits.
  if (host::real_values(count)[0] > static_cast<double>(most_parts)) return fail(end, plan_plugin, too_many_parts);
  const auto parts = static_cast<std::uint64_t>(common::truncate_to_int32(host::real_values(count)[0]));
  if (candidate_count(call.counts.n_in, call.levels) > most_split_candidates)
    return fail(end, plan_plugin, too_many_candidates);

  // The settings must be in host_data before the fingerprint is taken, since it covers them.
  // run_part fills the same three fields from the part before it compares fingerprints.
  call.host_data.quality_switch = globals.quality_switch;
  call.host_data.report_mode = globals.report_mode;
  call.host_data.miss_data = globals.miss_data;
  SearchPart part;
  part.fingerprint = search_fingerprint(call.host_data, call.max_complexity);
  part.quality_switch = globals.quality_switch;
  part.report_mode = globals.report_mode;
  part.miss_data = globals.miss_data;
  part.max_complexity = call.max_complexity;
  part.mask_dimensions = call.host_data.mask_dimensions;
  mask_lists(call, part.input_list, part.output_list);
  const std::vector<CandidateRange> ranges =
      plan_ranges(search_shape(call.host_data, part.input_list, part.output_list, call.levels), parts);
  // The count is that of the ranges made, not the N asked for: N = 10 on a search of 6 candidates
  // gives 6 parts. It must be set before a part is encoded, as each column carries it.
  part.count = ranges.size();
  // One encoding gives the length of all columns. The copy below relies on this: between parts
  // only the index and the range change, and the lists that vary in length stay the same.
  const std::size_t length = encode_part(part).size();
  // The host does not fill this array, so the loop has to write all length × parts values.
  const std::span<double> out = host::create_unfilled_output(plhs[0], length, ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    part.index = i + 1;
    part.range = ranges[i];
    const std::vector<double> column = encode_part(part);
    // Part i + 1 is column i of a matrix stored by columns: with a length of 40, the third part
    // starts at value 80.
    std::copy(column.begin(), column.end(), out.begin() + static_cast<std::ptrdiff_t>(i * length));
  }
}

// The part's result column, and a second output when asked: the threads
// that evaluated it.
void run_part(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  if (nrhs != 6 || nlhs < 1 || nlhs > 2) return fail(end, part_plugin, bad_operation);
  SearchPart part;
  // The part is decoded before the data are looked at, because the settings of the evaluation come
  // from it.
  if (!host::is_real_double(prhs[IN_PART]) || !decode_part(values_of(prhs[IN_PART]), part))
    return fail(end, part_plugin, corrupt_part);
  CheckedCall call;
  if (const Fault fault = check_inputs(prhs, call)) return fail(end, part_plugin, fault);
  // The settings come from the part and not from the globals of this process, so a worker whose
  // globals differ still evaluates what was planned.
  call.host_data.quality_switch = part.quality_switch;
  call.host_data.report_mode = part.report_mode;
  call.host_data.miss_data = part.miss_data;
  std::vector<std::int32_t> input_list, output_list;
  mask_lists(call, input_list, output_list);
  // The cheap comparisons stand first and the fingerprint, which reads all the data, last: ||
  // stops at the first difference. It is computed with the part's own settings, so a mismatch here
  // points to the data, the mask or MAXCOMP.
  if (part.max_complexity != call.max_complexity || part.input_list != input_list || part.output_list != output_list ||
      part.mask_dimensions.rows != call.host_data.mask_dimensions.rows ||
      part.mask_dimensions.cols != call.host_data.mask_dimensions.cols ||
      part.fingerprint != search_fingerprint(call.host_data, call.max_complexity))
    return fail(end, part_plugin, part_of_other_search);
  std::size_t threads = 1;
  // The thread count is the one global a part reads; it belongs to the machine and not to the
  // search.
  if (const Fault fault = read_threads_global(threads)) return fail(end, part_plugin, fault);

  // The memory of the part, checked before anything is asked of the host.
  const std::size_t length = result_length(part);
  SearchControl control{threads, host::interrupt_pending};
  control.memory_budget_bytes = common::memory_budget_bytes();
  // The result column counts as memory of the call: a length of 1000 adds 8000 bytes to what the
  // inputs take.
  const std::uint64_t own_bytes = call_bytes(call) + sizeof(double) * std::uint64_t{length};
  const SearchPlan plan = plan_search(call.host_data, call.max_complexity, own_bytes, control);
  // Zero threads means that not even one fits the budget. The call ends here, before the result
  // column or the work blocks are asked for.
  if (plan.threads == 0) {
    describe_memory_shortage(plan, control.memory_budget_bytes, end.text);
    end.plugin = part_plugin;
    end.fault = {faults::search_out_of_memory, end.text.text.data()};
    return;
  }
  // The plan may grant fewer threads than were asked for; the evaluation must use the granted
  // number, for which the memory was reckoned.
  control.threads = plan.threads;
  const std::span<double> result = host::create_unfilled_output(plhs[0], length, 1);
  const WorkStorage work = obtain_storage(call);
  const PartEvaluation evaluation = evaluate_part(call.host_data, part, work, control, result);
  // Released whether the evaluation was completed or stopped, and before the interrupt is raised
  // by the caller.
  release_storage(work);
  end.interrupted = !evaluation.complete;
  if (nlhs == 2 && evaluation.complete) host::create_output(plhs[1], 1, 1)[0] = static_cast<double>(evaluation.threads);
}

// The columns of a list, laid end to end in `values`, by their lengths;
// false when the lengths do not add up.
bool split_columns(const mxArray* values, const mxArray* lengths, std::vector<std::span<const double>>& columns) {
  if (!host::is_real_double(values) || !host::is_real_double(lengths)) return false;
  const std::span<const double> all = values_of(values);
  std::size_t at = 0;
  for (const double length : values_of(lengths)) {
    std::uint64_t count = 0;
    // Each length may be at most what is left, so the running place never passes the end. With 10
    // values, lengths 4 and 6 give values 0 to 3 and 4 to 9, while 4 and 7 fail because only 6 are
    // left.
    if (!common::read_whole_number(length, all.size() - at, count)) return false;
    columns.push_back(all.subspan(at, count));
    at += count;
  }
  // Lengths that add up to less than the values fail as well: 4 and 5 of 10 values leave one that
  // belongs to no column.
  return at == all.size();
}

void describe_merge_fault(const MergeCheck& check, CallEnd& end) {
  char* text = end.text.text.data();
  const std::size_t size = end.text.text.size();
  // Widened to the type that %llu reads, since uint64_t is a different type on some platforms.
  const auto index = static_cast<unsigned long long>(check.index);
  switch (check.kind) {
    case MergeCheck::none:
      return;
    case MergeCheck::corrupt_plan:
      std::snprintf(text, size, "PARTS is not a whole, unchanged plan of one search (part %zu)", check.position);
      end.fault = {"corruptPlan", text};
      return;
    case MergeCheck::corrupt_result:
      // With a fault text the checksum held, so the part's number can be told. Without one the
      // column's content cannot be relied on, and the message names only its place in the list.
      if (check.fault != nullptr)
        std::snprintf(text, size, "Result %zu (part %llu) is corrupted: %s", check.position, index, check.fault);
      else
        std::snprintf(text, size, "Result %zu is corrupted: it is not as the part's evaluation returned it",
                      check.position);
      end.fault = {"corruptResult", text};
      return;
    case MergeCheck::other_search:
      std::snprintf(text, size, "Result %zu (part %llu) belongs to another search or another plan", check.position,
                    index);
      end.fault = {"otherSearch", text};
      return;
    case MergeCheck::duplicate_part:
      std::snprintf(text, size, "Result %zu is a second result of part %llu", check.position, index);
      end.fault = {"duplicatePart", text};
      return;
    // A missing result has no place in the list, so only the part's number is told.
    case MergeCheck::missing_part:
      std::snprintf(text, size, "The result of part %llu is missing", index);
      end.fault = {"missingPart", text};
      return;
  }
}

void run_merge(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], CallEnd& end) {
  // Set once for the whole function, because describe_merge_fault and the memory refusal below set
  // the fault without the name.
  end.plugin = merge_plugin;
  if (nrhs != 5 || nlhs != 5) return fail(end, merge_plugin, bad_operation);
  std::vector<std::span<const double>> parts, results;
  if (!split_columns(prhs[IN_PART_COLUMNS], prhs[IN_PART_LENGTHS], parts))
    return describe_merge_fault({MergeCheck::corrupt_plan, 0, 0}, end);
  if (!split_columns(prhs[IN_RESULT_COLUMNS], prhs[IN_RESULT_LENGTHS], results))
    return describe_merge_fault({MergeCheck::corrupt_result, 0, 0}, end);
  SplitSearch search;
  const MergeCheck check = check_split_search(parts, results, search);
  if (check.kind != MergeCheck::none) return describe_merge_fault(check, end);

  const MaskDimensions dimensions = search.plan.mask_dimensions;
  // The outputs are as large as the plan says; a plan that asks for more
  // than can be obtained is refused before the host is asked.
  const std::uint64_t cells = dimensions.rows * dimensions.cols;
  // The best mask and one mask per level, then three values per level. A 3 × 4 mask and 5 levels
  // give 12 × 6 + 3 × 5 = 87 doubles, 696 bytes. The sums saturate, so a huge plan cannot wrap
  // round to a small figure and pass the budget test.
  const std::uint64_t output_bytes = mask_search::saturating_product(
      sizeof(double), mask_search::saturating_sum(mask_search::saturating_product(cells, search.levels + 1),
                                                  mask_search::saturating_product(3, search.levels)));
  const std::uint64_t budget = common::memory_budget_bytes();
  if (output_bytes > budget) {
    std::snprintf(end.text.text.data(), end.text.text.size(),
                  "Out of memory: the outputs of this merge need %llu bytes, and %llu bytes can be obtained",
                  static_cast<unsigned long long>(output_bytes), static_cast<unsigned long long>(budget));
    end.fault = {faults::search_out_of_memory, end.text.text.data()};
    return;
  }
  SearchOutputs outputs;
  outputs.best_mask = host::create_output(plhs[0], dimensions.rows, dimensions.cols);
  outputs.level_entropy = host::create_output(plhs[1], search.levels, 1);
  outputs.level_reduction = host::create_output(plhs[2], search.levels, 1);
  outputs.level_quality = host::create_output(plhs[3], search.levels, 1);
  // The masks of the levels lie side by side: each takes as many columns as the mask has, with its
  // rows unchanged.
  outputs.level_masks = host::create_output(plhs[4], dimensions.rows, search.levels * dimensions.cols);
  // Trouble with the report is kept apart from the faults: the merged outputs are still returned,
  // and the caller gives a warning.
  end.report_trouble = merge_split_search(search, outputs);
}

// The bytes of memory that this process may still obtain, as the searches
// reckon them, for the m-functions' checks of sizes before they ask.
void run_budget(int nlhs, mxArray* plhs[], int nrhs, CallEnd& end) {
  if (nrhs != 1 || nlhs != 1) return fail(end, plan_plugin, bad_operation);
  const std::uint64_t budget = common::memory_budget_bytes();
  // The largest 64-bit value stands for no limit and is told as Inf, so that a check of sizes
  // against it always passes.
  host::create_output(plhs[0], 1, 1)[0] =
      budget == UINT64_MAX ? std::numeric_limits<double>::infinity() : static_cast<double>(budget);
}

void warn_about_report(const ReportTrouble& trouble) {
  if (!trouble) return;
  const std::string text = report_warning(trouble);
  host::raise_warning(merge_plugin, faults::report_warning_reason(trouble.kind), text.c_str());
}

}  // namespace

void search_parts_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  CallEnd end;
  // The tests run left to right, so prhs[0] is read only when there is an input and converted only
  // when it is a real double scalar.
  const std::int32_t operation = nrhs >= 1 && host::is_real_double(prhs[0]) && mxGetNumberOfElements(prhs[0]) == 1
                                     ? common::truncate_to_int32(host::real_values(prhs[0])[0])
                                     : 0;
  // What the host refuses (memory, the interrupt) is the called function's.
  const char* called = operation == PART ? part_plugin : operation == MERGE ? merge_plugin : plan_plugin;
  // Made before any operation runs and kept to the end of the call, so that it covers whatever the
  // host refuses in between.
  const host::CalledFunction name(called);
  if (operation == PLAN)
    run_plan(nlhs, plhs, nrhs, prhs, end);
  else if (operation == PART)
    run_part(nlhs, plhs, nrhs, prhs, end);
  else if (operation == MERGE)
    run_merge(nlhs, plhs, nrhs, prhs, end);
  else if (operation == BUDGET)
    run_budget(nlhs, plhs, nrhs, end);
  else
    fail(end, plan_plugin, bad_operation);
  // The warning comes before the raises, since a raise ends the call. By now the run function has
  // returned and its vectors are destroyed.
  warn_about_report(end.report_trouble);
  if (end.interrupted) host::raise_interrupt();
  if (end.fault) host::raise_fault(end.plugin, end.fault);
}

}  // namespace split_search
