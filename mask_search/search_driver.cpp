// From the host's matrices to the working forms, the search, and back to the outputs.
#include "mask_search/search_driver.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "common/int_conversion.h"
#include "mask_search/huge_pages.h"
#include "mask_search/level_search.h"
#include "mask_search/mask_position.h"
#include "mask_search/search_types.h"

namespace mask_search {

namespace {

// Host matrices are stored column by column, and `row` and `col` count from 0: with 3 rows, row 1
// of column 2 is element 2 * 3 + 1 = 7.
double entry(std::span<const double> mask, MaskDimensions dimensions, std::size_t row, std::size_t col) {
  return mask[col * dimensions.rows + row];
}

// IEEE single precision rounds every double to its nearest float, and a value
// past the float range to an infinity.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

}  // namespace

void convert_column(const HostData& host_data, const WorkStorage& work, std::size_t v) {
  convert_rows(host_data, work, v, 0, host_data.recordings);
}

// Converts rows first_row up to but not including end_row of column v. Source and target share the
// same offsets, so calls on separate row ranges write separate elements. With 100 recordings, rows
// 10 to 20 of column 2 are elements 210 to 219.
void convert_rows(const HostData& host_data, const WorkStorage& work, std::size_t v, std::size_t first_row,
                  std::size_t end_row) {
  const std::size_t r = host_data.recordings;
  const auto first = static_cast<std::ptrdiff_t>(v * r + first_row),
             last = static_cast<std::ptrdiff_t>(v * r + end_row);
  std::transform(host_data.classes.begin() + first, host_data.classes.begin() + last, work.classes.begin() + first,
                 [](double value) { return common::truncate_to_int32(value); });
  std::transform(host_data.memberships.begin() + first, host_data.memberships.begin() + last,
                 work.memberships.begin() + first, [](double value) { return static_cast<float>(value); });
}

namespace {

// The length of `out` decides how many values are copied, so `values` must hold at least that
// many; any beyond them are ignored.
void widen(std::span<const float> values, std::span<double> out) {
  std::transform(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin(),
                 [](float value) { return static_cast<double>(value); });
}

// Opens REPORT.DAT as the search tells its header, once it holds every block
// it needs, so that a search that cannot get its memory leaves no file
// behind; in write mode appends every record of the search as its section.
class ReportWriter final : public SearchObserver {
 public:
  explicit ReportWriter(ReportMode mode, ReportPace pace = ReportPace::as_searched) : mode_(mode), pace_(pace) {}

  void on_header() override {
    if (mode_ == ReportMode::none) return;
    std::error_code unknown;
    // Looked up before open_report, which creates a missing file and would hide the answer. The
    // link itself is examined, so a dangling link counts as existing, and so does a path whose
    // status cannot be read; abandon() then leaves either alone.
    created_ =
        std::filesystem::symlink_status(report_file_name, unknown).type() == std::filesystem::file_type::not_found;
    report_ = open_report(pace_);
    // In create_only mode the file has been opened, and so exists, but no section is ever passed
    // to it.
    if (mode_ == ReportMode::write) write_report_section(report_, ReportSection::header, {});
  }
  void on_candidate(const CandidateRecord& record) override {
    if (mode_ != ReportMode::write) return;
    write_report_section(report_, ReportSection::candidate,
                         {record.candidate, static_cast<std::int64_t>(record.level), record.measures.entropy,
                          record.measures.quality, record.evaluation_number});
  }
  void on_level_summary(const LevelSummaryRecord& record) override {
    if (mode_ != ReportMode::write) return;
    // A summary line shows no mask and no entropy, so those two fields are filled with an empty
    // span and 0.
    write_report_section(
        report_, ReportSection::level_summary,
        {{}, static_cast<std::int64_t>(record.level), 0.0f, record.best_quality, record.best_evaluation_number});
  }

  ReportTrouble close() { return mode_ == ReportMode::none ? ReportTrouble{} : close_report(report_); }
  // The search was stopped: the file is closed without what is still
  // gathered, and removed when this call created it and wrote nothing to it.
  void abandon() {
    // Assigning an empty ReportFile closes the old one, which has to happen before the file's
    // length is judged and the file removed.
    report_ = ReportFile{};
    std::error_code unknown;
    // The length must be exactly 0, so a file that another search has appended to meanwhile is
    // kept. A failed file_size returns the largest value, not 0, and removes nothing.
    if (created_ && std::filesystem::is_regular_file(report_file_name, unknown) &&
        std::filesystem::file_size(report_file_name, unknown) == 0 && !unknown)
      std::filesystem::remove(report_file_name, unknown);
  }

 private:
  ReportMode mode_;
  ReportPace pace_;
  ReportFile report_;
  bool created_ = false;
};

}  // namespace

// Bounds the classes of each column without converting the data into work storage. The radix is
// the smaller of the value range and the number of recordings: classes from 3 to 7 give 5 over 100
// recordings, but 3 over 3 recordings.
std::vector<ColumnBound> host_column_bounds(const HostData& host_data) {
  const std::size_t r = host_data.recordings, n = host_data.mask_dimensions.cols;
  // Passed through float because prepare_search hands the search the marker in that form: 16777217
  // becomes 16777216 in both places.
  const double missing = static_cast<float>(host_data.miss_data);
  // Classes are compared as 32-bit integers, so a fractional, infinite, NaN or out-of-range marker
  // can match none of them. A marker of 0 is taken to mean that no value is missing.
  const bool may_miss =
      missing != 0.0 && missing == std::trunc(missing) && missing >= -2147483648.0 && missing <= 2147483647.0;
  std::vector<ColumnBound> columns(n);
  for (std::size_t v = 0; v < n; ++v) {
    std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
    for (std::size_t t = 0; t < r; ++t) {
      // The same truncation as in convert_rows, so the bounds describe the values the search will
      // see.
      const std::int32_t value = common::truncate_to_int32(host_data.classes[v * r + t]);
      low = std::min<std::int64_t>(low, value);
      high = std::max<std::int64_t>(high, value);
      columns[v].missing = columns[v].missing || (may_miss && static_cast<double>(value) == missing);
    }
    // The subtraction is done in 64 bits because the full 32-bit range spans 4294967296 values,
    // one more than 32 bits can hold.
    columns[v].radix = static_cast<std::uint32_t>(std::min<std::int64_t>(high - low + 1, static_cast<std::int64_t>(r)));
  }
  return columns;
}

namespace {

// Tells every record to two observers: the report's and another (progress).
class FanOut final : public SearchObserver {
 public:
  // Only references are kept, so both observers must outlive this object. Each record reaches
  // `first` before `second`.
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

// Every switch other than 0 and 1, negative ones included, opens the file without writing to it.
ReportMode report_mode(std::int32_t report_switch) noexcept {
  if (report_switch == 0) return ReportMode::none;
  if (report_switch == 1) return ReportMode::write;
  return ReportMode::create_only;
}

// The sign is taken after truncation, so an entry of -0.5 becomes 0 and counts as neither input
// nor output. build_mask_lists applies the same test, which makes these counts the exact lengths
// of its lists.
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

// Both lists must already have the lengths from count_mask_entries, since the iterators are
// advanced without a check. Entries are collected row by row although the mask is stored by
// columns, and this order fixes the order of the positions in the lists.
void build_mask_lists(std::span<const double> mask, MaskDimensions dimensions, std::span<std::int32_t> input_list,
                      std::span<std::int32_t> output_list) {
  auto next_input = input_list.begin();
  auto next_output = output_list.begin();
  for (std::size_t row = 0; row < dimensions.rows; ++row)
    for (std::size_t col = 0; col < dimensions.cols; ++col) {
      const std::int32_t value = common::truncate_to_int32(entry(mask, dimensions, row, col));
      // Rows and columns are passed counted from 1; place_mask relies on real positions being
      // above 0.
      const std::int32_t position = mask_position({row + 1, col + 1}, dimensions.cols);
      if (value < 0) *next_input++ = position;
      if (value > 0) *next_output++ = position;
    }
}

// Writes only the listed elements and clears nothing, so `out` must already hold the background
// values. Positions of 0 or below are unused slots and are skipped, though they still use up a
// number.
void place_mask(std::span<const std::int32_t> positions, std::size_t n_in, MaskDimensions dimensions,
                std::size_t first_column, std::span<double> out) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] <= 0) continue;
    const MaskEntry at = mask_entry(positions[i], dimensions.cols);
    // Inputs are numbered -1, -2 and so on, and outputs restart at 1: with n_in = 2, three
    // positions get -1, -2 and 1.
    const double value = i < n_in ? -static_cast<double>(i + 1) : static_cast<double>(i - n_in + 1);
    // `at` counts from 1, hence the two subtractions. With 3 rows and first_column 4, row 2 of
    // variable 3 lands at (4 + 3 - 1) * 3 + 2 - 1 = 19.
    out[(first_column + at.variable - 1) * dimensions.rows + at.row - 1] = value;
  }
}

void fill_search_outputs(const WorkStorage& work, std::size_t best_level, MaskDimensions dimensions,
                         const SearchOutputs& outputs) {
  const std::size_t n_out = work.output_list.size();
  const std::size_t levels = outputs.level_quality.size();
  // The length of the candidate buffer is also the distance between levels in level_masks. With a
  // length of 5 and 2 outputs, level 3 starts at 10 and uses 3 + 2 = 5 entries.
  const std::size_t max_complexity = work.candidate.size();
  place_mask(work.candidate.first(best_level + n_out), best_level, dimensions, 0, outputs.best_mask);
  widen(work.level_entropy, outputs.level_entropy);
  widen(work.level_reduction, outputs.level_reduction);
  widen(work.level_quality, outputs.level_quality);
  // Level k has k inputs followed by the outputs, and its matrix begins (k - 1) * cols columns
  // into the output, so the matrices lie one after another.
  for (std::size_t k = 1; k <= levels; ++k)
    place_mask(work.level_masks.subspan((k - 1) * max_complexity, k + n_out), k, dimensions, (k - 1) * dimensions.cols,
               outputs.level_masks);
}

ReportTrouble report_search(ReportMode mode, const std::function<void(SearchObserver&)>& tell) {
  // The records come as fast as they are read: each level goes to the file
  // as it is made, under one lock.
  ReportWriter writer(mode, ReportPace::at_once);
  tell(writer);
  return writer.close();
}

ReportTrouble report_stoppable_search(ReportMode mode, const std::function<bool(SearchObserver&)>& tell,
                                      bool& complete) {
  // Keeps the as_searched pace, under which a level reaches the report only once it is complete;
  // at_once would write blocks of a level that may yet be stopped.
  ReportWriter writer(mode);
  complete = tell(writer);
  if (complete) return writer.close();
  writer.abandon();
  return {};
}

// Chooses the largest thread count, up to the one asked for, whose memory fits the budget. The
// estimate starts from the widest possible columns and reads the classes only if that is too much.
SearchPlan plan_search(const HostData& host_data, std::size_t max_complexity, std::uint64_t call_bytes,
                       const SearchControl& control) {
  const MaskDimensions dimensions = host_data.mask_dimensions;
  const CandidateCounts counts = count_mask_entries(host_data.mask, dimensions);
  std::vector<std::int32_t> input_list(counts.n_in), output_list(counts.n_out);
  build_mask_lists(host_data.mask, dimensions, input_list, output_list);
  const MaskLists lists{input_list, output_list};
  const std::size_t levels = level_count(max_complexity, counts.n_in, counts.n_out);
  // The data spans are empty because nothing is converted yet; the estimate is given only the
  // sizes.
  const SearchData sizes{{}, {}, host_data.recordings, dimensions.cols, dimensions.rows, 0.0f};
  // At first every column as wide as it can be; the data are read for their
  // class ranges only when the search does not fit so.
  const auto widest = static_cast<std::uint32_t>(std::min<std::size_t>(host_data.recordings, UINT32_MAX));
  std::vector<ColumnBound> columns(dimensions.cols, ColumnBound{widest, true});
  const auto bytes = [&](std::size_t threads) {
    SearchControl planned = control;
    planned.threads = threads;
    const std::uint64_t search = search_work_bytes(sizes, columns, lists, levels, threads, planned);
    // The sum stops at UINT64_MAX, as a wrapped total would look small and pass the budget test.
    return call_bytes > UINT64_MAX - search ? UINT64_MAX : call_bytes + search;
  };
  const std::size_t most = std::max<std::size_t>(control.threads, 1);
  // `bytes` holds `columns` by reference, so every later call uses the tighter bounds.
  if (bytes(most) > control.memory_budget_bytes) columns = host_column_bounds(host_data);
  SearchPlan plan;
  plan.needed_bytes = bytes(1);
  // Not even one thread fits. The caller can tell by needed_bytes exceeding the budget; the thread
  // count is left at its default.
  if (plan.needed_bytes > control.memory_budget_bytes) return plan;
  // Where nothing is known of the memory, more threads take at most this much more.
  constexpr std::uint64_t unknown_budget_room = std::uint64_t{1} << 30;
  // A budget of UINT64_MAX stands for unknown memory. If one thread needs 300 MiB, further threads
  // may bring the total to 1324 MiB.
  const std::uint64_t budget =
      control.memory_budget_bytes == UINT64_MAX ? plan.needed_bytes + unknown_budget_room : control.memory_budget_bytes;
  // Lowered one at a time, stopping at 1, which is already known to fit. needed_bytes remains the
  // figure for one thread.
  plan.threads = most;
  while (plan.threads > 1 && bytes(plan.threads) > budget) --plan.threads;
  return plan;
}

// Fills the mask lists but converts no data: the returned spans refer to work storage that
// convert_rows fills during the search. The advice on huge pages is therefore given before that
// filling.
SearchData prepare_search(const HostData& host_data, const WorkStorage& work) {
  const MaskDimensions dimensions = host_data.mask_dimensions;
  build_mask_lists(host_data.mask, dimensions, work.input_list, work.output_list);
  advise_huge_pages(work.classes.data(), work.classes.size_bytes());
  advise_huge_pages(work.memberships.data(), work.memberships.size_bytes());
  return SearchData{work.classes,    work.memberships, host_data.recordings,
                    dimensions.cols, dimensions.rows,  static_cast<float>(host_data.miss_data)};
}

// Searches one range of candidates and leaves its results in `work`. No host output is filled and
// no report is opened here; records go only to `observer`.
LevelSearchResult run_part_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                                  const CandidateRange& range, SearchObserver& observer, const SearchControl& control) {
  const SearchData data = prepare_search(host_data, work);
  const LevelResults results{work.level_entropy, work.level_reduction, work.level_quality, work.level_masks,
                             work.candidate.first(max_complexity)};
  return search_candidate_range(data, max_complexity, {work.input_list, work.output_list}, host_data.quality_switch,
                                results, observer, range, control,
                                RowStep([&](std::size_t v, std::size_t first, std::size_t end) {
                                  convert_rows(host_data, work, v, first, end);
                                }));
}

SearchResult run_mask_search(const HostData& host_data, std::size_t max_complexity, const WorkStorage& work,
                             const SearchOutputs& outputs, const SearchControl& control, SearchObserver* also_told) {
  const MaskDimensions dimensions = host_data.mask_dimensions;
  const SearchData data = prepare_search(host_data, work);
  const ReportMode mode = host_data.report_mode;

  ReportWriter writer(mode);
  // FanOut needs two references, so this object fills the second place when also_told is null. It
  // is then never told anything, because the writer alone becomes the observer.
  SearchObserver unreported;
  FanOut both(writer, also_told != nullptr ? *also_told : unreported);
  SearchObserver& observer = also_told != nullptr ? static_cast<SearchObserver&>(both) : writer;
  const LevelResults results{work.level_entropy, work.level_reduction, work.level_quality, work.level_masks,
                             work.candidate.first(max_complexity)};
  // The search converts the data column by column on its workers, as it ranks them.
  const LevelSearchResult searched = search_complexity_levels(
      data, max_complexity, {work.input_list, work.output_list}, host_data.quality_switch, results, observer, control,
      RowStep(
          [&](std::size_t v, std::size_t first, std::size_t end) { convert_rows(host_data, work, v, first, end); }));
  SearchResult result;
  // Returns before fill_search_outputs, so an interrupted search leaves the host's outputs as they
  // were.
  if (searched.end == SearchEnd::interrupted) {
    // The level under way is not written.
    writer.abandon();
    result.interrupted = true;
    return result;
  }
  // The outputs are filled before the report is closed, so trouble with the file is only passed on
  // in the result and costs no search values.
  fill_search_outputs(work, searched.best_level, dimensions, outputs);
  result.report_trouble = writer.close();
  return result;
}

}  // namespace mask_search
