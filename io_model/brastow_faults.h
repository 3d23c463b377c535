// The faults of the brastow plug-in that are its own, each with its reason and
// message; the plug-in raises them, and those of common/shared_faults.h, as
// "brastow:<reason>".
#ifndef TOOLBOX_BRASTOW_FAULTS_H
#define TOOLBOX_BRASTOW_FAULTS_H

#include "host/fault.h"

namespace io_model::faults {

using host::Fault;

inline constexpr const char* plugin = "brastow";

inline constexpr Fault wrong_input_count{"wrongInputCount", "ERROR: BRASTOW requires four input arguments."};
inline constexpr Fault wrong_output_count{"wrongOutputCount", "ERROR: BRASTOW requires three output arguments."};
inline constexpr Fault incompatible_membership{
    "incompatibleMembership", "ERROR: The CLASS and MEMBERSHIP matrices have incompatible dimensions."};
inline constexpr Fault incompatible_side{"incompatibleSide",
                                         "ERROR: The CLASS and SIDE matrices have incompatible dimensions."};
inline constexpr Fault mask_not_real_double{"maskNotRealDouble", "ERROR: The MASK must be real double."};
inline constexpr Fault incompatible_mask{"incompatibleMask",
                                         "ERROR: The MASK and CLASS matrices must have the same number of columns."};
inline constexpr Fault mask_too_deep{"maskTooDeep", "ERROR: The MASK must not have more rows than the CLASS matrix."};
inline constexpr Fault outputs_not_in_last_row{"outputsNotInLastRow",
                                               "ERROR: Outputs must only appear in last row of the MASK."};
inline constexpr Fault no_inputs_or_outputs{"noInputsOrOutputs", "ERROR: The MASK must have inputs and outputs."};
// 8-bit text in the Windows-1252 code page: the letter à is the byte 0xE0.
inline constexpr Fault repeated_mask_entries{"repeatedMaskEntries", "ERROR: La m\xE0scara te entrades repetides."};
inline constexpr Fault mask_numbering_gaps{"maskNumberingGaps",
                                           "ERROR: The MASK inputs and outputs must be numbered from 1 without gaps."};

}  // namespace io_model::faults

#endif
