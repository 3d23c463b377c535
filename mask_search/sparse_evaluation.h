// Evaluation of one candidate mask whose work grows with the usable windows and
// the sampling entries, not with the products of the state counts.
//
// The measures are those of evaluate_mask, bit for bit: the states of a
// sampling variable are the distinct classes of its usable windows, ascending;
// the input state and the output state of a window are numbered in mixed radix
// (first sampling variable most significant); membership mass is summed per
// occurring (input state, output state) pair in window order, and row masses,
// probabilities, entropy and the observation ratio are summed in the order of
// the input and output state numbers. Cells that no window reaches hold +0 in
// the dense matrix and add nothing to any of those sums, so only the occurring
// pairs are visited. The state codes of the matrix headers enter no measure and
// are not formed.
//
// Two stages:
// - rank_data, once per search: every data column's classes replaced by their
//   dense rank among the column's distinct classes (by a direct table where the
//   class range is narrow, by sorting where it is up to 2^32 wide), the rank of
//   the missing-data class per column, and the number of distinct classes that
//   every (variable, mask row) reads over all W windows.
// - evaluate_sparse, once per candidate, in caller-provided scratch: it
//   allocates nothing, and one scratch serves any number of calls in turn.
#ifndef TOOLBOX_SPARSE_EVALUATION_H
#define TOOLBOX_SPARSE_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "mask_search/search_types.h"

namespace mask_search {

// A column rank that no class has: the column holds no missing-data class.
inline constexpr std::uint32_t no_rank = 0xFFFFFFFFu;

// The samples of a column with many classes in the order of their ranks
// (equal ranks in sample order), which the workers of a search share: a
// candidate that would sort its windows by key and starts with that column
// walks its windows in this order instead and sorts only each run of windows
// of one class by the rest of its key. Empty where the column has none.
struct ColumnOrder {
  std::span<const std::uint32_t> samples;  // R: sample indices
  std::uint32_t largest_class = 0;         // the most samples of one class
};

// The data of a search with every class replaced by its rank, and what every
// candidate reads from it. Views into storage that rank_data filled.
struct RankedData {
  SearchData data;
  std::size_t windows = 0;                             // W = R − M + 1
  std::span<const std::uint32_t> ranks;                // R × N, column by column: rank of the class in its column
  std::span<const std::uint32_t> radices;              // N: distinct classes of each column (at least 1)
  std::span<const std::uint32_t> missing_ranks;        // N: rank of the missing-data class, or no_rank
  std::span<const std::uint32_t> window_state_counts;  // N × M, (v, r) at v·M + r: distinct classes of column v
                                                       // over data rows r..r+W−1 (0-based)
  std::uint32_t largest_radix = 1;
  std::span<const ColumnOrder> orders;  // N, or empty: no column has an order
};

// Sizes, in 32-bit words, of the storage that RankedData views and of the
// workspace rank_data needs while it builds it.
std::size_t ranked_data_words(const SearchData& data);
std::size_t ranking_workspace_words(const SearchData& data);

struct SearchEvaluation;

// Ranks `data` (1 ≤ R < 2^32, 1 ≤ M ≤ R) into `storage` (ranked_data_words) using
// `workspace` (ranking_workspace_words; any content, left overwritten).
RankedData rank_data(const SearchData& data, std::span<std::uint32_t> storage, std::span<std::uint32_t> workspace);
// The same a column at a time: column v into its parts of `storage`, with a
// workspace of its own, so that columns may be ranked on several threads at
// once; then the view of the storage once every column is ranked.
void rank_column_of(const SearchData& data, std::size_t v, std::span<std::uint32_t> storage,
                    std::span<std::uint32_t> workspace);
RankedData ranked_view(const SearchData& data, std::span<std::uint32_t> storage);

// Work shared out on several threads: does items 0 .. count − 1 of `item`,
// each once, with the means of `worker`, and returns when all are done.
using ItemWork = std::function<void(std::size_t worker, std::size_t item)>;
using ItemRunner = std::function<void(std::size_t count, const ItemWork& item)>;
// Makes rows first .. end − 1 of column v of the data ready (writes their
// classes and memberships).
using RowStep = std::function<void(std::size_t column, std::size_t first, std::size_t end)>;

// The widest class range of a column whose classes rank_columns_in_blocks
// finds in blocks of rows; a wider one's are found in slices of its range.
inline constexpr std::size_t block_ranked_range = 4096;

// Ranks every column into `storage` as rank_column_of does, on the threads of
// `run`, for a search of no more columns than its ranking workspaces (the
// evaluation's, after obtain_ranking_blocks): the rows of each column in
// blocks, each block made ready (`prepare`, where given) and scanned for its
// classes on any thread; every column whose class range a direct table
// would hold (direct_rank_limit) ranked in blocks through the bits of its
// classes' presence in its own workspace, those bits found in blocks of
// rows (at most block_ranked_range classes) or in slices of the range (each
// scanning the whole column), the other columns ranked whole.
void rank_columns_in_blocks(const SearchData& data, const SearchEvaluation& evaluation, std::size_t blocks,
                            const ItemRunner& run, const RowStep& prepare);

// The largest class range ranked by a direct table; wider columns are sorted.
std::size_t direct_rank_limit(std::size_t recordings);

// Scratch of one evaluating thread. Every span is a view into one block that
// carve_sparse_scratch laid out, each table as long as the candidates it
// serves can need it (ScratchNeeds), empty where none of them reaches it; the
// dense tables must be zero before the first evaluation (clear_sparse_scratch)
// and are left zero after every evaluation. The layers keep the keys of the last
// candidate's leading sampling variables, which the next candidate reuses as
// far as its positions agree (the level search changes the last inputs most
// often); a scratch therefore serves one RankedData only.
struct SparseScratch {
  struct Entry {                // one sampling variable of the candidate
    std::size_t base = 0;       // index of its sample in window 0, in R × N
    std::uint32_t radix = 1;    // distinct classes of its column
    std::uint32_t missing = 0;  // rank of the missing-data class in its column, or no_rank
  };
  struct KeyedWindow {  // a window's state key, and its place among the usable windows
    std::uint64_t key;
    std::uint32_t window;
  };
  struct DenseCell {  // mass and windows of one key of the dense table
    float mass;
    std::uint32_t windows;
  };
  struct Row {                  // one input state that some window shows
    std::uint32_t first = 0;    // its first occurring cell in `cells`
    std::uint32_t end = 0;      // one past its last
    std::uint32_t windows = 0;  // how many usable windows show it
    float mass = 0.0f;          // its mass, stored in single precision
    double exact_mass = 0.0;    // its mass as summed
  };

  std::span<Entry> entries;                 // P
  std::span<std::uint64_t> counts;          // P: the state counts, inputs first
  std::span<std::uint64_t> limbs;           // P + 1: an exact product of state counts
  std::span<std::uint32_t> usable;          // W: usable windows, in order
  std::span<std::uint8_t> excluded;         // W
  std::span<std::uint32_t> stamps;          // largest radix: marks of the ranks seen by one sampling variable
  std::uint32_t stamp = 0;                  // the last mark used
  std::span<std::uint64_t> keys;            // W: running state key of each usable window
  std::span<std::uint64_t> input_keys;      // W: input-state key of each usable window
  std::span<float> row_memberships;         // W
  std::span<KeyedWindow> sorted;            // W
  std::span<KeyedWindow> sorting;           // W
  std::span<std::uint32_t> histogram;       // radix-sort buckets
  std::span<DenseCell> dense_cells;         // up to dense_cell_limit: per (input, output) key when the keys are few
  std::span<std::uint32_t> layer_keys;      // layers × W: per sampling variable j, the key of variables 0..j
  std::span<float> layer_memberships;       // layers × W: the smallest membership of variables 0..j per window
  std::span<std::int32_t> layer_positions;  // P: the mask positions whose layers hold every window
  std::size_t layers = 0;                   // how many of those layers are valid
  std::span<float> cells;                   // W: occurring cells, in (input state, output state) order
  std::span<Row> rows;                      // W: occurring input states, in order
  std::span<std::uint32_t> run_windows;     // the windows of one class of an ordered column
  std::span<float> run_memberships;         // their smallest memberships
  // Candidates evaluated together (evaluate_sparse_run), a block of windows
  // at a time: up to `group` of them, each with a dense table of
  // `group_cells` cells in `dense_cells` and its entries in `entries`, and
  // the layers of one block of windows; 0: one candidate at a time.
  std::size_t group = 0;
  std::size_t group_cells = 0;
  std::span<std::uint32_t> block_keys;  // layers × block
  std::span<float> block_memberships;   // layers × block
};

// The most candidates of a group.
inline constexpr std::size_t most_grouped = 8;

// The widest key range (product of the column radices) accumulated in the
// dense tables; wider candidates sort their windows by key.
std::size_t dense_cell_limit(std::size_t windows);

// What one column offers the candidates: its distinct classes (or a bound of
// them) and whether it may hold the missing-data class; for ranked data, that
// the radix is exact, and where the column has an order, its largest class.
struct ColumnBound {
  std::uint32_t radix = 1;
  bool missing = false;
  bool exact = false;
  std::uint32_t ordered_class = 0;  // the most samples of one class of a column with an order; 0: no order
};

// The fewest classes of a column over `recordings` samples that the search
// orders, and the most samples of one class with which a candidate walks
// the order.
std::size_t least_ordered_radix(std::size_t recordings);
inline constexpr std::uint32_t most_ordered_class = 256;

// The tables of a scratch and their lengths.
struct ScratchNeeds {
  std::size_t windows = 0;          // W
  std::size_t entries = 0;          // the most sampling variables of a candidate
  std::size_t layers = 0;           // layers of W keys and memberships
  std::size_t dense_cells = 0;      // cells of the dense table
  std::size_t cells = 0;            // occurring cells
  std::size_t rows = 0;             // occurring input states
  std::uint32_t largest_radix = 1;  // marks of the ranks seen, where windows may be excluded
  bool missing = false;             // windows may be excluded: the usable windows are listed
  bool sorted = false;              // windows may be sorted by key
  bool wide = false;                // keys may pass 32 bits
  bool ordered = false;             // every candidate that sorts walks a column order instead
  std::size_t run = 0;              // the most windows of one class of an ordered column
  std::size_t column_orders = 0;    // orders of R samples the search holds, shared by its workers
  std::size_t group = 0;            // candidates accumulated together (0: one at a time)
  std::size_t block_layers = 0;     // layers of a block of windows, for the groups
};

// The needs of any candidate of up to `entries` sampling variables.
ScratchNeeds every_need(const RankedData& ranked, std::size_t entries);
// The needs of the candidates of levels 1..levels of a search: k of the
// positions of `input_list` and every position of `output_list`, in a mask of
// `columns.size()` variables whose columns offer `columns`.
ScratchNeeds search_needs(std::size_t windows, std::span<const ColumnBound> columns,
                          std::span<const std::int32_t> input_list, std::span<const std::int32_t> output_list,
                          std::size_t levels);
// The columns of ranked data as the candidates read them.
std::vector<ColumnBound> column_bounds(const RankedData& ranked);

// Bytes of one scratch.
std::size_t sparse_scratch_bytes(const ScratchNeeds& needs);
std::size_t sparse_scratch_bytes(const RankedData& ranked, std::size_t entries);
// Lays a scratch out in `block` (sparse_scratch_bytes long, aligned to 16
// bytes, of any content); the scratch serves candidates of those needs once
// clear_sparse_scratch has cleared it.
SparseScratch carve_sparse_scratch(const ScratchNeeds& needs, std::span<std::byte> block);
SparseScratch carve_sparse_scratch(const RankedData& ranked, std::size_t entries, std::span<std::byte> block);
// Zeroes the tables that must start at zero, first touching them, on the
// thread that calls it.
void clear_sparse_scratch(SparseScratch& scratch);

// What one search evaluates with: the ranked data, the orders of its columns
// with many classes and the scratch of every worker, in blocks from the host
// held for the whole search, and while it ranks, the ranking workspaces.
struct SearchEvaluation {
  RankedData ranked;
  std::vector<SparseScratch> scratches;  // one per worker
  std::span<std::uint32_t> ranked_storage;
  std::span<std::uint32_t> workspaces;
  void* scratch_block = nullptr;
  std::vector<ColumnOrder> orders;           // N, or empty
  std::vector<std::size_t> ordered_columns;  // the columns that get an order
  std::span<std::uint32_t> order_storage;
};

// How many columns are ranked at once on `workers` workers, each with a
// workspace of its own.
std::size_t ranking_workspaces(const SearchData& data, std::size_t workers);
// The bytes of the evaluation's blocks for `workers` workers of `needs`, at
// their peak: the ranked data and the column orders with the ranking
// workspaces, or with the scratch.
std::uint64_t evaluation_bytes(const SearchData& data, const ScratchNeeds& needs, std::size_t workers);

// The set-up of a search's evaluation, in steps, every block obtained on
// the calling thread, uninitialised:
// 1. obtain_ranking_blocks: the ranked data and `workspaces` ranking workspaces;
// 2. rank_column_of for every column, on any threads, each with a workspace
//    (ranking_workspace) that no other column uses at the same time;
// 2a. (where the search wants them) obtain_column_orders: the block of the
//    orders of the columns with many classes (ordered_columns), then
//    order_column for each of them, on any threads, each with a workspace
//    that no other column uses at the same time;
// 3. obtain_scratch: releases the workspaces, views the ranked data, and
//    obtains one block for the scratch of `workers` workers, each laid out on
//    cache lines of its own for the candidates of levels 1..levels; where the
//    host refuses that block (returns null), the scratch of one worker. Each
//    worker's scratch must be cleared (clear_sparse_scratch) before its first
//    evaluation, best on the thread that uses it.
void obtain_ranking_blocks(const SearchData& data, std::size_t workspaces, SearchEvaluation& evaluation);
std::span<std::uint32_t> ranking_workspace(const SearchData& data, const SearchEvaluation& evaluation,
                                           std::size_t workspace);
void obtain_column_orders(const SearchData& data, SearchEvaluation& evaluation);
// (A column of every class once needs no workspace: its order is the
// inverse of its ranks.)
void order_column(const SearchData& data, std::size_t ordered, SearchEvaluation& evaluation,
                  std::span<std::uint32_t> workspace);
void obtain_scratch(const SearchData& data, std::span<const std::int32_t> input_list,
                    std::span<const std::int32_t> output_list, std::size_t levels, std::size_t workers,
                    SearchEvaluation& evaluation);
// Every step on the calling thread, for one worker or more.
void set_up_evaluation(const SearchData& data, std::span<const std::int32_t> input_list,
                       std::span<const std::int32_t> output_list, std::size_t levels, std::size_t workers,
                       SearchEvaluation& evaluation);
// Releases the blocks of the set-up that are held, the ranked data first.
void release_evaluation(SearchEvaluation& evaluation);

// The measures of `candidate` (mask positions 1..N·M, its first `inputs` the
// inputs, at most the entries the scratch was laid out for), bit for bit those
// of evaluate_mask, with no limit on the state products. A measure that is NaN
// there is NaN here; which of two NaNs an operation passes on, and so the sign
// of a NaN, follows the order in which the compiler placed the operands.
// `quality_switch` 0 selects the complexity-weighted quality, any other value
// the observation-weighted one.
Measures evaluate_sparse(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                         SparseScratch& scratch, int quality_switch);

// The measures of consecutive candidates of as many inputs each, `candidates`
// holding measures.size() candidates one after another, bit for bit those of
// evaluate_sparse. Where the scratch groups candidates (a search's scratch
// whose candidates all keep dense tables and read every window), up to
// `group` candidates of the run are accumulated together, a block of windows
// at a time, so that the samples of a block are read from memory once for
// all of them, and each shares the layers of the block with the candidate
// before it as far as their positions agree.
void evaluate_sparse_run(const RankedData& ranked, std::span<const std::int32_t> candidates, std::size_t inputs,
                         SparseScratch& scratch, int quality_switch, std::span<Measures> measures);

// The state keys of a candidate's windows, formed by its caller: for each of
// the W windows, the mixed-radix key of all its sampling variables (the first
// most significant, each digit the rank of the window's class in its column,
// each radix the column's distinct classes), and the smallest of their
// memberships and 1, a NaN membership passed over.
struct WindowKeys {
  std::span<const std::uint32_t> keys;
  std::span<const float> memberships;
};

// Whether a candidate whose key range (the product of its column radices) is
// `range` may be evaluated from its window keys with `scratch`.
bool keyed_evaluation_fits(const RankedData& ranked, const SparseScratch& scratch, std::uint64_t range);

// The measures of evaluate_sparse, bit for bit, from `windows`, for a
// candidate whose columns hold no missing-data class and whose key range
// fits (keyed_evaluation_fits): every window is usable, and the masses are
// summed in the dense table in window order. The layers of `scratch` are
// left as they were, for the next call of evaluate_sparse.
Measures evaluate_sparse_keyed(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                               const WindowKeys& windows, SparseScratch& scratch, int quality_switch);

// Whether evaluate_sparse measures `candidate` on `ranked` by adding every one
// of its windows into the dense table of a scratch (no column of the candidate
// holds the missing-data class, and the key ranges, products of the column
// radices, are within dense_cell_limit), and those ranges. A caller that fills
// the table itself (one candidate on many data that share some columns) then
// takes the measures with measures_of_dense_table.
struct DenseKeying {
  bool fits = false;
  struct {
    std::uint32_t input = 1;   // the input states' key range
    std::uint32_t output = 1;  // the output states'
  } ranges;
  // Set by a caller that adds masses alone, no windows, every mass above 0
  // (no membership of the candidate's windows is 0 or below): a cell then
  // occurs where its mass is not 0, and `input_windows` (by input key) holds
  // each input state's windows; it may be empty where the quality switch is
  // 0, which takes no measure from the windows.
  bool masses_only = false;
  std::span<const std::uint32_t> input_windows;
};
DenseKeying dense_keying(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs);

// The measures of `candidate` (dense_keying fits) from the dense table of
// `scratch`, into which the caller added every window, in window order: at
// its key (input state number · output range + output state number, each the
// mixed-radix number of the candidate's ranks, first sampling variable most
// significant) one window and, to the mass, the smallest of 1 and the
// candidate's memberships in that window (with keying.masses_only, the mass
// alone). Bit for bit evaluate_sparse's measures; the table is left zero.
Measures measures_of_dense_table(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                                 const DenseKeying& keying, SparseScratch& scratch, int quality_switch);
// The same measures, bit for bit, in fewer steps: the table read with no
// branch on its cells, the row masses summed as it is read, and where every
// cell's mass is 0 or above and their total finite, a row of one cell (whose
// q is 1, or its mass 0) left out of the entropy's divisions. With
// keying.masses_only, measures_of_dense_table itself.
Measures quick_measures_of_dense_table(const RankedData& ranked, std::span<const std::int32_t> candidate,
                                       std::size_t inputs, const DenseKeying& keying, SparseScratch& scratch,
                                       int quality_switch);

// What quick_measures_reaching gives a candidate whose quality cannot reach
// the least asked for: no entropy or reduction, and a quality below every
// number that a measured candidate has.
inline constexpr Measures unmeasured{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::infinity()};

// quick_measures_of_dense_table's measures, bit for bit, where the quality
// may reach `least`; where every cell's mass is 0 or above, their total
// finite and the quality certainly below `least`, `unmeasured`, without the
// entropy's logarithms: the entropy then is 0 or above, and bounded from
// below as quality_of_dense_table_above bounds it (tangents of log2, the
// same roundings in the same order), which bounds the quality from above. A `least` of −∞ or NaN measures every
// candidate.
Measures quick_measures_reaching(const RankedData& ranked, std::span<const std::int32_t> candidate, std::size_t inputs,
                                 const DenseKeying& keying, SparseScratch& scratch, int quality_switch, float least);

// The quality of measures_of_dense_table where it is above `floor`, bit for
// bit; where a bound of the entropy that takes no logarithm shows that it is
// not above `floor`, that bound's quality, not above `floor` either (a
// caller that keeps only the best quality need not know which). The table
// is left zero as there.
float quality_of_dense_table_above(const RankedData& ranked, std::span<const std::int32_t> candidate,
                                   std::size_t inputs, const DenseKeying& keying, SparseScratch& scratch,
                                   int quality_switch, float floor);

// The product of `counts`, exactly, rounded once to double.
// `limbs` holds counts.size() + 1 words.
double exact_product(std::span<const std::uint64_t> counts, std::span<std::uint64_t> limbs);

}  // namespace mask_search

#endif
