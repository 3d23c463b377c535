// The interrupt of the host the MEX file is built for.
//
// Octave exports its interrupt state to compiled code (its quit.h): a SIGINT
// makes octave_interrupt_state positive, and octave_handle_signal, called with
// octave_signal_caught set, throws Octave's own interrupt exception, which
// ends the call as Ctrl-C ends any command. The symbols are declared weak, so
// that the MEX file still loads into an Octave that does not export them; it
// then sees no interrupt. Other hosts get no interrupt here.
#include "host/interrupt.h"

#include <cstdlib>

#include "host/raise_fault.h"
#include "mex.h"

namespace {

// The interrupt as a fault of the plug-in, "<plug-in>:interrupted", where
// the host cannot end the call with its own.
[[noreturn]] void end_interrupted() {
  host::raise_fault(mexFunctionName(), {"interrupted", "Interrupted"});
  std::abort();  // the host does not return from the raise
}

}  // namespace

#if defined(HAVE_OCTAVE) && defined(__GNUC__) && !defined(_WIN32)

#include <csignal>

extern "C" {
extern __attribute__((weak)) std::sig_atomic_t octave_interrupt_state;
extern __attribute__((weak)) volatile std::sig_atomic_t octave_signal_caught;
__attribute__((weak)) void octave_handle_signal();
}

namespace host {

bool interrupt_pending() { return &octave_interrupt_state != nullptr && octave_interrupt_state > 0; }

void raise_interrupt() {
  if (&octave_signal_caught != nullptr && octave_handle_signal != nullptr) {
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
