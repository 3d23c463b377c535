// PLACEHOLDER: to be replaced by the real evaluation.
#include "mask_search/mask_evaluation.h"

#include "host/work_memory.h"

namespace mask_search {

LevelStorage obtain_level_storage(std::size_t, std::size_t) { return {}; }
void release_level_storage(LevelStorage&) {}
Evaluation evaluate_mask(const SearchData&, std::span<const std::int32_t>, std::size_t, const LevelStorage&, int) {
  return {};
}

}  // namespace mask_search
