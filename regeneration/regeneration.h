// Regeneration of real values from qualitative triples: the checks of the class
// list (FROM codes and TO landmarks), the membership function of every class,
// and its inversion for every sample. Faults come back as host::Fault for
// the gateway to report; the work table comes from the host's allocator.
#ifndef TOOLBOX_REGENERATION_H
#define TOOLBOX_REGENERATION_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/sample_values.h"
#include "host/fault.h"

namespace regeneration {

// The membership shape chosen by the global memb_shape.
enum class Shape { bell = 0, triangle = 1 };

// The membership function of one class column: 1 at `center`; `spread` is the
// bell's exponent factor (negative) or the triangle's half base.
struct ClassShape {
  double center = 0.0;
  double spread = 0.0;
};

// Column j of the class list: class code from[j], landmarks to[2j] (lower) and
// to[2j + 1] (upper), as the host stores the 2 × n matrix TO.
struct ClassList {
  std::span<const std::int32_t> from;
  std::span<const double> to;
};

// The m samples, one triple each.
struct Samples {
  std::span<const std::int32_t> classes;
  std::span<const double> memberships;
  std::span<const std::int32_t> sides;
};

// The landmarks, 2n values in the host's order, are consecutive (every lower
// landmark equals the upper one before it) and never decrease.
host::Fault check_landmarks(std::span<const double> to);

// No FROM code is the missing-data code.
host::Fault check_from_classes(std::int32_t miss_code, std::span<const std::int32_t> from);

// Regenerates every sample into `output` (m values, whatever they held),
// checking each as it goes and writing each exactly once; samples before a
// faulty one are already written when the fault comes back. Two work tables
// are obtained from the host, the class shapes and then the column lookup,
// and released before returning, the lookup first, fault or not.
host::Fault regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                               common::MissingData missing, Shape shape);

// The first FROM column of every class code. Where the codes span a narrow
// range (CodeRange::direct), a direct table over it: entry code - lowest
// holds the first column + 1, or 0 for a code in no column. Otherwise one key
// per distinct code, code · 2^32 + first column, in increasing order, found
// by binary search.
struct ColumnLookup {
  std::int32_t lowest = 0;
  std::span<std::int32_t> direct;
  std::span<std::int64_t> sorted;

  static constexpr std::int64_t none = -1;
  // The first column of `code`, or `none`.
  std::int64_t column_of(std::int32_t code) const noexcept;
};

// The range of the FROM codes and whether the direct table of the lookup
// covers it: when it holds at most 4n + 1024 codes, so that its size follows
// the class list.
struct CodeRange {
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  bool direct = false;
  // Entries of the lookup's table: one per code of the range, or one per column.
  std::size_t table_entries(std::size_t columns) const noexcept;
};
CodeRange code_range(std::span<const std::int32_t> from) noexcept;

// The lookup of the FROM codes, of range `range`, in `block`, obtained by the
// caller: range.table_entries() 32-bit integers (zero-filled) where the direct
// table fits, else n 64-bit integers.
ColumnLookup build_column_lookup(std::span<const std::int32_t> from, const CodeRange& range, void* block) noexcept;

// Fills one table entry per class column: the end columns are centered on their
// outer landmark, the others between their landmarks.
void build_class_shapes(std::span<ClassShape> table, std::span<const double> to, Shape shape);

// A class code passes when it is the missing-data code or one of the FROM codes.
host::Fault check_class(std::int32_t class_code, std::span<const std::int32_t> from, std::int32_t miss_code);

}  // namespace regeneration

#endif
