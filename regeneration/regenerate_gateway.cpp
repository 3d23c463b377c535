// Gateway of regenerate: checks the five inputs and the one output in a fixed
// order, reads miss_data and memb_shape, converts CLASS, SIDE and FROM to codes
// and hands them to the regeneration. A fault ends the call through
// mexErrMsgTxt; the work arrays are then left to the host to reclaim.
#include "regeneration/regenerate_gateway.h"

#include <cstdint>
#include <span>

#include "common/arg_helpers.h"
#include "host/host_arrays.h"
#include "host/work_memory.h"
#include "regeneration/regeneration.h"

using toolbox::reject;
using toolbox::reject_unless_real_double;

void regenerate_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (reject(nrhs != 5, "ERROR: REGENERATE requires five input arguments.") ||
      reject(nlhs != 1, "ERROR: REGENERATE requires an output argument."))
    return;
  const toolbox::MissingData missing = toolbox::read_miss_data();
  const int memb_shape = toolbox::read_memb_shape();

  if (reject_unless_real_double(prhs[0], "ERROR: The CLASS matrix must be real double.")) return;
  const toolbox::HostMatrix class_matrix = toolbox::fetch_matrix(prhs[0]);
  if (reject(class_matrix.cols != 1, "ERROR: The CLASS matrix parameter must have a single column.")) return;
  if (reject_unless_real_double(prhs[1], "ERROR: The MEMBERSHIP matrix must be real double.")) return;
  const toolbox::HostMatrix membership = toolbox::fetch_matrix(prhs[1]);
  if (reject(membership.cols != 1, "ERROR: The MEMBERSHIP matrix parameter must have a single column.")) return;
  if (reject_unless_real_double(prhs[2], "ERROR: The SIDE matrix must be real double.")) return;
  const toolbox::HostMatrix side = toolbox::fetch_matrix(prhs[2]);
  if (reject(side.cols != 1, "ERROR: The SIDE matrix parameter must have a single column.") ||
      reject(class_matrix.rows != membership.rows || class_matrix.rows != side.rows,
             "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions."))
    return;
  if (reject_unless_real_double(prhs[3], "ERROR: The FROM parameter must be real double.")) return;
  const toolbox::HostMatrix from = toolbox::fetch_matrix(prhs[3]);
  if (reject(from.rows != 1, "ERROR: The FROM paramater must be a vector.")) return;
  if (reject_unless_real_double(prhs[4], "ERROR: The TO parameter must be real double.")) return;
  const toolbox::HostMatrix to = toolbox::fetch_matrix(prhs[4]);
  if (reject(to.rows != 2, "ERROR: The TO parameter must have two rows.") ||
      reject(to.cols != from.cols, "ERROR: The FROM and TO parameters must have the same number of columns."))
    return;
  if (const toolbox::Fault fault = regeneration::check_landmarks(to.data)) {
    mexErrMsgTxt(fault.message);
    return;
  }

  const std::size_t m = class_matrix.rows;
  const std::size_t n = from.cols;
  const std::span<double> output = host::create_output(plhs[0], m, 1);

  const std::span<std::int32_t> class_codes = host::obtain_span<std::int32_t>(m);
  const std::span<std::int32_t> side_codes = host::obtain_span<std::int32_t>(m);
  const std::span<std::int32_t> from_codes = host::obtain_span<std::int32_t>(n);
  toolbox::doubles_to_ints(class_codes, class_matrix.data, true, missing);
  toolbox::doubles_to_ints(side_codes, side.data, false, missing);
  toolbox::doubles_to_ints(from_codes, from.data, false, missing);

  if (const toolbox::Fault fault = regeneration::check_from_classes(missing.code, from_codes)) {
    mexErrMsgTxt(fault.message);
    return;
  }
  const regeneration::Samples samples{class_codes, membership.data, side_codes};
  const regeneration::ClassList classes{from_codes, to.data};
  const auto shape = memb_shape == 1 ? regeneration::Shape::triangle : regeneration::Shape::bell;
  if (const toolbox::Fault fault = regeneration::regenerate_samples(samples, classes, output, missing, shape)) {
    mexErrMsgTxt(fault.message);
    return;
  }

  host::release_block(class_codes.data());
  host::release_block(side_codes.data());
  host::release_block(from_codes.data());
}
