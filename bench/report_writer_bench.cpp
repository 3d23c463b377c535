// The report writer on the lines of a search of 1,099,295 candidate masks
// (43 candidate inputs and one output, levels 1 to 5, as search_parts_bench's
// search), in one run: the writer as it was, each section made as a string
// (format_report_section) and handed to the file; the writer as it is,
// composing each line in its gathered text (write_report_section), told as
// a search tells it (a long level staged in a temporary file) and at once
// (as a merge tells it: written as made, under the level's lock); the
// writer's floor, the same bytes made before the run and handed to it in
// pieces (staged); the disk, those bytes written to a file in large blocks;
// and the source, the lines made and told to no writer. REPORT.DAT is written in a temporary folder and compared byte
// for byte between the writers before the run. The closing table gives the
// times side by side and their ratios. Run by hand:
//   build-bench/bench/report_writer_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "mask_search/combinations.h"
#include "mask_search/report_file.h"

namespace {

using mask_search::ReportSection;
using mask_search::SectionValues;

constexpr std::int32_t inputs = 43;
constexpr std::size_t levels = 5;

// Every section of the search, in its order: the header, each level's
// candidates with made-up measures of every size the fields show, and the
// level's summary.
template <typename Tell>
void each_section(Tell&& tell) {
  std::vector<std::int32_t> input_list(inputs);
  for (std::int32_t i = 0; i < inputs; ++i) input_list[static_cast<std::size_t>(i)] = i + 1;
  const std::int32_t output = inputs + 1;
  std::uint32_t state = 23;
  const auto measure = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23);  // [0, 2)
  };
  tell(ReportSection::header, SectionValues{});
  std::int64_t number = 0;
  for (std::size_t k = 1; k <= levels; ++k) {
    std::vector<std::int32_t> mask(input_list.begin(), input_list.begin() + static_cast<std::ptrdiff_t>(k));
    mask.push_back(output);
    do {
      tell(ReportSection::candidate, SectionValues{mask, static_cast<std::int64_t>(k), measure(), measure(), ++number});
    } while (mask_search::next_combination(std::span(mask).first(k), input_list));
    tell(ReportSection::level_summary, SectionValues{{}, static_cast<std::int64_t>(k), 0.0f, 0.25f, 1});
  }
}

// The writer as it was: a string made for each section, then handed over.
void write_plain() {
  mask_search::ReportFile report = mask_search::open_report();
  each_section([&](ReportSection section, const SectionValues& values) {
    mask_search::write_report_text(report, mask_search::format_report_section(section, values),
                                   section == ReportSection::level_summary);
  });
  mask_search::close_report(report);
}

void write_composed(mask_search::ReportPace pace) {
  mask_search::ReportFile report = mask_search::open_report(pace);
  each_section([&](ReportSection section, const SectionValues& values) {
    mask_search::write_report_section(report, section, values);
  });
  mask_search::close_report(report);
}

// The text of each level, the header with the first, made once.
const std::vector<std::string>& level_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made(1);
    each_section([&](ReportSection section, const SectionValues& values) {
      mask_search::append_report_section(made.back(), section, values);
      if (section == ReportSection::level_summary) made.emplace_back();
    });
    made.pop_back();
    return made;
  }();
  return texts;
}

void plain(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove(mask_search::report_file_name);
    write_plain();
  }
}

void composed(benchmark::State& state, mask_search::ReportPace pace) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove(mask_search::report_file_name);
    write_composed(pace);
  }
}

// The floor of the writer: the same bytes, made before the run, handed to
// it in pieces of 64 KiB, each level's last piece ending the level.
void floor(benchmark::State& state) {
  const std::vector<std::string>& texts = level_texts();
  constexpr std::size_t piece = std::size_t{1} << 16;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove(mask_search::report_file_name);
    mask_search::ReportFile report = mask_search::open_report();
    for (const std::string& text : texts)
      for (std::size_t at = 0; at < text.size(); at += piece)
        mask_search::write_report_text(report, std::string_view(text).substr(at, piece), at + piece >= text.size());
    mask_search::close_report(report);
  }
}

// The lines alone, as every writer is told them: what no writer can save.
void source(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::int64_t sum = 0;
    each_section([&](ReportSection, const SectionValues& values) {
      sum += values.number + static_cast<std::int64_t>(values.entropy + values.quality) +
             static_cast<std::int64_t>(values.candidate.size());
    });
    benchmark::DoNotOptimize(sum);
  }
}

// The disk: the same bytes written to a new file in blocks of 1 MiB.
void disk(benchmark::State& state) {
  const std::vector<std::string>& texts = level_texts();
  constexpr std::size_t block = std::size_t{1} << 20;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    std::filesystem::remove(mask_search::report_file_name);
    std::FILE* file = std::fopen(mask_search::report_file_name, "wb");
    if (file == nullptr) return state.SkipWithError("cannot open REPORT.DAT");
    for (const std::string& text : texts)
      for (std::size_t at = 0; at < text.size(); at += block)
        std::fwrite(text.data() + at, 1, std::min(block, text.size() - at), file);
    std::fclose(file);
  }
}

std::string file_text() {
  std::ifstream in(mask_search::report_file_name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real time of each benchmark, in milliseconds.
std::map<std::string, double> real_ms;

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        real_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
};

// In the order of the table.
BENCHMARK(plain)->Name("writer/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(composed, as_searched, mask_search::ReportPace::as_searched)
    ->Name("writer/composed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(composed, at_once, mask_search::ReportPace::at_once)
    ->Name("writer/composed_at_once")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(floor)->Name("writer/floor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(source)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(disk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "report_writer_bench_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::filesystem::path origin = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  write_plain();
  const std::string expected = file_text();
  std::filesystem::remove(mask_search::report_file_name);
  bool same = true;
  for (const mask_search::ReportPace pace : {mask_search::ReportPace::as_searched, mask_search::ReportPace::at_once}) {
    write_composed(pace);
    same = same && file_text() == expected;
    std::filesystem::remove(mask_search::report_file_name);
  }
  if (!same) {
    std::fprintf(stderr, "report_writer_bench: the writers' REPORT.DAT differ\n");
    std::filesystem::current_path(origin);
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::size_t candidate_lines = 0;
  each_section(
      [&](ReportSection section, const SectionValues&) { candidate_lines += section == ReportSection::candidate; });
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::current_path(origin);
  std::filesystem::remove_all(folder);
  const double p = real_ms["writer/plain"], c = real_ms["writer/composed"], a = real_ms["writer/composed_at_once"];
  const double f = real_ms["writer/floor"], d = real_ms["disk"], l = real_ms["source"];
  if (p > 0 && c > 0 && a > 0 && f > 0 && d > 0 && l > 0) {
    std::printf("\n%zu bytes of REPORT.DAT, %zu lines of candidates; milliseconds\n", expected.size(), candidate_lines);
    std::printf("%8s %10s %10s %8s %8s %8s %16s %15s %13s\n", "plain", "composed", "at once", "floor", "disk", "source",
                "plain/composed", "plain/at once", "at once/disk");
    std::printf("%8.1f %10.1f %10.1f %8.1f %8.1f %8.1f %16.2f %15.2f %13.2f\n", p, c, a, f, d, l, p / c, p / a, a / d);
  }
  return 0;
}
