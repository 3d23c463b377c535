// Tests of the thread crew: every item done once by one worker, the start
// step on each worker's own thread, and a stop asked for while only the
// workers run.
#include "mask_search/thread_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using mask_search::ThreadCrew;

TEST(ThreadCrew, DoesEveryItemOnceWithTheMeansOfTheWorkerThatStartedThem) {
  for (const std::size_t workers : {1u, 2u, 7u}) {
    std::vector<std::thread::id> started(workers);
    std::vector<std::atomic<int>> done(1000);
    std::atomic<bool> foreign{false};
    ThreadCrew crew(
        workers,
        [&](std::size_t worker, std::size_t item) {
          if (started[worker] != std::this_thread::get_id()) foreign = true;
          ++done[item];
        },
        [&](std::size_t worker) { started[worker] = std::this_thread::get_id(); });
    ASSERT_EQ(crew.workers(), workers);
    for (const std::size_t run : {1u, 3u, 1000u}) {
      for (auto& item : done) item = 0;
      EXPECT_TRUE(crew.run_batch(done.size(), run, workers, nullptr));
      for (const auto& item : done) EXPECT_EQ(item, 1) << workers << " workers, runs of " << run;
    }
    EXPECT_FALSE(foreign) << workers;
    // Alone the calling thread works; otherwise only the crew's threads do.
    const std::size_t on_caller =
        static_cast<std::size_t>(std::count(started.begin(), started.end(), std::this_thread::get_id()));
    EXPECT_EQ(on_caller, workers == 1 ? 1u : 0u) << workers;
    EXPECT_EQ(std::set<std::thread::id>(started.begin(), started.end()).size(), workers) << workers;
  }
}

// The calling thread may use worker 0's means itself (a batch for one
// worker): every start step is done when the crew is made.
TEST(ThreadCrew, EveryStartStepIsDoneWhenTheCrewIsMade) {
  std::vector<std::atomic<bool>> started(4);
  ThreadCrew crew(
      4, [](std::size_t, std::size_t) {},
      [&](std::size_t worker) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started[worker] = true;
      });
  for (const auto& s : started) EXPECT_TRUE(s);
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
  std::atomic<std::size_t> done{0};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  ThreadCrew crew(4, [&](std::size_t, std::size_t) {
    while (!asked && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    ++done;
  });
  asked = false;
  EXPECT_FALSE(crew.run_batch(1000, 1, 4, stop_when_asked));
  EXPECT_TRUE(asked);
  EXPECT_LT(done, 1000u);  // the workers stop soon after their items
  // The next batch runs in full.
  done = 0;
  EXPECT_TRUE(crew.run_batch(100, 1, 4, nullptr));
  EXPECT_EQ(done, 100u);
  // Two of the four, then the calling thread alone.
  done = 0;
  EXPECT_TRUE(crew.run_batch(100, 7, 2, nullptr));
  EXPECT_TRUE(crew.run_batch(50, 7, 1, nullptr));
  EXPECT_EQ(done, 150u);
}

// Alone, the calling thread asks before every item.
std::size_t questions = 0;
bool stop_at_the_fourth_question() { return ++questions == 4; }

TEST(ThreadCrew, AloneItAsksBeforeEveryItem) {
  std::vector<std::size_t> done;
  ThreadCrew crew(1, [&](std::size_t, std::size_t item) { done.push_back(item); });
  questions = 0;
  EXPECT_FALSE(crew.run_batch(10, 1, 1, stop_at_the_fourth_question));
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
