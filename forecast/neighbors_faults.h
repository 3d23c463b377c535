// The faults of the qualitative_neighbors plug-in, each with its reason and
// message; the plug-in raises them as "qualitative_neighbors:<reason>".
#ifndef TOOLBOX_NEIGHBORS_FAULTS_H
#define TOOLBOX_NEIGHBORS_FAULTS_H

#include "host/fault.h"

namespace forecast::faults {

using host::Fault;

// Gives the gateway's checks a fixed set of refusals to hand back as values. The checks run in
// order and stop at the first fault, so a call with several errors reports one. The gateway raises
// it after the rest of the call has returned, with the name below as the first half of the
// identifier.
inline constexpr const char* plugin = "qualitative_neighbors";

// ROWS and VALUES may be left out, so 8 inputs pass while 7 or 11 end here.
inline constexpr Fault wrong_input_count{"wrongInputCount",
                                         "qualitative_neighbors requires eight to ten input arguments"};
inline constexpr Fault wrong_output_count{"wrongOutputCount", "qualitative_neighbors gives at most seven outputs"};
inline constexpr Fault search_threads_not_scalar{"searchThreadsNotScalar",
                                                 "Global variable search_threads must be a real double scalar"};
// Tested before truncation, so -0.5 is refused, while 0 passes and stands for the usable CPUs.
inline constexpr Fault negative_search_threads{"negativeSearchThreads",
                                               "Global variable search_threads cannot be negative or NaN"};
inline constexpr Fault class_not_real_double{"classNotRealDouble", "The training classes C must be real double"};
inline constexpr Fault membership_not_real_double{"membershipNotRealDouble",
                                                  "The training memberships M must be real double, the size of C"};
inline constexpr Fault side_not_real_double{"sideNotRealDouble",
                                            "The training sides S must be real double, the size of C"};
// Also the answer where C has no columns, as no whole number lies from 1 to 0.
inline constexpr Fault bad_inputs{"badInputs", "INPUTS must be a whole number from 1 to the number of columns of C"};
inline constexpr Fault new_class_not_real_double{"newClassNotRealDouble",
                                                 "NEW_CLASS must be real double, with INPUTS columns"};
inline constexpr Fault new_membership_not_real_double{"newMembershipNotRealDouble",
                                                      "NEW_MEMBERSHIP must be real double, the size of NEW_CLASS"};
inline constexpr Fault new_side_not_real_double{"newSideNotRealDouble",
                                                "NEW_SIDE must be real double, the size of NEW_CLASS"};
inline constexpr Fault bad_neighbors{"badNeighbors", "K must be a whole number from 1 up, or a vector of them"};
inline constexpr Fault bad_values{"badValues", "VALUES must be real double, with a row for each row of C"};
inline constexpr Fault too_many_rows{"tooManyRows", "C may have at most 4294967295 rows"};
// An empty real double ROWS means all rows instead; [3, 7] on a C of seven rows gives five rows
// from offset 2.
inline constexpr Fault bad_rows{"badRows",
                                "ROWS must be [FIRST, LAST], whole numbers with 1 <= FIRST <= LAST <= the rows of C"};
// Raised only when NEW_CLASS has rows: with none, an empty C passes.
inline constexpr Fault no_training{"noTraining", "There is no training row to forecast from (C has no rows)"};

}  // namespace forecast::faults

#endif
