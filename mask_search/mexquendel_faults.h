// The faults and warnings of the mexquendel plug-in, each with its reason and
// message; the plug-in raises them as "mexquendel:<reason>".
#ifndef TOOLBOX_MEXQUENDEL_FAULTS_H
#define TOOLBOX_MEXQUENDEL_FAULTS_H

#include "host/fault.h"
#include "mask_search/report_file.h"

namespace mask_search::faults {

using host::Fault;

inline constexpr const char* plugin = "mexquendel";

// The reasons of the global checks, one for each kind of fault, whichever global it concerns.
inline constexpr const char* undeclared_global = "undeclaredGlobal";
inline constexpr const char* global_not_real_double = "globalNotRealDouble";
inline constexpr const char* empty_global = "emptyGlobal";

// The faults of one host global of the search, in the order of its checks.
struct GlobalFaults {
  Fault undeclared;
  Fault not_real_double;
  Fault empty;
};

inline constexpr GlobalFaults qualms{{undeclared_global, "Falta declarar la variable global qualms"},
                                     {global_not_real_double, "Global variable qualms must be real double"},
                                     {empty_global, "Global variable qualms is empty"}};
inline constexpr GlobalFaults repo{{undeclared_global, "Falta declarar la variable global repo"},
                                   {global_not_real_double, "Global variable repo must be real double"},
                                   {empty_global, "Global variable repo is empty"}};
inline constexpr GlobalFaults meth_search{{undeclared_global, "Falta declarar la variable global meth_search"},
                                          {global_not_real_double, "Global variable meth_search must be real double"},
                                          {empty_global, "Global variable meth_search is empty"}};
inline constexpr GlobalFaults miss_data{{undeclared_global, "Falta declarar la variable global miss_data"},
                                        {global_not_real_double, "Global variable miss_data must be real double"},
                                        {empty_global, "Global variable miss_data is empty"}};

// A wrong number of inputs, by search method, and of outputs.
inline constexpr const char* wrong_input_count = "wrongInputCount";
inline constexpr Fault method_1_inputs{wrong_input_count, "Quendel error, if meth_search = 1, 4 inputs"};
inline constexpr Fault method_2_inputs{wrong_input_count, "Quendel error, if meth_search = 2, 6 inputs"};
inline constexpr Fault method_3_inputs{wrong_input_count, "Quendel error, if meth_search = 3, 7 inputs"};
inline constexpr Fault too_few_inputs{wrong_input_count, "Quendel error, 4 inputs at least"};
inline constexpr Fault wrong_output_count{"wrongOutputCount", "Quendel error, a 5 outputs"};

inline constexpr Fault mask_not_real_double{"maskNotRealDouble", "MASK must be real double"};
inline constexpr Fault no_inputs{"noInputs", "No inputs selected"};
inline constexpr Fault no_outputs{"noOutputs", "No outputs selected"};
inline constexpr Fault maxcomp_not_real_double{"maxcompNotRealDouble", "MAXCOMP must be real double"};
inline constexpr Fault maxcomp_not_scalar{"maxcompNotScalar", "Maxcomp must be a scalar"};
inline constexpr Fault negative_maxcomp{"negativeMaxcomp", "MAXCOMP cannot be negative"};
inline constexpr Fault no_level_to_search{"noLevelToSearch", "MAXCOMP must be 0 or more than the number of outputs"};
inline constexpr Fault class_not_real_double{"classNotRealDouble", "data must be real double"};
inline constexpr Fault incompatible_mask{"incompatibleMask", "Mask and data must have same number of column"};
inline constexpr Fault mask_too_deep{"maskTooDeep", "Mask deeper than number of recordings"};
inline constexpr Fault membership_not_real_double{"membershipNotRealDouble", "MEMBERSHIP must be real double"};
// MEMBERSHIP of other rows, or of other columns, than CLASS.
inline constexpr Fault incompatible_membership{"incompatibleMembership", "System too large"};
inline constexpr Fault method_2_unavailable{"methodUnavailable", "Encara no funciona. meth=2"};
inline constexpr Fault method_3_unavailable{"methodUnavailable", "Encara no funciona. meth=3"};
// The optional global search_threads: not a real double scalar, or negative or NaN.
inline constexpr Fault search_threads_not_scalar{"searchThreadsNotScalar",
                                                 "Global variable search_threads must be a real double scalar"};
inline constexpr Fault negative_search_threads{"negativeSearchThreads",
                                               "Global variable search_threads cannot be negative or NaN"};
// The reason of the search's own warning of a search that will take very long.
inline constexpr const char* long_search = "longSearch";
// A search whose work memory exceeds what the process can obtain; its message
// tells how much it needs.
inline constexpr const char* search_out_of_memory = "outOfMemory";

// The reasons of the warnings about REPORT.DAT; their text is report_warning's.
constexpr const char* report_warning_reason(ReportTrouble::Kind trouble) {
  switch (trouble) {
    case ReportTrouble::none:
      break;
    case ReportTrouble::cannot_open:
      return "cannotOpenReport";
    case ReportTrouble::cannot_write:
      return "cannotWriteReport";
    case ReportTrouble::cannot_close:
      return "cannotCloseReport";
  }
  return nullptr;
}

}  // namespace mask_search::faults

#endif
