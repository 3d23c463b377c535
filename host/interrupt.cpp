// The interrupt of the host the MEX file is built for.
//
// Octave exports its interrupt state to compiled code (its quit.h): a SIGINT
// makes octave_interrupt_state positive, and octave_handle_signal, called with
// octave_signal_caught set, throws Octave's own interrupt exception, which
// ends the call as Ctrl-C ends any command. The symbols are declared weak, so
// that the MEX file still loads into an Octave that does not export them; it
// then sees no interrupt. Other hosts get no interrupt here.
//
// Octave 7 stops on SIGTERM, SIGHUP and SIGQUIT, but only when it next looks
// at its signals, after the command: its signal thread sets only
// octave_signal_caught, as it does for every signal it catches (SIGCHLD,
// SIGUSR1, ...), and keeps which signal it was to itself. So where that flag
// is set, the question whether an interrupt is pending does what Octave's own
// octave_quit does between statements: it clears the flag and lets
// octave_handle_signal respond. To a signal it passes over (a warning at
// most) it returns; to a stop it prints "fatal: caught signal ... --
// stopping myself...", saves the workspace where Octave's settings say so
// and throws its exit exception. That exception is held, the search stops as
// for Ctrl-C, and raising the interrupt throws it on, once every block is
// released: the caller's cleanup runs and Octave exits, as after any command.
#include "host/interrupt.h"

#include <cstdlib>

#include "host/progress.h"
#include "host/raise_fault.h"
#include "mex.h"

namespace {

// The interrupt as a fault of the plug-in, "<plug-in>:interrupted", where
// the host cannot end the call with its own.
[[noreturn]] void end_interrupted() {
  host::raise_fault(host::fault_owner(), {"interrupted", "Interrupted"});
  std::abort();  // the host does not return from the raise
}

}  // namespace

#if defined(HAVE_OCTAVE) && defined(__GNUC__) && !defined(_WIN32)

#include <csignal>
#include <exception>

extern "C" {
extern __attribute__((weak)) std::sig_atomic_t octave_interrupt_state;
extern __attribute__((weak)) volatile std::sig_atomic_t octave_signal_caught;
__attribute__((weak)) void octave_handle_signal();
}

namespace {

// Octave's response to a signal, thrown while the search was under way and
// held until the call can end with it.
std::exception_ptr held_response;

bool signals_exported() { return &octave_signal_caught != nullptr && octave_handle_signal != nullptr; }

}  // namespace

namespace host {

bool interrupt_pending() {
  if (&octave_interrupt_state == nullptr) return false;
  if (octave_interrupt_state > 0 || held_response) return true;
  if (!signals_exported() || octave_signal_caught == 0) return false;
  // What Octave prints in response starts on a line of its own.
  end_progress();
  octave_signal_caught = 0;
  try {
    octave_handle_signal();
  } catch (...) {
    held_response = std::current_exception();
    return true;
  }
  return octave_interrupt_state > 0;
}

void raise_interrupt() {
  if (held_response) {
    const std::exception_ptr response = held_response;
    held_response = nullptr;
    std::rethrow_exception(response);
  }
  if (signals_exported()) {
    octave_signal_caught = 1;
    octave_handle_signal();
  }
  // Octave handled the interrupt without ending the call: end it plainly.
  end_interrupted();
}

}  // namespace host

#else

namespace host {

bool interrupt_pending() { return false; }

void raise_interrupt() { end_interrupted(); }

}  // namespace host

#endif
