// Tests of the thread crew: every item done once by one of the workers asked
// for, a step on each worker's own thread, and a stop asked for while only
// the workers run.
#include "mask_search/thread_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <set>
#include <thread>
#include <vector>

namespace {

using mask_search::ThreadCrew;

TEST(ThreadCrew, DoesEveryItemOnceOnTheWorkersAskedFor) {
  for (const std::size_t workers : {1u, 2u, 7u}) {
    ThreadCrew crew(workers);
    ASSERT_EQ(crew.workers(), workers);
    std::vector<std::thread::id> threads(workers);
    crew.run_on_each(workers, [&](std::size_t worker) { threads[worker] = std::this_thread::get_id(); });
    // Alone the calling thread works; otherwise only the crew's threads do, each its own.
    const auto on_caller =
        static_cast<std::size_t>(std::count(threads.begin(), threads.end(), std::this_thread::get_id()));
    EXPECT_EQ(on_caller, workers == 1 ? 1u : 0u) << workers;
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), workers) << workers;

    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> done(1000);
    for (const std::size_t asked : {workers, std::size_t{2}, std::size_t{1}}) {
      for (const std::size_t run : {1u, 3u, 1000u}) {
        for (auto& item : done) item = 0;
        std::atomic<bool> foreign{false};
        EXPECT_TRUE(crew.run_batch(done.size(), run, asked, nullptr, [&](std::size_t worker, std::size_t item) {
          const bool mine = asked <= 1 || workers == 1
                                ? worker == 0 && std::this_thread::get_id() == caller
                                : worker < asked && threads[worker] == std::this_thread::get_id();
          if (!mine) foreign = true;
          ++done[item];
        }));
        for (const auto& item : done)
          EXPECT_EQ(item, 1) << workers << " workers, " << asked << " asked, runs of " << run;
        EXPECT_FALSE(foreign) << workers << " workers, " << asked << " asked";
        // The same batch handed out a run at a time: runs of at most `run` items.
        for (auto& item : done) item = 0;
        std::atomic<bool> long_run{false};
        EXPECT_TRUE(crew.run_batch_in_runs(done.size(), run, asked, nullptr,
                                           [&](std::size_t, std::size_t first, std::size_t count) {
                                             if (count == 0 || count > run) long_run = true;
                                             for (std::size_t i = first; i < first + count; ++i) ++done[i];
                                           }));
        for (const auto& item : done)
          EXPECT_EQ(item, 1) << workers << " workers, " << asked << " asked, in runs of " << run;
        EXPECT_FALSE(long_run) << workers << " workers, runs of " << run;
      }
    }
  }
}

// A crew grown between batches: the new workers wait for the next batch and
// take their part of it.
TEST(ThreadCrew, GrowsBetweenBatches) {
  ThreadCrew crew(1);
  std::vector<std::atomic<int>> done(300);
  EXPECT_TRUE(crew.run_batch(100, 1, 1, nullptr, [&](std::size_t, std::size_t item) { ++done[item]; }));
  crew.grow(3);
  EXPECT_EQ(crew.workers(), 3u);
  std::vector<std::thread::id> threads(3);
  crew.run_on_each(3, [&](std::size_t worker) { threads[worker] = std::this_thread::get_id(); });
  EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 3u);
  EXPECT_TRUE(crew.run_batch(300, 7, 3, nullptr, [&](std::size_t, std::size_t item) { ++done[item]; }));
  crew.grow(2);  // no fewer
  EXPECT_EQ(crew.workers(), 3u);
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i < 100 ? 2 : 1) << i;
}

// A stop that arrives while the workers are busy with a batch: every item
// waits until the calling thread has been asked, so a crew that asks only
// between batches would never stop this one (the items give up after 10 s).
std::atomic<bool> asked{false};
bool stop_when_asked() {
  asked = true;
  return true;
}

TEST(ThreadCrew, AStopAskedForWhileOnlyTheWorkersRunEndsTheBatch) {
  ThreadCrew crew(4);
  std::atomic<std::size_t> done{0};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  asked = false;
  EXPECT_FALSE(crew.run_batch(1000, 1, 4, stop_when_asked, [&](std::size_t, std::size_t) {
    while (!asked && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    ++done;
  }));
  EXPECT_TRUE(asked);
  EXPECT_LT(done, 1000u);  // the workers stop soon after their items
  // The next batch runs in full.
  done = 0;
  EXPECT_TRUE(crew.run_batch(100, 1, 4, nullptr, [&](std::size_t, std::size_t) { ++done; }));
  EXPECT_EQ(done, 100u);
}

// Alone, the calling thread asks before every item.
std::size_t questions = 0;
bool stop_at_the_fourth_question() { return ++questions == 4; }

TEST(ThreadCrew, AloneItAsksBeforeEveryItem) {
  std::vector<std::size_t> done;
  ThreadCrew crew(1);
  questions = 0;
  EXPECT_FALSE(crew.run_batch(10, 1, 1, stop_at_the_fourth_question,
                              [&](std::size_t, std::size_t item) { done.push_back(item); }));
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2}));
  // A run at a time it asks as often, once for each item of a run before the run.
  for (const std::size_t run : {1u, 3u, 4u}) {
    done.clear();
    questions = 0;
    EXPECT_FALSE(crew.run_batch_in_runs(10, run, 1, stop_at_the_fourth_question,
                                        [&](std::size_t, std::size_t first, std::size_t count) {
                                          for (std::size_t i = first; i < first + count; ++i) done.push_back(i);
                                        }));
    EXPECT_EQ(questions, 4u) << run;
    EXPECT_EQ(done.size(), run == 4 ? 0u : 3u) << run;
  }
}

}  // namespace
