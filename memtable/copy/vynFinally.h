// TvynFinally: runs a restoring step when a scope ends, on every way out.
//
// While an exception is already leaving the scope, a failure of the restoring
// step is swallowed: the first error is the one the caller sees. On a normal
// exit the step's own error reaches the caller.
#pragma once

#include <exception>
#include <utility>

namespace vyn {

template <class F>
class TvynFinally {
 public:
  explicit TvynFinally(F step) : FStep(std::move(step)), FUncaught(std::uncaught_exceptions()) {}
  TvynFinally(const TvynFinally&) = delete;
  TvynFinally& operator=(const TvynFinally&) = delete;
  ~TvynFinally() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FStep();
      } catch (...) {
      }
    } else {
      FStep();
    }
  }

 private:
  F FStep;
  int FUncaught;
};

// Runs `step`, ignoring any failure (steps whose failure must never matter).
template <class F>
void IgnoringErrors(F&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace vyn
