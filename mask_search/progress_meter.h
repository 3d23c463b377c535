// Progress of a long search as one line that is shown again and again: the
// level, the candidates done of the level's total, the time elapsed and an
// estimate of the time left. Host-free: the caller gives the clock and the
// sink that shows the line.
#ifndef TOOLBOX_PROGRESS_METER_H
#define TOOLBOX_PROGRESS_METER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mask_search/level_search.h"

namespace mask_search {

// Where the lines go: each shown line takes the place of the one before, and
// `end` closes the last, once.
class ProgressSink {
 public:
  ProgressSink() = default;
  ProgressSink(const ProgressSink&) = delete;
  ProgressSink& operator=(const ProgressSink&) = delete;
  virtual ~ProgressSink() = default;

  virtual void show(std::string_view line) = 0;
  virtual void end() = 0;
};

// When the meter speaks, in seconds of its clock.
struct ProgressTiming {
  // A search shows its progress only once it is expected to take this long
  // in all, judged from what it has done so far ...
  double expected_seconds = 5.0;
  // ... and no earlier than this after its start, so that a short search
  // says nothing.
  double first_judged_after = 1.0;
  // The least time between two lines.
  double interval = 0.5;
};

// A search observer that turns the candidates and level summaries it is told
// into progress lines. The estimate weighs each candidate by its mask entries
// (k inputs and the outputs), as its evaluation costs.
class ProgressMeter final : public SearchObserver {
 public:
  // `clock` gives seconds on a steady clock; the search starts at the first
  // reading, made here.
  ProgressMeter(std::size_t n_in, std::size_t n_out, std::size_t levels, std::function<double()> clock,
                ProgressSink& sink, ProgressTiming timing = {});
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  // Finishes, so that a search left by an error that unwinds through its
  // caller still ends the line it showed.
  ~ProgressMeter() override;

  void on_candidate(const CandidateRecord& record) override;
  void on_level_summary(const LevelSummaryRecord& record) override;
  // Closes the line once the search has ended, however it ended; nothing when
  // no line was shown.
  void finish();

 private:
  void look(std::size_t level, bool level_done);
  void show(double now, std::size_t level);

  std::function<double()> clock_;
  ProgressSink& sink_;
  ProgressTiming timing_;
  std::size_t n_out_;
  std::vector<std::uint64_t> level_totals_;  // [k - 1]: C(n_in, k), saturated
  double total_work_ = 0.0;                  // candidates weighed by their entries
  double done_work_ = 0.0;
  std::uint64_t done_in_level_ = 0;
  std::size_t level_ = 0;
  std::uint64_t told_ = 0;
  double start_ = 0.0;
  double next_look_ = 0.0;
  bool showing_ = false;
  bool finished_ = false;
};

// "m:ss" below an hour, "h:mm:ss" below 100 hours, then "N days" below 1,000
// days, then "N years"; rounded down.
std::string duration_text(double seconds);

// The line: "mexquendel: level 3 of 8, 12345 of 39711 masks, 0:12 elapsed,
// about 0:40 left".
std::string progress_line(std::size_t level, std::size_t levels, std::uint64_t done, std::uint64_t total,
                          double elapsed, double left);

}  // namespace mask_search

#endif
