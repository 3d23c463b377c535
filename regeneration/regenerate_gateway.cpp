// Gateway of regenerate: checks the five inputs and the one output in a fixed
// order, reads miss_data and memb_shape, converts CLASS, SIDE and FROM to codes
// and hands them to the regeneration. Every fault is raised by
// regenerate_gateway itself, once the work blocks are released and every other
// scope has been left, as "regenerate:<reason>".
#include "regeneration/regenerate_gateway.h"

#include <cstdint>
#include <span>

#include "common/arg_helpers.h"
#include "common/shared_faults.h"
#include "host/fault.h"
#include "host/host_arrays.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"
#include "regeneration/regenerate_faults.h"
#include "regeneration/regeneration.h"

namespace regeneration {

namespace {

using common::HostMatrix;
using common::faults::class_not_real_double;
using common::faults::membership_not_real_double;
using common::faults::side_not_real_double;
using host::Fault;

enum Input { IN_CLASS = 0, IN_MEMBERSHIP = 1, IN_SIDE = 2, IN_FROM = 3, IN_TO = 4, INPUT_COUNT = 5 };
enum Output { OUT_VALUES = 0, OUTPUT_COUNT = 1 };

struct Globals {
  common::MissingData missing;
  int memb_shape = 0;
};

// The checked inputs.
struct Arguments {
  HostMatrix classes;
  HostMatrix memberships;
  HostMatrix sides;
  HostMatrix from;
  HostMatrix to;
};

Fault read_globals(Globals& globals) {
  if (const Fault fault = common::read_miss_data(globals.missing)) return fault;
  return common::read_memb_shape(globals.memb_shape);
}

// CLASS, MEMBERSHIP and SIDE: single columns of one length.
Fault check_samples(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_CLASS])) return class_not_real_double;
  arguments.classes = common::fetch_matrix(prhs[IN_CLASS]);
  if (arguments.classes.cols != 1) return faults::class_not_column;
  if (!host::is_real_double(prhs[IN_MEMBERSHIP])) return membership_not_real_double;
  arguments.memberships = common::fetch_matrix(prhs[IN_MEMBERSHIP]);
  if (arguments.memberships.cols != 1) return faults::membership_not_column;
  if (!host::is_real_double(prhs[IN_SIDE])) return side_not_real_double;
  arguments.sides = common::fetch_matrix(prhs[IN_SIDE]);
  if (arguments.sides.cols != 1) return faults::side_not_column;
  const std::size_t m = arguments.classes.rows;
  if (arguments.memberships.rows != m || arguments.sides.rows != m) return faults::incompatible_samples;
  return host::no_fault;
}

// FROM and TO: a row of class codes and their landmarks below them.
Fault check_class_list(const mxArray* prhs[], Arguments& arguments) {
  if (!host::is_real_double(prhs[IN_FROM])) return faults::from_not_real_double;
  arguments.from = common::fetch_matrix(prhs[IN_FROM]);
  if (arguments.from.rows != 1) return faults::from_not_row;
  if (!host::is_real_double(prhs[IN_TO])) return faults::to_not_real_double;
  arguments.to = common::fetch_matrix(prhs[IN_TO]);
  if (arguments.to.rows != 2) return faults::to_not_two_rows;
  if (arguments.to.cols != arguments.from.cols) return faults::incompatible_from_to;
  return check_landmarks(arguments.to.data);
}

// Steps up to the creation of the output: counts, globals, then inputs in their order.
Fault check_call(int nlhs, int nrhs, const mxArray* prhs[], Globals& globals, Arguments& arguments) {
  if (nrhs != INPUT_COUNT) return faults::wrong_input_count;
  if (nlhs != OUTPUT_COUNT) return faults::wrong_output_count;
  if (const Fault fault = read_globals(globals)) return fault;
  if (const Fault fault = check_samples(prhs, arguments)) return fault;
  return check_class_list(prhs, arguments);
}

// The integer copies of CLASS, SIDE and FROM.
struct Codes {
  std::span<std::int32_t> classes;
  std::span<std::int32_t> sides;
  std::span<std::int32_t> from;
};

Codes obtain_codes(const Arguments& arguments) {
  return {host::obtain_span<std::int32_t>(arguments.classes.rows),
          host::obtain_span<std::int32_t>(arguments.classes.rows),
          host::obtain_span<std::int32_t>(arguments.from.cols)};
}

// Releases the codes in the order they were obtained.
void release_codes(const Codes& codes) {
  host::release_block(codes.classes.data());
  host::release_block(codes.sides.data());
  host::release_block(codes.from.data());
}

Fault regenerate(const Arguments& arguments, const Globals& globals, const Codes& codes, std::span<double> output) {
  common::doubles_to_ints(codes.classes, arguments.classes.data, true, globals.missing);
  common::doubles_to_ints(codes.sides, arguments.sides.data, false, globals.missing);
  common::doubles_to_ints(codes.from, arguments.from.data, false, globals.missing);
  if (const Fault fault = check_from_classes(globals.missing.code, codes.from)) return fault;
  const Samples samples{codes.classes, arguments.memberships.data, codes.sides};
  const ClassList classes{codes.from, arguments.to.data};
  const Shape shape = globals.memb_shape == 1 ? Shape::triangle : Shape::bell;
  return regenerate_samples(samples, classes, output, globals.missing, shape);
}

// The whole call but the raising of its fault.
Fault run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  Globals globals;
  Arguments arguments;
  if (const Fault fault = check_call(nlhs, nrhs, prhs, globals, arguments)) return fault;
  const std::span<double> output = host::create_unfilled_output(plhs[OUT_VALUES], arguments.classes.rows, 1);
  const Codes codes = obtain_codes(arguments);
  const Fault fault = regenerate(arguments, globals, codes, output);
  release_codes(codes);
  return fault;
}

}  // namespace

void regenerate_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Fault fault = run_call(nlhs, plhs, nrhs, prhs);
  if (fault) host::raise_fault(faults::plugin, fault);
}

}  // namespace regeneration
