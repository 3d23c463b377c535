// Tests of the behavior matrix: header codes, where each observation goes, the
// observation ratio and the two normalisations.
#include "tests/reference/behavior_matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "tests/test_support.h"

namespace mask_search::reference {
namespace {

using testing_support::bits;

using Window = std::vector<std::int32_t>;  // the class of each sampling variable

// A behavior matrix filled from usable windows; the states of every sampling
// variable are gathered here with std::set, apart from the code under test.
struct Filled {
  // Column-major, one block of stride entries per sampling variable: entry j * stride + u of
  // patterns is window u's class for variable j. The same block of state_lists holds that
  // variable's ascending states, the first state_counts[j] entries counting and the rest left at
  // 0.
  std::vector<std::int32_t> patterns, state_lists, state_counts;
  // cells and input_states are the storage that matrix writes through, so the tests read the
  // filled values here as well as through matrix.cell.
  std::vector<float> memberships, cells, input_states;
  std::vector<std::vector<std::int32_t>> states;  // per sampling variable, ascending
  BehaviorMatrix matrix;
  float ratio = 0.0f;

  // Needs at least entries classes in each window and one membership per window. The first inputs
  // variables make the rows, the others the columns.
  Filled(std::size_t inputs, std::size_t entries, const std::vector<Window>& windows,
         const std::vector<float>& row_memberships)
      : memberships(row_memberships) {
    // At least 1, so that with no windows each variable still has room for the single state 0 it
    // is given below.
    const std::size_t stride = std::max<std::size_t>(windows.size(), 1);
    patterns.assign(stride * entries, 0);
    state_lists.assign(stride * entries, 0);
    // Products of the state counts, starting at 1: two inputs with 2 and 3 states give 6 input
    // states, hence 7 matrix rows with the header.
    std::size_t n_in = 1, n_out = 1;
    for (std::size_t j = 0; j < entries; ++j) {
      std::set<std::int32_t> distinct;
      for (std::size_t u = 0; u < windows.size(); ++u) {
        // The checked access stops on a window that is too short, which makes the unchecked one on
        // the next line valid.
        patterns[j * stride + u] = windows[u].at(j);
        distinct.insert(windows[u][j]);
      }
      // Without windows the variable would have no state and its product would drop to 0; one
      // state 0 keeps the matrix at 2 by 2, header included.
      if (distinct.empty()) distinct.insert(0);
      states.emplace_back(distinct.begin(), distinct.end());
      for (std::size_t s = 0; s < states[j].size(); ++s) state_lists[j * stride + s] = states[j][s];
      state_counts.push_back(static_cast<std::int32_t>(states[j].size()));
      (j < inputs ? n_in : n_out) *= states[j].size();
    }
    cells.assign((n_in + 1) * (n_out + 1), -7.0f);  // filled with junk: the fill clears it
    input_states.assign(n_in + 1, -7.0f);
    // Set up after both assign calls, since resizing the vectors later could leave the matrix
    // referring to released storage.
    matrix = {cells, input_states, n_in + 1, n_out + 1};
    // stride is the spacing of the blocks, windows.size() the number of entries in use; they
    // differ when there are no windows (1 against 0).
    const SampledStates sampled{patterns, memberships, state_lists, state_counts, stride, windows.size(), inputs};
    ratio = fill_behavior_matrix(sampled, matrix);
  }

  std::vector<float> first_column() const {
    std::vector<float> codes;
    for (std::size_t r = 1; r < matrix.rows; ++r) codes.push_back(matrix.cell(r, 0));
    return codes;
  }
  std::vector<float> first_row() const {
    std::vector<float> codes;
    for (std::size_t c = 1; c < matrix.columns; ++c) codes.push_back(matrix.cell(0, c));
    return codes;
  }
  // r counts the header as row 0, so row(1) is the first input state; the header code in column 0
  // is left out.
  std::vector<float> row(std::size_t r) const {
    std::vector<float> cells_of_row;
    for (std::size_t c = 1; c < matrix.columns; ++c) cells_of_row.push_back(matrix.cell(r, c));
    return cells_of_row;
  }
};

// A code reads the variables as decimal digits, the first most significant, each digit being the
// state minus that variable's lowest. States 0,1 by 5,6,7 give 0, 1, 2, 10, 11, 12. Gaps between
// states stay in the digits: 1, 3, 4 give 0, 2, 3, not 0, 1, 2.
TEST(BehaviorMatrix, HeaderCodes) {
  struct Case {
    const char* name;
    std::size_t inputs;
    std::vector<Window> windows;
    std::vector<float> column_codes;
    std::vector<float> row_codes;
  };
  const std::vector<Case> cases{
      {"states 1,2,3 by 0,1", 1, {{1, 0}, {2, 1}, {3, 0}}, {0, 1, 2}, {0, 1}},
      {"counts 2 and 3", 2, {{0, 5, 0}, {1, 6, 0}, {1, 7, 0}}, {0, 1, 2, 10, 11, 12}, {0}},
      {"states 1,3,4", 1, {{4, 9}, {1, 9}, {3, 9}, {1, 9}}, {0, 2, 3}, {0}},
      {"outputs 1,2 by 7,9", 1, {{0, 1, 7}, {0, 2, 9}}, {0}, {0, 2, 10, 12}},
  };
  for (const Case& c : cases) {
    // Memberships play no part in the headers, so they are all 1. The entry count is taken from
    // the first window, so a case needs at least one.
    const Filled filled(c.inputs, c.windows[0].size(), c.windows, std::vector<float>(c.windows.size(), 1.0f));
    EXPECT_EQ(filled.first_column(), c.column_codes) << c.name;
    EXPECT_EQ(filled.first_row(), c.row_codes) << c.name;
    EXPECT_EQ(filled.matrix.cell(0, 0), 0.0f) << c.name;
    EXPECT_EQ(filled.input_states[0], 0.0f) << c.name;
  }
}

TEST(BehaviorMatrix, SharedCodesKeepTheirOwnRows) {
  // Input states (0,0), (0,10), (1,0), (1,10) bear codes 0, 10, 10, 20. Each
  // state's windows go to its own row: state 3, (1,0), to row 4, although its
  // code is that of row 3.
  const std::vector<Window> windows{{0, 0, 0}, {0, 10, 0}, {0, 10, 0}, {1, 0, 1}, {1, 10, 1}};
  // Membership 0.5 belongs to the only window of state (1,0): it lowers that state's share of the
  // total, while its row still normalises to 1.
  const Filled filled(2, 3, windows, {1.0f, 1.0f, 1.0f, 0.5f, 1.0f});
  EXPECT_EQ(filled.first_column(), (std::vector<float>{0, 10, 10, 20}));
  EXPECT_EQ(filled.row(1), (std::vector<float>{1, 0}));
  EXPECT_EQ(filled.row(2), (std::vector<float>{1, 0}));
  EXPECT_EQ(filled.row(3), (std::vector<float>{0, 1}));
  EXPECT_EQ(filled.row(4), (std::vector<float>{0, 1}));
  // Masses 1, 2, 0.5, 1 over a total of 4.5.
  const std::vector<float> masses{1.0f, 2.0f, 0.5f, 1.0f};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(bits(filled.input_states[i + 1]), bits(static_cast<float>(masses[i] / 4.5))) << i;
  // Counts 1, 2, 1, 1: (1 + 2 + 1 + 1) / (5·4).
  EXPECT_EQ(bits(filled.ratio), bits(static_cast<float>(5.0 / 20.0)));
}

// Comparing exact codes with the rounded header would find no row for the high state: 16777217 is
// not 16777216. Its two windows must still land in row 2, giving it 2/3 of the mass.
TEST(BehaviorMatrix, CodesBeyondSinglePrecisionAreStillCounted) {
  struct Case {
    std::int32_t low, high;
    float high_code;  // the header: the code rounded to single precision
  };
  constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
  // 2^24 + 1 rounds to 2^24; 2^32 − 1, a difference past 32 bits, to 2^32.
  for (const Case& c : {Case{0, 16777217, 16777216.0f}, Case{int_min, int_max, 4294967296.0f}}) {
    const Filled filled(1, 2, {{c.low, 0}, {c.high, 1}, {c.high, 1}}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(filled.first_column(), (std::vector<float>{0.0f, c.high_code})) << c.high;
    EXPECT_EQ(filled.row(1), (std::vector<float>{1, 0})) << c.high;
    EXPECT_EQ(filled.row(2), (std::vector<float>{0, 1})) << c.high;
    EXPECT_EQ(bits(filled.input_states[2]), bits(static_cast<float>(2.0 / 3.0))) << c.high;
  }
}

// Each input state adds its number of windows, capped at 5, and the sum is divided by 5 times the
// number of input states, unseen ones included. The third case gives 20 / 35: its 9 counts as 5
// and its 0 still adds a state.
TEST(BehaviorMatrix, ObservationRatio) {
  struct Case {
    std::vector<float> counts;  // element 0 is the header's
    double weighted;
  };
  const std::vector<Case> cases{
      {{0, 7, 0}, 5},        // 5 / 10 = 0.5
      {{0, 1, 1, 1, 1}, 4},  // every state once: 0.2
      {{0, 1, 2, 3, 4, 5, 9, 0}, 1 + 2 + 3 + 4 + 5 + 5},
      {{0, 0}, 0},
  };
  for (const Case& c : cases) {
    const double n_in_states = static_cast<double>(c.counts.size() - 1);
    EXPECT_EQ(bits(observation_ratio(c.counts)), bits(static_cast<float>(c.weighted / (5.0 * n_in_states))))
        << c.weighted;
  }
  // Fixed results, independent of the formula in the loop above: 7 capped to 5 over 10, then 2
  // over 10.
  EXPECT_EQ(observation_ratio(std::vector<float>{0, 7, 0}), 0.5f);
  EXPECT_EQ(bits(observation_ratio(std::vector<float>{0, 1, 1})), bits(0.2f));

  // Through the fill: input state 0 seen 7 times, input state 1 once.
  std::vector<Window> windows(7, Window{0, 0});
  windows.push_back({1, 0});
  const Filled filled(1, 2, windows, std::vector<float>(8, 1.0f));
  EXPECT_EQ(bits(filled.ratio), bits(static_cast<float>((5.0 + 1.0) / 10.0)));
}

TEST(BehaviorMatrix, ZeroMembershipWindowsCountButWeighNothing) {
  // Input state 0: two windows of membership 0; input state 1: one of 0.5.
  const Filled filled(1, 2, {{0, 0}, {0, 1}, {1, 1}}, {0.0f, 0.0f, 0.5f});
  EXPECT_EQ(bits(filled.ratio), bits(static_cast<float>(3.0 / 10.0)));
  // A row of mass 0 must stay 0; dividing it by its mass would give NaN.
  EXPECT_EQ(filled.row(1), (std::vector<float>{0, 0}));
  EXPECT_EQ(filled.row(2), (std::vector<float>{0, 1}));
  EXPECT_EQ(filled.input_states, (std::vector<float>{0, 0, 1}));
}

TEST(BehaviorMatrix, NoUsableWindow) {
  const Filled filled(1, 2, {}, {});
  EXPECT_EQ(filled.matrix.rows, 2u);
  EXPECT_EQ(filled.matrix.columns, 2u);
  EXPECT_EQ(filled.cells, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(filled.input_states, (std::vector<float>{0, 0}));
  // Compared by bits, so a negative zero would fail too.
  EXPECT_EQ(bits(filled.ratio), bits(0.0f));
}

TEST(BehaviorMatrix, Normalisation) {
  // Row masses 0.6 and 0.9 + 0.9 = 1.8: p = (0.25, 0.75).
  const Filled masses(1, 2, {{0, 0}, {1, 0}, {1, 0}}, {0.6f, 0.9f, 0.9f});
  EXPECT_EQ(masses.input_states, (std::vector<float>{0.0f, 0.25f, 0.75f}));
  EXPECT_EQ(masses.row(1), (std::vector<float>{1}));

  // One row of masses 0.6 and 0.2: (0.75, 0.25).
  const Filled row(1, 2, {{0, 0}, {0, 1}}, {0.6f, 0.2f});
  EXPECT_EQ(row.row(1), (std::vector<float>{0.75f, 0.25f}));
  EXPECT_EQ(row.input_states, (std::vector<float>{0.0f, 1.0f}));

  // Masses that do not divide evenly, written out: 0.3 + 0.4 over 0.7, 0.2 over 0.2.
  const Filled uneven(1, 2, {{0, 0}, {0, 1}, {1, 1}, {0, 0}}, {0.3f, 0.4f, 0.2f, 0.1f});
  // Windows 0 and 3 share this cell, so it holds about 0.4 and the whole row about 0.8.
  const float m00 = 0.3f + 0.1f;  // summed in single precision as observed
  const double mass0 = static_cast<double>(m00) + static_cast<double>(0.4f);
  EXPECT_EQ(bits(uneven.row(1)[0]), bits(static_cast<float>(m00 / mass0)));
  EXPECT_EQ(bits(uneven.row(1)[1]), bits(static_cast<float>(0.4f / mass0)));
  // The row mass is rounded to single precision before it enters the total, though the row's cells
  // were divided by the unrounded mass. Bit equality depends on keeping these two apart.
  const double total = static_cast<double>(static_cast<float>(mass0)) + static_cast<double>(0.2f);
  EXPECT_EQ(bits(uneven.input_states[1]), bits(static_cast<float>(static_cast<float>(mass0) / total)));
  EXPECT_EQ(bits(uneven.input_states[2]), bits(static_cast<float>(0.2f / total)));
}

// The fill as the codes would have it: every observation finds its row and
// column by comparing its exact decimal code with the single-precision headers.
struct CodeLookup {
  std::vector<float> cells, input_states;
  float ratio = 0.0f;
};

// Takes the states, memberships and shape from f, so windows must be those f was built from, in
// the same order. The order of steps matters: input_states first holds window counts, which the
// ratio needs, and is then overwritten by row masses and finally by their shares.
CodeLookup fill_by_code_lookup(const Filled& f, std::size_t inputs, const std::vector<Window>& windows) {
  const std::size_t rows = f.matrix.rows, columns = f.matrix.columns, entries = f.states.size();
  CodeLookup out{std::vector<float>(rows * columns, 0.0f), std::vector<float>(rows, 0.0f)};
  // Column-major: column c starts at c * rows.
  auto cell = [&](std::size_t r, std::size_t c) -> float& { return out.cells[c * rows + r]; };
  // The code of the state number n (0-based) over the variables first..last-1.
  auto code_of_number = [&](std::size_t n, std::size_t first, std::size_t last) {
    // Splits n into state indices, last variable fastest. With states 0,1 by 5,6,7, n = 4 gives 4
    // % 3 = 1, digit 1, then 4 / 3 = 1, digit 1 in the tens: code 11.
    double code = 0.0, place = 1.0;
    for (std::size_t i = last; i-- > first;) {
      code += place * static_cast<double>(f.states[i][n % f.states[i].size()] - f.states[i][0]);
      n /= f.states[i].size();
      place *= 10.0;
    }
    return code;
  };
  auto code_of_window = [&](const Window& w, std::size_t first, std::size_t last) {
    double code = 0.0;
    // Builds the same code from the front: for window (1, 7) over lowest states 0 and 5, 0 * 10 +
    // 1 = 1, then 1 * 10 + 2 = 12.
    for (std::size_t i = first; i < last; ++i) code = code * 10.0 + static_cast<double>(w[i] - f.states[i][0]);
    return code;
  };
  for (std::size_t r = 1; r < rows; ++r) cell(r, 0) = static_cast<float>(code_of_number(r - 1, 0, inputs));
  for (std::size_t c = 1; c < columns; ++c) cell(0, c) = static_cast<float>(code_of_number(c - 1, inputs, entries));
  for (std::size_t u = 0; u < windows.size(); ++u) {
    const double x = code_of_window(windows[u], 0, inputs), y = code_of_window(windows[u], inputs, entries);
    // The scans stop at the first match, so of several rows with equal codes only the first ever
    // receives windows.
    std::size_t r = 1, c = 1;
    while (r < rows && static_cast<double>(cell(r, 0)) != x) ++r;
    while (c < columns && static_cast<double>(cell(0, c)) != y) ++c;
    // A window whose code equals no header adds neither mass nor count.
    if (r == rows || c == columns) continue;
    cell(r, c) += f.memberships[u];
    // Counts windows whatever their membership, so one of membership 0 still raises the ratio.
    out.input_states[r] += 1.0f;
  }
  std::int64_t weighted = 0;
  for (std::size_t r = 1; r < rows; ++r) {
    // Counts are whole numbers, so each falls in at most one of the bands below: 3 adds 3, 7 adds
    // 5, 0 adds nothing.
    const float n = out.input_states[r];
    for (int times = 1; times <= 4; ++times)
      if (n > static_cast<float>(times) - 0.1f && n < static_cast<float>(times) + 0.1f) weighted += times;
    if (n > 4.9f) weighted += 5;
  }
  out.ratio = static_cast<float>(static_cast<double>(weighted) / (5.0 * static_cast<double>(rows - 1)));
  for (std::size_t r = 1; r < rows; ++r) {
    // Summed in double precision; the cells are divided by this value, while input_states keeps it
    // rounded to single.
    double mass = 0.0;
    for (std::size_t c = 1; c < columns; ++c) mass += cell(r, c);
    out.input_states[r] = static_cast<float>(mass);
    if (mass != 0.0)
      for (std::size_t c = 1; c < columns; ++c) cell(r, c) = static_cast<float>(cell(r, c) / mass);
  }
  // Sums the rounded masses; element 0, the header's, is still 0 and adds nothing.
  double total = 0.0;
  for (float p : out.input_states) total += p;
  if (total != 0.0)
    for (float& p : out.input_states) p = static_cast<float>(p / total);
  return out;
}

TEST(BehaviorMatrix, SameAsCodeLookupWhileCodesAreDistinct) {
  // Digits up to 9 and codes below 2^24: finding the cell by state number gives
  // the matrix that the code lookup gives, bit for bit.
  std::mt19937 random(12345);
  struct Shape {
    std::size_t inputs, outputs, windows;
    int classes;  // digits 0..classes-1 above a random base
  };
  // With at most 10 classes each digit stays within 9, so no two states share a code; a digit of
  // 10 would collide with a 1 in the next place.
  for (const Shape& shape : {Shape{1, 1, 20, 3}, Shape{2, 1, 40, 4}, Shape{3, 2, 60, 10}, Shape{2, 2, 25, 5}}) {
    const std::size_t entries = shape.inputs + shape.outputs;
    std::vector<Window> windows(shape.windows, Window(entries));
    std::vector<float> memberships;
    for (std::size_t j = 0; j < entries; ++j) {
      // Drawn per variable, negative bases included. The lowest class may never be drawn, so
      // digits are measured from the lowest state seen, not from base.
      const int base = std::uniform_int_distribution<int>(-50, 50)(random);
      for (Window& w : windows) w[j] = base + std::uniform_int_distribution<int>(0, shape.classes - 1)(random);
    }
    for (std::size_t u = 0; u < shape.windows; ++u)
      memberships.push_back(static_cast<float>(std::uniform_int_distribution<int>(0, 1000)(random)) / 1000.0f);
    const Filled filled(shape.inputs, entries, windows, memberships);
    const CodeLookup expected = fill_by_code_lookup(filled, shape.inputs, windows);
    // Stops here on a difference in size, since the loop below indexes both vectors.
    ASSERT_EQ(filled.cells.size(), expected.cells.size());
    for (std::size_t i = 0; i < expected.cells.size(); ++i)
      ASSERT_EQ(bits(filled.cells[i]), bits(expected.cells[i])) << shape.inputs << " cell " << i;
    for (std::size_t i = 0; i < expected.input_states.size(); ++i)
      ASSERT_EQ(bits(filled.input_states[i]), bits(expected.input_states[i])) << shape.inputs << " state " << i;
    EXPECT_EQ(bits(filled.ratio), bits(expected.ratio)) << shape.inputs;
  }

  // Past that line the two part: the code lookup puts state 3 of the shared
  // codes above into row 3 and leaves row 4 empty.
  const std::vector<Window> shared{{0, 0, 0}, {0, 10, 0}, {1, 0, 1}, {1, 10, 1}};
  const Filled filled(2, 3, shared, {1.0f, 1.0f, 1.0f, 1.0f});
  const CodeLookup lookup = fill_by_code_lookup(filled, 2, shared);
  // Five rows, so these are row index 3 of columns 1 and 2. The lookup found code 10 first at row
  // index 2 and put window (1, 0, 1) there, beside (0, 10, 0); the fill under test keeps it in row
  // 3.
  EXPECT_EQ(lookup.cells[1 * 5 + 3], 0.0f);
  EXPECT_EQ(lookup.cells[2 * 5 + 3], 0.0f);
  EXPECT_EQ(filled.row(3), (std::vector<float>{0, 1}));
}

}  // namespace
}  // namespace mask_search::reference
