// Gateway of brastow: checks the four inputs and three outputs in a fixed
// order, reads miss_data and valida_dat, converts CLASS, SIDE and MASK to codes
// and builds the input/output model. A fault ends the call through
// mexErrMsgTxt; the work arrays are then left to the host to reclaim.
#include "io_model/brastow_gateway.h"

#include <cstdint>
#include <span>

#include "common/arg_helpers.h"
#include "host/host_arrays.h"
#include "host/work_memory.h"
#include "io_model/io_model.h"

using toolbox::reject;
using toolbox::reject_unless_real_double;

void brastow_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (reject(nrhs != 4, "ERROR: BRASTOW requires four input arguments.") ||
      reject(nlhs != 3, "ERROR: BRASTOW requires three output arguments."))
    return;
  const toolbox::MissingData missing = toolbox::read_miss_data();
  const int valida_dat = toolbox::read_valida_dat();

  if (reject_unless_real_double(prhs[0], "ERROR: The CLASS matrix must be real double.")) return;
  const toolbox::HostMatrix class_matrix = toolbox::fetch_matrix(prhs[0]);
  const std::size_t m = class_matrix.rows;
  const std::size_t n = class_matrix.cols;
  if (reject_unless_real_double(prhs[1], "ERROR: The MEMBERSHIP matrix must be real double.")) return;
  const toolbox::HostMatrix membership = toolbox::fetch_matrix(prhs[1]);
  if (reject(membership.rows != m || membership.cols != n,
             "ERROR: The CLASS and MEMBERSHIP matrices have incompatible dimensions.") ||
      reject_unless_real_double(prhs[2], "ERROR: The SIDE matrix must be real double."))
    return;
  const toolbox::HostMatrix side = toolbox::fetch_matrix(prhs[2]);
  if (reject(side.rows != m || side.cols != n, "ERROR: The CLASS and SIDE matrices have incompatible dimensions.") ||
      reject_unless_real_double(prhs[3], "ERROR: The MASK must be real double."))
    return;
  const toolbox::HostMatrix mask_matrix = toolbox::fetch_matrix(prhs[3]);
  const std::size_t d = mask_matrix.rows;
  if (reject(mask_matrix.cols != n, "ERROR: The MASK and CLASS matrices must have the same number of columns.") ||
      reject(d > m, "ERROR: The MASK must not have more rows than the CLASS matrix."))
    return;

  const std::span<std::int32_t> class_codes = host::obtain_span<std::int32_t>(m * n);
  const std::span<std::int32_t> side_codes = host::obtain_span<std::int32_t>(m * n);
  const std::span<std::int32_t> mask_codes = host::obtain_span<std::int32_t>(d * n);
  toolbox::doubles_to_ints(class_codes, class_matrix.data, true, missing);
  toolbox::doubles_to_ints(side_codes, side.data, false, missing);
  toolbox::doubles_to_ints(mask_codes, mask_matrix.data, false, missing);

  const io_model::Mask mask{mask_codes, d, n};
  const io_model::MaskAnalysis analysis = io_model::analyse_mask(mask);
  if (analysis.fault) {
    mexErrMsgTxt(analysis.fault.message);
    return;
  }
  const std::size_t n_total = analysis.counts.n_total;
  const io_model::ModelPositions positions{host::obtain_span<std::int32_t>(2 * n_total), n_total};
  if (const toolbox::Fault fault = io_model::build_model_positions(positions, mask, analysis.counts)) {
    mexErrMsgTxt(fault.message);
    return;
  }
  if (valida_dat == 1) {
    if (const toolbox::Fault fault = io_model::validate_triples(membership.data, side_codes)) {
      mexErrMsgTxt(fault.message);
      return;
    }
  }
  const io_model::Data data{class_codes, membership.data, side_codes, m};
  const std::size_t rows = missing.code == 0 ? m - d + 1 : io_model::count_model_rows(positions, data, d, missing.code);

  const std::span<double> class_model = host::create_output(plhs[0], rows, n_total);
  const std::span<double> membership_model = host::create_output(plhs[1], rows, n_total);
  const std::span<double> side_model = host::create_output(plhs[2], rows, n_total);
  io_model::fill_model(data, {class_model, membership_model, side_model, rows}, missing, d, positions);

  host::release_block(positions.values.data());
  host::release_block(class_codes.data());
  host::release_block(side_codes.data());
  host::release_block(mask_codes.data());
}
