// The user's interrupt (Ctrl-C), and a signal on which the host stops (in
// Octave SIGTERM, SIGHUP, SIGQUIT), as the host keeps them: whether one is
// pending, and ending the call with it, so that it reaches the caller as the
// host's own response does after any other command.
//
// Only the gateway's thread may ask or raise; once an interrupt has been
// found pending the call must raise it. A host that offers no interrupt to
// compiled code has none pending ever.
#ifndef TOOLBOX_INTERRUPT_H
#define TOOLBOX_INTERRUPT_H

namespace host {

bool interrupt_pending();
// Ends the call with the pending interrupt or stop. The caller has released
// every block and left nothing to undo.
[[noreturn]] void raise_interrupt();

}  // namespace host

#endif
