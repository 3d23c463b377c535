// The worker threads of the level search (mask_search/thread_crew.h). The
// items of a batch are of about equal cost, so a shared counter spreads them
// as evenly as a task library would, with no dependency.
#include "mask_search/thread_crew.h"

#include <algorithm>
#include <system_error>

namespace mask_search {

ThreadCrew::ThreadCrew(std::size_t workers) { grow(workers); }

void ThreadCrew::grow(std::size_t workers) {
  if (workers <= 1 || workers <= threads_.size()) return;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    generation = generation_;  // a new thread waits for the next batch
  }
  threads_.reserve(workers);
  try {
    for (std::size_t w = threads_.size(); w < workers; ++w)
      threads_.emplace_back([this, w, generation] { serve(w, generation); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the work is cut the same way.
  }
}

ThreadCrew::~ThreadCrew() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    quitting_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ThreadCrew::start_batch(std::size_t count, std::size_t run, std::size_t workers, const Batch& batch) {
  {
    const std::lock_guard lock(mutex_);
    batch_ = batch;
    count_ = count;
    run_ = std::max<std::size_t>(run, 1);
    active_ = std::min(workers, threads_.size());
    next_.store(0, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    running_ = threads_.size();
    ++generation_;
    published_.store(generation_, std::memory_order_relaxed);
  }
  wake_.notify_all();
}

bool ThreadCrew::wait_batch(bool (*stop_requested)()) {
  // Asked once as the batch starts, however soon the workers end it, then
  // every poll_interval until they have.
  bool stopped = false;
  std::unique_lock lock(mutex_);
  do {
    if (!stopped) {
      lock.unlock();
      stopped = stop_requested != nullptr && stop_requested();
      if (stopped) stop_.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    done_.wait_for(lock, poll_interval, [this] { return running_ == 0; });
  } while (running_ != 0);
  return !stopped;
}

bool ThreadCrew::run_batch(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)(),
                           const Work& work) {
  const auto asked = [stop_requested] { return stop_requested != nullptr && stop_requested(); };
  if (threads_.empty() || workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (asked()) return false;
      work(0, i);
    }
    return true;
  }
  if (count == 0) return true;
  start_batch(count, run, workers, {&work, nullptr, nullptr});
  return wait_batch(stop_requested);
}

bool ThreadCrew::run_batch_in_runs(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)(),
                                   const RunWork& work) {
  run = std::max<std::size_t>(run, 1);
  if (threads_.empty() || workers <= 1) {
    // Asked once for each item of a run before the run, as often as
    // run_batch asks: a stop abandons the batch, whose items are then not
    // taken, so the items done before it do not matter.
    for (std::size_t i = 0; i < count; i += run) {
      const std::size_t items = std::min(run, count - i);
      for (std::size_t j = 0; j < items; ++j)
        if (stop_requested != nullptr && stop_requested()) return false;
      work(0, i, items);
    }
    return true;
  }
  if (count == 0) return true;
  start_batch(count, run, workers, {nullptr, &work, nullptr});
  return wait_batch(stop_requested);
}

void ThreadCrew::run_on_each(std::size_t workers, const Step& step) {
  if (threads_.empty()) {
    if (workers > 0) step(0);
    return;
  }
  start_batch(0, 1, workers, {nullptr, nullptr, &step});
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

bool ThreadCrew::claim(std::size_t count, std::size_t run, std::size_t& begin, std::size_t& end) {
  // Runs of `run` items while every active worker can still have one; past
  // that the items left shared out evenly, so that the workers end together.
  // A batch of at most one run per worker is cut into runs of `run` alone,
  // which its workers then do side by side.
  const bool even_tail = count > run * active_;
  std::size_t next = next_.load(std::memory_order_relaxed);
  std::size_t take = 0;
  do {
    if (next >= count) return false;
    const std::size_t left = count - next;
    take = even_tail ? std::min(run, (left + active_ - 1) / active_) : std::min(run, left);
  } while (!next_.compare_exchange_weak(next, next + take, std::memory_order_relaxed));
  begin = next;
  end = next + take;
  return true;
}

void ThreadCrew::watch(std::uint64_t seen) const {
  // Only a hint: what the batch is, is read under the lock afterwards.
  const auto until = std::chrono::steady_clock::now() + watch_interval;
  while (published_.load(std::memory_order_relaxed) == seen && !quitting_.load(std::memory_order_relaxed)) {
    std::this_thread::yield();
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

void ThreadCrew::serve(std::size_t worker, std::uint64_t seen) {
  while (true) {
    Batch batch;
    std::size_t count = 0, run = 1;
    watch(seen);
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      // A worker beyond those asked for sits the batch out.
      if (worker < active_) {
        batch = batch_;
        count = count_;
      }
      run = run_;
    }
    if (batch.step != nullptr) (*batch.step)(worker);
    std::size_t begin = 0, end = 0;
    while ((batch.work != nullptr || batch.runs != nullptr) && !stop_.load(std::memory_order_relaxed) &&
           claim(count, run, begin, end)) {
      if (batch.runs != nullptr) {
        (*batch.runs)(worker, begin, end - begin);
        continue;
      }
      for (std::size_t i = begin; i < end && !stop_.load(std::memory_order_relaxed); ++i) (*batch.work)(worker, i);
    }
    // What the items wrote reaches the calling thread through the lock.
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace mask_search
