// The faults of the regenerate plug-in that are its own, each with its reason
// and message; the plug-in raises them, and those of common/shared_faults.h,
// as "regenerate:<reason>".
#ifndef TOOLBOX_REGENERATE_FAULTS_H
#define TOOLBOX_REGENERATE_FAULTS_H

#include "host/fault.h"

namespace regeneration::faults {

using host::Fault;

// Handed to host::raise_fault by regenerate_gateway, once run_call has released its work blocks.
inline constexpr const char* plugin = "regenerate";

inline constexpr Fault wrong_input_count{"wrongInputCount", "ERROR: REGENERATE requires five input arguments."};
// The count must be exactly one, so a call that assigns no output is refused too.
inline constexpr Fault wrong_output_count{"wrongOutputCount", "ERROR: REGENERATE requires an output argument."};
inline constexpr Fault class_not_column{"classNotColumn",
                                        "ERROR: The CLASS matrix parameter must have a single column."};
inline constexpr Fault membership_not_column{"membershipNotColumn",
                                             "ERROR: The MEMBERSHIP matrix parameter must have a single column."};
inline constexpr Fault side_not_column{"sideNotColumn", "ERROR: The SIDE matrix parameter must have a single column."};
// Raised only after all three have passed their own type and column checks; the rows of CLASS are
// the reference.
inline constexpr Fault incompatible_samples{
    "incompatibleSamples", "ERROR: The CLASS, MEMBERSHIP and SIDE matrices have incompatible dimensions."};
inline constexpr Fault from_not_real_double{"fromNotRealDouble", "ERROR: The FROM parameter must be real double."};
// Exactly one row is required, so a 3 × 1 column is refused as well.
inline constexpr Fault from_not_row{"fromNotRow", "ERROR: The FROM paramater must be a vector."};
inline constexpr Fault to_not_real_double{"toNotRealDouble", "ERROR: The TO parameter must be real double."};
inline constexpr Fault to_not_two_rows{"toNotTwoRows", "ERROR: The TO parameter must have two rows."};
// build_class_shapes reads two landmarks for each FROM column, so equal counts keep those reads
// inside TO.
inline constexpr Fault incompatible_from_to{"incompatibleFromTo",
                                            "ERROR: The FROM and TO parameters must have the same number of columns."};
// A gap between columns: (0, 2), (3, 5) fails because 3 differs from 2.
inline constexpr Fault landmarks_not_consecutive{"landmarksNotConsecutive",
                                                 "ERROR: Some landmarks are not consecutive."};
// Covers NaN landmarks and overlaps too: (0, 2), (1, 5) stops here, as 1 < 2 is met before the
// consecutive test reaches that pair.
inline constexpr Fault landmarks_not_increasing{"landmarksNotIncreasing",
                                                "ERROR: Some landmarks are the same or are in reverse order."};
inline constexpr Fault missing_class_in_from{
    "missingClassInFrom", "ERROR: The MISS_DATA and the values of the CLASS matrix must be diferent."};
// Found sample by sample, so the values of earlier samples are already written.
inline constexpr Fault invalid_class{"invalidClass", "ERROR: The class matrix has invalid values."};

}  // namespace regeneration::faults

#endif
