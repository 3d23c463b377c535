// A candidate on a batch of surrogates (significance/batch_evaluation.h).
#include "significance/batch_evaluation.h"

#include <algorithm>
#include <cassert>

#include "mask_search/mask_position.h"

namespace significance {

namespace {

using mask_search::RankedData;
using mask_search::SparseScratch;

// Every surrogate by evaluate_sparse. The layers of the scratch are kept
// for the first surrogate's data only: they are dropped before and after
// the others.
void evaluate_each(std::span<const RankedData> views, std::span<const std::int32_t> candidate, std::size_t inputs,
                   SparseScratch& scratch, int quality_switch, std::span<float> quality) {
  for (std::size_t s = 0; s < views.size(); ++s) {
    if (s > 0) scratch.layers = 0;
    quality[s] = mask_search::evaluate_sparse(views[s], candidate, inputs, scratch, quality_switch).quality;
  }
  if (views.size() > 1) scratch.layers = 0;
}

// The smaller of a membership and the smallest so far, as the evaluation
// takes it: a NaN membership leaves the smallest as it was.
inline float smaller(float sample, float smallest) { return sample < smallest ? sample : smallest; }

// The reordered columns that one surrogate's windows read: each one's
// ranks and memberships at window 0.
struct MovedColumns {
  const std::uint32_t* ranks[3];
  const float* memberships[3];
};

// The windows of two surrogates in one pass, their N reordered columns'
// parts added to the parts of the columns that stay (read once for both),
// in the order of the one-surrogate loops; each window goes to its
// surrogate's own table.
template <std::size_t N, class AddA, class AddB>
void add_two(std::size_t w, const std::uint32_t* keys, const float* smallest, const std::uint32_t* weights,
             const MovedColumns& a, const MovedColumns& b, const AddA& add_a, const AddB& add_b) {
  for (std::size_t u = 0; u < w; ++u) {
    std::uint32_t key_a = keys[u], key_b = keys[u];
    float least_a = smallest[u], least_b = smallest[u];
    for (std::size_t i = 0; i < N; ++i) {
      key_a += a.ranks[i][u] * weights[i];
      key_b += b.ranks[i][u] * weights[i];
      least_a = smaller(a.memberships[i][u], least_a);
      least_b = smaller(b.memberships[i][u], least_b);
    }
    add_a(key_a, least_a);
    add_b(key_b, least_b);
  }
}

}  // namespace

void evaluate_batch(std::span<const RankedData> views, std::span<const std::uint8_t> reordered, bool positive,
                    std::span<const std::int32_t> candidate, std::size_t inputs, SparseScratch& scratch,
                    const BatchScratch& batch, int quality_switch, std::span<const float> floors,
                    std::span<float> quality) {
  assert(!views.empty() && quality.size() >= views.size() && floors.size() >= views.size());
  const RankedData& first = views[0];
  const std::size_t p = candidate.size(), w = first.windows;
  mask_search::DenseKeying keying = mask_search::dense_keying(first, candidate, inputs);
  // Each sampling variable's sample of window 0, the weight of its rank in
  // the key (the product of the radices after it), and whether it moves.
  std::size_t moved = 0;
  std::uint32_t weight = 1;
  for (std::size_t j = p; j-- > 0;) {
    const mask_search::MaskEntry at = mask_search::mask_entry(candidate[j], first.data.variables);
    batch.bases[j] = (at.variable - 1) * first.data.recordings + at.row - 1;
    batch.moved[j] = reordered[at.variable - 1];
    moved += batch.moved[j];
    batch.weights[j] = weight;
    if (keying.fits) weight *= first.radices[at.variable - 1];
  }
  if (moved == 0) {
    // The same data in every surrogate.
    evaluate_each(views.first(1), candidate, inputs, scratch, quality_switch, quality);
    for (std::size_t s = 1; s < views.size(); ++s) quality[s] = quality[0];
    return;
  }
  if (!keying.fits || views.size() == 1)
    return evaluate_each(views, candidate, inputs, scratch, quality_switch, quality);

  // The columns that stay: their part of every window's key and membership, once.
  std::uint32_t* keys = batch.keys.data();
  float* smallest = batch.smallest.data();
  for (std::size_t u = 0; u < w; ++u) {
    keys[u] = 0;
    smallest[u] = 1.0f;
  }
  for (std::size_t j = 0; j < p; ++j) {
    if (batch.moved[j] != 0) continue;
    const std::uint32_t* ranks = first.ranks.data() + batch.bases[j];
    const float* memberships = first.data.memberships.data() + batch.bases[j];
    const std::uint32_t wj = batch.weights[j];
    for (std::size_t u = 0; u < w; ++u) {
      keys[u] += ranks[u] * wj;
      smallest[u] = smaller(memberships[u], smallest[u]);
    }
  }

  // Where the input states do not move, their windows are counted once and
  // the cells take masses alone (all above 0); with the quality switch 0 no
  // measure needs the windows.
  bool inputs_stay = true;
  for (std::size_t j = 0; j < inputs; ++j) inputs_stay = inputs_stay && batch.moved[j] == 0;
  keying.masses_only = positive && (inputs_stay || quality_switch == 0);
  const std::uint32_t output_range = keying.ranges.output;
  if (keying.masses_only && inputs_stay) {
    bool outputs_move = true;
    for (std::size_t j = inputs; j < p; ++j) outputs_move = outputs_move && batch.moved[j] != 0;
    std::uint32_t* counts = batch.input_windows.data();
    if (outputs_move) {
      // A key is then its input key times the output range: counted at the
      // key, then moved down to the input key (reading ahead of writing).
      for (std::size_t u = 0; u < w; ++u) ++counts[keys[u]];
      for (std::size_t g = 1; g < keying.ranges.input; ++g) {
        counts[g] = counts[g * output_range];
        if (g * output_range >= keying.ranges.input) counts[g * output_range] = 0;
      }
    } else {
      for (std::size_t u = 0; u < w; ++u) ++counts[keys[u] / output_range];
    }
    keying.input_windows = batch.input_windows.first(keying.ranges.input);
  }

  // Each surrogate: its reordered columns' part added in window order.
  std::size_t moving[3] = {0, 0, 0};
  for (std::size_t j = 0, i = 0; j < p && i < 3; ++j)
    if (batch.moved[j] != 0) moving[i++] = j;
  SparseScratch::DenseCell* dense = scratch.dense_cells.data();
  const auto add = [dense](std::uint32_t key, float membership) {
    SparseScratch::DenseCell& cell = dense[key];
    cell.mass = cell.mass + membership;
    cell.windows += 1;
  };
  float* masses = batch.masses.data();
  const auto add_mass = [masses](std::uint32_t key, float membership) { masses[key] = masses[key] + membership; };
  const std::size_t cells = std::size_t{keying.ranges.input} * output_range;
  // The windows of one surrogate, each added by `add_window`.
  const auto add_windows = [&](const RankedData& view, const auto& add_window) {
    const auto ranks_of = [&](std::size_t j) { return view.ranks.data() + batch.bases[j]; };
    const auto memberships_of = [&](std::size_t j) { return view.data.memberships.data() + batch.bases[j]; };
    if (moved == 1) {
      const std::uint32_t* ranks = ranks_of(moving[0]);
      const float* memberships = memberships_of(moving[0]);
      const std::uint32_t wj = batch.weights[moving[0]];
      for (std::size_t u = 0; u < w; ++u) add_window(keys[u] + ranks[u] * wj, smaller(memberships[u], smallest[u]));
    } else if (moved == 2) {
      const std::uint32_t *ranks_a = ranks_of(moving[0]), *ranks_b = ranks_of(moving[1]);
      const float *memberships_a = memberships_of(moving[0]), *memberships_b = memberships_of(moving[1]);
      const std::uint32_t wa = batch.weights[moving[0]], wb = batch.weights[moving[1]];
      for (std::size_t u = 0; u < w; ++u)
        add_window(keys[u] + ranks_a[u] * wa + ranks_b[u] * wb,
                   smaller(memberships_b[u], smaller(memberships_a[u], smallest[u])));
    } else if (moved == 3) {
      // The output with both of its past rows, say.
      const std::uint32_t *ranks_a = ranks_of(moving[0]), *ranks_b = ranks_of(moving[1]),
                          *ranks_c = ranks_of(moving[2]);
      const float *memberships_a = memberships_of(moving[0]), *memberships_b = memberships_of(moving[1]),
                  *memberships_c = memberships_of(moving[2]);
      const std::uint32_t wa = batch.weights[moving[0]], wb = batch.weights[moving[1]], wc = batch.weights[moving[2]];
      for (std::size_t u = 0; u < w; ++u)
        add_window(keys[u] + ranks_a[u] * wa + ranks_b[u] * wb + ranks_c[u] * wc,
                   smaller(memberships_c[u], smaller(memberships_b[u], smaller(memberships_a[u], smallest[u]))));
    } else {
      for (std::size_t u = 0; u < w; ++u) {
        std::uint32_t key = keys[u];
        float least = smallest[u];
        for (std::size_t j = 0; j < p; ++j) {
          if (batch.moved[j] == 0) continue;
          key += ranks_of(j)[u] * batch.weights[j];
          least = smaller(memberships_of(j)[u], least);
        }
        add_window(key, least);
      }
    }
  };
  // A table of masses into the dense table, then the quality of surrogate s.
  const auto measure_masses = [&](float* table, std::size_t s) {
    for (std::size_t c = 0; c < cells; ++c) {
      dense[c].mass = table[c];
      table[c] = 0.0f;
    }
    quality[s] = mask_search::quality_of_dense_table_above(views[s], candidate, inputs, keying, scratch, quality_switch,
                                                           floors[s]);
  };
  std::uint32_t moving_weights[3] = {0, 0, 0};
  for (std::size_t i = 0; i < moved && i < 3; ++i) moving_weights[i] = batch.weights[moving[i]];
  const auto columns_of = [&](const RankedData& view) {
    MovedColumns columns{};
    for (std::size_t i = 0; i < moved && i < 3; ++i) {
      columns.ranks[i] = view.ranks.data() + batch.bases[moving[i]];
      columns.memberships[i] = view.data.memberships.data() + batch.bases[moving[i]];
    }
    return columns;
  };
  // Where the cells take masses alone, two surrogates in one pass, each
  // into a table of masses of its own. (Masses and windows in two dense
  // tables were slower than one surrogate at a time.)
  float* other_masses = masses + batch.masses.size() / 2;
  const auto add_other_mass = [other_masses](std::uint32_t key, float membership) {
    other_masses[key] = other_masses[key] + membership;
  };
  for (std::size_t s = 0; s < views.size(); ++s) {
    if (keying.masses_only && moved <= 3 && s + 1 < views.size()) {
      const MovedColumns a = columns_of(views[s]), b = columns_of(views[s + 1]);
      if (moved == 1) add_two<1>(w, keys, smallest, moving_weights, a, b, add_mass, add_other_mass);
      if (moved == 2) add_two<2>(w, keys, smallest, moving_weights, a, b, add_mass, add_other_mass);
      if (moved == 3) add_two<3>(w, keys, smallest, moving_weights, a, b, add_mass, add_other_mass);
      measure_masses(masses, s);
      measure_masses(other_masses, ++s);
    } else if (keying.masses_only) {
      add_windows(views[s], add_mass);
      measure_masses(masses, s);
    } else {
      add_windows(views[s], add);
      quality[s] = mask_search::quality_of_dense_table_above(views[s], candidate, inputs, keying, scratch,
                                                             quality_switch, floors[s]);
    }
  }
  if (!keying.input_windows.empty()) std::fill_n(batch.input_windows.begin(), keying.ranges.input, std::uint32_t{0});
}

}  // namespace significance
