// Seeded streams and the row orders of the surrogates (significance/surrogates.h).
#include "significance/surrogates.h"

#include <numeric>
#include <utility>

namespace significance {

std::uint64_t splitmix64(std::uint64_t& state) noexcept {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::mt19937_64 surrogate_stream(std::uint32_t seed, std::uint64_t surrogate) {
  // Two steps of splitmix64 part the seed and the surrogate's number, so
  // that neighbouring seeds and numbers give unrelated streams.
  std::uint64_t state = seed;
  std::uint64_t mixed = splitmix64(state) ^ surrogate;
  return std::mt19937_64(splitmix64(mixed));
}

std::uint64_t draw_below(std::mt19937_64& stream, std::uint64_t bound) {
  // 2^64 mod bound: the words from there up come in whole runs of `bound`.
  const std::uint64_t rejected = (std::uint64_t{0} - bound) % bound;
  while (true) {
    const std::uint64_t word = stream();
    if (word >= rejected) return word % bound;
  }
}

bool shift_possible(std::size_t recordings, std::size_t mask_depth) noexcept {
  return recordings >= 2 * mask_depth + 2;
}

std::uint64_t shift_place(std::uint32_t seed, std::uint64_t surrogate, std::size_t offsets,
                          std::span<std::uint32_t> workspace) {
  // Fisher and Yates from the front: place i is final once step i is done.
  std::mt19937_64 stream = surrogate_stream(seed, shift_stream);
  const std::span<std::uint32_t> order = workspace.first(offsets);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  const std::uint64_t place = surrogate % offsets;
  for (std::size_t i = 0; i <= place && i + 1 < offsets; ++i)
    std::swap(order[i], order[i + draw_below(stream, offsets - i)]);
  return order[place];
}

void surrogate_rows(SurrogateKind kind, std::uint32_t seed, std::uint64_t surrogate, std::size_t mask_depth,
                    std::span<std::uint32_t> rows) {
  std::mt19937_64 stream = surrogate_stream(seed, surrogate);
  const std::size_t r = rows.size();
  if (kind == SurrogateKind::shift) {
    const std::uint64_t offset = mask_depth + 1 + shift_place(seed, surrogate, r - 2 * mask_depth - 1, rows);
    for (std::size_t t = 0; t < r; ++t) rows[t] = static_cast<std::uint32_t>((t + r - offset) % r);
    return;
  }
  // Fisher and Yates: row i takes one of the rows 0..i not yet placed.
  std::iota(rows.begin(), rows.end(), std::uint32_t{0});
  for (std::size_t i = r; i-- > 1;) std::swap(rows[i], rows[draw_below(stream, i + 1)]);
}

}  // namespace significance
