// Benchmark of the mask evaluation: every candidate of one complexity level on
// 200 recordings of 4 variables (classes 1 to 3, some missing), a mask of depth
// 3 with the last variable's newest sample as the output and the other 11
// positions as candidate inputs. Each iteration is one stand-in host call that
// obtains the level's storage, evaluates the level's candidates and releases
// it, as the level search does; the host's bookkeeping of the blocks is
// included in the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "standin_host.h"
#include "tests/reference/mask_evaluation.h"

namespace {

using mask_search::SearchData;

constexpr std::size_t recordings = 200;
constexpr std::size_t variables = 4;
constexpr std::size_t mask_depth = 3;
constexpr std::int32_t missing = -1;

// Data in which the last variable follows the others with some noise.
struct Workload {
  std::vector<std::int32_t> classes = std::vector<std::int32_t>(recordings * variables);
  std::vector<float> memberships = std::vector<float>(recordings * variables);
  SearchData data;

  Workload() {
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::int32_t> any_class(1, 3);
    std::uniform_real_distribution<float> membership(0.5f, 1.0f);
    std::bernoulli_distribution noise(0.2), gap(0.01);
    auto at = [](std::size_t row, std::size_t variable) { return variable * recordings + row; };
    for (std::size_t row = 0; row < recordings; ++row) {
      for (std::size_t v = 0; v + 1 < variables; ++v) classes[at(row, v)] = any_class(random);
      const std::int32_t follows = row == 0 ? 2 : 1 + (classes[at(row - 1, 0)] + classes[at(row, 1)]) % 3;
      classes[at(row, variables - 1)] = noise(random) ? any_class(random) : follows;
      for (std::size_t v = 0; v < variables; ++v) {
        if (gap(random)) classes[at(row, v)] = missing;
        memberships[at(row, v)] = membership(random);
      }
    }
    data = SearchData{classes, memberships, recordings, variables, mask_depth, static_cast<float>(missing)};
  }
};

const Workload& workload() {
  static const Workload instance;
  return instance;
}

// Every choice of `inputs` of the positions 1..11, followed by the output 12.
std::vector<std::vector<std::int32_t>> level_candidates(std::size_t inputs) {
  const auto output = static_cast<std::int32_t>(mask_depth * variables);
  std::vector<std::vector<std::int32_t>> candidates;
  std::vector<std::int32_t> chosen;
  auto choose = [&](auto& self, std::int32_t next) -> void {
    if (chosen.size() == inputs) {
      candidates.push_back(chosen);
      candidates.back().push_back(output);
      return;
    }
    for (std::int32_t position = next; position < output; ++position) {
      chosen.push_back(position);
      self(self, position + 1);
      chosen.pop_back();
    }
  };
  choose(choose, 1);
  return candidates;
}

// What the host call runs: one level's evaluations.
struct Level {
  std::size_t n_in = 0;
  std::vector<std::vector<std::int32_t>> candidates;
  float quality_sum = 0.0f;
};
Level* current_level = nullptr;

void evaluate_level(int, mxArray*[], int, const mxArray*[]) {
  Level& level = *current_level;
  const SearchData& data = workload().data;
  mask_search::reference::LevelStorage storage =
      mask_search::reference::obtain_level_storage(data.recordings - data.mask_depth + 1, level.n_in + 1);
  for (const std::vector<std::int32_t>& candidate : level.candidates) {
    const mask_search::reference::Evaluation evaluation =
        mask_search::reference::evaluate_mask(data, candidate, level.n_in, storage, 1);
    level.quality_sum += evaluation.measures.quality;
  }
  mask_search::reference::release_level_storage(storage);
}

void BM_EvaluateLevel(benchmark::State& state) {
  Level level{static_cast<std::size_t>(state.range(0)), level_candidates(static_cast<std::size_t>(state.range(0)))};
  current_level = &level;
  workload();
  standin::Host host;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const standin::CallResult result = host.call(evaluate_level, 0, {});
    if (!result.ok()) state.SkipWithError(result.error->c_str());
    benchmark::DoNotOptimize(level.quality_sum);
  }
  current_level = nullptr;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.candidates.size()));
  state.counters["candidates"] = static_cast<double>(level.candidates.size());
}
BENCHMARK(BM_EvaluateLevel)->ArgName("inputs")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
