// Regeneration of real values from qualitative triples: the checks of the class
// list (FROM codes and TO landmarks), the membership function of every class,
// and its inversion for every sample. Faults come back as toolbox::Fault for
// the gateway to report; the work table comes from the host's allocator.
#ifndef TOOLBOX_REGENERATION_H
#define TOOLBOX_REGENERATION_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fault.h"
#include "common/sample_values.h"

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
toolbox::Fault check_landmarks(std::span<const double> to);

// No FROM code is the missing-data code.
toolbox::Fault check_from_classes(std::int32_t miss_code, std::span<const std::int32_t> from);

// Regenerates every sample into `output` (m values), checking each as it goes;
// samples before a faulty one are already written when the fault comes back.
toolbox::Fault regenerate_samples(const Samples& samples, const ClassList& classes, std::span<double> output,
                                  toolbox::MissingData missing, Shape shape);

// Fills one table entry per class column: the end columns are centered on their
// outer landmark, the others between their landmarks.
void build_class_shapes(std::span<ClassShape> table, std::span<const double> to, Shape shape);

// A class code passes when it is the missing-data code or one of the FROM codes.
toolbox::Fault check_class(std::int32_t class_code, std::span<const std::int32_t> from, std::int32_t miss_code);

// Writes the value of sample i from the first class column of its class; a
// class in no column leaves output[i] as it was.
void regenerate_one(std::span<const ClassShape> table, std::span<const std::int32_t> from, std::span<double> output,
                    const Samples& samples, std::size_t i, Shape shape);

}  // namespace regeneration

#endif
