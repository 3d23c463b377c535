// A fault found by a computation: the fixed message with which the gateway ends
// the call, once every scope of the computation has been left.
#ifndef TOOLBOX_FAULT_H
#define TOOLBOX_FAULT_H

namespace toolbox {

struct [[nodiscard]] Fault {
  const char* message = nullptr;  // null: no fault

  constexpr explicit operator bool() const noexcept { return message != nullptr; }
};

inline constexpr Fault no_fault{};

}  // namespace toolbox

#endif
