// The faults of the checks that regenerate and brastow share: the globals
// miss_data, memb_shape and valida_dat, and single memberships and sides. Each
// plug-in raises them under its own name ("regenerate:invalidMembership",
// "brastow:invalidMembership").
#ifndef TOOLBOX_SHARED_FAULTS_H
#define TOOLBOX_SHARED_FAULTS_H

#include "host/fault.h"

namespace common::faults {

// The reasons of the global checks, one for each kind of fault, whichever global it concerns.
inline constexpr const char* undeclared_global = "undeclaredGlobal";
inline constexpr const char* global_not_real_double = "globalNotRealDouble";
inline constexpr const char* global_not_scalar = "globalNotScalar";
inline constexpr const char* global_not_zero_or_one = "globalNotZeroOrOne";

inline constexpr host::Fault miss_data_undeclared{undeclared_global,
                                                  "ERROR: The global variable MISS_DATA must be declared."};
inline constexpr host::Fault miss_data_not_real_double{global_not_real_double,
                                                       "ERROR: The global variable MISS_DATA must be real double."};
inline constexpr host::Fault miss_data_not_scalar{global_not_scalar,
                                                  "ERROR: The global variable MISS_DATA  must be integer or real."};

// The faults of one switch global, in the order of its checks.
struct SwitchFaults {
  host::Fault undeclared;
  host::Fault not_real_double;
  host::Fault not_scalar;
  host::Fault not_switch;
};

inline constexpr SwitchFaults memb_shape{
    {undeclared_global, "ERROR: The global variable MEMB_SHAPE must be declared."},
    {global_not_real_double, "ERROR: The global variable MEMB_SHAPE must be real double."},
    {global_not_scalar, "ERROR: The global variable MEMB_SHAPE must be an integer."},
    {global_not_zero_or_one, "ERROR: The global variable MEMB_SHAPE must be 0 or 1."},
};

inline constexpr SwitchFaults valida_dat{
    {undeclared_global, "ERROR: The global variable VALIDA_DAT must be declared."},
    {global_not_real_double, "ERROR: The global variable VALIDA_DAT must be real double."},
    {global_not_scalar, "ERROR: The global variable VALIDA_DAT must be an integer."},
    {global_not_zero_or_one, "ERROR: The global variable VALIDA_DAT must be 0 or 1."},
};

inline constexpr host::Fault invalid_membership{"invalidMembership",
                                                "ERROR: The MEMBERSHIP matrix has invalid values."};
inline constexpr host::Fault invalid_side{"invalidSide", "ERROR: The SIDE matrix has invalid values."};

// The faults of the argument kinds that both plug-ins check.
inline constexpr host::Fault class_not_real_double{"classNotRealDouble",
                                                   "ERROR: The CLASS matrix must be real double."};
inline constexpr host::Fault membership_not_real_double{"membershipNotRealDouble",
                                                        "ERROR: The MEMBERSHIP matrix must be real double."};
inline constexpr host::Fault side_not_real_double{"sideNotRealDouble", "ERROR: The SIDE matrix must be real double."};

}  // namespace common::faults

#endif
