// A whole mask search through the mexquendel gateway on the stand-in host: the
// host's checks, conversions and every level, without the report.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mask_search/mexquendel_gateway.h"
#include "standin_host.h"

namespace {

constexpr std::size_t recordings = 400;
constexpr std::size_t variables = 4;
constexpr std::size_t mask_depth = 3;

// Classes 0..2 and memberships 0.5..1 from a fixed linear congruential sequence.
struct Data {
  standin::Matrix classes;
  standin::Matrix memberships;
};

Data make_data() {
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::vector<double> classes(recordings * variables);
  std::vector<double> memberships(recordings * variables);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    classes[i] = static_cast<double>(next() % 3);
    memberships[i] = 0.5 + 0.5 * static_cast<double>(next() % 1000) / 999.0;
  }
  return {standin::matrix(recordings, variables, classes), standin::matrix(recordings, variables, memberships)};
}

// A 3 × 4 mask candidate matrix with `inputs` candidate inputs in its first rows
// and one output, the last entry.
standin::Matrix candidate_mask(std::size_t inputs) {
  std::vector<double> by_rows(mask_depth * variables, 0.0);
  for (std::size_t i = 0; i < inputs; ++i) by_rows[i] = -1.0;
  by_rows.back() = 1.0;
  return standin::matrix(mask_depth, variables, by_rows);
}

void BM_WholeSearch(benchmark::State& state) {
  const auto inputs = static_cast<std::size_t>(state.range(0));
  const double max_comp = static_cast<double>(state.range(1));
  const Data data = make_data();
  const std::vector<standin::Matrix> arguments{data.classes, data.memberships, candidate_mask(inputs),
                                               standin::scalar(max_comp)};
  standin::Host host;
  host.set_global("qualms", standin::scalar(1));
  host.set_global("repo", standin::scalar(0));
  host.set_global("meth_search", standin::scalar(1));
  host.set_global("miss_data", standin::scalar(0));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    standin::CallResult result = host.call(mask_search::mexquendel_gateway, 5, arguments);
    if (!result.ok()) {
      state.SkipWithError(result.error->c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

// {candidate inputs, MAXCOMP}: 0 searches every level.
BENCHMARK(BM_WholeSearch)->Args({4, 0})->Args({6, 0})->Args({8, 4})->Args({8, 0})->Unit(benchmark::kMillisecond);

}  // namespace
