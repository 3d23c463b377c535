// The worker threads of the level search (mask_search/thread_crew.h). The
// items of a batch are of about equal cost, so a shared counter spreads them
// as evenly as a task library would, with no dependency.
#include "mask_search/thread_crew.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace mask_search {

ThreadCrew::ThreadCrew(std::size_t workers, Work work, Start start) : work_(std::move(work)), start_(std::move(start)) {
  if (workers > 1) {
    threads_.reserve(workers);
    try {
      for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { serve(w); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the work is cut the same way.
    }
    // Every worker's means are ready before the calling thread may use those
    // of worker 0 itself.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return ready_ == threads_.size(); });
  }
  if (threads_.empty() && start_) start_(0);
}

ThreadCrew::~ThreadCrew() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ThreadCrew::run_batch(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)()) {
  const auto asked = [stop_requested] { return stop_requested != nullptr && stop_requested(); };
  if (threads_.empty() || workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (asked()) return false;
      work_(0, i);
    }
    return true;
  }
  {
    const std::lock_guard lock(mutex_);
    count_ = count;
    run_ = std::max<std::size_t>(run, 1);
    active_ = std::min(workers, threads_.size());
    next_.store(0, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    running_ = threads_.size();
    ++generation_;
  }
  wake_.notify_all();
  bool stopped = false;
  std::unique_lock lock(mutex_);
  while (running_ != 0) {
    if (!stopped) {
      lock.unlock();
      stopped = asked();
      if (stopped) stop_.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    done_.wait_for(lock, poll_interval, [this] { return running_ == 0; });
  }
  return !stopped;
}

void ThreadCrew::serve(std::size_t worker) {
  if (start_) start_(worker);
  {
    const std::lock_guard lock(mutex_);
    ++ready_;
  }
  done_.notify_all();
  std::uint64_t seen = 0;
  while (true) {
    std::size_t count = 0, run = 1;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      count = worker < active_ ? count_ : 0;  // a worker beyond those asked for sits the batch out
      run = run_;
    }
    while (count != 0 && !stop_.load(std::memory_order_relaxed)) {
      const std::size_t begin = next_.fetch_add(run, std::memory_order_relaxed);
      if (begin >= count) break;
      const std::size_t end = std::min(begin + run, count);
      for (std::size_t i = begin; i < end && !stop_.load(std::memory_order_relaxed); ++i) work_(worker, i);
    }
    // What the items wrote reaches the calling thread through the lock.
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace mask_search
