// Evaluation of one candidate mask: its windows and their exclusion for missing
// data, the states of its sampling variables, then its behavior matrix and its
// measures, in per-candidate blocks obtained from the host.
#include "tests/reference/mask_evaluation.h"

#include <cassert>
#include <limits>
#include <utility>

#include "host/work_memory.h"
#include "mask_search/mask_position.h"
#include "tests/reference/behavior_matrix.h"
#include "tests/reference/quality_measure.h"

namespace mask_search::reference {

namespace {

// W = R − M + 1 placements of the mask over the data.
std::size_t window_count(const SearchData& data) { return data.recordings - data.mask_depth + 1; }

// Pairs lie interleaved as locate_sampling_variables writes them, so variable j = 2 has its mask
// row at index 4 and its variable at index 5. Both stay 1-based here; sample_index takes off the
// ones.
std::size_t mask_row(std::span<const std::int32_t> rows_and_variables, std::size_t j) {
  return static_cast<std::size_t>(rows_and_variables[2 * j]);
}

std::size_t variable(std::span<const std::int32_t> rows_and_variables, std::size_t j) {
  return static_cast<std::size_t>(rows_and_variables[2 * j + 1]);
}

// Index into the data of the sample that sampling variable j reads in window t:
// data row t + r_j − 1 (0-based t), column v_j.
std::size_t sample_index(const SearchData& data, std::span<const std::int32_t> rows_and_variables, std::size_t window,
                         std::size_t j) {
  // The data is stored column by column with `recordings` rows per column. With 10 recordings,
  // variable 2, mask row 2 and window 3 the index is 1·10 + 3 + 2 − 1 = 14: second column, 0-based
  // data row 4. Row and variable must be at least 1, or the unsigned arithmetic gives a wrong
  // index.
  return (variable(rows_and_variables, j) - 1) * data.recordings + window + mask_row(rows_and_variables, j) - 1;
}

// The product of some state counts, or anything above INT32_MAX once it passes it.
std::int64_t state_product(std::span<const std::int32_t> counts) {
  // Starting from 1 gives an empty set of counts one state, so a candidate without inputs or
  // without outputs still gets one row or column besides the headers.
  std::int64_t product = 1;
  for (std::int32_t count : counts) {
    product *= count;
    // Before each multiplication the product is at most INT32_MAX, so the next one stays below
    // 2^62 and cannot overflow 64 bits. Two counts of 50000 give 2500000000 and end the loop.
    // Counts are at least 1, so the skipped factors could not bring the product back under the
    // limit.
    if (product > std::numeric_limits<std::int32_t>::max()) break;
  }
  return product;
}

Evaluation too_large() { return Evaluation{.measures = {}, .fault = behavior_matrix_too_large}; }

}  // namespace

LevelStorage obtain_level_storage(std::size_t windows, std::size_t entries) {
  LevelStorage storage;
  // W·P is the worst case for the state lists too: a variable can show a different class in every
  // window.
  storage.patterns = host::obtain_span<std::int32_t>(windows * entries);
  storage.state_lists = host::obtain_span<std::int32_t>(windows * entries);
  storage.state_counts = host::obtain_span<std::int32_t>(entries);
  storage.rows_and_variables = host::obtain_span<std::int32_t>(2 * entries);
  storage.row_memberships = host::obtain_span<float>(windows);
  return storage;
}

void release_level_storage(LevelStorage& storage) {
  host::release_block(storage.patterns.data());
  host::release_block(storage.state_lists.data());
  host::release_block(storage.state_counts.data());
  host::release_block(storage.rows_and_variables.data());
  host::release_block(storage.row_memberships.data());
  // Empties the caller's spans, so that they no longer point into released blocks.
  storage = LevelStorage{};
}

void locate_sampling_variables(std::span<const std::int32_t> candidate, std::size_t variables,
                               std::span<std::int32_t> rows_and_variables) {
  for (std::size_t j = 0; j < candidate.size(); ++j) {
    const MaskEntry entry = mask_entry(candidate[j], variables);
    rows_and_variables[2 * j] = static_cast<std::int32_t>(entry.row);
    rows_and_variables[2 * j + 1] = static_cast<std::int32_t>(entry.variable);
  }
}

bool window_excluded(const SearchData& data, std::span<const std::int32_t> rows_and_variables, std::size_t window) {
  // A missing-data value of 0 switches the exclusion off: windows that read class 0 are then kept.
  if (data.miss_data == 0.0f) return false;
  // Compared as exact numbers: in single precision a class above 2^24 could
  // round onto the missing-data value.
  const double missing = data.miss_data;
  for (std::size_t j = 0; j < rows_and_variables.size() / 2; ++j)
    if (static_cast<double>(data.classes[sample_index(data, rows_and_variables, window, j)]) == missing) return true;
  return false;
}

// Usable windows are packed to the front while the column stride stays at the full window count.
// If window 1 of 5 is excluded, windows 0, 2, 3 and 4 fill rows 0 to 3 and the result is 4; the
// last row of each column is not written and may hold values of an earlier candidate, so readers
// must stop at the returned count.
std::size_t sample_patterns(const SearchData& data, std::span<const std::int32_t> rows_and_variables,
                            std::span<std::int32_t> patterns, std::span<float> row_memberships) {
  const std::size_t windows = window_count(data);
  const std::size_t entries = rows_and_variables.size() / 2;
  std::size_t u = 0;
  for (std::size_t t = 0; t < windows; ++t) {
    if (window_excluded(data, rows_and_variables, t)) continue;
    // A window's membership is the smallest among its samples, at most 1: samples of 0.9, 0.6 and
    // 0.8 give 0.6.
    float membership = 1.0f;
    for (std::size_t j = 0; j < entries; ++j) {
      const std::size_t sample = sample_index(data, rows_and_variables, t, j);
      patterns[j * windows + u] = data.classes[sample];
      if (data.memberships[sample] < membership) membership = data.memberships[sample];
    }
    row_memberships[u] = membership;
    ++u;
  }
  return u;
}

std::size_t mask_span(const SearchData& data, std::span<const std::int32_t> rows_and_variables) {
  const std::size_t entries = rows_and_variables.size() / 2;
  // Starting at the mask depth makes the span 1 when there are no entries. With depth 4 and
  // entries in rows 2 and 4 the top row becomes 2 and the span 4 − 2 + 1 = 3.
  std::size_t top_row = data.mask_depth;
  for (std::size_t j = 0; j < entries; ++j)
    if (mask_row(rows_and_variables, j) < top_row) top_row = mask_row(rows_and_variables, j);
  return data.mask_depth - top_row + 1;
}

void collect_states(std::span<const std::int32_t> patterns, std::size_t stride, std::size_t usable,
                    std::span<std::int32_t> state_lists, std::span<std::int32_t> state_counts) {
  for (std::size_t j = 0; j < state_counts.size(); ++j) {
    std::span<std::int32_t> list = state_lists.subspan(j * stride, stride);
    // Handled apart because column[0] below needs at least one usable window. A count of 1 rather
    // than 0 keeps the state products from becoming zero.
    if (usable == 0) {
      list[0] = 0;  // a single state, whose value no state code reads
      state_counts[j] = 1;
      continue;
    }
    const std::span<const std::int32_t> column = patterns.subspan(j * stride, usable);
    std::size_t count = 1;
    list[0] = column[0];
    // Classes are gathered in order of first appearance: 3, 1, 3, 2 gives the list 3, 1, 2 with
    // count 3. The count cannot pass `usable`, so the list fits its column.
    for (std::int32_t value : column) {
      std::size_t s = 0;
      while (s < count && list[s] != value) ++s;
      if (s == count) list[count++] = value;
    }
    // The order matters later: write_header_codes subtracts the first state as the smallest class,
    // and find_state_number numbers states by their position in this list.
    sort_states(list.first(count));
    state_counts[j] = static_cast<std::int32_t>(count);
  }
}

void sort_states(std::span<std::int32_t> states) {
  // Writing the bound as a + 1 keeps an empty list from wrapping the unsigned size. After pass a,
  // position a holds the smallest of the remaining values: 3, 1, 2 becomes 1, 3, 2 and then 1, 2,
  // 3.
  for (std::size_t a = 0; a + 1 < states.size(); ++a)
    for (std::size_t b = a + 1; b < states.size(); ++b)
      if (states[b] < states[a]) std::swap(states[a], states[b]);
}

Evaluation evaluate_mask(const SearchData& data, std::span<const std::int32_t> candidate, std::size_t n_in,
                         const LevelStorage& storage, int quality_switch) {
  const std::size_t entries = candidate.size();
  const std::size_t windows = window_count(data);
  assert(n_in <= entries && storage.rows_and_variables.size() >= 2 * entries &&
         storage.state_counts.size() >= entries && storage.row_memberships.size() >= windows &&
         storage.patterns.size() >= windows * entries && storage.state_lists.size() >= windows * entries);

  // The block may be larger than this candidate needs. It is cut to size because the steps below
  // take the number of entries from the length of this span.
  const std::span<std::int32_t> rows_and_variables = storage.rows_and_variables.first(2 * entries);
  locate_sampling_variables(candidate, data.variables, rows_and_variables);
  const std::size_t usable = sample_patterns(data, rows_and_variables, storage.patterns, storage.row_memberships);
  const std::size_t span = mask_span(data, rows_and_variables);

  // Cut to the candidate's entries, since collect_states and fill_behavior_matrix both take the
  // number of sampling variables from its length.
  const std::span<std::int32_t> state_counts = storage.state_counts.first(entries);
  collect_states(storage.patterns, windows, usable, storage.state_lists, state_counts);

  // Products and cell count in 64 bits: a candidate whose matrix cannot be held
  // is reported, and nothing is obtained for it.
  const std::int64_t n_in_states = state_product(state_counts.first(n_in));
  const std::int64_t n_out_states = state_product(state_counts.subspan(n_in));
  constexpr std::int64_t int32_top = std::numeric_limits<std::int32_t>::max();
  // The two single checks must come first: they bound each factor below by 2^31, so the cell
  // product is at most 2^62 and fits. Header cells count towards the limit: 16383 input and 16383
  // output states give 16384 · 16384 = 2^28 cells, which is still accepted.
  if (n_in_states > int32_top || n_out_states > int32_top ||
      (n_in_states + 1) * (n_out_states + 1) > max_behavior_cells)
    return too_large();
  const auto rows = static_cast<std::size_t>(n_in_states + 1);
  const auto columns = static_cast<std::size_t>(n_out_states + 1);

  // Obtained only after the size check, so the early return above has nothing to release. From
  // here both blocks belong to this call until the end.
  float* cells = host::obtain<float>(rows * columns);
  float* input_states = host::obtain<float>(rows);

  const BehaviorMatrix matrix{
      .cells = {cells, rows * columns}, .input_states = {input_states, rows}, .rows = rows, .columns = columns};
  // `stride` is the full window count even when fewer windows are usable, matching the layout
  // sample_patterns and collect_states wrote.
  const SampledStates sampled{.patterns = storage.patterns,
                              .row_memberships = storage.row_memberships.first(usable),
                              .state_lists = storage.state_lists,
                              .state_counts = state_counts,
                              .stride = windows,
                              .usable = usable,
                              .n_in = n_in};
  // Has to run before measure_quality, which reads the normalised probabilities. The ratio is
  // handed on separately because the observation counts it comes from are overwritten during the
  // fill.
  const float ratio = fill_behavior_matrix(sampled, matrix);
  const ComplexityTerms terms{.variables = data.variables, .entries = entries, .depth = data.mask_depth, .span = span};
  const Measures measures = measure_quality(matrix, terms, quality_switch, ratio);

  // The matrix and the input-state vector are views of these blocks, so they are released only
  // once the measures have been computed.
  host::release_block(cells);
  host::release_block(input_states);
  return Evaluation{.measures = measures, .fault = host::no_fault};
}

}  // namespace mask_search::reference
