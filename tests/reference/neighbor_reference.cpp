/*
 * Forecasts every output of each new row from the nearest known rows, giving a class, a membership
 * and a side. Each new row first narrows the known rows to those sharing its input classes,
 * falling back to all rows when there are none. The candidates are ranked by distance, and the
 * nearest ones vote on each output's class with weights that fall with distance. Only the
 * neighbours of the winning class then set the membership and side. Matrices are stored column by
 * column.
 */
#include "tests/reference/neighbor_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace forecast::reference {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Octave's [~, best] = max(score): the first largest, NaN passed over; 0 when all are NaN.
std::size_t first_max(const std::vector<double>& score) {
  std::size_t best = 0;
  bool found = false;
  // The found flag lets the first number replace a NaN at index 0, and the strict comparison keeps
  // the earlier of equal scores: NaN, 3, 3 gives 1.
  for (std::size_t k = 0; k < score.size(); ++k)
    if (!std::isnan(score[k]) && (!found || score[k] > score[best])) {
      best = k;
      found = true;
    }
  return best;
}

double sign(double p) {
  if (std::isnan(p)) return nan;
  return p > 0 ? 1.0 : (p < 0 ? -1.0 : 0.0);
}

}  // namespace

Result plain_forecast(const Case& c) {
  // Width of the neighbour columns. A block of matching rows may be smaller than this, so k below
  // never exceeds it.
  const std::size_t count = std::min(c.neighbors, c.rows);
  Result result{std::vector<double>(c.new_rows * c.outputs), std::vector<double>(c.new_rows * c.outputs),
                std::vector<double>(c.new_rows * c.outputs), std::vector<double>(c.new_rows * count),
                std::vector<double>(c.new_rows * count),     std::vector<double>(c.new_rows)};
  const auto at = [&](const std::vector<double>& v, std::size_t row, std::size_t column) {
    return v[row + column * c.rows];
  };
  for (std::size_t i = 0; i < c.new_rows; ++i) {
    std::vector<double> query_class(c.inputs), query(c.inputs);
    for (std::size_t j = 0; j < c.inputs; ++j) {
      const std::size_t q = i + j * c.new_rows;
      query_class[j] = c.new_classes[q];
      // Class and membership merge into one continuous position: class 2, side 1, membership 0.8
      // gives 2 + 1 · 0.2 = 2.2.
      query[j] = c.new_classes[q] + c.new_sides[q] * (1 - c.new_memberships[q]);
    }
    // The rows of the same input classes, or all.
    std::vector<std::size_t> block;
    for (std::size_t r = 0; r < c.rows; ++r) {
      bool same = true;
      // A NaN class equals nothing, so a new row with one matches no row and takes the fallback to
      // all rows.
      for (std::size_t j = 0; j < c.inputs; ++j) same = same && at(c.classes, r, j) == query_class[j];
      if (same) block.push_back(r);
    }
    result.unseen[i] = block.empty() ? 1.0 : 0.0;
    if (block.empty()) {
      block.resize(c.rows);
      std::iota(block.begin(), block.end(), std::size_t{0});
    }
    std::vector<double> distance(block.size());
    for (std::size_t b = 0; b < block.size(); ++b) {
      double squared = 0;
      for (std::size_t j = 0; j < c.inputs; ++j) {
        const std::size_t t = block[b] + j * c.rows;
        const double position = c.classes[t] + c.sides[t] * (1 - c.memberships[t]);
        const double d = position - query[j];
        squared = squared + d * d;
      }
      distance[b] = std::sqrt(squared);
    }
    // sort: ascending, NaN last, stable.
    std::vector<std::size_t> order(block.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Two NaN distances compare as equivalent, which keeps the ordering valid for the sort;
    // stability leaves equal distances in row order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (std::isnan(distance[a])) return false;
      if (std::isnan(distance[b])) return true;
      return distance[a] < distance[b];
    });
    const std::size_t k = std::min(c.neighbors, block.size());
    std::vector<std::size_t> near(k);
    std::vector<double> weight(k);
    for (std::size_t n = 0; n < k; ++n) {
      near[n] = block[order[n]];
      // The 0.01 keeps an exact match finite: distance 0 weighs 100.
      weight[n] = 1 / (distance[order[n]] + 0.01);
    }
    for (std::size_t n = 0; n < count; ++n) {
      // Row numbers are stored 1-based, so 0 marks a slot without a neighbour.
      result.neighbor_rows[i + n * c.new_rows] = n < k ? static_cast<double>(near[n] + 1) : 0.0;
      result.weights[i + n * c.new_rows] = n < k ? weight[n] : 0.0;
    }
    for (std::size_t o = 0; o < c.outputs; ++o) {
      const std::size_t column = c.inputs + o;
      std::vector<double> near_class(k);
      for (std::size_t n = 0; n < k; ++n) near_class[n] = at(c.classes, near[n], column);
      const bool any_nan = std::any_of(near_class.begin(), near_class.end(), [](double v) { return std::isnan(v); });
      // The classes in order; in the branch with NaN classes each NaN is a class of its own.
      std::vector<double> classes;
      for (const double v : near_class)
        if (!std::isnan(v)) classes.push_back(v);
      std::sort(classes.begin(), classes.end());
      classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
      const std::size_t distinct = classes.size();
      std::vector<std::size_t> which(k);
      for (std::size_t n = 0; n < k; ++n) {
        if (std::isnan(near_class[n])) {
          which[n] = classes.size();
          classes.push_back(nan);
        } else {
          // The search stops at the distinct numbers, before the NaN entries appended during this
          // loop.
          which[n] = static_cast<std::size_t>(
              std::find(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(distinct), near_class[n]) -
              classes.begin());
        }
      }
      std::vector<double> score(classes.size(), 0.0);
      // The branches differ when a weight is NaN: here it spoils only its own class's score, while
      // below 0 · NaN is still NaN and spoils every score, so index 0, the smallest class, wins.
      if (any_nan) {
        for (std::size_t n = 0; n < k; ++n) score[which[n]] = score[which[n]] + weight[n];  // accumarray
      } else {
        // sum((near_class == classes') .* weight): every neighbour in every sum.
        for (std::size_t s = 0; s < classes.size(); ++s)
          for (std::size_t n = 0; n < k; ++n)
            score[s] = score[s] + (near_class[n] == classes[s] ? 1.0 : 0.0) * weight[n];
      }
      // Classes ascend, so a tie between two numeric classes goes to the smaller.
      const std::size_t best = first_max(score);
      double numerator = 0, denominator = 0;
      for (std::size_t n = 0; n < k; ++n) {
        if (which[n] != best) continue;
        const std::size_t t = near[n] + column * c.rows;
        const double position = c.sides[t] * (1 - c.memberships[t]);
        const double product = weight[n] * position;
        numerator = numerator + product;
        denominator = denominator + weight[n];
      }
      // Weighted mean offset from the class: weights 100 and 50 with offsets 0.2 and -0.1 give 15
      // / 150 = 0.1, hence membership 0.9 and side 1.
      const double p = numerator / denominator;
      const double membership = 1 - std::abs(p);
      result.classes[i + o * c.new_rows] = classes[best];
      // A NaN mean yields membership 0.5 but leaves the side NaN; other memberships are raised to
      // at least 0.5.
      result.memberships[i + o * c.new_rows] = std::isnan(membership) ? 0.5 : std::max(membership, 0.5);
      result.sides[i + o * c.new_rows] = sign(p);
    }
  }
  return result;
}

}  // namespace forecast::reference
