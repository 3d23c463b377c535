// Faults and warnings raised to the host under an identifier "<plug-in>:<reason>",
// so that a script can tell them apart (err.identifier) and switch a warning
// off alone (warning("off", id)).
//
// The message goes to the host as the argument of a "%s" format, never as the
// format itself: a message that holds a "%" is shown as it stands.
#ifndef TOOLBOX_RAISE_FAULT_H
#define TOOLBOX_RAISE_FAULT_H

#include <array>
#include <cstdio>

#include "host/fault.h"
#include "mex.h"

namespace host {

// "<plug-in>:<reason>" in a buffer of the caller's scope. A plain array, so
// that nothing is left to destroy when the host ends the call at the raise.
struct Identifier {
  std::array<char, 64> text{};
};

inline Identifier identifier(const char* plugin, const char* reason) {
  Identifier id;
  std::snprintf(id.text.data(), id.text.size(), "%s:%s", plugin, reason);
  return id;
}

// Ends the call with the fault; the host does not return from it.
inline void raise_fault(const char* plugin, host::Fault fault) {
  const Identifier id = identifier(plugin, fault.reason);
  mexErrMsgIdAndTxt(id.text.data(), "%s", fault.message);
}

// The name that the host's own refusals (work memory, the interrupt) carry:
// the plug-in's name as the host calls it, or the name of the function that
// a gateway serves while a CalledFunction of it lives. One MEX file may
// serve several m-functions; its refusals belong to the one called.
namespace detail {
inline const char* called_function = nullptr;
}

inline const char* fault_owner() {
  return detail::called_function != nullptr ? detail::called_function : mexFunctionName();
}

class CalledFunction {
 public:
  explicit CalledFunction(const char* name) : previous_(detail::called_function) { detail::called_function = name; }
  ~CalledFunction() { detail::called_function = previous_; }
  CalledFunction(const CalledFunction&) = delete;
  CalledFunction& operator=(const CalledFunction&) = delete;

 private:
  const char* previous_;
};

inline void raise_warning(const char* plugin, const char* reason, const char* text) {
  const Identifier id = identifier(plugin, reason);
  mexWarnMsgIdAndTxt(id.text.data(), "%s", text);
}

}  // namespace host

#endif
