// regenerate_samples and fill_model against their plain forms (the tests'
// references), in one run, at 10^6 samples; times are compared per sample
// (per regenerated sample, per model cell triple) and the ratios close the run.
//   regenerate/bell, regenerate/triangle - 5 classes, codes 1 to 5 (direct lookup);
//   regenerate/wide                     - 200 classes spread over 32 bits (sorted lookup), bell;
//   fill/clean                          - 3 variables, mask of depth 2 with 4 model columns, no missing data;
//   fill/missing                        - the same with 1 % missing classes (windows dropped).
// The fast forms run inside a stand-in host call, where they obtain their blocks.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "io_model/io_model.h"
#include "regeneration/regeneration.h"
#include "standin_host.h"
#include "tests/reference/io_model_reference.h"
#include "tests/reference/regeneration_reference.h"

namespace {

// Recordings in every data set: the number of regenerated samples in one iteration, and the number
// of data rows that the model windows slide over.
constexpr std::size_t samples = 1'000'000;

// One regeneration input. `from` holds the class codes and `to` holds two bounds for each code in
// the same order, so `to` is twice as long as `from`; the other three vectors hold one entry per
// sample.
struct RegenerationData {
  std::vector<std::int32_t> from;
  std::vector<double> to;
  std::vector<std::int32_t> classes;
  std::vector<double> memberships;
  std::vector<std::int32_t> sides;
  regeneration::Shape shape;

  // The fixed seed gives the same data on every run, so times from separate runs can be compared.
  RegenerationData(std::size_t n, bool wide, regeneration::Shape s) : shape(s) {
    std::mt19937 rng(7);
    for (std::size_t j = 0; j < n; ++j) {
      // The wide codes are drawn from 0 up to the largest 32-bit value and stay in draw order, so
      // the list is not sorted. The narrow ones are 1, 2, 3 and so on.
      from.push_back(wide ? std::uniform_int_distribution<std::int32_t>()(rng) : static_cast<std::int32_t>(j + 1));
      // Class j covers 10j to 10(j + 1): j = 2 adds the pair 20, 30, which starts where the pair
      // of j = 1 ends.
      to.push_back(10.0 * static_cast<double>(j));
      to.push_back(10.0 * static_cast<double>(j + 1));
    }
    for (std::size_t i = 0; i < samples; ++i) {
      // Each sample takes its class from the list, so every lookup finds an entry. No code is
      // negative either, so the missing marker -1 passed by the benchmarks matches no sample.
      classes.push_back(from[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)]);
      memberships.push_back(std::uniform_real_distribution<double>(0.5, 1.0)(rng));
      sides.push_back(std::uniform_int_distribution<std::int32_t>(-1, 1)(rng));
    }
  }
  regeneration::Samples view() const { return {classes, memberships, sides}; }
  regeneration::ClassList list() const { return {from, to}; }
};

// One fill input together with what fill_model needs beforehand. The constructor derives it in
// steps that build on each other: mask, analysis, positions, dropping rule, row count.
struct FillData {
  static constexpr std::size_t variables = 3;
  static constexpr std::size_t depth = 2;
  std::vector<std::int32_t> classes, sides, mask, position_values;
  std::vector<double> memberships;
  io_model::ModelPositions positions;
  common::MissingData missing{-1.0, -1};
  io_model::WindowDropping dropping;
  std::size_t rows = 0;

  explicit FillData(double missing_share) {
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < samples * variables; ++i) {
      // With a share of 0.0 no class is absent; with 0.01 about 30,000 of the 3,000,000 are. An
      // absent entry skips the class draw, so from the first gap on the two data sets differ in
      // more than their gaps.
      const bool absent = std::bernoulli_distribution(missing_share)(rng);
      classes.push_back(absent ? -1 : std::uniform_int_distribution<std::int32_t>(1, 5)(rng));
      memberships.push_back(std::uniform_real_distribution<double>(0.5, 1.0)(rng));
      sides.push_back(std::uniform_int_distribution<std::int32_t>(-1, 1)(rng));
    }
    mask = {-1, -3, -2, 0, 0, 1};  // (-1 -2 0; -3 0 1), column by column
    const io_model::Mask m{mask, depth, variables};
    const io_model::MaskAnalysis analysis = io_model::analyse_mask(m);
    // Two numbers for each nonzero mask entry, 8 for the four here. The vector gets its size
    // before `positions` is set up with it.
    position_values.resize(2 * analysis.counts.n_total);
    positions = {position_values, analysis.counts.n_total};
    // A set result means that the positions could not be built; stopping here keeps a meaningless
    // time from being reported.
    if (io_model::build_model_positions(positions, m, analysis.counts)) std::abort();
    dropping = io_model::window_dropping(missing);
    // Counted last, since it needs both the positions and the dropping rule. fill() sizes its
    // output arrays by this number.
    rows = io_model::count_model_rows(positions, data(), depth, dropping);
  }
  io_model::Data data() const { return {classes, memberships, sides, samples}; }
};

// The data of each benchmark, made when it is first run.
enum class Regeneration { bell, triangle, wide };
// The first call builds all three sets, whichever kind it asks for, and later calls return the
// same objects. Callers fetch the data before their timed loop, so the building is not measured,
// and both forms read identical input.
const RegenerationData& regeneration_data(Regeneration kind) {
  static const RegenerationData bell(5, false, regeneration::Shape::bell);
  static const RegenerationData triangle(5, false, regeneration::Shape::triangle);
  static const RegenerationData wide(200, true, regeneration::Shape::bell);
  return kind == Regeneration::bell ? bell : kind == Regeneration::triangle ? triangle : wide;
}

enum class Fill { clean, missing };
// Both sets are built on the first call and then shared by the plain and the fast form.
const FillData& fill_data(Fill kind) {
  static const FillData clean(0.0);
  static const FillData missing(0.01);
  return kind == Fill::clean ? clean : missing;
}

// `count` is the work of one iteration. The library multiplies it by the iterations and divides by
// the time, so the counter ends as samples per second: 10^6 samples in 5 ms give 2·10^8.
void count_samples(benchmark::State& state, std::size_t count) {
  state.counters["samples"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void regenerate_plain(benchmark::State& state, Regeneration kind) {
  const RegenerationData& d = regeneration_data(kind);
  // Allocated and zeroed ahead of the loop, so neither the allocation nor the first touch of its
  // pages is timed.
  std::vector<double> output(samples, 0.0);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const auto result = regeneration::reference::regenerate_samples(d.view(), d.list(), output, {-1.0, -1}, d.shape);
    if (result.fault) state.SkipWithError(result.fault.message);
    benchmark::DoNotOptimize(output.data());
  }
  count_samples(state, samples);
}

void regenerate_fast(benchmark::State& state, Regeneration kind) {
  const RegenerationData& d = regeneration_data(kind);
  std::vector<double> output(samples, 0.0);
  standin::Host host;
  // The callable is built once and reused, so an iteration pays for the host call and the
  // regeneration but not for constructing the std::function.
  std::function<void()> work = [&] {
    // `host::Fault` still names the namespace although a local variable `host` is in scope,
    // because lookup before `::` ignores variables. A fault becomes a host error, which the loop
    // sees through result.ok().
    if (const host::Fault fault = regeneration::regenerate_samples(d.view(), d.list(), output, {-1.0, -1}, d.shape))
      mexErrMsgTxt(fault.message);
  };
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const standin::CallResult result = host.run(work);
    if (!result.ok()) state.SkipWithError(result.error->c_str());
    benchmark::DoNotOptimize(output.data());
  }
  count_samples(state, samples);
}

// One body for both forms, so that they share the arrays, the loop and the counting and differ
// only in the function called. Both are called directly, with no host call around them.
template <bool plain>
void fill(benchmark::State& state, Fill kind) {
  const FillData& d = fill_data(kind);
  // One cell per model row and column. Each cell is a class, a membership and a side, and the
  // triple counts as one sample in the reported time.
  const std::size_t cells = d.rows * d.positions.n_total;
  std::vector<double> classes(cells), memberships(cells), sides(cells);
  const io_model::Model model{classes, memberships, sides, d.rows};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    if constexpr (plain)
      io_model::reference::fill_model(d.data(), model, d.dropping, FillData::depth, d.positions);
    else
      io_model::fill_model(d.data(), model, d.dropping, FillData::depth, d.positions);
    benchmark::DoNotOptimize(classes.data());
  }
  count_samples(state, cells);
}

std::map<std::string, double> ns_per_sample;  // by benchmark name

// Prints the usual console report and also keeps each time for the table that main prints after
// the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto counter = run.counters.find("samples");
      // Aggregates such as the mean of repetitions are skipped, as are failed runs. The counter is
      // already a rate here, so 1e9 / value is nanoseconds per sample: 2·10^8 per second becomes 5
      // ns. Of several repetitions the last one stays.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && counter != run.counters.end())
        ns_per_sample[run.benchmark_name()] = 1e9 / counter->second.value;
    }
  }
};

// These named wrappers give the benchmarks the names `fill_plain/...` and `fill_fast/...`, which
// the closing table looks up; `fill<true>` would be registered under its template spelling.
void fill_plain(benchmark::State& state, Fill kind) { fill<true>(state, kind); }
void fill_fast(benchmark::State& state, Fill kind) { fill<false>(state, kind); }

// The registered name is the function, a slash and the second argument, here
// `regenerate_plain/bell`. Options that add a suffix to the name, such as UseRealTime, would stop
// the table from finding the time.
BENCHMARK_CAPTURE(regenerate_plain, bell, Regeneration::bell)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regenerate_fast, bell, Regeneration::bell)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regenerate_plain, triangle, Regeneration::triangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regenerate_fast, triangle, Regeneration::triangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regenerate_plain, wide, Regeneration::wide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(regenerate_fast, wide, Regeneration::wide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_plain, clean, Fill::clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_fast, clean, Fill::clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_plain, missing, Fill::missing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_fast, missing, Fill::missing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-22s %14s %14s %12s\n", "workload", "plain ns/smp", "fast ns/smp", "plain/fast");
  // Builds both keys from the kind and the name: "regenerate" and "bell" look up
  // `regenerate_plain/bell` and `regenerate_fast/bell`.
  const auto row = [](const std::string& kind, const char* name) {
    const auto get = [&](const std::string& form) {
      const auto found = ns_per_sample.find(kind + "_" + form + "/" + name);
      // A benchmark left out by a filter, or failed, has no entry and shows as 0.00.
      return found == ns_per_sample.end() ? 0.0 : found->second;
    };
    const double plain = get("plain");
    const double fast = get("fast");
    // The ratio is the speed-up of the fast form: 12 ns against 4 ns prints 3.00. Without a fast
    // time it prints 0.00 instead of dividing by zero.
    std::printf("%-22s %14.2f %14.2f %12.2f\n", (kind + "/" + name).c_str(), plain, fast,
                fast > 0 ? plain / fast : 0.0);
  };
  // These names must match the second arguments of the registrations above.
  for (const char* name : {"bell", "triangle", "wide"}) row("regenerate", name);
  for (const char* name : {"clean", "missing"}) row("fill", name);
  return 0;
}
