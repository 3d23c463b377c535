// Writes the seed corpora of the fuzz targets: calls taken from the tests, the
// ones that succeed and one per kind of fault, each as the bytes that decode to it.
//
//   make_fuzz_seeds <folder>   writes <folder>/<plug-in>/<case>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_call.h"

namespace {

using fuzzing::Call;
using standin::Matrix;
using standin::matrix;
using standin::scalar;

// Builds hand-written calls for seven fuzz targets, turns each into bytes and writes it as a file
// that a fuzzer can start from. A list function per target returns named calls; main passes each
// list with its target's shape to a writer, which encodes a call, decodes the bytes again and
// compares the two bit for bit before it writes. The first call that does not survive this round
// trip ends the run, so later lists are not written. The split search has its own seed type and
// writer, because its bytes begin with flags and a script of steps ahead of the call.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The name becomes the file's name in the target's folder, so it must be unique within a list: a
// second seed of the same name would replace the first one's file.
struct Seed {
  const char* name;
  Call call;
};

// With a size of 0 by 0 this gives the empty matrix that the significance seeds pass for an input
// they leave out.
Matrix filled(std::size_t rows, std::size_t cols, double value) {
  return Matrix{rows, cols, std::vector<double>(rows * cols, value), standin::Kind::real_double};
}

// A nullopt among the globals marks one that the call leaves undeclared. The entries are known by
// position alone, so each list has to keep the order its own globals helper uses.
Call search(std::vector<std::optional<Matrix>> globals, std::vector<Matrix> inputs, int nlhs = 5) {
  return {nlhs, std::move(globals), std::move(inputs)};
}

// The seeds vary one thing at a time where they can: three_outputs, for example, is an ordinary
// call with nlhs 3 in place of 5, and mask_deeper_than_data sets a mask of 5 rows against 4 rows
// of data. In nan_classes both the data and the miss value are NaN, which no == comparison would
// ever match.
std::vector<Seed> mexquendel_seeds() {
  const auto globals = [](double qualms, double repo, double method, double miss) {
    return std::vector<std::optional<Matrix>>{scalar(qualms), scalar(repo), scalar(method), scalar(miss)};
  };
  const Matrix two = matrix(4, 2, {1, 1, 1, 1, 2, 1, 2, 2});
  const Matrix geometry = matrix(4, 2, {0, 5, 1, 5, 2, 5, 3, 5});
  const Matrix mask = matrix(2, 2, {-1, -1, -1, 1});
  std::vector<double> ties;
  // The first two values run through (0,0), (1,0), (0,1), (1,1) with period 4, so 20 steps give
  // each pair five times; t = 6 gives 0, 1, 0. The third value is constant, so neither of the
  // others can tell anything about it, and candidates built on them tie.
  for (int t = 0; t < 20; ++t) ties.insert(ties.end(), {double(t % 2), double((t / 2) % 2), 0.0});
  std::vector<double> delay;
  const double x[16] = {1, 2, 2, 1, 3, 1, 1, 2, 3, 3, 2, 1, 3, 2, 1, 1};
  // The second value is the first one of the step before: t = 1 gives 2, 1 and t = 2 gives 2, 2.
  // Step 0 has no predecessor and takes 1. The value 3, which delay_missing_data passes as miss,
  // occurs four times in x.
  for (int t = 0; t < 16; ++t) delay.insert(delay.end(), {x[t], t == 0 ? 1.0 : x[t - 1]});
  return {
      {"geometry_report", search(globals(0, 1, 1, 0), {geometry, filled(4, 2, 1), mask, scalar(0)})},
      {"ties_observation_ratio",
       search(globals(1, 0, 1, 0), {matrix(20, 3, ties), filled(20, 3, 1), matrix(1, 3, {-1, -1, 1}), scalar(0)})},
      {"delay_missing_data", search(globals(1, 1, 1, 3), {matrix(16, 2, delay), filled(16, 2, 0.75),
                                                          matrix(2, 2, {-1, -1, -1, 1}), scalar(2.7)})},
      {"two_recordings_per_state",
       search(globals(0, 1.5, 1, -1), {two, filled(4, 2, 1), matrix(1, 2, {-1, 1}), scalar(0)})},
      {"method_2", search(globals(0, 0, 2, 0), {two, two, matrix(1, 2, {-1, 1}), scalar(0), two, two})},
      {"method_0_zeros", search(globals(0, 0, 0, 0), {two, two, matrix(1, 2, {-1, 1}), scalar(0)})},
      {"repo_missing",
       search({scalar(0), std::nullopt, scalar(1), scalar(0)}, {two, two, matrix(1, 2, {-1, 1}), scalar(0)})},
      {"maxcomp_not_scalar", search(globals(0, 0, 1, 0), {two, two, matrix(1, 2, {-1, 1}), matrix(1, 2, {1, 2})})},
      {"maxcomp_negative", search(globals(0, 0, 1, 0), {two, two, matrix(1, 2, {-1, 1}), scalar(-1)})},
      {"mask_deeper_than_data", search(globals(0, 0, 1, 0), {standin::column({1, 1, 2, 2}), filled(4, 1, 1),
                                                             matrix(5, 1, {-1, 0, 0, 0, 1}), scalar(0)})},
      {"nan_classes", search(globals(0, 1, 1, nan), {matrix(4, 2, {nan, 1, 1, nan, 2, 1, 2, 2}), filled(4, 2, 0.5),
                                                     matrix(1, 2, {-1, 1}), scalar(0)})},
      {"three_outputs", search(globals(0, 0, 1, 0), {two, two, matrix(1, 2, {-1, 1}), scalar(0)}, 3)},
  };
}

// Every seed here shares the same data, memberships and mask, and differs in the globals, the
// surrogate count and kind, the named matrix, the part and the number of outputs.
std::vector<Seed> significance_seeds() {
  const auto globals = [](double qualms, double repo, double method, double miss) {
    return std::vector<std::optional<Matrix>>{scalar(qualms), scalar(repo), scalar(method), scalar(miss)};
  };
  std::vector<double> delay;
  const double x[16] = {1, 2, 2, 1, 3, 1, 1, 2, 3, 3, 2, 1, 3, 2, 1, 1};
  for (int t = 0; t < 16; ++t) delay.insert(delay.end(), {x[t], t == 0 ? 1.0 : x[t - 1]});
  // The 16 rows of data stay well above the mask's 2. The empty matrix none fills the places of
  // the named matrix and the part, so that inputs keep their positions when one of them is not
  // given.
  const Matrix data = matrix(16, 2, delay), mask = matrix(2, 2, {-1, -1, -1, 1}), none = filled(0, 0, 0);
  // Lays out the nine inputs by position. The count n has to stay at index 4, where the
  // significance target looks for it and lowers whole numbers above 6 to 6; the seeds use 0 to 5,
  // so they run there with the count written here.
  const auto call = [&](std::vector<std::optional<Matrix>> g, double n, double kind, Matrix named, Matrix part,
                        int nlhs = 7) {
    return search(std::move(g),
                  {data, filled(16, 2, 0.75), mask, scalar(0), scalar(n), scalar(kind), scalar(3), std::move(named),
                   std::move(part)},
                  nlhs);
  };
  // shift_named keeps the mask's 1 and takes up one of its three -1 places, while
  // named_not_a_candidate has a 1 where the mask has -1. Kind is 1 or 2 except in surrogate_3,
  // which passes 3 to reach the check of that input.
  return {
      {"shuffle_report", call(globals(1, 1, 1, 3), 4, 1, none, none)},
      {"shift_named", call(globals(0, 0, 1, 0), 3, 2, matrix(2, 2, {0, -1, 0, 1}), none)},
      {"part", call(globals(1, 0, 1, 0), 5, 1, none, matrix(1, 2, {2, 3}), 2)},
      {"named_not_a_candidate", call(globals(0, 0, 1, 0), 3, 1, matrix(2, 2, {0, 0, 1, 1}), none)},
      {"no_surrogates", call(globals(0, 0, 1, 0), 0, 1, none, none)},
      {"surrogate_3", call(globals(0, 0, 1, 0), 2, 3, none, none)},
      {"undeclared_globals", call({std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 2, 1, none, none)},
  };
}

// The calls of mexquendel's seeds with a WIDTH after their fourth input, and
// the beam's own calls and faults, EXCHANGE's among them.
std::vector<Seed> beam_search_seeds() {
  std::vector<Seed> seeds;
  // The loop takes each seed by value, so it can add an input and then move the seed into the new
  // list.
  for (Seed seed : mexquendel_seeds()) {
    // Only calls of exactly four inputs get a width of 2. The one with six, method_2, stays as it
    // is, so its fifth and sixth matrices, 4 by 2 each, arrive in the places of WIDTH and
    // EXCHANGE.
    if (seed.call.inputs.size() == 4) seed.call.inputs.push_back(scalar(2));
    seeds.push_back(std::move(seed));
  }
  const Matrix two = matrix(4, 2, {1, 1, 1, 1, 2, 1, 2, 2});
  const Matrix mask = matrix(1, 2, {-1, 1});
  const auto globals = std::vector<std::optional<Matrix>>{scalar(1), scalar(1), scalar(1), scalar(0)};
  const Matrix geometry = matrix(4, 2, {0, 5, 1, 5, 2, 5, 3, 5});
  const Matrix deep = matrix(2, 2, {-1, -1, -1, 1});
  const double inf = std::numeric_limits<double>::infinity();
  // This call and greedy differ only in the width, infinity against 1, so the pair covers both
  // ends of its range on the same data.
  seeds.push_back({"full_width", search(globals, {geometry, filled(4, 2, 1), deep, scalar(0), scalar(inf)})});
  seeds.push_back({"greedy", search(globals, {geometry, filled(4, 2, 1), deep, scalar(0), scalar(1)})});
  seeds.push_back({"width_zero", search(globals, {two, two, mask, scalar(0), scalar(0)})});
  seeds.push_back({"width_nan", search(globals, {two, two, mask, scalar(0), scalar(nan)})});
  seeds.push_back({"width_not_scalar", search(globals, {two, two, mask, scalar(0), matrix(1, 2, {1, 2})})});
  // Leaves WIDTH out altogether, which the loop above does for none of the calls it takes over.
  seeds.push_back({"four_inputs", search(globals, {two, two, mask, scalar(0)})});
  // The sixth input is EXCHANGE. This is the greedy call with a 2 added, and the two seeds after
  // it put NaN and 0.5 in the same place.
  seeds.push_back({"exchange", search(globals, {geometry, filled(4, 2, 1), deep, scalar(0), scalar(1), scalar(2)})});
  seeds.push_back({"exchange_nan", search(globals, {two, two, mask, scalar(0), scalar(1), scalar(nan)})});
  seeds.push_back({"exchange_fraction", search(globals, {two, two, mask, scalar(0), scalar(1), scalar(0.5)})});
  return seeds;
}

// The globals here are two, miss and shape, in that order. The seeds start from one call with nine
// samples and three classes, and most of them change a single input or global of it.
std::vector<Seed> regenerate_seeds() {
  const auto globals = [](double miss, double shape) {
    return std::vector<std::optional<Matrix>>{scalar(miss), scalar(shape)};
  };
  const Matrix from3 = matrix(1, 3, {1, 2, 3});
  const Matrix to3 = matrix(2, 3, {0, 10, 20, 10, 20, 30});
  // Nine samples: six of class 2, two of class 1 and one of class 3, so the classes have unequal
  // numbers of samples to work with. The three columns must keep the same length.
  const Matrix classes = standin::column({2, 2, 2, 2, 2, 2, 1, 1, 3});
  const Matrix memberships = standin::column({0.5, 0.5, 1, 1, 1, 0.8, 0.5, 0.5, 0.5});
  const Matrix sides = standin::column({1, -1, -1, 0, 1, 1, -1, 1, -1});
  const auto call = [](std::vector<std::optional<Matrix>> g, std::vector<Matrix> in, int nlhs = 1) {
    return Call{nlhs, std::move(g), std::move(in)};
  };
  // missing_class sets miss to 2, the class of six of the nine samples, where -1 occurs in none.
  // bad_membership lowers the first membership from 0.5 to 0.2, and bad_landmarks swaps the first
  // two values of to3. no_classes keeps the row counts 1 and 2 but has no columns, so it differs
  // from an input that is empty both ways.
  return {
      {"bell", call(globals(-1, 0), {classes, memberships, sides, from3, to3})},
      {"triangle", call(globals(-1, 1), {classes, memberships, sides, from3, to3})},
      {"missing_class", call(globals(2, 0), {classes, memberships, sides, from3, to3})},
      {"single_class", call(globals(-1, 1), {standin::column({7, 7}), standin::column({0.5, 0.5}),
                                             standin::column({1, -1}), scalar(7), matrix(2, 1, {2, 6})})},
      {"empty_samples",
       call(globals(-1, 0), {standin::zeros(0, 1), standin::zeros(0, 1), standin::zeros(0, 1), from3, to3})},
      {"no_classes", call(globals(-1, 0), {classes, memberships, sides, standin::zeros(1, 0), standin::zeros(2, 0)})},
      {"bad_membership",
       call(globals(-1, 0), {classes, standin::column({0.2, 0.5, 1, 1, 1, 0.8, 0.5, 0.5, 0.5}), sides, from3, to3})},
      {"bad_landmarks",
       call(globals(-1, 0), {classes, memberships, sides, from3, matrix(2, 3, {10, 0, 20, 10, 20, 30})})},
      {"memb_shape_missing", call({scalar(-1), std::nullopt}, {classes, memberships, sides, from3, to3})},
      {"four_inputs", call(globals(-1, 0), {classes, memberships, sides, from3})},
      {"no_output", call(globals(-1, 0), {classes, memberships, sides, from3, to3}, 0)},
  };
}

std::vector<Seed> brastow_seeds() {
  const auto globals = [](double miss, double valida) {
    return std::vector<std::optional<Matrix>>{scalar(miss), scalar(valida)};
  };
  // The values are all different, so an output shows which entry it was taken from; the
  // memberships follow the same numbering, with 0.61 beside class 11 and 0.71 beside 21.
  const Matrix classes = matrix(5, 2, {11, 21, 12, 22, 13, 23, 14, 24, 15, 25});
  const Matrix memberships = matrix(5, 2, {0.61, 0.71, 0.62, 0.72, 0.63, 0.73, 0.64, 0.74, 0.65, 0.75});
  const Matrix sides = matrix(5, 2, {-1, 1, 0, 1, 1, 0, -1, -1, 0, -1});
  // The two inputs carry different negative numbers, -1 and -2; repeated_inputs uses -1 twice
  // instead.
  const Matrix mask = matrix(2, 2, {-1, 0, -2, 1});
  const auto call = [](std::vector<std::optional<Matrix>> g, std::vector<Matrix> in, int nlhs = 3) {
    return Call{nlhs, std::move(g), std::move(in)};
  };
  Matrix missing = classes;
  // Values are stored down the columns, so index 2 is the third row of the first column.
  missing.values[2] = nan;
  // The two deep masks stand on either side of a limit: the data has 5 rows, and the masks have 5
  // and 6. empty_data keeps two columns in every matrix and has no rows at all.
  return {
      {"worked_model", call(globals(-1, 0), {classes, memberships, sides, mask})},
      {"validated", call(globals(-1, 1), {classes, memberships, sides, mask})},
      {"missing_class", call(globals(-1, 0), {missing, memberships, sides, mask})},
      {"mask_as_deep_as_data",
       call(globals(0, 0), {classes, memberships, sides, matrix(5, 2, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1})})},
      {"mask_deeper_than_data",
       call(globals(0, 0), {classes, memberships, sides, matrix(6, 2, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})})},
      {"empty_data",
       call(globals(-1, 0), {standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2)})},
      {"repeated_inputs", call(globals(-1, 0), {classes, memberships, sides, matrix(2, 2, {-1, -1, 0, 1})})},
      {"output_not_last_row", call(globals(-1, 0), {classes, memberships, sides, matrix(2, 2, {1, -1, 0, 1})})},
      {"valida_dat_two", call(globals(-1, 2), {classes, memberships, sides, mask})},
      {"miss_data_missing", call({std::nullopt, scalar(0)}, {classes, memberships, sides, mask})},
      {"two_outputs", call(globals(-1, 0), {classes, memberships, sides, mask}, 2)},
  };
}

// A call has eight inputs, then optionally a run of rows and a matrix of values. The seeds that
// pass values ask for 7 outputs instead of 6, and those without a run put a 0 by 0 matrix in its
// place so that the values stay tenth.
std::vector<Seed> qualitative_neighbors_seeds() {
  const auto threads = [](double count) { return std::vector<std::optional<Matrix>>{scalar(count)}; };
  const Matrix c = matrix(5, 2, {1, 1, 2, 3, 1, 2, 2, 3, 1, 2});
  const Matrix m = matrix(5, 2, {1, 0.75, 0.5, 1, 0.875, 0.5, 1, 0.625, 1, 0.75});
  const Matrix s = matrix(5, 2, {0, 1, -1, 0, 1, -1, 0, 1, 0, -1});
  // Beside the classes 1 and 2, the new rows hold a 4, which occurs nowhere in c, and a NaN, so
  // that rows without an equal class among the training rows are reached too.
  const Matrix new_c = standin::column({1, 2, 4, nan});
  const Matrix new_m = standin::column({1, 0.5, 0.75, 1});
  const Matrix new_s = standin::column({0, 1, -1, 0});
  const auto call = [](std::vector<std::optional<Matrix>> g, std::vector<Matrix> in, int nlhs = 6) {
    return Call{nlhs, std::move(g), std::move(in)};
  };
  Matrix nan_outputs = c;
  // With 5 rows stored column by column, index 6 is the second row of column 2. The calls count
  // one input column, so this NaN falls in an output; index 1 below falls in the input column.
  nan_outputs.values[6] = nan;
  Matrix nan_memberships = m;
  nan_memberships.values[1] = nan;
  // no_outputs counts both columns of c as inputs, which leaves none to forecast. Among the runs,
  // 2 to 4 lies within the five rows and 3 to 6 ends past them. The lists of counts come unsorted
  // (2, 1, 4) and rising with a repeat (1, 2, 2, 5). values_of_other_rows gives 4 rows of values
  // for 5 rows of training data.
  return {
      {"groups", call(threads(1), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(2)})},
      {"three_outputs", call(threads(0), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(3)}, 3)},
      {"nan_output_class", call(threads(2), {nan_outputs, m, s, scalar(1), new_c, new_m, new_s, scalar(4)})},
      {"nan_membership", call(threads(1), {c, nan_memberships, s, scalar(1), new_c, new_m, new_s, scalar(9)})},
      {"no_outputs",
       call(threads(1), {c, m, s, scalar(2), filled(2, 2, 1), filled(2, 2, 1), filled(2, 2, 0), scalar(1)})},
      {"no_training", call(threads(1), {standin::zeros(0, 2), standin::zeros(0, 2), standin::zeros(0, 2), scalar(1),
                                        new_c, new_m, new_s, scalar(1)})},
      {"inputs_not_whole", call(threads(1), {c, m, s, scalar(1.5), new_c, new_m, new_s, scalar(1)})},
      {"threads_negative", call(threads(-1), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(1)})},
      {"threads_undeclared", call({std::nullopt}, {c, m, s, scalar(1), new_c, new_m, new_s, scalar(1)})},
      {"no_output_asked", call(threads(1), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(1)}, 0)},
      {"rows_run", call(threads(1), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(2), matrix(1, 2, {2, 4})})},
      {"rows_past_the_end",
       call(threads(2), {c, m, s, scalar(1), new_c, new_m, new_s, scalar(2), matrix(1, 2, {3, 6})})},
      {"counts_and_means", call(threads(1),
                                {c, m, s, scalar(1), new_c, new_m, new_s, matrix(1, 3, {2, 1, 4}), standin::zeros(0, 0),
                                 matrix(5, 1, {1, nan, 3, 4, 5})},
                                7)},
      {"ascending_counts", call(threads(2),
                                {c, m, s, scalar(1), new_c, new_m, new_s, matrix(1, 4, {1, 2, 2, 5}),
                                 standin::zeros(0, 0), matrix(5, 1, {1, nan, 3, 4, 5})},
                                7)},
      {"means_of_a_run", call(threads(2),
                              {c, m, s, scalar(1), new_c, new_m, new_s, scalar(3), matrix(1, 2, {2, 4}),
                               matrix(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
                              7)},
      {"values_of_other_rows",
       call(threads(1),
            {c, m, s, scalar(1), new_c, new_m, new_s, scalar(2), standin::zeros(0, 0), standin::zeros(4, 1)}, 7)},
  };
}

// Declared ahead of its definition because write_split_seeds calls it first, and Call's own
// namespace is not this one.
bool same(const Call& a, const Call& b);

// The split search's seeds: flags, a script of steps (what, which, value)
// and the plan's call (fuzz_search_parts.cpp).
struct SplitSeed {
  const char* name;
  // Bit 0 asks for a raw call and bits 1 and 2 give the threads less one: 2 means 2 threads, 4
  // means 3 and 6 means 4.
  std::uint8_t flags;
  // The length must be a multiple of 3, as the file stores the number of steps, and a leftover
  // byte would be read as the start of the call. The target takes that number modulo 17, so a
  // script can have at most 16 steps.
  std::vector<std::uint8_t> script;
  Call call;
};

// The scripts hold the numbers of the target's enum Step, so a change of its order gives these
// seeds other meanings. In three_parts_threads, 6, 0, 2 swaps results 0 and 2, and 9, 0, 1 swaps
// parts 0 and 1, after which the merge must still equal one search. In resealed_number_changed, 81
// adds 81 % 7 - 3 = 1 to a value, and 230, being at least 224, sets one to (230 - 224) * 1000 =
// 6000.
std::vector<SplitSeed> search_parts_seeds() {
  const auto globals = [](double qualms, double repo, double miss) {
    return std::vector<std::optional<Matrix>>{scalar(qualms), scalar(repo), scalar(1), scalar(miss)};
  };
  const Matrix geometry = matrix(4, 2, {0, 5, 1, 5, 2, 5, 3, 5});
  const Matrix mask = matrix(2, 2, {-1, -1, -1, 1});
  std::vector<double> delay;
  const double x[16] = {1, 2, 2, 1, 3, 1, 1, 2, 3, 3, 2, 1, 3, 2, 1, 1};
  for (int t = 0; t < 16; ++t) delay.insert(delay.end(), {x[t], t == 0 ? 1.0 : x[t - 1]});
  // The fifth input is the number of parts asked for: 3 here, 2 in delayed and 5 in silent. The 1
  // in front is nlhs, which the target passes on only in a raw call; its plan, parts and merge ask
  // for fixed numbers of outputs.
  const Call three{1, globals(0, 1, 0), {geometry, filled(4, 2, 1), mask, scalar(0), scalar(3)}};
  const Call delayed{
      1,
      globals(1, 1, 3),
      {matrix(16, 2, delay), filled(16, 2, 0.75), matrix(2, 2, {-1, -1, -1, 1}), scalar(2.7), scalar(2)}};
  const Call silent{1, globals(0, 0, 0), {geometry, filled(4, 2, 1), mask, scalar(0), scalar(5)}};
  // Step kinds as fuzz_search_parts.cpp numbers them.
  return {
      {"three_parts", 0, {}, three},
      {"three_parts_threads", 6, {6, 0, 2, 9, 0, 1}, three},
      {"delay_two_parts", 2, {}, delayed},
      {"no_report_five_parts", 4, {}, silent},
      {"raw_value_changed", 0, {2, 1, 100}, three},
      {"resealed_value_changed", 0, {3, 1, 100, 3, 2, 7}, three},
      {"resealed_number_changed", 0, {11, 0, 81, 11, 1, 230}, delayed},
      {"dropped_duplicated", 0, {4, 1, 0, 5, 0, 0}, three},
      {"foreign_results", 0, {7, 1, 1, 10, 0, 2}, three},
      {"part_changed", 0, {0, 0, 90, 1, 1, 91}, delayed},
      {"part_dropped", 0, {8, 1, 0}, three},
      {"raw_merge_call", 1, {0, 0, 83}, Call{5, globals(0, 1, 0), {scalar(1), scalar(1), scalar(1), scalar(1)}}},
  };
}

// Writes flags, step count, script and call in the order the target reads them. Only the call goes
// through the round trip; flags and script are written as they stand.
bool write_split_seeds(const std::filesystem::path& folder, const std::vector<SplitSeed>& seeds) {
  // Creates parent folders as needed and accepts a folder that already exists, so the program can
  // be run again over its own output.
  std::filesystem::create_directories(folder);
  for (const SplitSeed& seed : seeds) {
    // A script of 6 bytes is stored as 2 steps.
    std::vector<std::uint8_t> bytes{seed.flags, static_cast<std::uint8_t>(seed.script.size() / 3)};
    bytes.insert(bytes.end(), seed.script.begin(), seed.script.end());
    const std::vector<std::uint8_t> call = fuzzing::encode_call(seed.call);
    if (!same(fuzzing::decode_call(call, fuzzing::search_parts_shape()), seed.call)) {
      std::fprintf(stderr, "make_fuzz_seeds: seed %s does not decode to its call\n", seed.name);
      return false;
    }
    bytes.insert(bytes.end(), call.begin(), call.end());
    // Binary mode matters: in text mode Windows would put a carriage return before each byte of
    // value 10 and shift everything after it.
    std::ofstream(folder / seed.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return true;
}

// The same matrix bit for bit, NaN included.
bool same(const Matrix& a, const Matrix& b) {
  // Equal shapes are settled first, so that the loop below can use one index for both lists of
  // values.
  if (a.rows != b.rows || a.cols != b.cols || a.kind != b.kind) return false;
  // The bits are compared because == would call a NaN different from itself and would take 0 and
  // -0 as equal, which could hide a change of sign.
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a.values[i]) != std::bit_cast<std::uint64_t>(b.values[i])) return false;
  return true;
}

bool same(const Call& a, const Call& b) {
  // The sizes must agree before the loops run, since both index b by a's length.
  if (a.nlhs != b.nlhs || a.globals.size() != b.globals.size() || a.inputs.size() != b.inputs.size()) return false;
  // A global declared on one side only counts as a difference. The values are read only once both
  // sides are known to agree on having one.
  for (std::size_t g = 0; g < a.globals.size(); ++g)
    if (a.globals[g].has_value() != b.globals[g].has_value() || (a.globals[g] && !same(*a.globals[g], *b.globals[g])))
      return false;
  for (std::size_t i = 0; i < a.inputs.size(); ++i)
    if (!same(a.inputs[i], b.inputs[i])) return false;
  return true;
}

// Writes each seed, after checking that it decodes to its call within the shape's limits.
bool write_seeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds, const fuzzing::CallShape& shape) {
  std::filesystem::create_directories(folder);
  // Seeds are checked and written one by one, so those ahead of a failing one are already in the
  // folder when the function returns false.
  for (const Seed& seed : seeds) {
    const std::vector<std::uint8_t> bytes = fuzzing::encode_call(seed.call);
    // encode_call is not given the shape but decode_call is, so a seed that goes beyond what the
    // target's shape allows shows up here as a different call.
    if (!same(fuzzing::decode_call(bytes, shape), seed.call)) {
      std::fprintf(stderr, "make_fuzz_seeds: seed %s does not decode to its call\n", seed.name);
      return false;
    }
    // Opening the stream empties a file left by an earlier run, and the temporary closes it at the
    // end of the statement.
    std::ofstream(folder / seed.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when a seed fails its round trip and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Each list has to go with the shape of the target that will read its folder, since the check
  // decodes with that shape. The && operators run the writers in order and skip the rest after the
  // first false.
  const bool written =
      write_seeds(folder / "mexquendel", mexquendel_seeds(), fuzzing::mexquendel_shape()) &&
      write_seeds(folder / "qualitative_significance", significance_seeds(), fuzzing::significance_shape()) &&
      write_seeds(folder / "regenerate", regenerate_seeds(), fuzzing::regenerate_shape()) &&
      write_seeds(folder / "brastow", brastow_seeds(), fuzzing::brastow_shape()) &&
      write_seeds(folder / "qualitative_neighbors", qualitative_neighbors_seeds(),
                  fuzzing::qualitative_neighbors_shape()) &&
      write_seeds(folder / "qualitative_search_beam", beam_search_seeds(), fuzzing::beam_search_shape()) &&
      write_split_seeds(folder / "search_parts", search_parts_seeds());
  return written ? 0 : 1;
}
