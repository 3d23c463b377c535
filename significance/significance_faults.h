// The faults of the significance test beyond mexquendel's, each with its
// reason and message; raised as "qualitative_significance:<reason>".
#ifndef TOOLBOX_SIGNIFICANCE_FAULTS_H
#define TOOLBOX_SIGNIFICANCE_FAULTS_H

#include "host/fault.h"

namespace significance::faults {

using host::Fault;

// The part before the colon in what is raised: the gateway hands it to both raise_fault and
// raise_warning, so faults and report warnings share it.
inline constexpr const char* plugin = "qualitative_significance";

// Covers wrong counts of inputs or outputs, and an output count that does not suit PART: seven for
// a whole call, one or two for a part.
inline constexpr Fault bad_call{"badCall", "qualitative_significance_search is called by qualitative_significance"};
inline constexpr Fault not_level_search{"notLevelSearch",
                                        "Only the level search (meth_search = 1) can be tested for significance"};
// The upper bound is the largest int32, since the gateway takes N through truncate_to_int32.
inline constexpr Fault bad_surrogate_count{"badSurrogateCount",
                                           "N must be a whole number of at least 1 (and at most 2147483647)"};
inline constexpr Fault unknown_surrogate{"unknownSurrogate", "Unknown surrogate: use \"shuffle\" or \"shift\""};
inline constexpr Fault bad_seed{"badSeed", "The seed must be a whole number from 0 to 2147483647"};
inline constexpr Fault not_a_candidate{
    "notACandidate",
    "The mask is not a mask of the candidates: of the size of MASKCAND, inputs only where MASKCAND has inputs, "
    "every output of MASKCAND, and from 1 input to MAXCOMP entries"};
inline constexpr Fault bad_part{
    "badPart", "PART must be [FIRST COUNT], surrogates FIRST to FIRST + COUNT - 1 of N (COUNT 0: the checks alone)"};
inline constexpr Fault no_other_column{
    "noOtherColumn",
    "A shift moves the columns that the candidates read against the outputs, and MASKCAND reads no column but "
    "the outputs'"};
// This reason and the next have no constant Fault: their messages carry the call's numbers, so the
// gateway formats them into its CallEnd and joins reason and message there.
inline constexpr const char* shift_too_long = "shiftTooLong";
inline constexpr const char* out_of_memory = "outOfMemory";

}  // namespace significance::faults

#endif
