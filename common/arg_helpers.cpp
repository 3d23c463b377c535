// Argument and global helpers of regenerate and brastow (common/arg_helpers.h,
// common/sample_values.h).
#include "common/arg_helpers.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "common/int_conversion.h"
#include "host/host_arrays.h"

namespace toolbox {

namespace {

// What a global's copy tells: read at once and the copy released, so that no
// pointer into it outlives this helper.
struct GlobalScalar {
  bool declared = false;
  bool real_double = false;
  bool one_by_one = false;
  double value = 0.0;
};

GlobalScalar fetch_global_scalar(const char* name) {
  mxArray* copy = mexGetVariable("global", name);
  GlobalScalar global;
  if (copy == nullptr) return global;
  global.declared = true;
  global.real_double = host::is_real_double(copy);
  if (global.real_double) {
    global.one_by_one = mxGetM(copy) == 1 && mxGetN(copy) == 1;
    if (global.one_by_one) global.value = *mxGetPr(copy);
  }
  mxDestroyArray(copy);
  return global;
}

// One member of the family of switch globals: its name, messages and value test.
struct SwitchGlobal {
  const char* name;
  const char* undeclared;
  const char* not_real_double;
  const char* not_scalar;
  const char* not_switch;
  bool (*accepts)(double value);
};

bool is_memb_shape(double value) {
  return value == 0.0 || std::isnan(value) || std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(1.0);
}

bool is_valida_dat(double value) {
  const std::int32_t code = truncate_to_int32(value);
  return code == 0 || code == 1;
}

constexpr SwitchGlobal memb_shape{
    "memb_shape",
    "ERROR: The global variable MEMB_SHAPE must be declared.",
    "ERROR: The global variable MEMB_SHAPE must be real double.",
    "ERROR: The global variable MEMB_SHAPE must be an integer.",
    "ERROR: The global variable MEMB_SHAPE must be 0 or 1.",
    is_memb_shape,
};

constexpr SwitchGlobal valida_dat{
    "valida_dat",
    "ERROR: The global variable VALIDA_DAT must be declared.",
    "ERROR: The global variable VALIDA_DAT must be real double.",
    "ERROR: The global variable VALIDA_DAT must be an integer.",
    "ERROR: The global variable VALIDA_DAT must be 0 or 1.",
    is_valida_dat,
};

int read_switch(const SwitchGlobal& global) {
  const GlobalScalar read = fetch_global_scalar(global.name);
  if (reject(!read.declared, global.undeclared) || reject(!read.real_double, global.not_real_double) ||
      reject(!read.one_by_one, global.not_scalar) || reject(!global.accepts(read.value), global.not_switch))
    return 0;
  return truncate_to_int32(read.value);
}

}  // namespace

bool reject(bool failed, const char* message) {
  if (failed) mexErrMsgTxt(message);
  return failed;
}

bool reject_unless_real_double(const mxArray* array, const char* message) {
  return reject(!host::is_real_double(array), message);
}

HostMatrix fetch_matrix(const mxArray* array) {
  const std::size_t rows = mxGetM(array);
  const std::size_t cols = mxGetN(array);
  const double* data = mxGetPr(array);
  if (data == nullptr) return {{}, rows, cols};  // an empty matrix may have no data
  return {std::span<const double>(data, rows * cols), rows, cols};
}

MissingData read_miss_data() {
  const GlobalScalar read = fetch_global_scalar("miss_data");
  if (reject(!read.declared, "ERROR: The global variable MISS_DATA must be declared.") ||
      reject(!read.real_double, "ERROR: The global variable MISS_DATA must be real double.") ||
      reject(!read.one_by_one, "ERROR: The global variable MISS_DATA  must be integer or real."))
    return {};
  return {read.value, truncate_to_int32(read.value)};
}

int read_memb_shape() { return read_switch(memb_shape); }

int read_valida_dat() { return read_switch(valida_dat); }

bool miss_value_is_zero(double value) noexcept { return value == 0.0 || std::isnan(value); }

void doubles_to_ints(std::span<std::int32_t> destination, std::span<const double> source, bool honour_missing,
                     MissingData missing) noexcept {
  const bool missing_in_use = honour_missing && !miss_value_is_zero(missing.value);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const double value = source[i];
    const bool is_missing = honour_missing && ((missing_in_use && value == missing.value) || std::isnan(value));
    destination[i] = is_missing ? missing.code : truncate_to_int32(value);
  }
}

Fault check_membership(double membership) noexcept {
  if (membership >= 0.5 && membership <= 1.0) return no_fault;
  return {"ERROR: The MEMBERSHIP matrix has invalid values."};
}

Fault check_side(std::int32_t side) noexcept {
  if (side >= -1 && side <= 1) return no_fault;
  return {"ERROR: The SIDE matrix has invalid values."};
}

}  // namespace toolbox
