// The nearest-neighbour forecast written plainly, step by step as the
// toolbox's m-code rule: every candidate's distance, a stable full sort, and
// the classes' summed weights as unique, accumarray and max give them. The
// reference that the forecast core is held to.
#ifndef TOOLBOX_NEIGHBOR_REFERENCE_H
#define TOOLBOX_NEIGHBOR_REFERENCE_H

#include <cstddef>
#include <vector>

namespace forecast::reference {

// Column-major matrices: training triples rows × (inputs + outputs), forecast
// rows × inputs.
struct Case {
  std::vector<double> classes, memberships, sides;
  std::size_t rows = 0, inputs = 0, outputs = 0;
  std::vector<double> new_classes, new_memberships, new_sides;
  std::size_t new_rows = 0;
  std::size_t neighbors = 1;
};

struct Result {
  std::vector<double> classes, memberships, sides;  // new_rows × outputs
  std::vector<double> neighbor_rows, weights;       // new_rows × min(neighbors, rows)
  std::vector<double> unseen;                       // new_rows: 1 where no row has the classes
};

Result plain_forecast(const Case& c);

}  // namespace forecast::reference

#endif
