// Running the window's event handlers from Qt slots.
//
// No exception may cross the Qt event loop, so every slot that runs a handler
// goes through CallHandler: an exception that the handler lets out reaches
// HandleException, the application-level handler, which shows its message in
// the error box (an EAbort is silent, as the platform's silent exception).
//
// One nesting exists: code that writes a check box's state fires that box's
// change handler synchronously, inside the write. In the platform an exception
// of that nested handler leaves the write and ends the handler that wrote it.
// TNestedHandlerScope gives that behaviour: while one is alive, CallHandler
// keeps the first exception instead of showing it, and the scope rethrows it
// after the write (RethrowPending). A modal box suspends any scope
// (TSuspendNestedHandlers), so that handlers run from its event loop report to
// the error box as usual.
//
// Not thread-safe: handlers run on the user-interface thread only.
#pragma once

#include <exception>
#include <utility>

namespace app {

// Shows the exception's message in the error box (nothing for EAbort).
void HandleException(std::exception_ptr error) noexcept;

class TNestedHandlerScope {
 public:
  TNestedHandlerScope();
  ~TNestedHandlerScope();
  TNestedHandlerScope(const TNestedHandlerScope&) = delete;
  TNestedHandlerScope& operator=(const TNestedHandlerScope&) = delete;

  // Rethrows the exception a nested handler let out, if any.
  void RethrowPending();

  // The innermost live scope, or null.
  static TNestedHandlerScope* Current();
  // Keeps error (the first one only) for RethrowPending.
  void Keep(std::exception_ptr error) noexcept;

 private:
  TNestedHandlerScope* FOuter;
  std::exception_ptr FPending;
};

// Suspends the nested-handler scopes for its lifetime (modal boxes).
class TSuspendNestedHandlers {
 public:
  TSuspendNestedHandlers();
  ~TSuspendNestedHandlers();
  TSuspendNestedHandlers(const TSuspendNestedHandlers&) = delete;
  TSuspendNestedHandlers& operator=(const TSuspendNestedHandlers&) = delete;

 private:
  TNestedHandlerScope* FSaved;
};

// Runs handler(); an exception it lets out goes to the innermost nested scope
// when there is one, else to HandleException. Never throws.
template <class F>
void CallHandler(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (...) {
    if (TNestedHandlerScope* scope = TNestedHandlerScope::Current())
      scope->Keep(std::current_exception());
    else
      HandleException(std::current_exception());
  }
}

}  // namespace app
