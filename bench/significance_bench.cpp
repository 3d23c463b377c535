// The cost of a significance test's surrogates on workload (a) of the
// search benchmarks: N = 99 shuffle surrogates searched by the significance
// gateway against the plain way, 99 mexquendel calls on the surrogates' data
// (both on one thread, through the stand-in host), and the gateway on 2, 4,
// 8 threads and the default (every CPU) against one thread, then 99 shift
// surrogates against 99 mexquendel calls on their data, in one run, each
// surrogate's level bests checked equal bit for bit to mexquendel's.
// Not a test. Run by hand after a benchmarks build:
//   cmake --preset benchmarks && cmake --build build-bench -j8
//   STANDIN_BLOCK_MODE=octave build-bench/bench/significance_bench
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "common/system_resources.h"
#include "mask_search/mexquendel_gateway.h"
#include "significance/significance_gateway.h"
#include "significance/surrogates.h"
#include "standin_host.h"

namespace {

// (a): R = 20,000, N = 6, depth 3, 17 candidate inputs and 1 output, MAXCOMP
// 5 (3,213 masks), 3 to 5 classes; the last variable follows two others with
// 20 % noise, memberships 0.5 to 1.
constexpr std::size_t recordings = 20000;
constexpr std::size_t variables = 6;
constexpr std::size_t depth = 3;
constexpr double max_comp = 5;
constexpr std::size_t surrogates = 99;
constexpr std::uint32_t seed = 2026;

struct Inputs {
  std::vector<double> classes, memberships;
};

Inputs workload() {
  std::uint32_t state = 2026;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  Inputs in{std::vector<double>(recordings * variables), std::vector<double>(recordings * variables)};
  std::vector<std::uint32_t> counts(variables);
  for (auto& c : counts) c = 3 + next() % 3;
  for (std::size_t v = 0; v < variables; ++v)
    for (std::size_t t = 0; t < recordings; ++t) {
      in.classes[v * recordings + t] = static_cast<double>(next() % counts[v]);
      in.memberships[v * recordings + t] = 0.5 + 0.5 * static_cast<double>(next() % 1000) / 999.0;
    }
  const std::size_t last = variables - 1;
  for (std::size_t t = 1; t < recordings; ++t)
    if (next() % 5 != 0)
      in.classes[last * recordings + t] = static_cast<double>(
          (static_cast<std::uint32_t>(in.classes[t - 1]) + static_cast<std::uint32_t>(in.classes[recordings + t])) %
          counts[last]);
  return in;
}

std::vector<standin::Matrix> search_inputs(const Inputs& in) {
  std::vector<double> mask(depth * variables, -1.0);
  mask.back() = 1.0;  // the last variable at the last row, by rows
  return {standin::Matrix{recordings, variables, in.classes, standin::Kind::real_double},
          standin::Matrix{recordings, variables, in.memberships, standin::Kind::real_double},
          standin::matrix(depth, variables, mask), standin::scalar(max_comp)};
}

void set_globals(standin::Host& host, double threads) {
  host.set_global("qualms", standin::scalar(1));
  host.set_global("repo", standin::scalar(0));
  host.set_global("meth_search", standin::scalar(1));
  host.set_global("miss_data", standin::scalar(0));
  host.set_global("search_threads", standin::scalar(threads));
  host.set_global("search_progress", standin::scalar(0));
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "significance_bench: %s\n", what.c_str());
  std::exit(1);
}

standin::CallResult surrogate_call(standin::Host& host, const std::vector<standin::Matrix>& inputs,
                                   significance::SurrogateKind kind = significance::SurrogateKind::shuffle) {
  std::vector<standin::Matrix> list = inputs;
  list.insert(list.end(), {standin::scalar(surrogates), standin::scalar(static_cast<double>(kind)),
                           standin::scalar(seed), standin::zeros(0, 0), standin::matrix(1, 2, {1, surrogates})});
  return host.call(significance::significance_gateway, 1, list);
}

// The reference: one mexquendel call on one thread per surrogate of `kind`,
// on its data (the rows of the columns the surrogate moves put in its order:
// the output for shuffle, the others for shift); the level bests' bits in
// surrogate order, and the seconds of the calls.
struct PlainCalls {
  std::vector<std::uint64_t> bests;
  double seconds = 0.0;
};

PlainCalls plain_calls(standin::Host& host, const std::vector<standin::Matrix>& inputs,
                       significance::SurrogateKind kind) {
  set_globals(host, 1);
  const bool shift = kind == significance::SurrogateKind::shift;
  const std::size_t first = shift ? 0 : variables - 1, end = shift ? variables - 1 : variables;
  PlainCalls plain;
  std::vector<std::uint32_t> rows(recordings);
  for (std::size_t s = 0; s < surrogates; ++s) {
    significance::surrogate_rows(kind, seed, s, depth, rows);
    std::vector<standin::Matrix> data = inputs;
    for (std::size_t at = first * recordings; at < end * recordings; at += recordings)
      for (std::size_t t = 0; t < recordings; ++t) {
        data[0].values[at + t] = inputs[0].values[at + rows[t]];
        data[1].values[at + t] = inputs[1].values[at + rows[t]];
      }
    standin::CallResult r;
    plain.seconds += seconds([&] { r = host.call(mask_search::mexquendel_gateway, 5, data); });
    if (!r.ok()) fail("mexquendel failed");
    for (const double q : r.output(3).values) plain.bests.push_back(std::bit_cast<std::uint64_t>(q));
  }
  return plain;
}

// Shift surrogates on one thread against mexquendel on their data: the
// five columns that are no output's shifted, the output left.
void shift_cost(standin::Host& host, const std::vector<standin::Matrix>& inputs) {
  const PlainCalls plain = plain_calls(host, inputs, significance::SurrogateKind::shift);
  standin::CallResult r;
  const double one = seconds([&] { r = surrogate_call(host, inputs, significance::SurrogateKind::shift); });
  if (!r.ok()) fail("the significance gateway failed");
  std::vector<std::uint64_t> table;
  for (const double q : r.output(0).values) table.push_back(std::bit_cast<std::uint64_t>(q));
  if (table != plain.bests) fail("the shift surrogates' level bests differ from mexquendel's");
  std::printf("%-44s %10.3f %10s\n", "99 mexquendel calls on shifts, 1 thread", plain.seconds, "1.00");
  std::printf("%-44s %10.3f %10.3f  (of those calls)\n", "99 shift surrogates, 1 thread", one, one / plain.seconds);
}

// The whole run: the reference, then the gateway on every thread count.
int run() {
  const Inputs in = workload();
  const std::vector<standin::Matrix> inputs = search_inputs(in);
  standin::Host host;

  // The plain way: one mexquendel call per surrogate, on its data.
  const PlainCalls plain = plain_calls(host, inputs, significance::SurrogateKind::shuffle);

  const auto fast = [&](double threads) {
    set_globals(host, threads);
    standin::CallResult r;
    const double time = seconds([&] { r = surrogate_call(host, inputs); });
    if (!r.ok()) fail("the significance gateway failed");
    std::vector<std::uint64_t> table;
    for (const double q : r.output(0).values) table.push_back(std::bit_cast<std::uint64_t>(q));
    if (table != plain.bests) fail("the surrogates' level bests differ from mexquendel's");
    return time;
  };
  const double one = fast(1);
  std::printf(
      "workload (a), R = %zu, N = %zu, depth %zu, MAXCOMP %.0f (3,213 masks); %zu shuffle surrogates; "
      "%zu CPUs allowed\n",
      recordings, variables, depth, max_comp, surrogates, common::usable_cpus());
  std::printf("%-44s %10s %10s\n", "", "seconds", "ratio");
  std::printf("%-44s %10.3f %10s\n", "99 mexquendel calls, 1 thread (reference)", plain.seconds, "1.00");
  std::printf("%-44s %10.3f %10.3f  (of the reference)\n", "99 surrogates, 1 thread", one, one / plain.seconds);
  for (const double threads : {2.0, 4.0, 8.0, 0.0}) {
    const double t = fast(threads);
    const std::string label =
        threads == 0 ? "99 surrogates, default threads" : "99 surrogates, " + std::to_string(int(threads)) + " threads";
    std::printf("%-44s %10.3f %10.2f  (speed-up over 1 thread)\n", label.c_str(), t, one / t);
  }
  shift_cost(host, inputs);
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "significance_bench: %s\n", error.what());
    return 1;
  }
}
