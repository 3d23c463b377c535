// Regeneration of real values from qualitative triples (regeneration/regeneration.h).
#include "regeneration/regeneration.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "host/work_memory.h"
#include "regeneration/regenerate_faults.h"

namespace regeneration {

common::Fault check_landmarks(std::span<const double> to) {
  for (std::size_t k = 0; k + 1 < to.size(); ++k) {
    // A lower landmark of a column after the first must equal the upper one before it.
    if (k % 2 == 0 && k != 0 && to[k] != to[k - 1]) return faults::landmarks_not_consecutive;
    if (to[k + 1] < to[k] || std::isnan(to[k]) || std::isnan(to[k + 1])) return faults::landmarks_not_increasing;
  }
  return common::no_fault;
}

common::Fault check_from_classes(std::int32_t miss_code, std::span<const std::int32_t> from) {
  if (std::find(from.begin(), from.end(), miss_code) != from.end()) return faults::missing_class_in_from;
  return common::no_fault;
}

void build_class_shapes(std::span<ClassShape> table, std::span<const double> to, Shape shape) {
  const std::size_t n = table.size();
  for (std::size_t j = 0; j < n; ++j) {
    const double lower = to[2 * j];
    const double upper = to[2 * j + 1];
    const double width = upper - lower;
    const bool first = j == 0;
    const bool end = first || j == n - 1;
    const double center = first ? lower : end ? upper : (lower + upper) * 0.5;
    const double half_width = end ? width : center - lower;
    const double spread =
        shape == Shape::bell ? std::log(0.5) / (half_width * half_width) : (end ? width + width : upper - lower);
    table[j] = {center, spread};
  }
}

common::Fault check_class(std::int32_t class_code, std::span<const std::int32_t> from, std::int32_t miss_code) {
  if (class_code == miss_code || std::find(from.begin(), from.end(), class_code) != from.end()) return common::no_fault;
  return faults::invalid_class;
}

void regenerate_one(std::span<const ClassShape> table, std::span<const std::int32_t> from, std::span<double> output,
                    const Samples& samples, std::size_t i, Shape shape) {
  const auto column = std::find(from.begin(), from.end(), samples.classes[i]);
  if (column == from.end()) return;
  const ClassShape& entry = table[static_cast<std::size_t>(column - from.begin())];
  const double u = samples.memberships[i];
  const double distance = shape == Shape::bell ? std::sqrt(std::log(u) / entry.spread) : entry.spread * (1.0 - u);
  const std::int32_t side = samples.sides[i];
  output[i] = side < 0 ? entry.center - distance : side == 0 ? entry.center : entry.center + distance;
}

bool direct_lookup_fits(std::span<const std::int32_t> from) noexcept {
  if (from.empty()) return false;
  const auto [lowest, highest] = std::minmax_element(from.begin(), from.end());
  const std::int64_t width = std::int64_t{*highest} - *lowest + 1;
  return static_cast<std::uint64_t>(width) <= 4 * static_cast<std::uint64_t>(from.size()) + 1024;
}

ColumnLookup build_column_lookup(std::span<const std::int32_t> from, void* block) noexcept {
  ColumnLookup lookup;
  if (direct_lookup_fits(from)) {
    const auto [lowest, highest] = std::minmax_element(from.begin(), from.end());
    lookup.lowest = *lowest;
    const auto width = static_cast<std::size_t>(std::int64_t{*highest} - *lowest + 1);
    lookup.direct = {static_cast<std::int32_t*>(block), width};
    // Columns are taken in order, so the first one of a code stays.
    for (std::size_t j = 0; j < from.size(); ++j) {
      std::int32_t& entry = lookup.direct[static_cast<std::size_t>(std::int64_t{from[j]} - lookup.lowest)];
      if (entry == 0) entry = static_cast<std::int32_t>(j + 1);
    }
    return lookup;
  }
  const std::span<std::int64_t> keys(static_cast<std::int64_t*>(block), from.size());
  for (std::size_t j = 0; j < from.size(); ++j)
    keys[j] = std::int64_t{from[j]} * (std::int64_t{1} << 32) + static_cast<std::int64_t>(j);
  std::sort(keys.begin(), keys.end());
  // Of the keys of one code, the first holds its lowest column.
  const auto last =
      std::unique(keys.begin(), keys.end(), [](std::int64_t a, std::int64_t b) { return (a >> 32) == (b >> 32); });
  lookup.sorted = keys.first(static_cast<std::size_t>(last - keys.begin()));
  return lookup;
}

std::int64_t ColumnLookup::column_of(std::int32_t code) const noexcept {
  if (!sorted.empty()) {
    const std::int64_t key = std::int64_t{code} * (std::int64_t{1} << 32);
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), key);
    if (found == sorted.end() || (*found >> 32) != code) return none;
    return *found & 0xFFFF'FFFF;
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(std::int64_t{code} - lowest);
  if (offset >= direct.size()) return none;
  return std::int64_t{direct[offset]} - 1;
}

namespace {

// The value at `distance` from `center` on the side `side` (-1, 0 or 1): all
// three are formed and one is selected by masks, with no branch to mispredict
// on sides that vary from sample to sample.
inline double on_side(double center, double distance, std::int32_t side) noexcept {
  const std::uint64_t below = std::uint64_t{0} - static_cast<std::uint64_t>(side < 0);
  const std::uint64_t above = std::uint64_t{0} - static_cast<std::uint64_t>(side > 0);
  const std::uint64_t at = ~(below | above);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(center - distance) & below) |
                               (std::bit_cast<std::uint64_t>(center) & at) |
                               (std::bit_cast<std::uint64_t>(center + distance) & above));
}

// The lookup of a direct table and of sorted keys, each as a function object
// that the sample loop inlines.
struct DirectLookup {
  const std::int32_t* entries;
  std::int32_t lowest;
  std::uint64_t width;
  std::int64_t operator()(std::int32_t code) const noexcept {
    const std::uint64_t offset = static_cast<std::uint64_t>(std::int64_t{code} - lowest);
    return offset < width ? std::int64_t{entries[offset]} - 1 : ColumnLookup::none;
  }
};

struct SortedLookup {
  const ColumnLookup* lookup;
  std::int64_t operator()(std::int32_t code) const noexcept { return lookup->column_of(code); }
};

// Samples are taken in chunks of this many, their columns and logarithms kept
// on the stack between the steps of a chunk.
constexpr std::size_t sample_chunk = 256;

// Checks and regenerates every sample in order, up to the first faulty one.
// A chunk at a time: the class, membership and side of each sample checked as
// check_class, check_membership and check_side do, and its column looked up;
// for the bell shape, the logarithms of the memberships in a loop of their
// own, so that the calls overlap; then the value of regenerate_one, the
// missing-data value, or 0 for a class in no column. The samples before a
// faulty one are written before its fault comes back.
template <Shape shape, class Lookup>
common::Fault regenerate_each(std::span<const ClassShape> table, const Samples& samples,
                              std::span<const std::int32_t> from, std::span<double> output, common::MissingData missing,
                              Lookup column_of) {
  const bool missing_in_use = !common::miss_value_is_zero(missing.value);
  const std::size_t m = samples.classes.size();
  const std::int32_t* classes = samples.classes.data();
  const double* memberships = samples.memberships.data();
  const std::int32_t* sides = samples.sides.data();
  double* out = output.data();
  std::array<std::int64_t, sample_chunk> columns;
  std::array<double, sample_chunk> logs;
  for (std::size_t first = 0; first < m; first += sample_chunk) {
    const std::size_t count = std::min(sample_chunk, m - first);
    common::Fault fault;
    std::size_t good = 0;
    for (; good < count; ++good) {
      const std::size_t i = first + good;
      const std::int32_t code = classes[i];
      columns[good] = column_of(code);
      if (columns[good] == ColumnLookup::none && code != missing.code) [[unlikely]] {
        fault = check_class(code, from, missing.code);
        break;
      }
      if (!common::membership_is_valid(memberships[i])) [[unlikely]] {
        fault = common::check_membership(memberships[i]);
        break;
      }
      if (!common::side_is_valid(sides[i])) [[unlikely]] {
        fault = common::check_side(sides[i]);
        break;
      }
    }
    if constexpr (shape == Shape::bell)
      for (std::size_t t = 0; t < good; ++t) logs[t] = std::log(memberships[first + t]);
    for (std::size_t t = 0; t < good; ++t) {
      const std::size_t i = first + t;
      const std::int64_t column = columns[t];
      if (missing_in_use && classes[i] == missing.code) {
        out[i] = missing.value;
      } else if (column == ColumnLookup::none) {
        out[i] = 0.0;  // a missing class with a zero missing-data value
      } else {
        const ClassShape entry = table[static_cast<std::size_t>(column)];
        const double distance =
            shape == Shape::bell ? std::sqrt(logs[t] / entry.spread) : entry.spread * (1.0 - memberships[i]);
        out[i] = on_side(entry.center, distance, sides[i]);
      }
    }
    if (fault) return fault;
  }
  return common::no_fault;
}

template <class Lookup>
common::Fault regenerate_shape(std::span<const ClassShape> table, const Samples& samples,
                               std::span<const std::int32_t> from, std::span<double> output,
                               common::MissingData missing, Shape shape, Lookup column_of) {
  if (shape == Shape::bell) return regenerate_each<Shape::bell>(table, samples, from, output, missing, column_of);
  return regenerate_each<Shape::triangle>(table, samples, from, output, missing, column_of);
}

}  // namespace

common::Fault regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                                 common::MissingData missing, Shape shape) {
  // The table is 2n doubles from the host, holding one ClassShape per column.
  static_assert(sizeof(ClassShape) == 2 * sizeof(double) && alignof(ClassShape) == alignof(double));
  const std::size_t n = classes.from.size();
  void* block = host::obtain_block(2 * n, sizeof(double));
  ClassShape* entries = static_cast<ClassShape*>(block);
  for (std::size_t j = 0; j < n; ++j) std::construct_at(entries + j);
  const std::span<ClassShape> table(entries, n);
  build_class_shapes(table, classes.to, shape);

  const bool direct = direct_lookup_fits(classes.from);
  std::size_t lookup_count = n;
  if (direct) {
    const auto [lowest, highest] = std::minmax_element(classes.from.begin(), classes.from.end());
    lookup_count = static_cast<std::size_t>(std::int64_t{*highest} - *lowest + 1);
  }
  void* lookup_block = host::obtain_block(lookup_count, direct ? sizeof(std::int32_t) : sizeof(std::int64_t));
  const ColumnLookup lookup = build_column_lookup(classes.from, lookup_block);

  const common::Fault fault =
      direct ? regenerate_shape(table, samples, classes.from, output, missing, shape,
                                DirectLookup{lookup.direct.data(), lookup.lowest, lookup.direct.size()})
             : regenerate_shape(table, samples, classes.from, output, missing, shape, SortedLookup{&lookup});
  host::release_block(lookup_block);
  host::release_block(block);
  return fault;
}

}  // namespace regeneration
