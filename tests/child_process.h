// A piece of a test run in a forked child process, waited for with a deadline:
// for limits, affinity and signals that must not touch the test binary itself.
#ifndef TOOLBOX_TESTS_CHILD_PROCESS_H
#define TOOLBOX_TESTS_CHILD_PROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// Runs `work` in a forked child and returns the text it hands back, or a note
// that it did not end normally; a child still running at the deadline is killed.
inline std::string in_child_with_deadline(const std::function<std::string()>& work,
                                          std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  int ends[2];
  if (::pipe(ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(ends[0]);
    std::string said;
    try {
      said = work();
    } catch (const std::exception& e) {
      said = std::string("exception: ") + e.what();
    }
    for (std::string_view rest = said; !rest.empty();) {
      const ssize_t n = ::write(ends[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);  // no destructor of the parent's objects runs twice
  }
  ::close(ends[1]);
  const auto end = std::chrono::steady_clock::now() + deadline;
  const auto left_ms = [&end] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  };
  std::string said;
  bool late = false;
  for (;;) {
    pollfd ready{ends[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, left_ms());
    if (polled == 0) {
      late = true;
      break;
    }
    if (polled < 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  pid_t waited = 0;
  while (!late && (waited = ::waitpid(child, &status, WNOHANG)) == 0) {
    if (left_ms() == 0) {
      late = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (late) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return "the child did not end by its deadline: " + said;
  }
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not end normally: " + said;
  return said;
}

// Waits for `child` to end, at most `deadline`; kills it then. False when it
// had to be killed.
inline bool wait_with_deadline(pid_t child, int& status, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const pid_t waited = ::waitpid(child, &status, WNOHANG);
    if (waited == child || (waited < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return false;
}

}  // namespace testing_support

#endif
