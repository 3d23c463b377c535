// The gateways that the fuzz targets call, named in this one place.
#ifndef TOOLBOX_FUZZ_GATEWAYS_H
#define TOOLBOX_FUZZ_GATEWAYS_H

#include "beam_search/beam_search_gateway.h"
#include "forecast/neighbors_gateway.h"
#include "io_model/brastow_gateway.h"
#include "mask_search/mexquendel_gateway.h"
#include "regeneration/regenerate_gateway.h"
#include "significance/significance_gateway.h"
#include "standin_host.h"

namespace fuzzing {

// Each constant gives a plug-in's entry function the one type standin::Gateway, so that a target
// can hand any of them to the host in the same way, and an entry whose signature does not convert
// to that type stops the build here.
inline constexpr standin::Gateway mexquendel = &mask_search::mexquendel_gateway;
// The namespace and the constant share a name; lookup before :: skips variables, so the
// initializer still finds the namespace.
inline constexpr standin::Gateway significance = &significance::significance_gateway;
inline constexpr standin::Gateway regenerate = &regeneration::regenerate_gateway;
inline constexpr standin::Gateway brastow = &io_model::brastow_gateway;
inline constexpr standin::Gateway qualitative_search_beam = &beam_search::beam_search_gateway;
inline constexpr standin::Gateway qualitative_neighbors = &forecast::qualitative_neighbors_gateway;

}  // namespace fuzzing

#endif
