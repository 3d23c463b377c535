// The surrogates of a significance test: for surrogate s of a seeded run,
// the order in which the output columns' rows are read, reproducible on
// every compiler, thread count and engine.
//
// Each surrogate draws from a stream of its own: a 64-bit Mersenne Twister
// (whose sequence the C++ standard fixes) seeded from the run's seed and the
// surrogate's number through splitmix64. Bounded numbers are drawn by
// rejection, not by the standard distributions, whose results differ from
// one library to another.
#ifndef TOOLBOX_SURROGATES_H
#define TOOLBOX_SURROGATES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace significance {

// How a surrogate reorders rows.
//   shuffle  a random permutation of the rows of the output columns: the
//            output keeps its values but loses every relation to the
//            inputs, its own past included;
//   shift    a circular shift of the other columns that the candidates read
//            (inputs that are no output's column) by a random offset larger
//            than the mask's depth M on both sides (from M + 1 to R − M − 1
//            rows): output and inputs keep their own dynamics and lose the
//            relation between them. The output columns stay as they are, so
//            that a mask that reads only the output's own past measures the
//            same in every surrogate as in the data. The K = R − 2M − 1
//            offsets are dealt out without repeats: surrogates 0..K−1 take
//            them in an order drawn once for the run, surrogate s the place
//            s mod K of it. (Offsets drawn independently would repeat among
//            N surrogates where N is not small against K, and a test whose
//            surrogates repeat rejects too often: about 0.013 at 0.01 for
//            N = 99 and K = 193.)
enum class SurrogateKind { shuffle = 1, shift = 2 };

// The next value of the splitmix64 sequence that `state` stands at.
std::uint64_t splitmix64(std::uint64_t& state) noexcept;

// The stream of surrogate `surrogate` (from 0) of the run seeded with `seed`.
std::mt19937_64 surrogate_stream(std::uint32_t seed, std::uint64_t surrogate);

// A number from 0 to bound − 1 (bound >= 1), each equally likely: the
// stream's words below 2^64 mod bound are rejected.
std::uint64_t draw_below(std::mt19937_64& stream, std::uint64_t bound);

// Whether shift surrogates exist for R recordings and a mask of depth M:
// an offset from M + 1 to R − M − 1, that is R >= 2M + 2.
bool shift_possible(std::size_t recordings, std::size_t mask_depth) noexcept;

// The stream of a run's order of shift offsets: a number that no surrogate has.
inline constexpr std::uint64_t shift_stream = std::uint64_t{1} << 63;

// The shift offset of surrogate `surrogate` among `offsets` ones, as a
// number from 0 (the offset is M + 1 more): the run's order of them at place
// surrogate mod offsets. `workspace` holds at least `offsets` words.
std::uint64_t shift_place(std::uint32_t seed, std::uint64_t surrogate, std::size_t offsets,
                          std::span<std::uint32_t> workspace);

// The rows of surrogate `surrogate`: row t of a reordered column is row
// rows[t] of the measured one (rows.size() = R >= 1). For a shift,
// shift_possible must hold.
void surrogate_rows(SurrogateKind kind, std::uint32_t seed, std::uint64_t surrogate, std::size_t mask_depth,
                    std::span<std::uint32_t> rows);

}  // namespace significance

#endif
