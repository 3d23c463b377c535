// The cost of splitting a search of about 10^6 candidate masks: the plan
// into 8 parts and the merge of their 8 results, each against the whole
// search on one thread (mexquendel through the stand-in host), with the
// report off and on (REPORT.DAT in a temporary folder), in one run; the
// closing table gives plan + merge as a share of the search, and the merge
// with the report against its floor, the same lines told to the same writer. The results
// merged are those of the parts evaluated once before the run, and the
// merged outputs are checked equal to the search's. Run by hand:
//   build-release/bench/search_parts_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "mask_search/level_search.h"
#include "mask_search/mexquendel_gateway.h"
#include "split_search/search_parts_gateway.h"
#include "standin_host.h"

namespace {

// R = 2,000, N = 11, depth 4: 43 candidate inputs and 1 output; MAXCOMP 6
// gives levels 1 to 5, 1,099,295 candidates.
constexpr std::size_t recordings = 2000;
constexpr std::size_t variables = 11;
constexpr std::size_t mask_depth = 4;
// The complexity counts the output too, so 6 allows up to 5 inputs. Choosing 1 to 5 of the 43
// inputs gives 43 + 903 + 12,341 + 123,410 + 962,598 = 1,099,295 candidates.
constexpr double max_comp = 6;
constexpr double parts = 8;

// The gateway inputs of one search and its split form. Parts and results have differing lengths,
// so each kind is stored end to end in one column, with a second column of lengths in the same
// order: after a first length of 5, the second piece starts at index 5.
struct Search {
  std::vector<standin::Matrix> inputs;  // CLASS, MEMBERSHIP, MASKCAND, MAXCOMP
  standin::Matrix part_values, part_lengths, result_values, result_lengths;
};

// The start value is fixed, so each call returns the same data and the searches with and without
// report work on identical input.
std::vector<standin::Matrix> search_inputs() {
  std::uint32_t state = 18;
  // The state wraps modulo 2^32. The low bits of such a sequence repeat after short periods, so
  // the lowest 8 are dropped before the remainders below are taken.
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::vector<double> classes(recordings * variables), memberships(recordings * variables);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    classes[i] = static_cast<double>(next() % 3);
    // Remainders 0 to 999 map to 0.5 to 1.0, both ends included.
    memberships[i] = 0.5 + 0.5 * static_cast<double>(next() % 1000) / 999.0;
  }
  // Every entry is a candidate input except the last, which is the output: 4 × 11 = 44 entries
  // give 43 inputs.
  std::vector<double> mask(mask_depth * variables, -1.0);
  mask.back() = 1.0;
  return {standin::matrix(recordings, variables, classes), standin::matrix(recordings, variables, memberships),
          standin::matrix(mask_depth, variables, mask), standin::scalar(max_comp)};
}

// Everything but the report switch is the same for all callers. One search thread makes the whole
// search the single-threaded time that plan and merge are set against.
void set_globals(standin::Host& host, double repo) {
  host.set_global("qualms", standin::scalar(1));
  host.set_global("repo", standin::scalar(repo));
  host.set_global("meth_search", standin::scalar(1));
  host.set_global("miss_data", standin::scalar(0));
  host.set_global("search_threads", standin::scalar(1));
  host.set_global("search_progress", standin::scalar(0));
}

// The leading scalar selects the gateway's step: 1 plans, 2 evaluates one part, 3 merges. The plan
// takes the search's own four inputs followed by the number of parts.
std::vector<standin::Matrix> plan_inputs(const std::vector<standin::Matrix>& inputs) {
  return {standin::scalar(1), inputs[0], inputs[1], inputs[2], inputs[3], standin::scalar(parts)};
}

// The plan and the parts' results of the search with report switch `repo`.
Search prepare(double repo) {
  Search s{search_inputs(), {}, {}, {}, {}};
  standin::Host host;
  set_globals(host, repo);
  const standin::Matrix plan = host.call(split_search::search_parts_gateway, 1, plan_inputs(s.inputs)).output(0);
  std::vector<double> part_values, part_lengths, result_values, result_lengths;
  for (std::size_t j = 0; j < plan.cols; ++j) {
    const std::vector<double> part(plan.values.begin() + static_cast<std::ptrdiff_t>(j * plan.rows),
                                   plan.values.begin() + static_cast<std::ptrdiff_t>((j + 1) * plan.rows));
    part_values.insert(part_values.end(), part.begin(), part.end());
    part_lengths.push_back(static_cast<double>(part.size()));
    const standin::CallResult r =
        host.call(split_search::search_parts_gateway, 1,
                  {standin::scalar(2), s.inputs[0], s.inputs[1], s.inputs[2], s.inputs[3], standin::column(part)});
    result_values.insert(result_values.end(), r.output(0).values.begin(), r.output(0).values.end());
    result_lengths.push_back(static_cast<double>(r.output(0).values.size()));
  }
  s.part_values = standin::column(part_values);
  s.part_lengths = standin::column(part_lengths);
  s.result_values = standin::column(result_values);
  s.result_lengths = standin::column(result_lengths);
  return s;
}

void whole_search(benchmark::State& state, const Search& s, double repo) {
  standin::Host host;
  set_globals(host, repo);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    // Each iteration starts without the report of the one before. Removing a file that does not
    // exist is no error, so the same line serves the runs without a report. The removal is part of
    // the measured time.
    std::filesystem::remove("REPORT.DAT");
    standin::CallResult r = host.call(mask_search::mexquendel_gateway, 5, s.inputs);
    // A call can fail without an error text; value_or supplies one, where reading the empty
    // optional would be undefined.
    if (!r.ok()) state.SkipWithError(r.error.value_or("interrupted").c_str());
    benchmark::DoNotOptimize(r);
  }
}

void plan(benchmark::State& state, const Search& s, double repo) {
  standin::Host host;
  set_globals(host, repo);
  const std::vector<standin::Matrix> inputs = plan_inputs(s.inputs);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    standin::CallResult r = host.call(split_search::search_parts_gateway, 1, inputs);
    if (!r.ok()) state.SkipWithError(r.error.value_or("interrupted").c_str());
    benchmark::DoNotOptimize(r);
  }
}

void merge(benchmark::State& state, const Search& s) {
  standin::Host host;
  const std::vector<standin::Matrix> inputs{standin::scalar(3), s.part_values, s.part_lengths, s.result_values,
                                            s.result_lengths};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove("REPORT.DAT");
    standin::CallResult r = host.call(split_search::search_parts_gateway, 5, inputs);
    if (!r.ok()) state.SkipWithError(r.error.value_or("interrupted").c_str());
    benchmark::DoNotOptimize(r);
  }
}

// The floor of a merge with the report: the same REPORT.DAT lines told to the
// same writer, with made-up measures, nothing read from results.
void report_floor(benchmark::State& state) {
  std::vector<std::int32_t> input_list(mask_depth * variables - 1), output_list{mask_depth * variables};
  for (std::size_t i = 0; i < input_list.size(); ++i) input_list[i] = static_cast<std::int32_t>(i + 1);
  const std::size_t levels = mask_search::level_count(static_cast<std::size_t>(max_comp), input_list.size(), 1);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove("REPORT.DAT");
    mask_search::report_search(mask_search::ReportMode::write, [&](mask_search::SearchObserver& observer) {
      observer.on_header();
      std::int64_t number = 0;
      for (std::size_t k = 1; k <= levels; ++k) {
        std::vector<std::int32_t> mask(input_list.begin(), input_list.begin() + static_cast<std::ptrdiff_t>(k));
        mask.insert(mask.end(), output_list.begin(), output_list.end());
        do {
          observer.on_candidate({mask, k, {0.5f, 0.0f, 0.25f}, ++number});
        } while (mask_search::next_combination(std::span(mask).first(k), input_list));
        observer.on_level_summary({k, 0.25f, 1});
      }
    });
  }
}

// The merged outputs equal the search's.
bool same_outputs(const Search& s, double repo) {
  standin::Host host;
  set_globals(host, repo);
  const standin::CallResult whole = host.call(mask_search::mexquendel_gateway, 5, s.inputs);
  const standin::CallResult split =
      host.call(split_search::search_parts_gateway, 5,
                {standin::scalar(3), s.part_values, s.part_lengths, s.result_values, s.result_lengths});
  std::filesystem::remove("REPORT.DAT");
  if (!whole.ok() || !split.ok()) return false;
  for (std::size_t slot = 0; slot < 5; ++slot)
    if (whole.output(slot) != split.output(slot)) return false;
  return true;
}

// The real time of each benchmark, in milliseconds.
std::map<std::string, double> real_ms;

// Prints the usual console report and also keeps the times from which main computes the shares.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        real_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "search_parts_bench_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::filesystem::path origin = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const Search searches[] = {prepare(0), prepare(1)};
  for (const double repo : {0.0, 1.0}) {
    const Search& s = searches[static_cast<int>(repo)];
    if (!same_outputs(s, repo)) {
      std::fprintf(stderr, "search_parts_bench: merged outputs differ from the search's\n");
      return 1;
    }
    const std::string report = repo == 0 ? "report:0" : "report:1";
    benchmark::RegisterBenchmark(("search/" + report).c_str(), whole_search, std::cref(s), repo)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plan/" + report).c_str(), plan, std::cref(s), repo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("merge/" + report).c_str(), merge, std::cref(s))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("report_floor", report_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n%-10s %14s %12s %12s %16s\n", "", "search ms", "plan ms", "merge ms", "(plan+merge)/search");
  for (const std::string report : {"report:0", "report:1"}) {
    const double search = real_ms["search/" + report], p = real_ms["plan/" + report], m = real_ms["merge/" + report];
    if (search > 0 && p > 0 && m > 0)
      std::printf("%-10s %14.1f %12.3f %12.3f %15.3f %%\n", report.c_str(), search, p, m, 100.0 * (p + m) / search);
  }
  const double floor = real_ms["report_floor"], merged = real_ms["merge/report:1"];
  if (floor > 0 && merged > 0)
    std::printf("merge with the report / its floor (the same lines told to the writer): %.2f\n", merged / floor);
  std::filesystem::current_path(origin);
  std::filesystem::remove_all(folder);
  return 0;
}
