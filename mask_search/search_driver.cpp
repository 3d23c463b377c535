// From the host's matrices to the working forms, the search, and back to the outputs.
#include "mask_search/search_driver.h"

#include <algorithm>
#include <limits>

#include "common/int_conversion.h"
#include "mask_search/level_search.h"
#include "mask_search/search_types.h"

namespace mask_search {

namespace {

double entry(std::span<const double> mask, MaskShape shape, std::size_t row, std::size_t col) {
  return mask[col * shape.rows + row];
}

// IEEE single precision rounds every double to its nearest float, and a value
// past the float range to an infinity.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// The working forms that every evaluation reads in place: 32-bit classes, single memberships.
void convert_data(const HostData& host_data, const WorkStorage& work) {
  std::transform(host_data.classes.begin(), host_data.classes.end(), work.classes.begin(),
                 [](double value) { return toolbox::truncate_to_int32(value); });
  std::transform(host_data.memberships.begin(), host_data.memberships.end(), work.memberships.begin(),
                 [](double value) { return static_cast<float>(value); });
}

void widen(std::span<const float> values, std::span<double> out) {
  std::transform(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin(),
                 [](float value) { return static_cast<double>(value); });
}

void fill_outputs(const WorkStorage& work, std::size_t best_level, MaskShape shape, const SearchOutputs& outputs) {
  const std::size_t nout = work.output_list.size();
  const std::size_t levels = outputs.level_quality.size();
  const std::size_t max_complexity = work.candidate.size();
  place_mask(work.candidate.first(best_level + nout), best_level, shape, 0, outputs.best_mask);
  widen(work.level_entropy, outputs.level_entropy);
  widen(work.level_reduction, outputs.level_reduction);
  widen(work.level_quality, outputs.level_quality);
  for (std::size_t k = 1; k <= levels; ++k)
    place_mask(work.level_masks.subspan((k - 1) * max_complexity, k + nout), k, shape, (k - 1) * shape.cols,
               outputs.level_masks);
}

}  // namespace

MaskCounts count_mask_entries(std::span<const double> mask, MaskShape shape) {
  MaskCounts counts;
  for (std::size_t row = 0; row < shape.rows; ++row)
    for (std::size_t col = 0; col < shape.cols; ++col) {
      const std::int32_t value = toolbox::truncate_to_int32(entry(mask, shape, row, col));
      if (value < 0) ++counts.inputs;
      if (value > 0) ++counts.outputs;
    }
  return counts;
}

void build_mask_lists(std::span<const double> mask, MaskShape shape, std::span<std::int32_t> input_list,
                      std::span<std::int32_t> output_list) {
  auto next_input = input_list.begin();
  auto next_output = output_list.begin();
  for (std::size_t row = 0; row < shape.rows; ++row)
    for (std::size_t col = 0; col < shape.cols; ++col) {
      const std::int32_t value = toolbox::truncate_to_int32(entry(mask, shape, row, col));
      const auto position = static_cast<std::int32_t>(row * shape.cols + col + 1);
      if (value < 0) *next_input++ = position;
      if (value > 0) *next_output++ = position;
    }
}

void place_mask(std::span<const std::int32_t> positions, std::size_t inputs, MaskShape shape,
                std::size_t first_column, std::span<double> out) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] <= 0) continue;
    const auto p = static_cast<std::size_t>(positions[i]);
    const std::size_t row = (p - 1) / shape.cols;  // 0-based: (p + N - 1) div N, less 1
    const std::size_t col = (p - 1) % shape.cols;  // 0-based: p - N·((p - 1) div N), less 1
    const double value = i < inputs ? -static_cast<double>(i + 1) : static_cast<double>(i - inputs + 1);
    out[(first_column + col) * shape.rows + row] = value;
  }
}

SearchResult run_mask_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                             const SearchOutputs& outputs) {
  const MaskShape shape = host_data.mask_shape;
  build_mask_lists(host_data.mask, shape, work.input_list, work.output_list);
  convert_data(host_data, work);
  const SearchData data{work.classes,
                        work.memberships,
                        host_data.recordings,
                        shape.cols,
                        shape.rows,
                        static_cast<float>(host_data.miss_data)};
  const int quality_switch = toolbox::truncate_to_int32(host_data.qualms);
  const int report_switch = toolbox::truncate_to_int32(host_data.repo);

  ReportFile report = report_switch != 0 ? open_report() : ReportFile{};
  const LevelResults results{work.level_entropy, work.level_reduction, work.level_quality, work.level_masks,
                             work.candidate.first(max_complexity)};
  const LevelSearchResult searched =
      search_complexity_levels(data, max_complexity, {work.input_list, work.output_list}, report_switch, report,
                               quality_switch, results);
  if (!searched.fault) fill_outputs(work, searched.best_level, shape, outputs);
  SearchResult result{searched.fault, ReportTrouble::none};
  if (report_switch != 0) result.report_trouble = close_report(report);
  return result;
}

}  // namespace mask_search
