// A crew of worker threads that runs batches of work items: the items of a
// batch are shared out in runs of consecutive items, the calling thread waits
// and asks whether to stop, and the caller then takes the results in item
// order. With one worker no thread is started: the calling thread does the
// items itself. The workers run only what they are given; they call nothing
// of the host.
#ifndef TOOLBOX_THREAD_CREW_H
#define TOOLBOX_THREAD_CREW_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mask_search {

class ThreadCrew {
 public:
  // Does `item` of the batch with the means of `worker` (0 .. workers − 1).
  using Work = std::function<void(std::size_t worker, std::size_t item)>;
  // Does the `count` consecutive items from `first` on with the means of `worker`.
  using RunWork = std::function<void(std::size_t worker, std::size_t first, std::size_t count)>;
  // Does one step with the means of `worker`, on that worker's thread.
  using Step = std::function<void(std::size_t worker)>;

  // How often the calling thread asks whether to stop while workers run.
  static constexpr std::chrono::milliseconds poll_interval{20};
  // How long a worker that has done its part watches for the next batch
  // before it sleeps: the calling thread hands out a search's next level or
  // batch within microseconds, sooner than a sleeping thread wakes.
  static constexpr std::chrono::microseconds watch_interval{250};

  // Starts `workers` threads (none for one worker). A thread that the system
  // refuses leaves the crew with those already started, or with the calling
  // thread alone, which changes no result.
  explicit ThreadCrew(std::size_t workers);
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;
  // Ends and joins every thread, so that no way out leaves one running.
  ~ThreadCrew();

  std::size_t workers() const noexcept { return threads_.empty() ? 1 : threads_.size(); }

  // Starts threads between batches until the crew has `workers` (none where
  // it has as many already), as the constructor does.
  void grow(std::size_t workers);

  // Does items 0 .. count − 1 of `work` on the first `workers` workers (at
  // most workers(); 1: the calling thread alone, with the means of worker 0),
  // each taking runs of `run` consecutive items. `stop_requested` (null:
  // never) is asked on the calling thread: before every item when it works
  // alone; otherwise as soon as the workers start and then every
  // poll_interval until they are done. Once it says yes, every worker stops
  // after its item. Returns false when stopped so: items may then be left
  // undone, and the batch's results are not to be used.
  bool run_batch(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)(), const Work& work);

  // The same with the items handed to `work` a run at a time: a run of at
  // most `run` consecutive items in one call. Working alone, the calling
  // thread asks `stop_requested` as often as run_batch does, once for each
  // item of a run before it does the run; a batch stopped so is abandoned.
  bool run_batch_in_runs(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)(),
                         const RunWork& work);

  // Whether the batch under way is being stopped, for items long enough to
  // stop inside themselves; any thread may ask.
  bool stopping() const noexcept { return stop_.load(std::memory_order_relaxed); }

  // Makes `step` once for each of the first `workers` workers, on its own
  // thread (on the calling thread when the crew has none), and returns when
  // all are done.
  void run_on_each(std::size_t workers, const Step& step);

 private:
  struct Batch {
    const Work* work = nullptr;
    const RunWork* runs = nullptr;
    const Step* step = nullptr;
  };
  void start_batch(std::size_t count, std::size_t run, std::size_t workers, const Batch& batch);
  bool wait_batch(bool (*stop_requested)());
  // The next run of a worker: [begin, end), empty when the batch is done.
  bool claim(std::size_t count, std::size_t run, std::size_t& begin, std::size_t& end);
  // Returns once a batch after `seen` or the end is published, or after watch_interval.
  void watch(std::uint64_t seen) const;
  void serve(std::size_t worker, std::uint64_t seen);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint64_t generation_ = 0;  // batches handed out
  // generation_ and quit_ as last written under the lock, for a worker that
  // watches them for a moment before it sleeps.
  std::atomic<std::uint64_t> published_{0};
  std::atomic<bool> quitting_{false};
  Batch batch_;  // the batch's items, its runs, or its step for each worker
  std::size_t count_ = 0, run_ = 1, active_ = 0, running_ = 0;
  bool quit_ = false;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace mask_search

#endif
