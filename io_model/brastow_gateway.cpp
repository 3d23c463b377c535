// Gateway of brastow: checks the four inputs and three outputs in a fixed
// order, reads miss_data and valida_dat, converts CLASS, SIDE and MASK to codes
// and builds the input/output model. Every fault is raised by brastow_gateway
// itself, once the work blocks are released and every other scope has been left,
// as "brastow:<reason>".
#include "io_model/brastow_gateway.h"

#include <cstdint>
#include <span>

#include "common/arg_helpers.h"
#include "common/shared_faults.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"
#include "io_model/brastow_faults.h"
#include "io_model/io_model.h"

namespace io_model {

namespace {

using common::HostMatrix;
using common::faults::class_not_real_double;
using common::faults::membership_not_real_double;
using common::faults::side_not_real_double;
using host::Fault;

enum Input { IN_CLASS = 0, IN_MEMBERSHIP = 1, IN_SIDE = 2, IN_MASK = 3, INPUT_COUNT = 4 };
enum Output { OUT_CLASSES = 0, OUT_MEMBERSHIPS = 1, OUT_SIDES = 2, OUTPUT_COUNT = 3 };

struct Globals {
  common::MissingData missing;
  int valida_dat = 0;
};

// The checked inputs: CLASS, MEMBERSHIP and SIDE m × n, MASK d × n.
struct Arguments {
  HostMatrix classes;
  HostMatrix memberships;
  HostMatrix sides;
  HostMatrix mask;
};

Fault read_globals(Globals& globals) {
  if (const Fault fault = common::read_miss_data(globals.missing)) return fault;
  return common::read_valida_dat(globals.valida_dat);
}

// CLASS, then MEMBERSHIP and SIDE of its size.
Fault check_data(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_CLASS])) return class_not_real_double;
  arguments.classes = common::fetch_matrix(prhs[IN_CLASS]);
  const std::size_t m = arguments.classes.rows;
  const std::size_t n = arguments.classes.cols;
  if (!host::is_real_double(prhs[IN_MEMBERSHIP])) return membership_not_real_double;
  arguments.memberships = common::fetch_matrix(prhs[IN_MEMBERSHIP]);
  if (arguments.memberships.rows != m || arguments.memberships.cols != n) return faults::incompatible_membership;
  if (!host::is_real_double(prhs[IN_SIDE])) return side_not_real_double;
  arguments.sides = common::fetch_matrix(prhs[IN_SIDE]);
  if (arguments.sides.rows != m || arguments.sides.cols != n) return faults::incompatible_side;
  return host::no_fault;
}

// MASK: one column per variable, no deeper than the data.
Fault check_mask(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_MASK])) return faults::mask_not_real_double;
  arguments.mask = common::fetch_matrix(prhs[IN_MASK]);
  if (arguments.mask.cols != arguments.classes.cols) return faults::incompatible_mask;
  if (arguments.mask.rows > arguments.classes.rows) return faults::mask_too_deep;
  return host::no_fault;
}

// Steps up to the work blocks: counts, globals, then inputs in their order.
Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Globals& globals, Arguments& arguments) {
  if (nrhs != INPUT_COUNT) return faults::wrong_input_count;
  if (nlhs != OUTPUT_COUNT) return faults::wrong_output_count;
  if (const Fault fault = read_globals(globals)) return fault;
  if (const Fault fault = check_data(prhs, arguments)) return fault;
  return check_mask(prhs, arguments);
}

// The integer copies of CLASS, SIDE and MASK.
struct Codes {
  std::span<std::int32_t> classes;
  std::span<std::int32_t> sides;
  std::span<std::int32_t> mask;
};

Codes obtain_codes(const Arguments& arguments) {
  const std::size_t samples = arguments.classes.rows * arguments.classes.cols;
  return {host::obtain_span<std::int32_t>(samples), host::obtain_span<std::int32_t>(samples),
          host::obtain_span<std::int32_t>(arguments.mask.rows * arguments.mask.cols)};
}

void convert_codes(const Arguments& arguments, common::MissingData missing, const Codes& codes) {
  common::doubles_to_ints(codes.classes, arguments.classes.data, true, missing);
  common::doubles_to_ints(codes.sides, arguments.sides.data, false, missing);
  common::doubles_to_ints(codes.mask, arguments.mask.data, false, missing);
}

// Releases the codes in the order they were obtained.
void release_codes(const Codes& codes) {
  host::release_block(codes.classes.data());
  host::release_block(codes.sides.data());
  host::release_block(codes.mask.data());
}

// With valida_dat 1, every membership and side of the data.
Fault validate_if_asked(const Globals& globals, const Arguments& arguments, const Codes& codes) {
  if (globals.valida_dat != 1) return host::no_fault;
  return validate_triples(arguments.memberships.data, codes.sides);
}

// The three outputs, created once every check has passed, and filled.
void create_and_fill_model(mxArray* plhs[], const Data& data, const Globals& globals, std::size_t depth,
                           const ModelPositions& positions) {
  const WindowDropping dropping = window_dropping(globals.missing);
  const std::size_t rows = count_model_rows(positions, data, depth, dropping);
  const std::span<double> classes = host::create_unfilled_output(plhs[OUT_CLASSES], rows, positions.n_total);
  const std::span<double> memberships = host::create_unfilled_output(plhs[OUT_MEMBERSHIPS], rows, positions.n_total);
  const std::span<double> sides = host::create_unfilled_output(plhs[OUT_SIDES], rows, positions.n_total);
  fill_model(data, {classes, memberships, sides, rows}, dropping, depth, positions);
}

// The model from the mask's positions in it.
Fault build_model(mxArray* plhs[], const Arguments& arguments, const Globals& globals, const Codes& codes,
                  const Mask& mask, const MaskCounts& counts, const ModelPositions& positions) {
  if (const Fault fault = build_model_positions(positions, mask, counts)) return fault;
  if (const Fault fault = validate_if_asked(globals, arguments, codes)) return fault;
  const Data data{codes.classes, arguments.memberships.data, codes.sides, arguments.classes.rows};
  create_and_fill_model(plhs, data, globals, mask.depth, positions);
  return host::no_fault;
}

// Analyses the mask and builds the model with the model positions, which are
// obtained and released here.
Fault model_from_codes(mxArray* plhs[], const Arguments& arguments, const Globals& globals, const Codes& codes) {
  const Mask mask{codes.mask, arguments.mask.rows, arguments.mask.cols};
  const MaskAnalysis analysis = analyse_mask(mask);
  if (analysis.fault) return analysis.fault;
  const std::size_t n_total = analysis.counts.n_total;
  const ModelPositions positions{host::obtain_span<std::int32_t>(2 * n_total), n_total};
  const Fault fault = build_model(plhs, arguments, globals, codes, mask, analysis.counts, positions);
  host::release_block(positions.values.data());
  return fault;
}

// The whole call but the raising of its fault.
Fault run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  Globals globals;
  Arguments arguments;
  if (const Fault fault = check_call(nlhs, nrhs, prhs, globals, arguments)) return fault;
  const Codes codes = obtain_codes(arguments);
  convert_codes(arguments, globals.missing, codes);
  const Fault fault = model_from_codes(plhs, arguments, globals, codes);
  release_codes(codes);
  return fault;
}

}  // namespace

void brastow_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Fault fault = run_call(nlhs, plhs, nrhs, prhs);
  if (fault) host::raise_fault(faults::plugin, fault);
}

}  // namespace io_model
