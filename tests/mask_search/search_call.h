// Calls of mexquendel through the stand-in host, as the host makes them, and
// small data sets whose measures are worked out by hand.
#ifndef TOOLBOX_TESTS_SEARCH_CALL_H
#define TOOLBOX_TESTS_SEARCH_CALL_H

#include <cstdint>
#include <string>
#include <vector>

#include "mask_search/mexquendel_gateway.h"
#include "standin_host.h"
#include "tests/test_support.h"

namespace testing_support {

struct SearchGlobals {
  double qualms = 0.0;
  double repo = 0.0;
  double meth_search = 1.0;
  double miss_data = 0.0;
  double search_threads = absent;  // the global is not declared unless given

  static constexpr double absent = -1.0;
};

inline void set_search_globals(standin::Host& host, const SearchGlobals& globals) {
  host.set_global("qualms", standin::scalar(globals.qualms));
  host.set_global("repo", standin::scalar(globals.repo));
  host.set_global("meth_search", standin::scalar(globals.meth_search));
  host.set_global("miss_data", standin::scalar(globals.miss_data));
  if (globals.search_threads != SearchGlobals::absent)
    host.set_global("search_threads", standin::scalar(globals.search_threads));
  else
    host.clear_global("search_threads");
}

// The four inputs of a level search.
struct SearchInputs {
  standin::Matrix classes;
  standin::Matrix memberships;
  standin::Matrix mask;
  standin::Matrix max_comp = standin::scalar(0.0);

  std::vector<standin::Matrix> list() const { return {classes, memberships, mask, max_comp}; }
};

inline standin::CallResult search(standin::Host& host, const SearchInputs& inputs, int nlhs = 5) {
  return host.call(mask_search::mexquendel_gateway, nlhs, inputs.list());
}

inline standin::Matrix filled(std::size_t rows, std::size_t cols, double value) {
  return standin::Matrix{rows, cols, std::vector<double>(rows * cols, value), standin::Kind::real_double};
}

// The bits of every value of a matrix, column by column.
inline std::vector<std::uint64_t> bits(const standin::Matrix& m) {
  std::vector<std::uint64_t> out;
  out.reserve(m.values.size());
  for (double v : m.values) out.push_back(bits(v));
  return out;
}

inline std::vector<std::uint64_t> widened_bits(const std::vector<float>& values) {
  std::vector<std::uint64_t> out;
  out.reserve(values.size());
  for (float v : values) out.push_back(bits(static_cast<double>(v)));
  return out;
}

// Mask 2 × 2 (-1 -1; -1 1): inputs at positions 1, 2, 3, the output at 4, over 4
// recordings whose output variable is constant. Every candidate is fully determined
// (one output state: H = -0, U = 1), so with qualms 0 its quality is M / (span·P·N):
//   level 1: (1) 2/8, (2) 2/8, (3) 2/4 (span 1: input and output in the last row);
//   level 2: (1,2) (1,3) (2,3) all 2/12;  level 3: (1,2,3) 2/16.
inline SearchInputs geometry_inputs() {
  return {standin::matrix(4, 2, {0, 5, 1, 5, 2, 5, 3, 5}), filled(4, 2, 1.0), standin::matrix(2, 2, {-1, -1, -1, 1}),
          standin::scalar(0.0)};
}

// Mask 1 × 3 (-1 -1 1) over 20 recordings: variables 1 and 2 show every pair of
// the classes 0 and 1 five times, variable 3 is constant. With qualms 1 the quality
// is the observation ratio, and every input state is seen at least 5 times: all
// three candidates have Q = 1 (and H = -0, U = 1).
inline SearchInputs ties_inputs() {
  std::vector<double> by_rows;
  for (int t = 0; t < 20; ++t) by_rows.insert(by_rows.end(), {double(t % 2), double((t / 2) % 2), 0.0});
  return {standin::matrix(20, 3, by_rows), filled(20, 3, 1.0), standin::matrix(1, 3, {-1, -1, 1}),
          standin::scalar(0.0)};
}

}  // namespace testing_support

#endif
