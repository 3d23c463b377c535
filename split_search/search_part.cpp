// Plans, parts, results and their merge.
#include "split_search/search_part.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/int_conversion.h"
#include "mask_search/combinations.h"
#include "mask_search/mask_position.h"
#include "mask_search/sparse_evaluation.h"

namespace split_search {

using mask_search::binomial;
using mask_search::candidate_count;
using mask_search::CandidateRange;
using mask_search::CandidateRecord;
using mask_search::choose_best_level;
using mask_search::fill_search_outputs;
using mask_search::HostData;
using mask_search::level_count;
using mask_search::levels_met;
using mask_search::LevelsMet;
using mask_search::LevelSummaryRecord;
using mask_search::Measures;
using mask_search::next_choice;
using mask_search::report_search;
using mask_search::ReportMode;
using mask_search::ReportTrouble;
using mask_search::run_part_search;
using mask_search::SearchControl;
using mask_search::SearchObserver;
using mask_search::SearchOutputs;
using mask_search::WorkStorage;

namespace {

// The first value of a part's and of a result's column: what it is, and the
// layout's version.
constexpr double part_tag = 18001.0;
constexpr double result_tag = 18002.0;

// A part's column: its header, the input and output lists, the checksum.
enum PartField {
  PART_TAG,
  PART_FINGERPRINT_HIGH,
  PART_FINGERPRINT_LOW,
  PART_INDEX,
  PART_COUNT,
  PART_FIRST,
  PART_LAST,
  PART_QUALITY_SWITCH,
  PART_REPORT,
  PART_MISS_DATA,
  PART_MAX_COMPLEXITY,
  PART_MASK_ROWS,
  PART_MASK_COLS,
  PART_INPUTS,
  PART_OUTPUTS,
  PART_HEADER
};

// A result's column: its header, a block of each level the part meets, the
// measures of each candidate when the report is wanted, the checksum.
enum ResultField {
  RESULT_TAG,
  RESULT_FINGERPRINT_HIGH,
  RESULT_FINGERPRINT_LOW,
  RESULT_INDEX,
  RESULT_COUNT,
  RESULT_FIRST,
  RESULT_LAST,
  RESULT_MAX_COMPLEXITY,
  RESULT_LEVELS,
  RESULT_MEASURED,
  RESULT_HEADER
};
// A level's block: its level, best quality, entropy and reduction, the
// evaluation number of its best (0: none above quality 0), then the best's
// positions, max_complexity of them (0 past its own).
enum LevelField { LEVEL_K, LEVEL_QUALITY, LEVEL_ENTROPY, LEVEL_REDUCTION, LEVEL_BEST_NUMBER, LEVEL_POSITIONS };
constexpr std::size_t checksum_length = 2;

std::uint64_t mix(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53u;
  x ^= x >> 33;
  return x;
}

// A 64-bit value as two doubles of 32 bits each, exactly.
void put_word(std::uint64_t word, double* out) {
  out[0] = static_cast<double>(word >> 32);
  out[1] = static_cast<double>(word & 0xFFFF'FFFFu);
}

// A whole number from 0 to `most` held exactly in a double.
bool whole(double value, std::uint64_t most, std::uint64_t& out) { return common::read_whole_number(value, most, out); }

// A value that a float held, widened: any float, NaN and infinities too.
bool widened_float(double value) {
  return std::isnan(value) || std::isinf(value) ||
         (std::abs(value) <= std::numeric_limits<float>::max() &&
          static_cast<double>(static_cast<float>(value)) == value);
}

// The same float, NaN as NaN.
bool same_float(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool get_word(const double* in, std::uint64_t& word) {
  std::uint64_t high = 0, low = 0;
  if (!whole(in[0], 0xFFFF'FFFFu, high) || !whole(in[1], 0xFFFF'FFFFu, low)) return false;
  word = high << 32 | low;
  return true;
}

std::uint64_t checksum_of(std::span<const double> values) {
  WordHash hash;
  hash.add(values);
  return hash.value();
}

// The column's last two values are the checksum of the others.
bool checksum_holds(std::span<const double> column) {
  if (column.size() < checksum_length) return false;
  std::uint64_t stored = 0;
  return get_word(column.data() + column.size() - checksum_length, stored) &&
         stored == checksum_of(column.first(column.size() - checksum_length));
}

void seal(std::span<double> column) {
  put_word(checksum_of(column.first(column.size() - checksum_length)), column.data() + column.size() - checksum_length);
}

// The levels that the candidates of a part of `search_part` meet.
LevelsMet part_levels(const SearchPart& search_part, const CandidateRange& range) {
  const std::size_t n_in = search_part.input_list.size(), n_out = search_part.output_list.size();
  return levels_met(n_in, level_count(static_cast<std::size_t>(search_part.max_complexity), n_in, n_out), range);
}

std::size_t level_block_length(std::uint64_t max_complexity) {
  return LEVEL_POSITIONS + static_cast<std::size_t>(max_complexity);
}

// Gathers a part's records: the measures of every candidate where the
// report is wanted, and each level's best evaluation number.
class PartRecorder final : public SearchObserver {
 public:
  PartRecorder(std::span<double> measures, std::span<double> best_numbers, std::size_t first_level)
      : measures_(measures), best_numbers_(best_numbers), first_level_(first_level) {}

  void on_candidate(const CandidateRecord& record) override {
    if (measures_.empty()) return;
    measures_[next_] = static_cast<double>(record.measures.entropy);
    measures_[next_ + 1] = static_cast<double>(record.measures.quality);
    next_ += 2;
  }
  void on_level_summary(const LevelSummaryRecord& record) override {
    best_numbers_[record.level - first_level_] = static_cast<double>(record.best_evaluation_number);
  }

 private:
  std::span<double> measures_;
  std::span<double> best_numbers_;
  std::size_t first_level_;
  std::size_t next_ = 0;
};

// A result column read: its place in the plan and its blocks.
struct ResultView {
  std::uint64_t fingerprint = 0;
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  CandidateRange range;
  std::uint64_t max_complexity = 0;
  std::uint64_t levels = 0;
  std::uint64_t measured = 0;
};

// Reads the header of a result whose checksum holds; false when its layout
// does not add up.
bool read_result(std::span<const double> column, ResultView& view) {
  if (column.size() < RESULT_HEADER + checksum_length || column[RESULT_TAG] != result_tag) return false;
  const std::uint64_t most = most_split_candidates;
  if (!get_word(column.data() + RESULT_FINGERPRINT_HIGH, view.fingerprint) ||
      !whole(column[RESULT_INDEX], most_parts, view.index) || !whole(column[RESULT_COUNT], most_parts, view.count) ||
      !whole(column[RESULT_FIRST], most, view.range.first) || !whole(column[RESULT_LAST], most, view.range.last) ||
      !whole(column[RESULT_MAX_COMPLEXITY], 0xFFFF, view.max_complexity) ||
      !whole(column[RESULT_LEVELS], 0xFFFF, view.levels) || !whole(column[RESULT_MEASURED], most, view.measured))
    return false;
  const std::uint64_t body = view.levels * level_block_length(view.max_complexity) + 2 * view.measured;
  return column.size() == RESULT_HEADER + body + checksum_length;
}

std::uint64_t candidates_of(const CandidateRange& range) { return range.last - range.first + 1; }

// The best of one level in a part as its measures tell it: the first
// candidate, by evaluation number, of the highest quality above 0 (0 when
// none), as the level search keeps it.
std::uint64_t measured_best(std::span<const double> measures, std::uint64_t first_number, std::uint64_t lo,
                            std::uint64_t hi) {
  std::uint64_t best = 0;
  auto best_quality = 0.0f;
  for (std::uint64_t n = lo; n <= hi; ++n) {
    const auto quality = static_cast<float>(measures[2 * (n - first_number) + 1]);
    if (quality > best_quality) {
      best_quality = quality;
      best = n;
    }
  }
  return best;
}

// What is wrong with the blocks and measures of a result whose header holds
// for its part of `plan`; null when nothing. A level's block holds the best
// of the level's candidates in the part: no candidate, with quality, entropy,
// reduction and positions 0, or the number of one of them, a quality above
// 0, and the positions of exactly that candidate, the mask's inputs chosen
// at its rank and then its outputs. Where the part measured every
// candidate, each level's best is the one its measures give.
const char* result_fault(std::span<const double> column, const ResultView& view, const SearchPart& plan,
                         const LevelsMet& span) {
  const std::size_t n_in = plan.input_list.size(), n_out = plan.output_list.size();
  const std::size_t block = level_block_length(plan.max_complexity);
  const std::span<const double> measures = column.subspan(RESULT_HEADER + view.levels * block, 2 * view.measured);
  if (!std::all_of(measures.begin(), measures.end(), widened_float)) return "a measure is not a single value";
  std::vector<std::int32_t> inputs(n_in);
  std::uint64_t before = span.before;
  for (std::size_t b = 0; b < view.levels; ++b) {
    const std::size_t k = span.first_level + b;
    const std::span<const double> level = column.subspan(RESULT_HEADER + b * block, block);
    // The level's candidates in the part.
    const std::uint64_t lo = std::max(before + 1, view.range.first);
    const std::uint64_t hi = std::min(before + binomial(n_in, k), view.range.last);
    if (level[LEVEL_K] != static_cast<double>(k)) return "a level block names another level";
    const double quality = level[LEVEL_QUALITY], entropy = level[LEVEL_ENTROPY], reduction = level[LEVEL_REDUCTION];
    if (!widened_float(quality) || !widened_float(entropy) || !widened_float(reduction))
      return "a level's measures are not single values";
    std::uint64_t best = 0;
    if (!whole(level[LEVEL_BEST_NUMBER], hi, best) || (best != 0 && best < lo))
      return "a level's best is not one of the part's candidates of that level";
    const std::span<const double> positions = level.subspan(LEVEL_POSITIONS);
    const std::size_t entries = k + n_out;
    if (best == 0) {
      if (quality != 0.0 || entropy != 0.0 || reduction != 0.0 ||
          std::any_of(positions.begin(), positions.end(), [](double p) { return p != 0.0; }))
        return "a level without a best holds values";
    } else {
      if (!(quality > 0.0) || std::isinf(quality)) return "a level's best quality is not above 0";
      mask_search::combination_at(std::span(inputs).first(k), plan.input_list, best - before - 1);
      for (std::size_t p = 0; p < positions.size(); ++p) {
        const double expected = p < k ? inputs[p] : p < entries ? plan.output_list[p - k] : 0;
        if (positions[p] != expected) return "a level's positions are not the mask of its best";
      }
    }
    if (!measures.empty()) {
      if (measured_best(measures, view.range.first, lo, hi) != best)
        return "a level's best is not the best of its measures";
      if (best != 0 && (!same_float(measures[2 * (best - view.range.first)], entropy) ||
                        measures[2 * (best - view.range.first) + 1] != quality))
        return "a level's best is not as measured";
    }
    before += binomial(n_in, k);
  }
  return nullptr;
}

// The fields with which a part's column and its result's begin alike: the tag,
// the search's fingerprint, the part's index and count and its range.
static_assert(static_cast<int>(RESULT_TAG) == static_cast<int>(PART_TAG) &&
              static_cast<int>(RESULT_FINGERPRINT_HIGH) == static_cast<int>(PART_FINGERPRINT_HIGH) &&
              static_cast<int>(RESULT_INDEX) == static_cast<int>(PART_INDEX) &&
              static_cast<int>(RESULT_COUNT) == static_cast<int>(PART_COUNT) &&
              static_cast<int>(RESULT_FIRST) == static_cast<int>(PART_FIRST) &&
              static_cast<int>(RESULT_LAST) == static_cast<int>(PART_LAST));
void put_part_identity(double tag, const SearchPart& part, std::span<double> column) {
  column[PART_TAG] = tag;
  put_word(part.fingerprint, &column[PART_FINGERPRINT_HIGH]);
  column[PART_INDEX] = static_cast<double>(part.index);
  column[PART_COUNT] = static_cast<double>(part.count);
  column[PART_FIRST] = static_cast<double>(part.range.first);
  column[PART_LAST] = static_cast<double>(part.range.last);
}

}  // namespace

void WordHash::add(std::uint64_t word) noexcept {
  std::uint64_t& lane = lanes_[count_++ & 3];
  lane = std::rotl(lane ^ (word * 0x87C37B91114253D5u), 31) * 0x4CF5AD432745937Fu;
}

void WordHash::add(double value) noexcept { add(std::bit_cast<std::uint64_t>(value)); }

void WordHash::add(std::span<const double> values) noexcept {
  for (const double value : values) add(value);
}

std::uint64_t WordHash::value() const noexcept {
  std::uint64_t h = count_;
  for (const std::uint64_t lane : lanes_) h = mix(h ^ mix(lane));
  return h;
}

std::uint64_t search_fingerprint(const HostData& host_data, std::size_t max_complexity) {
  WordHash hash;
  hash.add(std::uint64_t{host_data.recordings});
  hash.add(std::uint64_t{host_data.mask_dimensions.rows});
  hash.add(std::uint64_t{host_data.mask_dimensions.cols});
  hash.add(std::uint64_t{max_complexity});
  hash.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(host_data.quality_switch)));
  hash.add(static_cast<std::uint64_t>(report_code(host_data.report_mode)));
  hash.add(host_data.miss_data);
  hash.add(host_data.mask);
  hash.add(host_data.classes);
  hash.add(host_data.memberships);
  return hash.value();
}

std::int32_t report_code(ReportMode mode) noexcept {
  switch (mode) {
    case ReportMode::none:
      return 0;
    case ReportMode::write:
      return 1;
    case ReportMode::create_only:
      return 2;
  }
  return 0;
}

namespace {

// The widest class range whose distinct classes the plan counts, in a table
// of one byte a class; a wider column counts as min(range, R) classes.
constexpr std::uint64_t most_counted_range = std::uint64_t{1} << 20;

}  // namespace

std::vector<std::uint32_t> column_radices(const HostData& host_data) {
  const std::size_t r = host_data.recordings, n = host_data.mask_dimensions.cols;
  std::vector<std::uint32_t> radices(n, 1);
  std::vector<std::uint8_t> seen;
  for (std::size_t v = 0; v < n; ++v) {
    const std::span<const double> column = host_data.classes.subspan(v * r, r);
    std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
    for (const double value : column) {
      const std::int64_t c = common::truncate_to_int32(value);
      low = std::min(low, c);
      high = std::max(high, c);
    }
    const auto width = static_cast<std::uint64_t>(high - low) + 1;
    if (width > most_counted_range) {
      radices[v] = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, r));
      continue;
    }
    seen.assign(static_cast<std::size_t>(width), 0);
    std::uint32_t distinct = 0;
    for (const double value : column) {
      std::uint8_t& mark = seen[static_cast<std::size_t>(common::truncate_to_int32(value) - low)];
      distinct += mark == 0 ? 1u : 0u;
      mark = 1;
    }
    radices[v] = distinct;
  }
  return radices;
}

SearchShape search_shape(const HostData& host_data, std::span<const std::int32_t> input_list,
                         std::span<const std::int32_t> output_list, std::size_t levels) {
  const std::vector<std::uint32_t> radices = column_radices(host_data);
  const std::size_t n = host_data.mask_dimensions.cols;
  const auto radix_of = [&](std::int32_t position) {
    return radices[mask_search::mask_entry(position, n).variable - 1];
  };
  SearchShape shape;
  shape.windows = host_data.recordings - host_data.mask_dimensions.rows + 1;
  for (const std::int32_t position : input_list) shape.input_radices.push_back(radix_of(position));
  for (const std::int32_t position : output_list) shape.output_radices.push_back(radix_of(position));
  shape.levels = levels;
  return shape;
}

namespace {

// The coefficients of the cost model, in tenths of a nanosecond of one
// thread, fitted once (least squares of the relative error) to the levels of
// whole searches of 2 to 10 classes, 500 to 20,000 windows and 3 to 7
// entries, within 30 % on every level: a candidate's own work (its
// preparation and measures); forming a window's key and adding its mass,
// per sampling entry; reading out one cell of a dense table; the entropy
// terms of one occurring cell or input state; sorting a window's key, per
// sampling entry, where the key range is too wide for a dense table.
constexpr std::uint64_t candidate_cost = 2560;
constexpr std::uint64_t key_cost = 2;
constexpr std::uint64_t cell_read_cost = 48;
constexpr std::uint64_t term_cost = 53;
constexpr std::uint64_t sort_cost = 12;

// The cells that `windows` windows are expected to reach of a key range of
// `range` (saturated): about range · W / (range + W), at most each.
std::uint64_t occupied(std::uint64_t range, std::uint64_t windows) {
  return windows - windows * windows / mask_search::saturating_sum(range, windows);
}

// Candidates of a level taken evenly from each of its blocks, and the
// steps of unranking them that a level may take (an unranking of n inputs
// takes up to n steps): thousands of candidates a level, at least some
// tens, in milliseconds.
constexpr std::uint64_t block_samples = 8;
constexpr std::uint64_t level_unranking_steps = std::uint64_t{1} << 21;
constexpr std::uint64_t least_level_samples = 64, most_level_samples = std::uint64_t{1} << 16;

// The choices of k of n indices by rank, in the order of next_choice: the
// unranking of choice_at (mask_search/combinations.h) with the binomials it
// needs looked up in a table (n · k of them, saturated), so that it takes n
// steps instead of the n · k² of computing each binomial.
class ChoiceTable {
 public:
  ChoiceTable(std::size_t n, std::size_t k) : n_(n), k_(k), binomials_(n * k) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < k; ++j) binomials_[i * k + j] = binomial(i, j);
  }
  void choice_at(std::span<std::size_t> chosen, std::uint64_t rank) const {
    std::size_t index = 0;
    for (std::size_t j = 0; j < k_; ++j) {
      for (;; ++index) {
        const std::uint64_t after = binomials_[(n_ - index - 1) * k_ + (k_ - j - 1)];
        if (rank < after) break;
        rank -= after;
      }
      chosen[j] = index++;
    }
  }

 private:
  std::size_t n_, k_;
  std::vector<std::uint64_t> binomials_;  // [i · k + j]: C(i, j)
};

// The sum of the weights of a plan stays below this.
constexpr std::uint64_t most_plan_weight = std::uint64_t{1} << 62;

}  // namespace

std::uint64_t modelled_cost(std::size_t windows, std::size_t entries, std::uint64_t input_range,
                            std::uint64_t output_range) {
  using mask_search::saturating_product;
  using mask_search::saturating_sum;
  // A search has fewer than 2^32 windows, so that W² stays within 64 bits.
  const std::uint64_t w = std::min<std::uint64_t>(windows, 0xFFFF'FFFFu);
  const std::uint64_t range = saturating_product(input_range, output_range);
  const std::uint64_t limit = mask_search::dense_cell_limit(windows);
  const bool dense = input_range <= limit && output_range <= limit && range <= limit;
  const std::uint64_t window_entries = saturating_product(w, entries);
  std::uint64_t cost = saturating_product(window_entries, key_cost);
  cost = saturating_sum(
      cost, dense ? saturating_product(range, cell_read_cost) : saturating_product(window_entries, sort_cost));
  const std::uint64_t terms = saturating_sum(occupied(range, w), occupied(input_range, w));
  return saturating_sum(saturating_sum(cost, candidate_cost), saturating_product(terms, term_cost));
}

std::vector<WeightedRun> modelled_weights(const SearchShape& shape) {
  const std::size_t n_in = shape.input_radices.size();
  std::uint64_t output_range = 1;
  for (const std::uint32_t radix : shape.output_radices)
    output_range = mask_search::saturating_product(output_range, radix);
  std::vector<WeightedRun> runs;
  std::vector<std::size_t> chosen;
  std::uint64_t before = 0;
  for (std::size_t k = 1; k <= shape.levels; ++k) {
    const std::uint64_t count = binomial(n_in, k);
    const std::uint64_t samples =
        std::clamp<std::uint64_t>(level_unranking_steps / n_in, least_level_samples, most_level_samples);
    const std::uint64_t blocks = std::min(count, samples / block_samples);
    const ChoiceTable table(n_in, k);
    chosen.resize(k);
    for (std::uint64_t b = 0; b < blocks; ++b) {
      // Block b of the level: its ranks from count · b / blocks on.
      const std::uint64_t first = count / blocks * b + count % blocks * b / blocks;
      const std::uint64_t end = count / blocks * (b + 1) + count % blocks * (b + 1) / blocks;
      const std::uint64_t in_block = end - first, taken = std::min(in_block, block_samples);
      std::uint64_t sum = 0;
      for (std::uint64_t i = 0; i < taken; ++i) {
        // The middle of the i-th of `taken` equal stretches of the block.
        table.choice_at(chosen, first + (in_block * (2 * i + 1)) / (2 * taken));
        std::uint64_t input_range = 1;
        for (const std::size_t index : chosen)
          input_range = mask_search::saturating_product(input_range, shape.input_radices[index]);
        sum = mask_search::saturating_sum(
            sum, modelled_cost(shape.windows, k + shape.output_radices.size(), input_range, output_range));
      }
      runs.push_back({before + first + 1, in_block, std::max<std::uint64_t>(sum / taken, 1)});
    }
    before += count;
  }
  // Weights halved until their sum over the search fits.
  for (;;) {
    std::uint64_t total = 0;
    for (const WeightedRun& run : runs)
      total = mask_search::saturating_sum(total, mask_search::saturating_product(run.count, run.weight));
    if (total < most_plan_weight) break;
    for (WeightedRun& run : runs) run.weight = std::max<std::uint64_t>(run.weight / 2, 1);
  }
  return runs;
}

std::vector<CandidateRange> cut_runs(std::span<const WeightedRun> runs, std::uint64_t parts) {
  std::uint64_t total = 0, work = 0;
  for (const WeightedRun& run : runs) {
    total += run.count;
    work += run.count * run.weight;
  }
  parts = std::min(parts, total);
  std::vector<CandidateRange> ranges;
  if (parts == 0) return ranges;
  std::size_t r = 0;
  std::uint64_t work_before = 0, last = 0;
  for (std::uint64_t j = 1; j <= parts; ++j) {
    // Part j ends at the first candidate at which the work done reaches j/parts of all.
    const std::uint64_t target = work / parts * j + work % parts * j / parts;
    std::uint64_t end = total;
    if (j < parts) {
      while (r + 1 < runs.size() && work_before + runs[r].count * runs[r].weight < target) {
        work_before += runs[r].count * runs[r].weight;
        ++r;
      }
      const std::uint64_t weight = runs[r].weight;
      end = runs[r].first - 1 + (target - std::min(target, work_before) + weight - 1) / weight;
    }
    // Every part holds at least one candidate, and leaves one for each after it.
    end = std::clamp(end, last + 1, total - (parts - j));
    ranges.push_back({last + 1, end});
    last = end;
  }
  return ranges;
}

std::vector<CandidateRange> plan_ranges(const SearchShape& shape, std::uint64_t parts) {
  const std::vector<WeightedRun> runs = modelled_weights(shape);
  return cut_runs(runs, parts);
}

std::vector<double> encode_part(const SearchPart& part) {
  const std::size_t n_in = part.input_list.size(), n_out = part.output_list.size();
  std::vector<double> column(PART_HEADER + n_in + n_out + checksum_length);
  put_part_identity(part_tag, part, column);
  column[PART_QUALITY_SWITCH] = part.quality_switch;
  column[PART_REPORT] = report_code(part.report_mode);
  column[PART_MISS_DATA] = part.miss_data;
  column[PART_MAX_COMPLEXITY] = static_cast<double>(part.max_complexity);
  column[PART_MASK_ROWS] = static_cast<double>(part.mask_dimensions.rows);
  column[PART_MASK_COLS] = static_cast<double>(part.mask_dimensions.cols);
  column[PART_INPUTS] = static_cast<double>(n_in);
  column[PART_OUTPUTS] = static_cast<double>(n_out);
  std::copy(part.input_list.begin(), part.input_list.end(), column.begin() + PART_HEADER);
  std::copy(part.output_list.begin(), part.output_list.end(),
            column.begin() + static_cast<std::ptrdiff_t>(PART_HEADER + n_in));
  seal(column);
  return column;
}

bool decode_part(std::span<const double> column, SearchPart& part) {
  if (column.size() < PART_HEADER + checksum_length || column[PART_TAG] != part_tag || !checksum_holds(column))
    return false;
  const std::uint64_t most = most_split_candidates;
  std::uint64_t report = 0, rows = 0, cols = 0, n_in = 0, n_out = 0;
  const double quality = column[PART_QUALITY_SWITCH];
  if (!get_word(&column[PART_FINGERPRINT_HIGH], part.fingerprint) ||
      !whole(column[PART_INDEX], most_parts, part.index) || !whole(column[PART_COUNT], most_parts, part.count) ||
      !whole(column[PART_FIRST], most, part.range.first) || !whole(column[PART_LAST], most, part.range.last) ||
      !whole(column[PART_REPORT], 2, report) || !whole(column[PART_MAX_COMPLEXITY], 0xFFFF, part.max_complexity) ||
      !whole(column[PART_MASK_ROWS], 0xFFFF'FFFFu, rows) || !whole(column[PART_MASK_COLS], 0xFFFF'FFFFu, cols) ||
      !whole(column[PART_INPUTS], 0xFFFF, n_in) || !whole(column[PART_OUTPUTS], 0xFFFF, n_out) ||
      !(quality == std::trunc(quality) && std::abs(quality) <= 2147483647.0))
    return false;
  if (column.size() != PART_HEADER + n_in + n_out + checksum_length || n_in == 0 || n_out == 0 || part.index == 0 ||
      part.index > part.count || part.range.first == 0 || part.range.first > part.range.last ||
      part.max_complexity <= n_out || part.max_complexity > n_in + n_out ||
      part.range.last > candidate_count(n_in, part.max_complexity - n_out))
    return false;
  part.quality_switch = common::truncate_to_int32(quality);
  part.report_mode = report == 0 ? ReportMode::none : report == 1 ? ReportMode::write : ReportMode::create_only;
  part.miss_data = column[PART_MISS_DATA];
  part.mask_dimensions = {static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)};
  // Mask positions are 32-bit numbers, counted from 1 column by column.
  const std::uint64_t positions = rows * cols;
  if (positions > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  part.input_list.resize(n_in);
  part.output_list.resize(n_out);
  for (std::size_t i = 0; i < n_in + n_out; ++i) {
    std::uint64_t position = 0;
    if (!whole(column[PART_HEADER + i], positions, position) || position == 0) return false;
    (i < n_in ? part.input_list[i] : part.output_list[i - n_in]) =
        common::truncate_to_int32(static_cast<double>(position));
  }
  // The positions of a mask, each once, inputs and outputs each increasing.
  std::vector<std::int32_t> all(part.input_list);
  all.insert(all.end(), part.output_list.begin(), part.output_list.end());
  std::sort(all.begin(), all.end());
  return std::is_sorted(part.input_list.begin(), part.input_list.end()) &&
         std::is_sorted(part.output_list.begin(), part.output_list.end()) &&
         std::adjacent_find(all.begin(), all.end()) == all.end();
}

std::size_t result_length(const SearchPart& part) {
  const LevelsMet span = part_levels(part, part.range);
  const std::size_t levels = span.last_level - span.first_level + 1;
  const std::uint64_t measured = part.report_mode == ReportMode::write ? candidates_of(part.range) : 0;
  return RESULT_HEADER + levels * level_block_length(part.max_complexity) + 2 * static_cast<std::size_t>(measured) +
         checksum_length;
}

PartEvaluation evaluate_part(const HostData& host_data, const SearchPart& part, const WorkStorage& work,
                             const SearchControl& control, std::span<double> result) {
  const LevelsMet span = part_levels(part, part.range);
  const std::size_t levels = span.last_level - span.first_level + 1;
  const std::size_t block = level_block_length(part.max_complexity);
  const std::uint64_t measured = part.report_mode == ReportMode::write ? candidates_of(part.range) : 0;
  std::fill(result.begin(), result.end(), 0.0);
  put_part_identity(result_tag, part, result);
  result[RESULT_MAX_COMPLEXITY] = static_cast<double>(part.max_complexity);
  result[RESULT_LEVELS] = static_cast<double>(levels);
  result[RESULT_MEASURED] = static_cast<double>(measured);
  const std::span<double> blocks = result.subspan(RESULT_HEADER, levels * block);
  std::vector<double> best_numbers(levels, 0.0);
  PartRecorder recorder(result.subspan(RESULT_HEADER + levels * block, 2 * static_cast<std::size_t>(measured)),
                        best_numbers, span.first_level);
  const std::size_t max_complexity = static_cast<std::size_t>(part.max_complexity);
  const mask_search::LevelSearchResult searched =
      run_part_search(host_data, max_complexity, work, part.range, recorder, control);
  PartEvaluation evaluation;
  evaluation.threads = searched.threads;
  if (searched.end != mask_search::SearchEnd::complete) return evaluation;
  for (std::size_t i = 0; i < levels; ++i) {
    const std::size_t k = span.first_level + i;
    double* out = &blocks[i * block];
    out[LEVEL_K] = static_cast<double>(k);
    out[LEVEL_QUALITY] = static_cast<double>(work.level_quality[k - 1]);
    out[LEVEL_ENTROPY] = static_cast<double>(work.level_entropy[k - 1]);
    out[LEVEL_REDUCTION] = static_cast<double>(work.level_reduction[k - 1]);
    out[LEVEL_BEST_NUMBER] = best_numbers[i];
    const std::size_t entries = k + part.output_list.size();
    for (std::size_t p = 0; p < entries; ++p) out[LEVEL_POSITIONS + p] = work.level_masks[(k - 1) * max_complexity + p];
  }
  seal(result);
  evaluation.complete = true;
  return evaluation;
}

MergeCheck check_split_search(std::span<const std::span<const double>> parts,
                              std::span<const std::span<const double>> results, SplitSearch& search) {
  // The plan: whole parts of one search and one cut, each index once.
  if (parts.empty()) return {MergeCheck::corrupt_plan, 0, 0};
  std::vector<SearchPart> decoded(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!decode_part(parts[i], decoded[i])) return {MergeCheck::corrupt_plan, i + 1, 0};
  const SearchPart& first = decoded.front();
  std::vector<const SearchPart*> by_index(parts.size(), nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const SearchPart& part = decoded[i];
    const bool same_search = part.fingerprint == first.fingerprint && part.count == parts.size() &&
                             part.max_complexity == first.max_complexity && part.input_list == first.input_list &&
                             part.output_list == first.output_list;
    if (!same_search || by_index[part.index - 1] != nullptr) return {MergeCheck::corrupt_plan, i + 1, part.index};
    by_index[part.index - 1] = &part;
  }
  const std::size_t n_in = first.input_list.size(), n_out = first.output_list.size();
  search.levels = level_count(static_cast<std::size_t>(first.max_complexity), n_in, n_out);
  search.candidates = candidate_count(n_in, search.levels);
  std::uint64_t next = 1;
  for (const SearchPart* part : by_index) {
    if (part->range.first != next) return {MergeCheck::corrupt_plan, 0, part->index};
    next = part->range.last + 1;
  }
  if (next != search.candidates + 1) return {MergeCheck::corrupt_plan, 0, 0};

  // Each result whole, then of this search, then once, then all there.
  std::vector<ResultView> views(results.size());
  for (std::size_t i = 0; i < results.size(); ++i)
    if (!checksum_holds(results[i]) || !read_result(results[i], views[i]))
      return {MergeCheck::corrupt_result, i + 1, 0};
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ResultView& view = views[i];
    const bool this_search = view.fingerprint == first.fingerprint && view.count == first.count && view.index >= 1 &&
                             view.index <= first.count && view.max_complexity == first.max_complexity &&
                             view.range.first == by_index[view.index - 1]->range.first &&
                             view.range.last == by_index[view.index - 1]->range.last;
    if (!this_search) return {MergeCheck::other_search, i + 1, view.index};
    const LevelsMet span = part_levels(first, view.range);
    const std::uint64_t measured = first.report_mode == ReportMode::write ? candidates_of(view.range) : 0;
    if (view.levels != span.last_level - span.first_level + 1 || view.measured != measured)
      return {MergeCheck::corrupt_result, i + 1, view.index};
    if (const char* fault = result_fault(results[i], view, first, span))
      return {MergeCheck::corrupt_result, i + 1, view.index, fault};
  }
  search.results.assign(first.count, {});
  for (std::size_t i = 0; i < results.size(); ++i) {
    std::span<const double>& slot = search.results[views[i].index - 1];
    if (!slot.empty()) return {MergeCheck::duplicate_part, i + 1, views[i].index};
    slot = results[i];
  }
  for (std::size_t p = 0; p < search.results.size(); ++p)
    if (search.results[p].empty()) return {MergeCheck::missing_part, 0, p + 1};
  search.plan = first;
  return {};
}

namespace {

// A count or number of a checked result: a whole number of at most 2^53.
std::size_t checked_count(double value) {
  std::uint64_t count = 0;
  static_cast<void>(whole(value, most_split_candidates, count));
  return static_cast<std::size_t>(count);
}

}  // namespace

ReportTrouble merge_split_search(const SplitSearch& search, const SearchOutputs& outputs) {
  const SearchPart& plan = search.plan;
  const std::size_t n_in = plan.input_list.size(), n_out = plan.output_list.size();
  const auto max_complexity = static_cast<std::size_t>(plan.max_complexity);
  const std::size_t levels = search.levels;
  std::vector<std::int32_t> input_list(plan.input_list), output_list(plan.output_list);
  std::vector<std::int32_t> candidate(max_complexity, 0), level_masks(max_complexity * max_complexity, 0);
  std::vector<float> entropy(max_complexity, 0.0f), reduction(max_complexity, 0.0f), quality(max_complexity, 0.0f);
  std::vector<std::int64_t> best_numbers(levels + 1, 0);

  // Each level's best: the first, in evaluation order, of the highest
  // quality above 0, as one search keeps it.
  const std::size_t block = level_block_length(plan.max_complexity);
  for (const std::span<const double> result : search.results) {
    const std::size_t met = checked_count(result[RESULT_LEVELS]);
    for (std::size_t b = 0; b < met; ++b) {
      const double* level = result.data() + RESULT_HEADER + b * block;
      const std::size_t k = checked_count(level[LEVEL_K]);
      const auto q = static_cast<float>(level[LEVEL_QUALITY]);
      if (!(q > quality[k - 1])) continue;
      quality[k - 1] = q;
      entropy[k - 1] = static_cast<float>(level[LEVEL_ENTROPY]);
      reduction[k - 1] = static_cast<float>(level[LEVEL_REDUCTION]);
      best_numbers[k] = static_cast<std::int64_t>(checked_count(level[LEVEL_BEST_NUMBER]));
      for (std::size_t p = 0; p < k + n_out; ++p)
        level_masks[(k - 1) * max_complexity + p] = common::truncate_to_int32(level[LEVEL_POSITIONS + p]);
    }
  }
  const std::size_t best_level = choose_best_level(quality, levels);
  std::copy_n(level_masks.begin() + static_cast<std::ptrdiff_t>((best_level - 1) * max_complexity), best_level + n_out,
              candidate.begin());
  const WorkStorage work{{}, {}, input_list, output_list, candidate, entropy, reduction, quality, level_masks};
  fill_search_outputs(work, best_level, plan.mask_dimensions, outputs);

  // The report: every candidate in evaluation order, from the results in turn.
  return report_search(plan.report_mode, [&](SearchObserver& observer) {
    observer.on_header();
    if (plan.report_mode != ReportMode::write) return;
    std::size_t part = 0, at = 0;  // the result and measure of the next candidate
    std::int64_t number = 0;
    std::vector<std::int32_t> cursor(max_complexity);
    std::vector<std::size_t> chosen(max_complexity);  // the list indices of the cursor's inputs
    for (std::size_t k = 1; k <= levels; ++k) {
      const std::span<std::int32_t> mask(cursor.data(), k + n_out);
      for (std::size_t i = 0; i < k; ++i) mask[i] = input_list[chosen[i] = i];
      std::copy(output_list.begin(), output_list.end(), mask.begin() + static_cast<std::ptrdiff_t>(k));
      bool more = true;
      while (more) {
        std::span<const double> result = search.results[part];
        const std::size_t measured = checked_count(result[RESULT_MEASURED]);
        const std::size_t offset = RESULT_HEADER + checked_count(result[RESULT_LEVELS]) * block + 2 * at;
        const Measures measures{static_cast<float>(result[offset]), 0.0f, static_cast<float>(result[offset + 1])};
        observer.on_candidate({mask, k, measures, ++number});
        if (++at == measured) {
          ++part;
          at = 0;
        }
        // The next choice, kept as list indices so that no position is looked up.
        more = next_choice(std::span(chosen).first(k), n_in);
        if (more)
          for (std::size_t i = 0; i < k; ++i) mask[i] = input_list[chosen[i]];
      }
      observer.on_level_summary({k, quality[k - 1], best_numbers[k]});
    }
  });
}

}  // namespace split_search
