// A reference of the measures of one candidate, independent of both
// evaluations and with no limit on the state products.
#ifndef TOOLBOX_TESTS_REFERENCE_MEASURES_H
#define TOOLBOX_TESTS_REFERENCE_MEASURES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "mask_search/search_types.h"

namespace mask_search {

// Products of state counts in 128 bits, which GCC and Clang offer as an extension.
__extension__ typedef unsigned __int128 WideCount;

// An independent reference: states as std::set, cells in a std::map keyed by
// the (input classes, output classes) tuples, whose order is the state order;
// the behaviour and summing order are those of the dense behavior matrix.
struct Reference {
  double n_in_states = 1, n_out_states = 1;
  Measures measures;
};

inline Reference reference_measures(const SearchData& data, const std::vector<std::int32_t>& candidate,
                                    std::size_t inputs, int quality_switch) {
  const std::size_t r = data.recordings, n = data.variables, m = data.mask_depth, w = r - m + 1, p = candidate.size();
  std::vector<std::size_t> sample(p);  // index of the sample read in window 0
  std::size_t top = m;
  for (std::size_t j = 0; j < p; ++j) {
    const std::size_t row = (static_cast<std::size_t>(candidate[j]) - 1) / n + 1;
    const std::size_t variable = (static_cast<std::size_t>(candidate[j]) - 1) % n + 1;
    sample[j] = (variable - 1) * r + row - 1;
    top = std::min(top, row);
  }
  using Tuple = std::vector<std::int32_t>;
  struct Cell {
    float mass = 0.0f;
  };
  std::map<Tuple, std::map<Tuple, Cell>> rows;
  std::map<Tuple, std::int64_t> observations;
  std::vector<std::set<std::int32_t>> states(p);
  std::size_t usable = 0;
  for (std::size_t t = 0; t < w; ++t) {
    bool excluded = false;
    for (std::size_t j = 0; j < p; ++j)
      excluded = excluded || (data.miss_data != 0.0f &&
                              static_cast<double>(data.classes[sample[j] + t]) == static_cast<double>(data.miss_data));
    if (excluded) continue;
    ++usable;
    Tuple in, out;
    float membership = 1.0f;
    for (std::size_t j = 0; j < p; ++j) {
      (j < inputs ? in : out).push_back(data.classes[sample[j] + t]);
      states[j].insert(data.classes[sample[j] + t]);
      membership = std::min(membership, data.memberships[sample[j] + t]);
    }
    Cell& cell = rows[in][out];
    cell.mass = cell.mass + membership;
    ++observations[in];
  }
  WideCount in_product = 1, out_product = 1;
  for (std::size_t j = 0; j < p; ++j) (j < inputs ? in_product : out_product) *= usable == 0 ? 1 : states[j].size();
  Reference ref;
  ref.n_in_states = static_cast<double>(in_product);
  ref.n_out_states = static_cast<double>(out_product);

  std::int64_t weighted = 0;
  for (const auto& [in, count] : observations) weighted += std::min<std::int64_t>(count, 5);
  const float ratio = static_cast<float>(static_cast<double>(weighted) / (5.0 * ref.n_in_states));
  std::map<Tuple, double> masses;
  std::map<Tuple, float> elements;
  double total = 0.0;
  for (const auto& [in, row] : rows) {
    double mass = 0.0;
    for (const auto& [out, cell] : row) mass += cell.mass;
    masses[in] = mass;
    elements[in] = static_cast<float>(mass);
    total += elements[in];
  }
  const double divisor = static_cast<double>(0.30103f);
  float h = 0.0f;
  for (const auto& [in, row] : rows) {
    const double mass = masses[in];
    const float pr = total == 0.0 ? elements[in] : static_cast<float>(elements[in] / total);
    double s = 0.0;
    for (const auto& [out, cell] : row) {
      const double q = mass == 0.0 ? cell.mass : static_cast<float>(cell.mass / mass);
      if (q != 0.0) s = s + q * std::log10(q) / divisor;
    }
    h = static_cast<float>(h + s * static_cast<double>(pr));
  }
  ref.measures.entropy = -h;
  const double largest = std::log10(ref.n_out_states) / divisor;
  ref.measures.reduction = largest == 0.0 ? 1.0f : static_cast<float>(1.0 - ref.measures.entropy / largest);
  const double complexity = static_cast<double>((m - top + 1) * p * n);
  ref.measures.quality = quality_switch != 0
                             ? ratio * ref.measures.reduction
                             : static_cast<float>(ref.measures.reduction / (complexity / static_cast<double>(m)));
  return ref;
}

}  // namespace mask_search

#endif
