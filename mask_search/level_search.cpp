// Enumeration of the candidate masks level by level, and the choice of the best.
#include "mask_search/level_search.h"

#include <algorithm>

#include "mask_search/mask_evaluation.h"

namespace mask_search {

namespace {

// The running state of one search.
struct SearchProgress {
  std::int64_t evaluation_number = 0;
  int report_switch = 0;
  ReportFile& report;

  void write(ReportSection section, const SectionValues& values) {
    if (report_switch == 1) write_report_section(report, section, values);
  }
};

// The first candidate of level k: the first k candidate inputs, then every output.
void form_first_candidate(std::span<std::int32_t> candidate, std::size_t k, const MaskLists& lists) {
  std::copy_n(lists.input_list.begin(), k, candidate.begin());
  std::copy(lists.output_list.begin(), lists.output_list.end(), candidate.begin() + static_cast<std::ptrdiff_t>(k));
}

// Evaluates every candidate of level k, keeping the level's best in `results`.
toolbox::Fault search_level(const SearchData& data, std::size_t k, const MaskLists& lists, int quality_switch,
                            const LevelResults& results, SearchProgress& progress) {
  const std::size_t entries = k + lists.output_list.size();
  const std::size_t max_complexity = results.candidate.size();
  const std::span<std::int32_t> candidate = results.candidate.first(entries);
  const std::span<std::int32_t> best_mask = results.level_masks.subspan((k - 1) * max_complexity, entries);
  form_first_candidate(candidate, k, lists);
  results.level_quality[k - 1] = 0.0f;
  // A level that never rises above quality 0 names no candidate in its summary.
  std::int64_t best_evaluation_number = 0;

  LevelStorage storage = obtain_level_storage(data.recordings - data.mask_depth + 1, entries);
  do {
    ++progress.evaluation_number;
    const Evaluation evaluation = evaluate_mask(data, candidate, k, storage, quality_switch);
    if (evaluation.fault) {
      release_level_storage(storage);
      return evaluation.fault;
    }
    const Measures& m = evaluation.measures;
    progress.write(ReportSection::candidate,
                   {candidate, static_cast<std::int64_t>(k), m.entropy, m.quality, progress.evaluation_number});
    if (m.quality > results.level_quality[k - 1]) {
      results.level_entropy[k - 1] = m.entropy;
      results.level_reduction[k - 1] = m.reduction;
      results.level_quality[k - 1] = m.quality;
      best_evaluation_number = progress.evaluation_number;
      std::copy(candidate.begin(), candidate.end(), best_mask.begin());
    }
  } while (next_combination(candidate.first(k), lists.input_list));
  progress.write(ReportSection::level_summary,
                 {{}, static_cast<std::int64_t>(k), 0.0f, results.level_quality[k - 1], best_evaluation_number});
  release_level_storage(storage);
  return toolbox::no_fault;
}

// The lowest level whose best quality is the highest.
std::size_t choose_best_level(std::span<const float> level_quality, std::size_t levels) {
  std::size_t best = 1;
  for (std::size_t k = 2; k <= levels; ++k)
    if (level_quality[k - 1] > level_quality[best - 1]) best = k;
  return best;
}

}  // namespace

std::size_t level_count(std::size_t max_complexity, std::size_t nin, std::size_t nout) {
  if (max_complexity <= nout) return 0;
  return std::min(max_complexity - nout, nin);
}

bool next_combination(std::span<std::int32_t> inputs, std::span<const std::int32_t> input_list) {
  const std::size_t k = inputs.size();
  const std::size_t nin = input_list.size();
  // The candidate holds positions; since input_list is increasing, a position's
  // index in the list is found by binary search, and comparing positions compares indices.
  const auto index_of = [&](std::int32_t position) {
    return static_cast<std::size_t>(std::lower_bound(input_list.begin(), input_list.end(), position) -
                                    input_list.begin());
  };
  // Find the last input that can still move right: input j (0-based) may reach index nin - k + j.
  std::size_t j = k;
  while (j > 0 && index_of(inputs[j - 1]) >= nin - k + (j - 1)) --j;
  if (j == 0) return false;
  std::size_t next = index_of(inputs[j - 1]) + 1;
  for (std::size_t i = j - 1; i < k; ++i) inputs[i] = input_list[next++];
  return true;
}

LevelSearchResult search_complexity_levels(const SearchData& data, std::size_t max_complexity,
                                           const MaskLists& lists, int report_switch, ReportFile& report,
                                           int quality_switch, const LevelResults& results) {
  const std::size_t nout = lists.output_list.size();
  const std::size_t levels = level_count(max_complexity, lists.input_list.size(), nout);
  SearchProgress progress{0, report_switch, report};
  progress.write(ReportSection::header, {});
  for (std::size_t k = 1; k <= levels; ++k) {
    const toolbox::Fault fault = search_level(data, k, lists, quality_switch, results, progress);
    if (fault) return {1, fault};
  }

  LevelSearchResult result{choose_best_level(results.level_quality, levels), toolbox::no_fault};
  const std::size_t entries = result.best_level + nout;
  const auto best_column = results.level_masks.subspan((result.best_level - 1) * max_complexity, entries);
  std::copy(best_column.begin(), best_column.end(), results.candidate.begin());
  return result;
}

}  // namespace mask_search
