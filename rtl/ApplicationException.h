// The application-level exception handler, as a hook that the lower layers can
// reach without knowing the application.
//
// Code that must not let an exception escape (destructors, callbacks from a
// foreign event loop) calls ApplicationHandleException with the exception it
// caught. When the application installed a handler (the window installs one
// that shows the message in its error box), the exception goes there;
// otherwise it is dropped. Neither function throws.
//
// Thread safety: install the handler once at start-up, before other threads
// run; calls may then come from any thread (the handler decides what to do).
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace rtl {

using TApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

// The installed handler; empty when none.
inline TApplicationExceptionHandler& ApplicationExceptionHandler() {
  static TApplicationExceptionHandler handler;
  return handler;
}

// Installs (or, with an empty function, removes) the handler; answers the old one.
inline TApplicationExceptionHandler SetApplicationExceptionHandler(
    TApplicationExceptionHandler handler) {
  return std::exchange(ApplicationExceptionHandler(), std::move(handler));
}

// Hands the exception to the installed handler; true when one took it. An
// exception thrown by the handler itself is swallowed.
inline bool ApplicationHandleException(std::exception_ptr error) noexcept {
  const TApplicationExceptionHandler& handler = ApplicationExceptionHandler();
  if (!handler || !error) return false;
  try {
    handler(std::move(error));
  } catch (...) {
  }
  return true;
}

}  // namespace rtl
