// The qualitative_neighbors plug-in called as the host calls it: the forecast
// against the plain rule (tests/reference/neighbor_reference.h) bit for bit on
// random cases, for every number of threads; its checks in order; outputs
// asked for and its work blocks.
#include "forecast/neighbors_gateway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "standin_host.h"
#include "tests/reference/neighbor_reference.h"
#include "tests/test_support.h"

namespace {

using forecast::reference::Case;
using standin::Host;
using standin::Matrix;
using standin::matrix;
using standin::scalar;
using testing_support::bits;
using testing_support::nan;

Matrix of(const std::vector<double>& values, std::size_t rows, std::size_t cols) {
  return Matrix{rows, cols, values, standin::Kind::real_double};
}

std::vector<Matrix> inputs_of(const Case& c) {
  const std::size_t t = c.inputs + c.outputs;
  return {of(c.classes, c.rows, t),
          of(c.memberships, c.rows, t),
          of(c.sides, c.rows, t),
          scalar(static_cast<double>(c.inputs)),
          of(c.new_classes, c.new_rows, c.inputs),
          of(c.new_memberships, c.new_rows, c.inputs),
          of(c.new_sides, c.new_rows, c.inputs),
          scalar(static_cast<double>(c.neighbors))};
}

// The same values bit for bit, any NaN matching any NaN.
::testing::AssertionResult same_values(const std::vector<double>& expected, const Matrix& actual) {
  if (expected.size() != actual.values.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double e = expected[i];
    const double a = actual.values[i];
    if (std::isnan(e) && std::isnan(a)) continue;
    if (bits(e) != bits(a)) return ::testing::AssertionFailure() << "element " << i << ": " << a << " for " << e;
  }
  return ::testing::AssertionSuccess();
}

// A random case: few classes, so that groups form; memberships on a grid of
// eighths, so that distances tie; forecast rows of a class no training row
// has; NaN memberships and classes where asked.
struct Kind {
  const char* name;
  std::size_t rows, inputs, outputs, new_rows, classes, neighbors;
  double nan_share;         // of memberships and classes, training and forecast rows
  double nan_output_share;  // training rows whose output classes are NaN
  double class_scale = 1;   // classes k * class_scale: not whole 32-bit numbers unless 1
};

Case random_case(const Kind& kind, std::mt19937& random) {
  std::uniform_int_distribution<int> klass(1, static_cast<int>(kind.classes));
  std::uniform_int_distribution<int> new_class(1, static_cast<int>(kind.classes) + 1);
  std::uniform_int_distribution<int> eighth(0, 4);
  std::uniform_int_distribution<int> side(-1, 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Case c;
  c.rows = kind.rows;
  c.inputs = kind.inputs;
  c.outputs = kind.outputs;
  c.new_rows = kind.new_rows;
  c.neighbors = kind.neighbors;
  const std::size_t t = c.inputs + c.outputs;
  const auto maybe_nan = [&](double value) { return unit(random) < kind.nan_share ? nan : value; };
  for (std::size_t i = 0; i < c.rows * t; ++i) {
    c.classes.push_back(maybe_nan(klass(random) * (i < c.rows * c.inputs ? kind.class_scale : 1.0)));
    c.memberships.push_back(maybe_nan(0.5 + eighth(random) / 8.0));
    c.sides.push_back(side(random));
  }
  for (std::size_t r = 0; r < c.rows; ++r)
    if (unit(random) < kind.nan_output_share)
      for (std::size_t o = c.inputs; o < t; ++o) c.classes[r + o * c.rows] = nan;
  for (std::size_t i = 0; i < c.new_rows * c.inputs; ++i) {
    c.new_classes.push_back(unit(random) < kind.nan_share / 2 ? nan : new_class(random) * kind.class_scale);
    c.new_memberships.push_back(maybe_nan(0.5 + eighth(random) / 8.0));
    c.new_sides.push_back(side(random));
  }
  return c;
}

const Kind kinds[] = {
    {"one training row", 1, 1, 1, 20, 2, 5, 0.0, 0.0},
    {"one neighbour", 40, 1, 1, 100, 3, 1, 0.0, 0.0},
    {"groups", 300, 2, 1, 400, 3, 5, 0.0, 0.0},
    {"two outputs", 300, 3, 2, 300, 2, 12, 0.0, 0.0},
    {"NaN memberships and classes", 200, 2, 1, 300, 3, 5, 0.05, 0.0},
    {"NaN output classes", 200, 2, 2, 300, 2, 7, 0.0, 0.3},
    {"more neighbours than rows", 60, 2, 1, 200, 2, 80, 0.05, 0.1},
    {"one class", 900, 1, 1, 700, 1, 3, 0.0, 0.0},
    {"no forecast row", 30, 2, 1, 0, 2, 3, 0.0, 0.0},
    {"few forecast rows", 300, 2, 1, 16, 3, 5, 0.05, 0.1},
    {"few forecast rows, classes not whole", 200, 3, 2, 9, 2, 4, 0.05, 0.1, 0.75},
    {"few forecast rows, many equal distances", 900, 1, 1, 12, 1, 7, 0.0, 0.0},
    {"few forecast rows, more neighbours than rows", 60, 2, 1, 12, 2, 80, 0.05, 0.1},
    {"classes that are not whole", 300, 2, 1, 300, 3, 5, 0.03, 0.0, 0.75},
    {"classes past 32 bits", 300, 3, 1, 300, 2, 4, 0.0, 0.0, 3e9},
    {"large groups of several inputs", 4000, 3, 1, 300, 2, 9, 0.0, 0.0},
    {"large groups, NaN memberships and classes", 3000, 2, 2, 300, 2, 6, 0.01, 0.05},
    {"large groups of four inputs, one class", 2000, 4, 1, 200, 1, 40, 0.0, 0.0},
    {"forecast rows enough for three workers", 2000, 2, 1, 2600, 2, 7, 0.01, 0.02},
};

TEST(NeighborsGateway, EqualsThePlainRuleOnEveryThreadCount) {
  std::mt19937 random(24);
  for (const Kind& kind : kinds) {
    const Case c = random_case(kind, random);
    const forecast::reference::Result expected = forecast::reference::plain_forecast(c);
    for (const double threads : {1.0, 2.0, 3.0, 8.0, 0.0}) {
      Host host;
      host.set_global("search_threads", scalar(threads));
      const standin::CallResult result = host.call(forecast::qualitative_neighbors_gateway, 6, inputs_of(c));
      ASSERT_TRUE(result.ok()) << kind.name << ": " << *result.error;
      EXPECT_TRUE(same_values(expected.classes, result.output(0))) << kind.name << ", threads " << threads;
      EXPECT_TRUE(same_values(expected.memberships, result.output(1))) << kind.name << ", threads " << threads;
      EXPECT_TRUE(same_values(expected.sides, result.output(2))) << kind.name << ", threads " << threads;
      EXPECT_TRUE(same_values(expected.neighbor_rows, result.output(3))) << kind.name << ", threads " << threads;
      EXPECT_TRUE(same_values(expected.weights, result.output(4))) << kind.name << ", threads " << threads;
      EXPECT_TRUE(same_values(expected.unseen, result.output(5))) << kind.name << ", threads " << threads;
      EXPECT_EQ(result.blocks_left, 0u);
      EXPECT_EQ(result.arrays_left, 0u);
    }
  }
}

// The weighted mean of `values` (rows of C × columns) over the neighbours
// `rows` (1-based, 0: none) with weights `weights` of each forecast row, as
// the toolbox's m-code takes it: NaN values and weights of 0 left out, the
// products and weights summed in neighbour order from 0, NaN where the
// weights sum to 0.
std::vector<double> plain_means(const std::vector<double>& values, std::size_t training_rows, std::size_t columns,
                                const std::vector<double>& rows, const std::vector<double>& weights,
                                std::size_t forecast_rows) {
  const std::size_t neighbors = forecast_rows == 0 ? 0 : rows.size() / forecast_rows;
  std::vector<double> means(forecast_rows * columns);
  for (std::size_t j = 0; j < columns; ++j)
    for (std::size_t i = 0; i < forecast_rows; ++i) {
      double total = 0.0;
      double sum = 0.0;
      for (std::size_t n = 0; n < neighbors; ++n) {
        const double row = rows[i + n * forecast_rows];
        double w = weights[i + n * forecast_rows];
        double v = row > 0 ? values[static_cast<std::size_t>(row) - 1 + j * training_rows] : 0.0;
        if (row == 0 || std::isnan(v)) w = 0.0;
        if (w == 0.0) v = 0.0;
        total += w;
        sum += w * v;
      }
      means[i + j * forecast_rows] = total == 0.0 ? nan : sum / total;
    }
  return means;
}

// K a vector of counts, with VALUES: each count's forecast and weighted
// means are those of a call with that count alone, in the plain rule's
// terms, one block of columns after the other; on every thread count.
// Counts in any order, and counts that do not decrease (read from one pass
// over the neighbours, also where they hold more classes than that pass
// keeps apart).
TEST(NeighborsGateway, ForecastsEveryCountOfAVectorInOneCall) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Kind> cases(std::begin(kinds), std::end(kinds));
  cases.push_back({"more output classes than one pass keeps apart", 600, 1, 1, 200, 24, 40, 0.02, 0.05});
  for (const Kind& kind : cases) {
    const Case c = random_case(kind, random);
    const std::size_t n = c.neighbors;
    for (const std::vector<std::size_t>& counts :
         std::vector<std::vector<std::size_t>>{{n, 1, (n + 1) / 2, n + 3}, {1, (n + 1) / 2, (n + 1) / 2, n, n + 3}}) {
      std::size_t largest = 0;
      for (const std::size_t k : counts) largest = std::max(largest, k);
      constexpr std::size_t columns = 2;
      std::vector<double> values(c.rows * columns);
      for (double& v : values) v = unit(random) < 0.1 ? nan : std::floor(unit(random) * 16) / 4 - 2;
      std::vector<double> classes, memberships, sides, means;
      for (const std::size_t k : counts) {
        Case single = c;
        single.neighbors = k;
        const forecast::reference::Result expected = forecast::reference::plain_forecast(single);
        classes.insert(classes.end(), expected.classes.begin(), expected.classes.end());
        memberships.insert(memberships.end(), expected.memberships.begin(), expected.memberships.end());
        sides.insert(sides.end(), expected.sides.begin(), expected.sides.end());
        const std::vector<double> block =
            plain_means(values, c.rows, columns, expected.neighbor_rows, expected.weights, c.new_rows);
        means.insert(means.end(), block.begin(), block.end());
      }
      Case most = c;
      most.neighbors = largest;
      const forecast::reference::Result expected = forecast::reference::plain_forecast(most);
      std::vector<Matrix> inputs = inputs_of(c);
      std::vector<double> given;
      given.reserve(counts.size());
      for (const std::size_t k : counts) given.push_back(static_cast<double>(k));
      inputs[7] = matrix(1, counts.size(), given);
      inputs.push_back(standin::zeros(0, 0));
      inputs.push_back(of(values, c.rows, columns));
      for (const double threads : {1.0, 2.0, 3.0, 5.0}) {
        Host host;
        host.set_global("search_threads", scalar(threads));
        const standin::CallResult result = host.call(forecast::qualitative_neighbors_gateway, 7, inputs);
        ASSERT_TRUE(result.ok()) << kind.name << ": " << *result.error;
        const std::string where = std::string(kind.name) + ", threads " + std::to_string(threads);
        EXPECT_TRUE(same_values(classes, result.output(0))) << where;
        EXPECT_TRUE(same_values(memberships, result.output(1))) << where;
        EXPECT_TRUE(same_values(sides, result.output(2))) << where;
        EXPECT_TRUE(same_values(expected.neighbor_rows, result.output(3))) << where;
        EXPECT_TRUE(same_values(expected.weights, result.output(4))) << where;
        EXPECT_TRUE(same_values(expected.unseen, result.output(5))) << where;
        EXPECT_TRUE(same_values(means, result.output(6))) << where;
        EXPECT_EQ(result.output(0).cols, c.outputs * counts.size());
        EXPECT_EQ(result.output(6).cols, columns * counts.size());
        EXPECT_EQ(result.blocks_left, 0u);
        EXPECT_EQ(result.arrays_left, 0u);
      }
    }
  }
}

// Rows `first` to `last` (from 0) of the training rows of `c`.
Case run_of(const Case& c, std::size_t first, std::size_t last) {
  Case run = c;
  run.rows = last - first + 1;
  for (std::vector<double>* values : {&run.classes, &run.memberships, &run.sides}) values->clear();
  for (std::size_t j = 0; j < c.inputs + c.outputs; ++j)
    for (std::size_t r = first; r <= last; ++r) {
      run.classes.push_back(c.classes[r + j * c.rows]);
      run.memberships.push_back(c.memberships[r + j * c.rows]);
      run.sides.push_back(c.sides[r + j * c.rows]);
    }
  return run;
}

// ROWS [FIRST, LAST]: the forecast from those training rows alone, read in
// place, equals the plain rule on a copy of them, the neighbours numbered
// as rows of C; grouped and straight from the rows, on every thread count.
TEST(NeighborsGateway, ForecastsFromARunOfTrainingRows) {
  std::mt19937 random(7);
  for (const Kind& kind : {kinds[2], kinds[4], kinds[9], kinds[10], kinds[13]}) {
    const Case c = random_case(kind, random);
    for (const auto& [first, last] : {std::pair<std::size_t, std::size_t>{0, c.rows - 1},
                                      {3, c.rows / 2},
                                      {c.rows - 5, c.rows - 1},
                                      {c.rows / 3, c.rows / 3}}) {
      forecast::reference::Result expected = forecast::reference::plain_forecast(run_of(c, first, last));
      for (double& row : expected.neighbor_rows)
        if (row > 0) row += static_cast<double>(first);
      std::vector<Matrix> inputs = inputs_of(c);
      inputs.push_back(matrix(1, 2, {static_cast<double>(first + 1), static_cast<double>(last + 1)}));
      for (const double threads : {1.0, 2.0, 5.0}) {
        Host host;
        host.set_global("search_threads", scalar(threads));
        const standin::CallResult result = host.call(forecast::qualitative_neighbors_gateway, 6, inputs);
        ASSERT_TRUE(result.ok()) << kind.name << ": " << *result.error;
        const std::string where = std::string(kind.name) + ", rows " + std::to_string(first) + " to " +
                                  std::to_string(last) + ", threads " + std::to_string(threads);
        EXPECT_TRUE(same_values(expected.classes, result.output(0))) << where;
        EXPECT_TRUE(same_values(expected.memberships, result.output(1))) << where;
        EXPECT_TRUE(same_values(expected.sides, result.output(2))) << where;
        EXPECT_TRUE(same_values(expected.neighbor_rows, result.output(3))) << where;
        EXPECT_TRUE(same_values(expected.weights, result.output(4))) << where;
        EXPECT_TRUE(same_values(expected.unseen, result.output(5))) << where;
        EXPECT_EQ(result.blocks_left, 0u);
      }
    }
  }
}

TEST(NeighborsGateway, GivesTheOutputsAskedFor) {
  const Case c = [] {
    std::mt19937 random(5);
    return random_case(kinds[2], random);
  }();
  const forecast::reference::Result expected = forecast::reference::plain_forecast(c);
  for (const int nlhs : {0, 1, 2, 3, 4, 5, 6}) {
    Host host;
    const standin::CallResult result = host.call(forecast::qualitative_neighbors_gateway, nlhs, inputs_of(c));
    ASSERT_TRUE(result.ok()) << *result.error;
    if (nlhs > 0) {
      EXPECT_TRUE(same_values(expected.classes, result.output(0)));
    }
    if (nlhs > 3) {
      EXPECT_TRUE(same_values(expected.neighbor_rows, result.output(3)));
    }
    EXPECT_EQ(result.blocks_left, 0u);
    EXPECT_EQ(result.arrays_left, 0u);
  }
}

// The user's interrupt, asked about on the calling thread (the stand-in host
// stops the program where another thread asks), ends the call at once with
// every block given back, on one thread and on several, grouped or straight
// from the training rows; a call without one asks and ends well.
TEST(NeighborsGateway, AnInterruptEndsTheCall) {
  std::mt19937 random(11);
  Kind many = kinds[2];
  many.new_rows = 2000;
  const Case grouped = random_case(many, random);
  const Case direct = random_case(kinds[9], random);
  for (const Case* c : {&grouped, &direct}) {
    for (const double threads : {1.0, 3.0}) {
      Host host;
      host.set_global("search_threads", scalar(threads));
      const standin::CallResult whole = host.call(forecast::qualitative_neighbors_gateway, 3, inputs_of(*c));
      ASSERT_TRUE(whole.ok()) << *whole.error;
      EXPECT_GT(whole.interrupt_polls, 0u) << c->new_rows << " rows, threads " << threads;
      // The crew asks as its first batch starts (how often after that
      // depends on time); alone, the call asks before each share of rows,
      // the last question too.
      std::vector<std::size_t> cases{0};
      if (threads == 1.0) cases.insert(cases.end(), {1, whole.interrupt_polls - 1});
      for (const std::size_t polls : cases) {
        host.interrupt_after(polls);
        const standin::CallResult r = host.call(forecast::qualitative_neighbors_gateway, 6, inputs_of(*c));
        host.clear_interrupt();
        EXPECT_TRUE(r.interrupted) << c->new_rows << " rows, threads " << threads << ", polls " << polls;
        EXPECT_EQ(r.blocks_left, 0u);
      }
    }
  }
}

// Each check in its place: the call with one input spoiled fails with that
// input's reason, whatever the inputs after it hold.
TEST(NeighborsGateway, ChecksInOrder) {
  const Matrix c = matrix(2, 2, {1, 2, 3, 4});
  const Matrix ones = matrix(2, 2, {1, 1, 1, 1});
  const Matrix zeros = standin::zeros(2, 2);
  const Matrix one = scalar(1);
  const Matrix text = standin::as_kind(c, standin::Kind::text);
  struct Spoilt {
    const char* reason;
    std::vector<Matrix> inputs;
    int nlhs;
    std::optional<Matrix> threads;
  };
  const auto spoilt_by = [](const char* reason, std::vector<Matrix> inputs, int nlhs = 3,
                            std::optional<Matrix> threads = std::nullopt) {
    return Spoilt{reason, std::move(inputs), nlhs, std::move(threads)};
  };
  const std::vector<Matrix> good{c, ones, zeros, one, one, one, scalar(0), one};
  const auto with = [&](std::size_t slot, Matrix value) {
    std::vector<Matrix> inputs = good;
    inputs[slot] = std::move(value);
    return inputs;
  };
  const auto plus_rows = [&](Matrix rows) {
    std::vector<Matrix> inputs = good;
    inputs.push_back(std::move(rows));
    return inputs;
  };
  const auto plus_values = [&](Matrix rows, Matrix values) {
    std::vector<Matrix> inputs = plus_rows(std::move(rows));
    inputs.push_back(std::move(values));
    return inputs;
  };
  const std::vector<Spoilt> cases{
      spoilt_by("wrongInputCount", {c, ones, zeros}),
      spoilt_by("wrongInputCount", {c, ones, zeros, one, one, one, scalar(0), one, one, one, one}),
      spoilt_by("wrongOutputCount", good, 8),
      spoilt_by("searchThreadsNotScalar", good, 3, matrix(1, 2, {1, 2})),
      spoilt_by("negativeSearchThreads", good, 3, scalar(-1)),
      spoilt_by("negativeSearchThreads", good, 3, scalar(nan)),
      spoilt_by("classNotRealDouble", with(0, text)),
      spoilt_by("membershipNotRealDouble", with(1, matrix(2, 1, {1, 1}))),
      spoilt_by("sideNotRealDouble", with(2, text)),
      spoilt_by("badInputs", with(3, scalar(0))),
      spoilt_by("badInputs", with(3, scalar(3))),
      spoilt_by("badInputs", with(3, scalar(1.5))),
      spoilt_by("badInputs", with(3, scalar(nan))),
      spoilt_by("badInputs", with(3, scalar(1e300))),
      spoilt_by("newClassNotRealDouble", with(4, matrix(1, 2, {1, 1}))),
      spoilt_by("newMembershipNotRealDouble", with(5, matrix(2, 1, {1, 1}))),
      spoilt_by("newSideNotRealDouble", with(6, text)),
      spoilt_by("badNeighbors", with(7, scalar(0))),
      spoilt_by("badNeighbors", with(7, scalar(-testing_support::inf))),
      spoilt_by("badNeighbors", with(7, matrix(1, 2, {1, 0}))),
      spoilt_by("badNeighbors", with(7, matrix(2, 2, {1, 1, 1, 1}))),
      spoilt_by("badNeighbors", with(7, standin::zeros(1, 0))),
      spoilt_by("badRows", plus_rows(matrix(1, 2, {0, 1}))),
      spoilt_by("badRows", plus_rows(matrix(1, 2, {2, 3}))),
      spoilt_by("badRows", plus_rows(matrix(1, 2, {2, 1}))),
      spoilt_by("badRows", plus_rows(matrix(1, 2, {1.5, 2}))),
      spoilt_by("badRows", plus_rows(matrix(2, 1, {1, nan}))),
      spoilt_by("badRows", plus_rows(matrix(1, 2, {1, 1e300}))),
      spoilt_by("badRows", plus_rows(scalar(1))),
      spoilt_by("badRows", plus_rows(standin::as_kind(matrix(1, 2, {1, 2}), standin::Kind::text))),
      spoilt_by("badRows", plus_values(scalar(1), standin::zeros(2, 1))),
      spoilt_by("badValues", plus_values(standin::zeros(0, 0), standin::zeros(3, 1))),
      spoilt_by("badValues", plus_values(standin::zeros(0, 0), standin::zeros(1, 2))),
      spoilt_by("badValues", plus_values(standin::zeros(0, 0), standin::as_kind(zeros, standin::Kind::text))),
      spoilt_by("noTraining",
                {standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2), one, one, one, one, one}),
  };
  for (const Spoilt& spoilt : cases) {
    Host host;
    if (spoilt.threads) host.set_global("search_threads", *spoilt.threads);
    const standin::CallResult result = host.call(forecast::qualitative_neighbors_gateway, spoilt.nlhs, spoilt.inputs);
    ASSERT_FALSE(result.ok()) << spoilt.reason;
    EXPECT_EQ(result.error_id, std::string("qualitative_neighbors:") + spoilt.reason);
    EXPECT_EQ(result.blocks_left, 0u);
    EXPECT_EQ(result.arrays_left, 0u);
  }
  // No training row is no fault when there is nothing to forecast.
  Host host;
  const Matrix none = standin::zeros(0, 1);
  const standin::CallResult empty =
      host.call(forecast::qualitative_neighbors_gateway, 3,
                {standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2), one, none, none, none, one});
  ASSERT_TRUE(empty.ok()) << *empty.error;
  EXPECT_EQ(empty.output(0).rows, 0u);
}

}  // namespace
