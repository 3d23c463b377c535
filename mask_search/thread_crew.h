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
  // Prepares the means of `worker` on the thread that will use them, once,
  // before its first item.
  using Start = std::function<void(std::size_t worker)>;

  // How often the calling thread asks whether to stop while workers run.
  static constexpr std::chrono::milliseconds poll_interval{20};

  // Starts `workers` threads (none for one worker) and returns once each has
  // made its start step. A thread that the system refuses leaves the crew
  // with those already started, or with the calling thread alone, which
  // changes no result.
  ThreadCrew(std::size_t workers, Work work, Start start = {});
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;
  // Ends and joins every thread, so that no way out leaves one running.
  ~ThreadCrew();

  std::size_t workers() const noexcept { return threads_.empty() ? 1 : threads_.size(); }

  // Does items 0 .. count − 1 on the first `workers` workers (at most
  // workers(); 1: the calling thread alone, with the means of worker 0), each
  // taking runs of `run` consecutive items. `stop_requested` (null: never) is
  // asked on the calling thread: before every item when it works alone;
  // otherwise as soon as the workers start and then every poll_interval until
  // they are done. Once it says yes, every worker stops after its item.
  // Returns false when stopped so, with some items not done.
  bool run_batch(std::size_t count, std::size_t run, std::size_t workers, bool (*stop_requested)());

 private:
  void serve(std::size_t worker);

  Work work_;
  Start start_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint64_t generation_ = 0;  // batches handed out
  std::size_t count_ = 0, run_ = 1, active_ = 0, running_ = 0;
  std::size_t ready_ = 0;  // workers whose start step is done
  bool quit_ = false;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace mask_search

#endif
