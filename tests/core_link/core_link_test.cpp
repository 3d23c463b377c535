// Calls into each core, linked without any host: the input/output model's mask
// analysis and triple check, the regeneration of one class list, and a whole
// mask search without its report. Between them they reach every file of the
// cores, so that none is left out of the link.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "beam_search/beam_search.h"
#include "forecast/neighbor_forecast.h"
#include "io_model/io_model.h"
#include "mask_search/search_driver.h"
#include "regeneration/regeneration.h"

namespace {

int failures = 0;

// Reports a failed check and goes on, so one run shows all failures; main turns the count into the
// exit status.
void expect(bool passed, const char* what) {
  if (passed) return;
  std::fprintf(stderr, "core_link_test: %s\n", what);
  ++failures;
}

void io_model_core() {
  const std::vector<std::int32_t> codes{-1, -2, 0, 1};  // the 2 × 2 mask (-1 0; -2 1), column by column
  const io_model::MaskAnalysis analysis = io_model::analyse_mask({codes, 2, 2});
  // Negative codes mark inputs and positive ones outputs, so -1, -2 and 1 count and the 0 does
  // not: three in total.
  expect(!analysis.fault && analysis.counts.n_total == 3, "analyse_mask counts two inputs and one output");
  const std::vector<double> memberships{0.5, 1.0, 0.7};
  const std::vector<std::int32_t> sides{-1, 0, 1};
  expect(!io_model::validate_triples(memberships, sides), "validate_triples accepts valid triples");
  const std::vector<std::int32_t> bad_sides{-1, 2, 1};
  expect(static_cast<bool>(io_model::validate_triples(memberships, bad_sides)), "validate_triples rejects side 2");
}

void regeneration_core() {
  // Two landmarks for each class, (0, 10), (10, 20) and (20, 30), each pair starting where the one
  // before ended.
  const std::vector<double> to{0, 10, 10, 20, 20, 30};
  expect(!regeneration::check_landmarks(to), "check_landmarks accepts consecutive landmarks");
  const std::vector<std::int32_t> from{1, 2, 3};
  const std::vector<std::int32_t> classes{2, 1};
  const std::vector<double> memberships{0.5, 0.5};
  const std::vector<std::int32_t> sides{1, -1};
  std::vector<double> output(2);
  const host::Fault fault = regeneration::regenerate_samples({classes, memberships, sides}, {from, to}, output,
                                                             {-1.0, -1}, regeneration::Shape::triangle);
  // Class 2 with side 1 and membership 0.5 lands on 20, the upper end of its pair. Both results
  // are whole numbers, so exact comparison of doubles is sound here.
  expect(!fault && output[0] == 20.0 && output[1] == -10.0, "regenerate_samples gives 20 and -10");
}

void mask_search_driver() {
  // Mask (-1 -1; -1 1) over four recordings whose output is constant: with the
  // complexity-weighted quality, level 1's candidate (3) is the best, of 2/4.
  const std::vector<double> classes{0, 1, 2, 3, 5, 5, 5, 5};
  const std::vector<double> memberships(8, 1.0);
  const std::vector<double> mask{-1, -1, -1, 1};
  // The data are column by column: four recordings of two variables, the first running 0 to 3 and
  // the second constantly 5.
  mask_search::HostData host_data{classes, memberships, mask, 4, {2, 2}, 0, mask_search::ReportMode::none, 0.0};
  std::vector<std::int32_t> codes(8), input_list(3), output_list(1), candidate(4), level_masks(16);
  std::vector<float> work_memberships(8), level_entropy(4), level_reduction(4), level_quality(4);
  const mask_search::WorkStorage work{codes,         work_memberships, input_list,    output_list, candidate,
                                      level_entropy, level_reduction,  level_quality, level_masks};
  // The mask has three candidate inputs, hence three levels; masks holds one mask of four cells
  // for each, 3 * 4 = 12.
  std::vector<double> best_mask(4), entropy(3), reduction(3), quality(3), masks(12);
  const mask_search::SearchResult result =
      mask_search::run_mask_search(host_data, 4, work, {best_mask, entropy, reduction, quality, masks});
  expect(!result.interrupted && result.report_trouble == mask_search::ReportTrouble::none, "run_mask_search succeeds");
  // Column by column again, this is the mask (0 0; -1 1). Candidates are numbered along the rows,
  // so (3) is the first cell of the second row.
  expect(best_mask == std::vector<double>{0, -1, 0, 1}, "run_mask_search finds the mask of candidate (3)");
  // 0.5 is exact in float as well as in double, so passing through the float work storage cannot
  // disturb the comparison.
  expect(quality[0] == 0.5, "run_mask_search gives level 1 the quality 0.5");
  // The greedy beam finds the same mask.
  std::fill(level_quality.begin(), level_quality.end(), 0.0f);
  // The beam search reuses the work storage of the search before it. Entropy and reduction both go
  // into `unused`, as neither is looked at.
  std::vector<double> beam_mask(4), beam_quality(3), unused(3), unused_masks(12);
  const mask_search::SearchResult beam =
      beam_search::run_beam_search(host_data, 4, 1, work, {beam_mask, unused, unused, beam_quality, unused_masks});
  expect(!beam.interrupted && beam_mask == best_mask, "run_beam_search of width 1 finds the same mask");
}

void forecast_core() {
  // Training rows (1 → 2), (1 → 2), (2 → 3); the forecast of input class 1 is 2.
  const std::vector<double> classes{1, 1, 2, 2, 2, 3};
  const std::vector<double> memberships(6, 1.0);
  const std::vector<double> sides(6, 0.0);
  // Three rows with one input and one output column: the inputs are 1, 1, 2 and the outputs 2, 2,
  // 3. The second query, class 2, therefore meets only the row (2 → 3) and gets 3.
  const forecast::Training training{{classes, memberships, sides, 3}, 1, 1};
  const std::vector<double> new_class{1, 2};
  const std::vector<double> new_membership{1, 1};
  const std::vector<double> new_side{0, 0};
  std::vector<double> c(2), m(2), s(2);
  const forecast::Triples queries{new_class, new_membership, new_side, 2};
  const forecast::Prepared prepared = forecast::prepare(training, queries);
  // The scratch and the prepared data must both outlive forecast_all. They are released by hand
  // afterwards, in the reverse order of how they were obtained.
  const forecast::ScratchSet scratch = forecast::obtain_scratch(2, 3, 1, 2);
  forecast::forecast_all(prepared, queries, 2, scratch, {c, m, s, {}, {}, {}});
  forecast::release_scratch(scratch);
  forecast::release(prepared);
  expect(c == std::vector<double>{2, 3} && m == std::vector<double>{1, 1}, "forecast_all forecasts classes 2 and 3");
}

}  // namespace

// The four parts run regardless of each other's failures, and a single failed check makes the exit
// status 1.
int main() {
  forecast_core();
  io_model_core();
  regeneration_core();
  mask_search_driver();
  return failures == 0 ? 0 : 1;
}
