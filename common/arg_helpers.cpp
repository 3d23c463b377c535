// Argument and global helpers of regenerate and brastow that reach the host
// (common/arg_helpers.h).
#include "common/arg_helpers.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "common/int_conversion.h"
#include "common/shared_faults.h"
#include "host/host_arrays.h"

namespace common {

namespace {

// One member of the family of switch globals: its name, faults and value test.
struct SwitchGlobal {
  const char* name;
  const faults::SwitchFaults& faults;
  bool (*accepts)(double value);
};

// Works on the raw value, so 0.5 is refused where a truncating test would take it as 0. What
// passes truncates to 0 or 1 in read_switch, with -0 and NaN giving 0.
bool is_memb_shape(double value) {
  return value == 0.0 || std::isnan(value) || std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(1.0);
}

bool is_valida_dat(double value) {
  const std::int32_t code = truncate_to_int32(value);
  return code == 0 || code == 1;
}

constexpr SwitchGlobal memb_shape_global{"memb_shape", faults::memb_shape, is_memb_shape};
constexpr SwitchGlobal valida_dat_global{"valida_dat", faults::valida_dat, is_valida_dat};

bool is_one_by_one(const host::GlobalRead& read) { return read.rows == 1 && read.cols == 1; }

// The first failing check decides the fault, and the value is looked at after its type and shape
// have passed. On a fault the output keeps what the caller had in it.
host::Fault read_switch(const SwitchGlobal& global, int& value) {
  const host::GlobalRead read = host::read_global(global.name);
  if (!read.declared) return global.faults.undeclared;
  if (!read.real_double) return global.faults.not_real_double;
  if (!is_one_by_one(read)) return global.faults.not_scalar;
  if (!global.accepts(read.first)) return global.faults.not_switch;
  value = truncate_to_int32(read.first);
  return host::no_fault;
}

}  // namespace

HostMatrix fetch_matrix(const mxArray* array) {
  const std::size_t rows = mxGetM(array);
  const std::size_t cols = mxGetN(array);
  const double* data = host::real_values(array);
  // The sizes are kept beside an empty span, so a 0 × 3 matrix still reports its three columns.
  if (data == nullptr) return {{}, rows, cols};  // an empty matrix may have no data
  // The span borrows the array's storage and copies nothing, so it must not outlive the array.
  return {std::span<const double>(data, rows * cols), rows, cols};
}

host::Fault read_miss_data(MissingData& missing) {
  const host::GlobalRead read = host::read_global("miss_data");
  if (!read.declared) return faults::miss_data_undeclared;
  if (!read.real_double) return faults::miss_data_not_real_double;
  if (!is_one_by_one(read)) return faults::miss_data_not_scalar;
  // Both forms are kept: 2.9 is stored as value 2.9 and code 2. NaN is accepted too, with code 0.
  missing = {read.first, truncate_to_int32(read.first)};
  return host::no_fault;
}

host::Fault read_memb_shape(int& memb_shape) { return read_switch(memb_shape_global, memb_shape); }

host::Fault read_valida_dat(int& valida_dat) { return read_switch(valida_dat_global, valida_dat); }

}  // namespace common
