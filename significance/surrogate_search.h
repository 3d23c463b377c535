// The searches of a significance test's surrogates: each surrogate's data
// are the measured data with the rows of the output columns reordered
// (significance/surrogates.h), and each is searched level by level over
// every candidate mask, as mexquendel searches, for the best quality of
// every level.
//
// What the surrogates do not change is done once for all of them: the data
// converted to their working forms and ranked column by column, the
// candidate lists and the scratch layout of the evaluation. A surrogate
// changes only its output columns, which its worker reorders and ranks
// again; every candidate is then measured by evaluate_sparse, so a
// surrogate's level bests are bit for bit the qualities of a mexquendel
// call on its data. Surrogates are shared out whole, one at a time to each
// worker of the thread crew, and their results go to their own places, so
// they are the same for any number of threads.
#ifndef TOOLBOX_SURROGATE_SEARCH_H
#define TOOLBOX_SURROGATE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mask_search/search_types.h"
#include "mask_search/sparse_evaluation.h"
#include "mask_search/work_plan.h"
#include "significance/surrogates.h"

namespace significance {

// The surrogates of one call and what their searches share.
struct SurrogateSearch {
  mask_search::SearchData data;  // the measured data, in the working forms
  mask_search::MaskLists lists;
  std::size_t levels = 0;  // L >= 1
  int quality_switch = 0;
  SurrogateKind kind = SurrogateKind::shuffle;
  std::uint32_t seed = 0;
  std::uint64_t first = 0;  // the number of the first surrogate searched (from 0)
  std::size_t count = 0;    // surrogates searched: first .. first + count − 1
};

// A mask to measure on the measured data: positions of its inputs (in
// increasing order), then every output.
struct NamedMask {
  std::span<const std::int32_t> candidate;
  std::size_t inputs = 0;
};

// The columns (from 0) that a surrogate of `kind` reorders, in increasing
// order: those of the outputs for a shuffle; for a shift those in which the
// candidates have an input and no output (none: a shift changes nothing).
std::vector<std::size_t> reordered_columns(SurrogateKind kind, const mask_search::MaskLists& lists,
                                           std::size_t variables);

// The bytes of work memory that the searches of `surrogates` surrogates take
// on `workers` workers; `columns` bounds the distinct classes of each column.
std::uint64_t surrogate_work_bytes(const mask_search::SearchData& sizes,
                                   std::span<const mask_search::ColumnBound> columns,
                                   const mask_search::MaskLists& lists, std::size_t levels, std::size_t workers,
                                   std::size_t surrogates);

// The most workers, up to `threads` and the surrogates, whose memory with
// `held_bytes` fits `budget`; 0 when not even one fits.
std::size_t surrogate_workers(const SurrogateSearch& search, std::span<const mask_search::ColumnBound> columns,
                              std::size_t threads, std::uint64_t held_bytes, std::uint64_t budget);

// Searches the surrogates on `workers` workers (control.interrupt_pending
// is asked on the calling thread): best[j·L + k − 1] is the best quality of
// level k over the candidates of surrogate first + j (0 when none rises
// above 0). Where `named` is given, its quality on the measured data goes
// to `named_quality`. Every block is obtained and released on the calling
// thread. False when the user stopped it (`best` is then not whole).
bool search_surrogates(const SurrogateSearch& search, std::size_t workers, const mask_search::SearchControl& control,
                       std::span<float> best, const NamedMask* named, float& named_quality);

}  // namespace significance

#endif
