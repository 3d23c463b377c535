// Gateway of mexquendel: reads the globals, checks the inputs in a fixed order,
// creates the five outputs and the work blocks, runs the search, releases the blocks.
// Every fault is raised by mexquendel_gateway itself, once the checking and
// searching code has returned, so that no scope is left open when the call ends.
#include "mask_search/mexquendel_gateway.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fault.h"
#include "common/int_conversion.h"
#include "host/host_arrays.h"
#include "host/work_memory.h"
#include "mask_search/search_driver.h"

namespace {

using mask_search::MaskShape;
using toolbox::Fault;

constexpr int required_outputs = 5;

// A host global of the search and the messages of its faults.
struct GlobalName {
  const char* name;
  const char* missing;
  const char* not_real_double;
  const char* empty;
};

constexpr GlobalName qualms_global{"qualms", "Falta declarar la variable global qualms",
                                   "Global variable qualms must be real double", "Global variable qualms is empty"};
constexpr GlobalName repo_global{"repo", "Falta declarar la variable global repo",
                                 "Global variable repo must be real double", "Global variable repo is empty"};
constexpr GlobalName meth_search_global{"meth_search", "Falta declarar la variable global meth_search",
                                        "Global variable meth_search must be real double",
                                        "Global variable meth_search is empty"};
constexpr GlobalName miss_data_global{"miss_data", "Falta declarar la variable global miss_data",
                                      "Global variable miss_data must be real double",
                                      "Global variable miss_data is empty"};

struct GlobalValue {
  double value = 0.0;
  Fault fault;
};

// The first element of a global; its copy is destroyed once read.
GlobalValue read_global(const GlobalName& global) {
  mxArray* copy = mexGetVariable("global", global.name);
  if (copy == nullptr) return {0.0, {global.missing}};
  GlobalValue read;
  if (!host::is_real_double(copy))
    read.fault = {global.not_real_double};
  else if (mxGetNumberOfElements(copy) == 0)
    read.fault = {global.empty};
  else
    read.value = mxGetPr(copy)[0];
  mxDestroyArray(copy);
  return read;
}

struct Globals {
  double qualms = 0.0;
  double repo = 0.0;
  int method = 0;
  double miss_data = 0.0;
};

Fault read_globals(Globals& globals) {
  const GlobalValue qualms = read_global(qualms_global);
  if (qualms.fault) return qualms.fault;
  const GlobalValue repo = read_global(repo_global);
  if (repo.fault) return repo.fault;
  const GlobalValue method = read_global(meth_search_global);
  if (method.fault) return method.fault;
  const GlobalValue miss_data = read_global(miss_data_global);
  if (miss_data.fault) return miss_data.fault;
  globals = {qualms.value, repo.value, toolbox::truncate_to_int32(method.value), miss_data.value};
  return toolbox::no_fault;
}

Fault check_argument_counts(int method, int nrhs, int nlhs) {
  if (method == 1 && nrhs != 4) return {"Quendel error, if meth_search = 1, 4 inputs"};
  if (method == 2 && nrhs != 6) return {"Quendel error, if meth_search = 2, 6 inputs"};
  if (method == 3 && nrhs != 7) return {"Quendel error, if meth_search = 3, 7 inputs"};
  // Other methods search nothing, but inputs 1 to 4 are still checked.
  if (nrhs < 4) return {"Quendel error, 4 inputs at least"};
  if (nlhs != required_outputs) return {"Quendel error, a 5 outputs"};
  return toolbox::no_fault;
}

std::span<const double> data_of(const mxArray* array) {
  return {mxGetPr(array), mxGetNumberOfElements(array)};
}

// The checked inputs and what the gateway derives from them.
struct CheckedCall {
  mask_search::HostData host_data;
  mask_search::MaskCounts counts;
  std::size_t max_complexity = 0;
  std::size_t levels = 0;  // L = max_complexity - nout
};

Fault check_mask(const mxArray* mask, CheckedCall& call) {
  if (!host::is_real_double(mask)) return {"MASK must be real double"};
  call.host_data.mask_shape = {mxGetM(mask), mxGetN(mask)};
  call.host_data.mask = data_of(mask);
  call.counts = mask_search::count_mask_entries(call.host_data.mask, call.host_data.mask_shape);
  if (call.counts.inputs == 0) return {"No inputs selected"};
  if (call.counts.outputs == 0) return {"No outputs selected"};
  return toolbox::no_fault;
}

Fault check_max_complexity(const mxArray* max_comp, CheckedCall& call) {
  if (!host::is_real_double(max_comp)) return {"MAXCOMP must be real double"};
  if (mxGetM(max_comp) * mxGetN(max_comp) != 1) return {"Maxcomp must be a scalar"};
  const std::int32_t c = toolbox::truncate_to_int32(mxGetPr(max_comp)[0]);
  if (c < 0) return {"MAXCOMP cannot be negative"};
  const std::size_t entries = call.counts.inputs + call.counts.outputs;
  const auto limit = static_cast<std::size_t>(c);
  call.max_complexity = (c == 0 || limit >= entries) ? entries : limit;
  // No level to search: an output of no rows, or of a negative count, has no meaning.
  if (call.max_complexity <= call.counts.outputs) return {"MAXCOMP must be 0 or more than the number of outputs"};
  call.levels = call.max_complexity - call.counts.outputs;
  return toolbox::no_fault;
}

Fault check_data(const mxArray* classes, const mxArray* memberships, CheckedCall& call) {
  const MaskShape shape = call.host_data.mask_shape;
  if (!host::is_real_double(classes)) return {"data must be real double"};
  const std::size_t recordings = mxGetM(classes);
  if (mxGetN(classes) != shape.cols) return {"Mask and data must have same number of column"};
  if (shape.rows > recordings) return {"Mask deeper than number of recordings"};
  if (!host::is_real_double(memberships)) return {"MEMBERSHIP must be real double"};
  if (mxGetM(memberships) != recordings) return {"System too large"};
  if (mxGetN(memberships) != shape.cols) return {"System too large"};
  call.host_data.recordings = recordings;
  call.host_data.classes = data_of(classes);
  call.host_data.memberships = data_of(memberships);
  return toolbox::no_fault;
}

// Steps up to the creation of the outputs: globals, then inputs in their order.
Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Globals& globals, CheckedCall& call) {
  if (const Fault fault = read_globals(globals)) return fault;
  if (const Fault fault = check_argument_counts(globals.method, nrhs, nlhs)) return fault;
  if (const Fault fault = check_mask(prhs[2], call)) return fault;
  if (const Fault fault = check_max_complexity(prhs[3], call)) return fault;
  if (const Fault fault = check_data(prhs[0], prhs[1], call)) return fault;
  call.host_data.qualms = globals.qualms;
  call.host_data.repo = globals.repo;
  call.host_data.miss_data = globals.miss_data;
  return toolbox::no_fault;
}

mask_search::SearchOutputs create_outputs(mxArray* plhs[], const CheckedCall& call) {
  const MaskShape shape = call.host_data.mask_shape;
  mask_search::SearchOutputs outputs;
  outputs.best_mask = host::create_output(plhs[0], shape.rows, shape.cols);
  outputs.level_entropy = host::create_output(plhs[1], call.levels, 1);
  outputs.level_reduction = host::create_output(plhs[2], call.levels, 1);
  outputs.level_quality = host::create_output(plhs[3], call.levels, 1);
  outputs.level_masks = host::create_output(plhs[4], shape.rows, call.levels * shape.cols);
  return outputs;
}

// The nine call-long blocks, in this order, each of elements of 4 bytes.
mask_search::WorkStorage obtain_storage(const CheckedCall& call) {
  const std::size_t samples = call.host_data.recordings * call.host_data.mask_shape.cols;
  const std::size_t mc = call.max_complexity;
  mask_search::WorkStorage work;
  work.classes = host::obtain_span<std::int32_t>(samples);
  work.memberships = host::obtain_span<float>(samples);
  work.input_list = host::obtain_span<std::int32_t>(call.counts.inputs);
  work.output_list = host::obtain_span<std::int32_t>(call.counts.outputs);
  work.candidate = host::obtain_span<std::int32_t>(mc);
  work.level_entropy = host::obtain_span<float>(mc);
  work.level_reduction = host::obtain_span<float>(mc);
  work.level_quality = host::obtain_span<float>(mc);
  work.level_masks = host::obtain_span<std::int32_t>(mc * mc);
  return work;
}

// Releases the nine blocks in the order they were obtained.
void release_storage(const mask_search::WorkStorage& work) {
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

void warn_about_report(mask_search::ReportTrouble trouble) {
  if (trouble == mask_search::ReportTrouble::cannot_open) mexWarnMsgTxt("Cannot open REPORT.DAT; no report is written");
  if (trouble == mask_search::ReportTrouble::cannot_write)
    mexWarnMsgTxt("Cannot write REPORT.DAT; the report is incomplete");
}

// The whole call but the raising of its fault.
Fault run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  Globals globals;
  CheckedCall call;
  if (const Fault fault = check_call(nlhs, nrhs, prhs, globals, call)) return fault;

  const mask_search::SearchOutputs outputs = create_outputs(plhs, call);
  const mask_search::WorkStorage work = obtain_storage(call);
  Fault fault = toolbox::no_fault;
  if (globals.method == 1) {
    const mask_search::SearchResult searched =
        mask_search::run_mask_search(call.host_data, call.max_complexity, work, outputs);
    warn_about_report(searched.report_trouble);
    fault = searched.fault;
  } else if (globals.method == 2) {
    fault = {"Encara no funciona. meth=2"};
  } else if (globals.method == 3) {
    fault = {"Encara no funciona. meth=3"};
  }
  release_storage(work);
  return fault;
}

}  // namespace

void mexquendel_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Fault fault = run_call(nlhs, plhs, nrhs, prhs);
  if (fault) mexErrMsgTxt(fault.message);
}
