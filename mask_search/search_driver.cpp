// From the host's matrices to the working forms, the search, and back to the outputs.
#include "mask_search/search_driver.h"

#include <algorithm>
#include <limits>

#include "common/int_conversion.h"
#include "mask_search/level_search.h"
#include "mask_search/mask_position.h"
#include "mask_search/search_types.h"

namespace mask_search {

namespace {

double entry(std::span<const double> mask, MaskDimensions dimensions, std::size_t row, std::size_t col) {
  return mask[col * dimensions.rows + row];
}

// IEEE single precision rounds every double to its nearest float, and a value
// past the float range to an infinity.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// The working forms that every evaluation reads in place: 32-bit classes, single memberships.
void convert_data(const HostData& host_data, const WorkStorage& work) {
  std::transform(host_data.classes.begin(), host_data.classes.end(), work.classes.begin(),
                 [](double value) { return common::truncate_to_int32(value); });
  std::transform(host_data.memberships.begin(), host_data.memberships.end(), work.memberships.begin(),
                 [](double value) { return static_cast<float>(value); });
}

void widen(std::span<const float> values, std::span<double> out) {
  std::transform(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin(),
                 [](float value) { return static_cast<double>(value); });
}

void fill_outputs(const WorkStorage& work, std::size_t best_level, MaskDimensions dimensions,
                  const SearchOutputs& outputs) {
  const std::size_t n_out = work.output_list.size();
  const std::size_t levels = outputs.level_quality.size();
  const std::size_t max_complexity = work.candidate.size();
  place_mask(work.candidate.first(best_level + n_out), best_level, dimensions, 0, outputs.best_mask);
  widen(work.level_entropy, outputs.level_entropy);
  widen(work.level_reduction, outputs.level_reduction);
  widen(work.level_quality, outputs.level_quality);
  for (std::size_t k = 1; k <= levels; ++k)
    place_mask(work.level_masks.subspan((k - 1) * max_complexity, k + n_out), k, dimensions, (k - 1) * dimensions.cols,
               outputs.level_masks);
}

// Appends every record of the search to REPORT.DAT as its section.
class ReportWriter final : public SearchObserver {
 public:
  explicit ReportWriter(ReportFile& report) : report_(report) {}

  void on_header() override { write_report_section(report_, ReportSection::header, {}); }
  void on_candidate(const CandidateRecord& record) override {
    write_report_section(report_, ReportSection::candidate,
                         {record.candidate, static_cast<std::int64_t>(record.level), record.measures.entropy,
                          record.measures.quality, record.evaluation_number});
  }
  void on_level_summary(const LevelSummaryRecord& record) override {
    write_report_section(
        report_, ReportSection::level_summary,
        {{}, static_cast<std::int64_t>(record.level), 0.0f, record.best_quality, record.best_evaluation_number});
  }

 private:
  ReportFile& report_;
};

// Tells every record to two observers: the report's and another (progress).
class FanOut final : public SearchObserver {
 public:
  FanOut(SearchObserver& first, SearchObserver& second) : first_(first), second_(second) {}

  void on_header() override {
    first_.on_header();
    second_.on_header();
  }
  void on_candidate(const CandidateRecord& record) override {
    first_.on_candidate(record);
    second_.on_candidate(record);
  }
  void on_level_summary(const LevelSummaryRecord& record) override {
    first_.on_level_summary(record);
    second_.on_level_summary(record);
  }

 private:
  SearchObserver& first_;
  SearchObserver& second_;
};

}  // namespace

ReportMode report_mode(std::int32_t report_switch) noexcept {
  if (report_switch == 0) return ReportMode::none;
  if (report_switch == 1) return ReportMode::write;
  return ReportMode::create_only;
}

CandidateCounts count_mask_entries(std::span<const double> mask, MaskDimensions dimensions) {
  CandidateCounts counts;
  for (std::size_t row = 0; row < dimensions.rows; ++row)
    for (std::size_t col = 0; col < dimensions.cols; ++col) {
      const std::int32_t value = common::truncate_to_int32(entry(mask, dimensions, row, col));
      if (value < 0) ++counts.n_in;
      if (value > 0) ++counts.n_out;
    }
  return counts;
}

void build_mask_lists(std::span<const double> mask, MaskDimensions dimensions, std::span<std::int32_t> input_list,
                      std::span<std::int32_t> output_list) {
  auto next_input = input_list.begin();
  auto next_output = output_list.begin();
  for (std::size_t row = 0; row < dimensions.rows; ++row)
    for (std::size_t col = 0; col < dimensions.cols; ++col) {
      const std::int32_t value = common::truncate_to_int32(entry(mask, dimensions, row, col));
      const std::int32_t position = mask_position({row + 1, col + 1}, dimensions.cols);
      if (value < 0) *next_input++ = position;
      if (value > 0) *next_output++ = position;
    }
}

void place_mask(std::span<const std::int32_t> positions, std::size_t n_in, MaskDimensions dimensions,
                std::size_t first_column, std::span<double> out) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] <= 0) continue;
    const MaskEntry at = mask_entry(positions[i], dimensions.cols);
    const double value = i < n_in ? -static_cast<double>(i + 1) : static_cast<double>(i - n_in + 1);
    out[(first_column + at.variable - 1) * dimensions.rows + at.row - 1] = value;
  }
}

SearchResult run_mask_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                             const SearchOutputs& outputs, const SearchControl& control, SearchObserver* also_told) {
  const MaskDimensions dimensions = host_data.mask_dimensions;
  build_mask_lists(host_data.mask, dimensions, work.input_list, work.output_list);
  convert_data(host_data, work);
  const SearchData data{work.classes,    work.memberships, host_data.recordings,
                        dimensions.cols, dimensions.rows,  static_cast<float>(host_data.miss_data)};
  const ReportMode mode = host_data.report_mode;

  ReportFile report = mode != ReportMode::none ? open_report() : ReportFile{};
  ReportWriter writer(report);
  SearchObserver unreported;
  SearchObserver& reported = mode == ReportMode::write ? static_cast<SearchObserver&>(writer) : unreported;
  FanOut both(reported, also_told != nullptr ? *also_told : unreported);
  SearchObserver& observer = also_told != nullptr ? static_cast<SearchObserver&>(both) : reported;
  const LevelResults results{work.level_entropy, work.level_reduction, work.level_quality, work.level_masks,
                             work.candidate.first(max_complexity)};
  const LevelSearchResult searched = search_complexity_levels(data, max_complexity, {work.input_list, work.output_list},
                                                              host_data.quality_switch, results, observer, control);
  SearchResult result;
  if (searched.end == SearchEnd::interrupted) {
    // The report goes out of scope unclosed: the level under way is not written.
    result.interrupted = true;
    return result;
  }
  fill_outputs(work, searched.best_level, dimensions, outputs);
  if (searched.end == SearchEnd::out_of_memory) result.first_unsearched_level = searched.levels_searched + 1;
  if (mode != ReportMode::none) result.report_trouble = close_report(report);
  return result;
}

}  // namespace mask_search
