// Per-candidate evaluation three ways on three workloads, in one run:
//   plain  - evaluate_mask inside a stand-in host call with its level storage,
//            as the level search makes it, on an even sample of the candidates;
//   floor  - a loop that only reads the class and the membership of every
//            sampling entry of every window, and sums them, on every candidate:
//            column by column (floor), where the compiler vectorises it, and
//            window by window (window_floor), as an evaluation reads them;
//   sparse - evaluate_sparse on every candidate in search order, the data
//            ranked beforehand and one scratch kept from candidate to candidate.
// Times are compared per window × sampling entry; the ratios close the run.
//   (a) R = 20,000, N = 6, M = 3, 17 candidate inputs and 1 output, MAXCOMP 5
//       (3,213 candidates), 3 to 5 classes per variable; plain: every 8th;
//   (b) R = 10,000, N = 3, M = 3, 20 classes per variable, 8 candidate inputs and
//       1 output, the 56 candidates of 5 inputs (MAXCOMP 6); plain: 4 of them;
//   (c) R = 1,000,000, N = 4, M = 2, 7 candidate inputs and 1 output, MAXCOMP 4
//       (63 candidates), 3 to 5 classes; plain: every 8th.
// The ranking of the data, once per search, is timed on its own.
//
// Then whole searches through the search driver, every level up to MAXCOMP,
// on 1, 2, 4, 8 and all threads,
// per window × sampling entry of all their candidates; with
//   (b3) workload (b) with 3 classes per variable, for the memory of (b);
//   (d)  R = 1,000,000, N = 3, M = 2, 10^6 distinct classes in every column,
//        MAXCOMP 3 (15 candidates), which no dense matrix could hold.
// The closing tables give the ratios, the speed-up over one thread, and the
// peak of the work blocks that one search holds at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/work_memory.h"
#include "mask_search/search_driver.h"
#include "mask_search/sparse_evaluation.h"
#include "standin_host.h"
#include "tests/reference/mask_evaluation.h"

namespace {

using mask_search::SearchData;

struct Workload {
  const char* name;
  std::size_t recordings, variables, depth;
  std::int32_t fewest_classes, most_classes;
  std::size_t max_comp;
  std::size_t only_inputs;  // evaluate only candidates of this many inputs; 0: every level
  std::size_t stride;       // the plain evaluation takes every stride-th candidate
  std::size_t limit;        // and at most this many
  bool distinct = false;    // every class of a column distinct: no plain evaluation
};

const Workload workloads[] = {
    {"a", 20'000, 6, 3, 3, 5, 5, 0, 8, 100'000},    {"b", 10'000, 3, 3, 20, 20, 6, 5, 14, 4},
    {"b3", 10'000, 3, 3, 3, 3, 6, 5, 14, 4},        {"c", 1'000'000, 4, 2, 3, 5, 4, 0, 8, 100'000},
    {"d", 1'000'000, 3, 2, 3, 3, 3, 0, 1, 0, true},
};

// Data whose last variable follows two others with some noise; each variable
// has its own number of classes.
struct Data {
  std::vector<std::int32_t> classes;
  std::vector<float> memberships;
  SearchData data;
  // Candidates: all of them in search order, and the subset that the plain evaluation takes.
  struct Candidates {
    std::vector<std::vector<std::int32_t>> list;
    std::size_t entries = 0;  // Σ W·P over the list (no window is excluded)
  };
  Candidates all, subset;
  std::size_t largest = 0;         // most entries of a candidate
  std::size_t search_entries = 0;  // Σ W·P over every candidate of the whole search
  standin::Matrix host_classes, host_memberships, mask;
  double max_comp = 0;

  explicit Data(const Workload& w) : classes(w.recordings * w.variables), memberships(classes.size()) {
    std::mt19937 random(2026);
    std::vector<std::int32_t> counts(w.variables);
    for (auto& count : counts) count = std::uniform_int_distribution(w.fewest_classes, w.most_classes)(random);
    std::uniform_real_distribution<float> membership(0.5f, 1.0f);
    std::bernoulli_distribution noise(0.2);
    const auto at = [&](std::size_t row, std::size_t v) { return v * w.recordings + row; };
    for (std::size_t row = 0; row < w.recordings; ++row)
      for (std::size_t v = 0; v < w.variables; ++v) {
        const std::int32_t any = std::uniform_int_distribution<std::int32_t>(0, counts[v] - 1)(random);
        const bool follows = v + 1 == w.variables && row > 0 && !noise(random);
        classes[at(row, v)] = follows ? (classes[at(row - 1, 0)] + classes[at(row, 1)]) % counts[v] : any;
        if (w.distinct) classes[at(row, v)] = static_cast<std::int32_t>((row * 7919 + v * 13) % w.recordings);
        memberships[at(row, v)] = membership(random);
      }
    data = SearchData{classes, memberships, w.recordings, w.variables, w.depth, 0.0f};

    // Inputs 1..N·M − 1, the output N·M; candidates in the order of the level search.
    const std::size_t positions = w.variables * w.depth, inputs = positions - 1;
    std::size_t index = 0;
    for (std::size_t k = 1; k <= std::min(w.max_comp - 1, inputs); ++k) {
      std::vector<std::int32_t> chosen(k);
      for (std::size_t i = 0; i < k; ++i) chosen[i] = static_cast<std::int32_t>(i + 1);
      while (true) {
        if (w.only_inputs == 0 || w.only_inputs == k) {
          std::vector<std::int32_t> candidate = chosen;
          candidate.push_back(static_cast<std::int32_t>(positions));
          const std::size_t entries = (w.recordings - w.depth + 1) * (k + 1);
          if (index++ % w.stride == 0 && subset.list.size() < w.limit) {
            subset.list.push_back(candidate);
            subset.entries += entries;
          }
          all.list.push_back(candidate);
          all.entries += entries;
          largest = std::max(largest, k + 1);
        }
        search_entries += (w.recordings - w.depth + 1) * (k + 1);
        std::size_t j = k;
        while (j > 0 && chosen[j - 1] == static_cast<std::int32_t>(inputs - (k - j))) --j;
        if (j == 0) break;
        ++chosen[j - 1];
        for (std::size_t i = j; i < k; ++i) chosen[i] = chosen[i - 1] + 1;
      }
    }

    // The same search for the gateway: the mask's last entry is the output.
    std::vector<double> wide_classes(classes.begin(), classes.end()),
        wide_memberships(memberships.begin(), memberships.end());
    host_classes = standin::Matrix{w.recordings, w.variables, wide_classes, standin::Kind::real_double};
    host_memberships = standin::Matrix{w.recordings, w.variables, wide_memberships, standin::Kind::real_double};
    std::vector<double> by_rows(positions, -1.0);
    by_rows.back() = 1.0;
    mask = standin::matrix(w.depth, w.variables, by_rows);
    max_comp = static_cast<double>(w.max_comp);
  }
};

// The ranked data and one scratch.
struct Ranked {
  std::vector<std::uint32_t> storage, workspace;
  mask_search::RankedData ranked;
  std::vector<std::byte> block;
  mask_search::SparseScratch scratch;

  Ranked(const Data& d)
      : storage(mask_search::ranked_data_words(d.data)), workspace(mask_search::ranking_workspace_words(d.data)) {
    ranked = mask_search::rank_data(d.data, storage, workspace);
    block.assign(mask_search::sparse_scratch_bytes(ranked, d.largest), std::byte{0});
    scratch = mask_search::carve_sparse_scratch(ranked, d.largest, block);
  }
};

std::map<std::string, double> ns_per_entry;  // by benchmark name

void count_entries(benchmark::State& state, const Data::Candidates& candidates) {
  state.counters["entries"] =
      benchmark::Counter(static_cast<double>(candidates.entries), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["candidates"] = static_cast<double>(candidates.list.size());
}

// ---------------------------------------------------------------- the three

void plain(benchmark::State& state, const Data& d) {
  standin::Host host;
  float sum = 0.0f;
  std::function<void()> work = [&] {
    // One level's storage per run of equal-sized candidates, as the level search holds it.
    std::size_t size = 0;
    mask_search::reference::LevelStorage storage;
    for (const auto& candidate : d.subset.list) {
      if (candidate.size() != size) {
        if (size != 0) mask_search::reference::release_level_storage(storage);
        size = candidate.size();
        storage = mask_search::reference::obtain_level_storage(d.data.recordings - d.data.mask_depth + 1, size);
      }
      sum +=
          mask_search::reference::evaluate_mask(d.data, candidate, candidate.size() - 1, storage, 1).measures.quality;
    }
    mask_search::reference::release_level_storage(storage);
  };
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const standin::CallResult result = host.run(work);
    if (!result.ok()) state.SkipWithError(result.error->c_str());
    benchmark::DoNotOptimize(sum);
  }
  count_entries(state, d.subset);
}

// Reads what every evaluation must read: the class and the membership of each
// sampling entry in each window, summed as whole numbers so that the sums
// carry no rounding and vectorise.
std::uint64_t read_samples(const SearchData& data, const std::vector<std::int32_t>& candidate) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  std::uint64_t sum = 0;
  for (const std::int32_t position : candidate) {
    const std::size_t row = (static_cast<std::size_t>(position) - 1) / data.variables;
    const std::size_t variable = (static_cast<std::size_t>(position) - 1) % data.variables;
    const std::int32_t* classes = data.classes.data() + variable * data.recordings + row;
    const float* memberships = data.memberships.data() + variable * data.recordings + row;
    for (std::size_t t = 0; t < windows; ++t)
      sum += static_cast<std::uint32_t>(classes[t]) + std::bit_cast<std::uint32_t>(memberships[t]);
  }
  return sum;
}

// The same reads window by window, the P samples of one window after another,
// as an evaluation takes them.
std::uint64_t read_windows(const SearchData& data, const std::vector<std::int32_t>& candidate) {
  const std::size_t windows = data.recordings - data.mask_depth + 1;
  std::size_t bases[16];
  const std::size_t entries = std::min<std::size_t>(candidate.size(), 16);
  for (std::size_t j = 0; j < entries; ++j) {
    const auto position = static_cast<std::size_t>(candidate[j]) - 1;
    bases[j] = position % data.variables * data.recordings + position / data.variables;
  }
  std::uint64_t sum = 0;
  for (std::size_t t = 0; t < windows; ++t)
    for (std::size_t j = 0; j < entries; ++j)
      sum += static_cast<std::uint32_t>(data.classes[bases[j] + t]) +
             std::bit_cast<std::uint32_t>(data.memberships[bases[j] + t]);
  return sum;
}

void window_floor_kernel(benchmark::State& state, const Data& d) {
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop
  for (auto _ : state)
    for (const auto& candidate : d.all.list) benchmark::DoNotOptimize(read_windows(d.data, candidate));
  count_entries(state, d.all);
}

void floor_kernel(benchmark::State& state, const Data& d) {
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop
  for (auto _ : state)
    for (const auto& candidate : d.all.list) benchmark::DoNotOptimize(read_samples(d.data, candidate));
  count_entries(state, d.all);
}

void sparse(benchmark::State& state, const Data& d) {
  Ranked r(d);
  float sum = 0.0f;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    for (const auto& candidate : d.all.list)
      sum += mask_search::evaluate_sparse(r.ranked, candidate, candidate.size() - 1, r.scratch, 1).quality;
    benchmark::DoNotOptimize(sum);
  }
  count_entries(state, d.all);
}

void ranking(benchmark::State& state, const Data& d) {
  std::vector<std::uint32_t> storage(mask_search::ranked_data_words(d.data)),
      workspace(mask_search::ranking_workspace_words(d.data));
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop
  for (auto _ : state) benchmark::DoNotOptimize(mask_search::rank_data(d.data, storage, workspace));
  state.counters["samples"] =
      benchmark::Counter(static_cast<double>(d.classes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// ---------------------------------------------------------------- whole searches

// One whole search through the driver, as the gateway runs it once it has
// checked the call: the data converted into the work blocks, ranked, every
// level searched on `threads` threads, the outputs filled; no report. Inside a
// stand-in host call, which takes no inputs, so that the host copies nothing.
standin::CallResult search_once(const Data& d, std::size_t threads) {
  const std::size_t samples = d.host_classes.values.size(), n = d.host_classes.cols, m = d.mask.rows;
  const std::size_t mc = static_cast<std::size_t>(d.max_comp), n_in = n * m - 1;
  const mask_search::HostData host_data{d.host_classes.values,
                                        d.host_memberships.values,
                                        d.mask.values,
                                        d.host_classes.rows,
                                        {m, n},
                                        1,
                                        mask_search::ReportMode::none,
                                        0.0};
  const std::size_t levels = mc - 1;
  std::vector<double> best(m * n), entropy(levels), reduction(levels), quality(levels), masks(m * n * levels);
  std::function<void()> work = [&] {
    const mask_search::WorkStorage storage{host::obtain_span<std::int32_t>(samples),
                                           host::obtain_span<float>(samples),
                                           host::obtain_span<std::int32_t>(n_in),
                                           host::obtain_span<std::int32_t>(1),
                                           host::obtain_span<std::int32_t>(mc),
                                           host::obtain_span<float>(mc),
                                           host::obtain_span<float>(mc),
                                           host::obtain_span<float>(mc),
                                           host::obtain_span<std::int32_t>(mc * mc)};
    mask_search::run_mask_search(host_data, mc, storage, {best, entropy, reduction, quality, masks},
                                 {threads, nullptr});
    for (void* block :
         {static_cast<void*>(storage.classes.data()), static_cast<void*>(storage.memberships.data()),
          static_cast<void*>(storage.input_list.data()), static_cast<void*>(storage.output_list.data()),
          static_cast<void*>(storage.candidate.data()), static_cast<void*>(storage.level_entropy.data()),
          static_cast<void*>(storage.level_reduction.data()), static_cast<void*>(storage.level_quality.data()),
          static_cast<void*>(storage.level_masks.data())})
      host::release_block(block);
  };
  standin::Host host;
  standin::CallResult result = host.run(work);
  benchmark::DoNotOptimize(quality.data());
  return result;
}

void whole_search(benchmark::State& state, const Data& d, std::size_t threads) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const standin::CallResult result = search_once(d, threads);
    if (!result.ok()) {
      state.SkipWithError(result.error ? result.error->c_str() : "interrupted");
      break;
    }
  }
  state.counters["entries"] =
      benchmark::Counter(static_cast<double>(d.search_entries), benchmark::Counter::kIsIterationInvariantRate);
}

// The most bytes of work blocks that one search holds at once.
std::size_t peak_block_bytes(const Data& d, std::size_t threads) {
  const standin::CallResult result = search_once(d, threads);
  std::size_t live = 0, peak = 0;
  for (const standin::BlockEvent& e : result.blocks) {
    if (e.what == standin::BlockEvent::What::obtain)
      live += e.count * e.size;
    else
      live -= e.count * e.size;
    peak = std::max(peak, live);
  }
  return peak;
}

// Sparse and plain agree on every candidate benchmarked; checked once, untimed.
bool same_measures(const Data& d) {
  Ranked r(d);
  bool same = true;
  std::function<void()> work = [&] {
    for (const auto& candidate : d.subset.list) {
      mask_search::reference::LevelStorage storage =
          mask_search::reference::obtain_level_storage(d.data.recordings - d.data.mask_depth + 1, candidate.size());
      const auto p =
          mask_search::reference::evaluate_mask(d.data, candidate, candidate.size() - 1, storage, 1).measures;
      mask_search::reference::release_level_storage(storage);
      const auto s = mask_search::evaluate_sparse(r.ranked, candidate, candidate.size() - 1, r.scratch, 1);
      same = same && std::bit_cast<std::uint32_t>(p.entropy) == std::bit_cast<std::uint32_t>(s.entropy) &&
             std::bit_cast<std::uint32_t>(p.reduction) == std::bit_cast<std::uint32_t>(s.reduction) &&
             std::bit_cast<std::uint32_t>(p.quality) == std::bit_cast<std::uint32_t>(s.quality);
    }
  };
  standin::Host host;
  same = host.run(work).ok() && same;
  return same;
}

// A time or a ratio in a column of `width`, or "-" where a time it needs was not measured.
void print_time(int width, double ns) {
  if (ns > 0.0)
    std::printf(" %*.3f", width, ns);
  else
    std::printf(" %*s", width, "-");
}

void print_ratio(int width, int precision, double numerator, double denominator) {
  if (numerator > 0.0 && denominator > 0.0)
    std::printf(" %*.*f", width, precision, numerator / denominator);
  else
    std::printf(" %*s", width, "-");
}

// The console report, and the time per window × entry of every benchmark kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto counter = run.counters.find("entries");
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && counter != run.counters.end())
        ns_per_entry[run.benchmark_name()] = 1e9 / counter->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Data> data;
  data.reserve(std::size(workloads));
  for (const Workload& w : workloads) data.emplace_back(w);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::size_t> thread_counts;
  for (std::size_t t = 1; t < cores; t *= 2) thread_counts.push_back(t);
  thread_counts.push_back(cores);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::string name = workloads[i].name;
    const Data& d = data[i];
    if (!workloads[i].distinct && !same_measures(d)) {
      std::fprintf(stderr, "workload %s: sparse and plain measures differ\n", name.c_str());
      return 1;
    }
    for (const std::size_t t : thread_counts)
      benchmark::RegisterBenchmark(("search/" + name + "/threads:" + std::to_string(t)).c_str(), whole_search,
                                   std::cref(d), t)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    if (workloads[i].distinct) {
      benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor_kernel, std::cref(d))
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("sparse/" + name).c_str(), sparse, std::cref(d))->Unit(benchmark::kMillisecond);
      continue;
    }
    benchmark::RegisterBenchmark(("plain/" + name).c_str(), plain, std::cref(d))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor_kernel, std::cref(d))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("window_floor/" + name).c_str(), window_floor_kernel, std::cref(d))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sparse/" + name).c_str(), sparse, std::cref(d))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ranking/" + name).c_str(), ranking, std::cref(d))->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Listing the benchmarks, or a filter that matches none, measures nothing to compare.
  if (ns_per_entry.empty()) return 0;
  // The tables show the workloads that a benchmark of the run measured.
  const auto measured = [](const std::string& name) {
    std::string part = "/";
    part += name;
    return std::any_of(ns_per_entry.begin(), ns_per_entry.end(), [&](const auto& entry) {
      const std::string& key = entry.first;
      return key.ends_with(part) || key.find(part + '/') != std::string::npos;
    });
  };

  std::printf("\n%-9s %10s %10s %10s %10s %13s %13s %13s\n", "workload", "floor", "window fl.", "sparse", "plain",
              "sparse/floor", "sparse/w.fl.", "plain/sparse");
  for (const Workload& w : workloads) {
    const std::string name = w.name;
    if (!measured(name)) continue;
    const auto get = [&](const char* kind) {
      const auto found = ns_per_entry.find(std::string(kind) + "/" + name);
      return found == ns_per_entry.end() ? 0.0 : found->second;
    };
    const double floor_ns = get("floor"), window_ns = get("window_floor"), sparse_ns = get("sparse"),
                 plain_ns = get("plain");
    std::printf("%-9s", w.name);
    for (const double ns : {floor_ns, window_ns, sparse_ns, plain_ns}) print_time(10, ns);
    print_ratio(13, 2, sparse_ns, floor_ns);
    print_ratio(13, 2, sparse_ns, window_ns);
    print_ratio(13, 1, plain_ns, sparse_ns);
    std::printf("\n");
  }
  std::printf("(ns per window x sampling entry, one thread)\n");

  std::printf("\nWhole searches through the driver (ns per window x sampling entry of all candidates):\n");
  std::printf("%-9s %10s %13s %13s %13s", "workload", "1 thread", "/floor", "/w.floor", "plain/search");
  for (const std::size_t t : thread_counts)
    std::printf(" %9s", std::string("x").append(std::to_string(t)).append(" thr").c_str());
  std::printf("\n");
  for (const Workload& w : workloads) {
    const std::string name = w.name;
    if (!measured(name)) continue;
    const auto get = [&](const std::string& kind) {
      const auto found = ns_per_entry.find(kind);
      return found == ns_per_entry.end() ? 0.0 : found->second;
    };
    const double one = get("search/" + name + "/threads:1/real_time");
    std::printf("%-9s", w.name);
    print_time(10, one);
    print_ratio(13, 2, one, get("floor/" + name));
    print_ratio(13, 2, one, get("window_floor/" + name));
    print_ratio(13, 1, get("plain/" + name), one);
    for (const std::size_t t : thread_counts)
      print_ratio(9, 2, one, get("search/" + name + "/threads:" + std::to_string(t) + "/real_time"));
    std::printf("\n");
  }
  std::printf("(speed-up over one thread under each thread count; %zu cores)\n", cores);

  std::printf("\nPeak work blocks of one search (MB): ");
  for (std::size_t i = 0; i < data.size(); ++i)
    std::printf("%s %.1f (1 thread), %.1f (%zu)%s", workloads[i].name,
                static_cast<double>(peak_block_bytes(data[i], 1)) / 1e6,
                static_cast<double>(peak_block_bytes(data[i], cores)) / 1e6, cores, i + 1 < data.size() ? "; " : "\n");
  return 0;
}
