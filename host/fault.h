// A fault found by a computation: the fixed message with which the gateway ends
// the call, once every scope of the computation has been left, and its reason.
// The gateway raises it under the identifier "<plug-in>:<reason>", so that a
// shared check gives each plug-in that uses it an identifier of its own.
#ifndef TOOLBOX_HOST_FAULT_H
#define TOOLBOX_HOST_FAULT_H

namespace host {

struct [[nodiscard]] Fault {
  const char* reason = nullptr;   // the identifier's part after the plug-in's name, in lowerCamelCase
  const char* message = nullptr;  // null: no fault

  constexpr Fault() noexcept = default;
  // Both parts always: a fault written as its message alone does not compile.
  constexpr Fault(const char* fault_reason, const char* fault_message) noexcept
      : reason(fault_reason), message(fault_message) {}

  constexpr explicit operator bool() const noexcept { return message != nullptr; }
};

inline constexpr Fault no_fault{};

}  // namespace host

#endif
