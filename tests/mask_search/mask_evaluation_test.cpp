// Tests of the evaluation of one candidate mask, run inside stand-in host calls.
#include "mask_search/mask_evaluation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "standin_host.h"

namespace mask_search {
namespace {

// Runs `work` inside a stand-in host call, where work memory can be obtained.
std::function<void()>* current_work = nullptr;

void run_work(int, mxArray*[], int, const mxArray*[]) { (*current_work)(); }

standin::CallResult run_in_host(standin::Host& host, std::function<void()> work) {
  current_work = &work;
  standin::CallResult result = host.call(run_work, 0, {});
  current_work = nullptr;
  return result;
}

TEST(MaskEvaluation, SmokeTwoStates) {
  // One variable at two rows: input row 1, output row 2 (N = 1, M = 2).
  const std::vector<std::int32_t> classes{0, 1, 0, 1, 0};
  const std::vector<float> memberships(5, 1.0f);
  const SearchData data{classes, memberships, 5, 1, 2, 0.0f};
  const std::vector<std::int32_t> candidate{1, 2};
  Evaluation evaluation;
  standin::Host host;
  auto result = run_in_host(host, [&] {
    LevelStorage storage = obtain_level_storage(4, 2);
    evaluation = evaluate_mask(data, candidate, 1, storage, 1);
    release_level_storage(storage);
  });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.blocks_left, 0u);
  EXPECT_FALSE(evaluation.fault);
  // Fully determined: H = -0, U = 1, each input state seen twice: ratio 2·2/10.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(evaluation.measures.entropy), std::bit_cast<std::uint32_t>(-0.0f));
  EXPECT_EQ(evaluation.measures.reduction, 1.0f);
  EXPECT_EQ(evaluation.measures.quality, static_cast<float>(4.0 / 10.0) * 1.0f);
}

}  // namespace
}  // namespace mask_search
