/*
 * Turns the records a search reports into a running estimate of its remaining time. The
 * constructor sums the weighted work of the levels and starts the clock; each candidate adds its
 * own weight, and the time left follows from the pace so far. Candidates and level summaries both
 * lead to look(), which decides whether a line is due, and show() sends it to the sink. After
 * finish() no further line is shown.
 */
#include "mask_search/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mask_search/combinations.h"

namespace mask_search {

namespace {

// The clock is read after this many candidates, not after every one.
constexpr std::uint64_t candidates_per_look = 16;

}  // namespace

ProgressMeter::ProgressMeter(std::size_t n_in, std::size_t n_out, std::size_t levels, std::function<double()> clock,
                             ProgressSink& sink, ProgressTiming timing)
    : clock_(std::move(clock)), sink_(sink), timing_(timing), n_out_(n_out) {
  for (std::size_t k = 1; k <= levels; ++k) {
    level_totals_.push_back(binomial(n_in, k));
    // With 4 inputs, 1 output and 2 levels: 4 masks of 2 entries and 6 of 3 give 8 + 18 = 26.
    total_work_ += static_cast<double>(level_totals_.back()) * static_cast<double>(k + n_out);
  }
  start_ = clock_();
  next_look_ = start_ + timing_.first_judged_after;
}

ProgressMeter::~ProgressMeter() { finish(); }

void ProgressMeter::on_candidate(const CandidateRecord& record) {
  // The count restarts whenever the level changes, so candidates must arrive level by level.
  if (record.level != level_) {
    level_ = record.level;
    done_in_level_ = 0;
  }
  ++done_in_level_;
  done_work_ += static_cast<double>(record.level + n_out_);
  if (++told_ % candidates_per_look == 0) look(record.level, false);
}

void ProgressMeter::on_level_summary(const LevelSummaryRecord& record) { look(record.level, true); }

void ProgressMeter::look(std::size_t level, bool level_done) {
  if (finished_) return;
  const double now = clock_();
  // Zero work done would make both this estimate and the one in show() divide by zero.
  if (now < next_look_ || done_work_ <= 0.0) return;
  if (!showing_) {
    // The whole search at the pace so far.
    const double expected = (now - start_) * total_work_ / done_work_;
    // After 1 s with 10 of 40 units done, 4 s are expected: below the default 5, so the judgement
    // waits another interval. Once a line has shown, this test is not repeated.
    if (expected < timing_.expected_seconds) {
      next_look_ = now + timing_.interval;
      return;
    }
    showing_ = true;
  }
  if (level_done) done_in_level_ = level >= 1 && level <= level_totals_.size() ? level_totals_[level - 1] : 0;
  show(now, level);
  next_look_ = now + timing_.interval;
}

void ProgressMeter::show(double now, std::size_t level) {
  const double elapsed = now - start_;
  // 10 s for 40 of 100 units leaves 10 * 60 / 40 = 15 s; the clamp keeps the estimate from going
  // negative.
  const double left = elapsed * std::max(total_work_ - done_work_, 0.0) / done_work_;
  const std::uint64_t total = level >= 1 && level <= level_totals_.size() ? level_totals_[level - 1] : 0;
  sink_.show(progress_line(level, level_totals_.size(), done_in_level_, total, elapsed, left));
}

void ProgressMeter::finish() {
  if (finished_) return;
  finished_ = true;
  if (showing_) sink_.end();
}

std::string duration_text(double seconds) {
  // The negated test catches NaN as well as negative values, neither of which the casts below
  // could take.
  if (!(seconds >= 0.0)) seconds = 0.0;
  constexpr double hour = 3600.0, day = 24 * hour, year = 365.25 * day;
  const auto two = [](std::uint64_t value) {
    std::string text = std::to_string(value);
    if (value < 10) text.insert(text.begin(), '0');
    return text;
  };
  // 3725 s gives 1:02:05, and 360000 s, exactly 100 hours, gives "4 days".
  if (seconds < 100 * hour) {
    const auto whole = static_cast<std::uint64_t>(seconds);
    const std::uint64_t hours = whole / 3600;
    const std::uint64_t minutes = whole / 60 % 60;
    const std::uint64_t secs = whole % 60;
    if (hours == 0) return std::to_string(minutes) + ":" + two(secs);
    return std::to_string(hours) + ":" + two(minutes) + ":" + two(secs);
  }
  if (seconds < 1000 * day) return std::to_string(static_cast<std::uint64_t>(seconds / day)) + " days";
  // Past what a 64-bit count of years holds, the text says so.
  if (seconds / year >= 1e18) return "more than 10^18 years";
  return std::to_string(static_cast<std::uint64_t>(seconds / year)) + " years";
}

std::string progress_line(std::size_t level, std::size_t levels, std::uint64_t done, std::uint64_t total,
                          double elapsed, double left) {
  return "mexquendel: level " + std::to_string(level) + " of " + std::to_string(levels) + ", " + std::to_string(done) +
         " of " + std::to_string(total) + " masks, " + duration_text(elapsed) + " elapsed, about " +
         duration_text(left) + " left";
}

}  // namespace mask_search
