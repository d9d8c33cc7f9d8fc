// The application-level exception handler and the nested-handler scopes.
#include "app/Handlers.h"

#include <exception>

#include "app/MessageBox.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace app {
namespace {

// This is the innermost live scope. Scopes chain through FOuter as a stack, and
// TSuspendNestedHandlers sets it to null.
TNestedHandlerScope* GCurrentScope = nullptr;

// Rethrows to classify the error. EAbort is silent, rtl::Exception gives its Message,
// std::exception gives its UTF-8 what(), and anything else gives fixed text.
rtl::String MessageOf(std::exception_ptr error, bool& silent) {
  silent = false;
  try {
    std::rethrow_exception(error);
  } catch (const rtl::EAbort&) {
    silent = true;
    return {};
  } catch (const rtl::Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return rtl::FromUtf8(e.what());
  } catch (...) {
    return u"Unknown exception";
  }
}

}  // namespace

void HandleException(std::exception_ptr error) noexcept {
  if (!error) return;
  try {
    bool silent = false;
    rtl::String text = MessageOf(error, silent);
    if (!silent) ShowErrorBox(text);
  } catch (...) {
    // The error box itself failed; there is nobody left to tell.
  }
}

TNestedHandlerScope::TNestedHandlerScope() : FOuter(GCurrentScope) { GCurrentScope = this; }

// Scopes must end in the reverse order they began, as locals do, or the stack would be left
// pointing at a dead scope.
TNestedHandlerScope::~TNestedHandlerScope() { GCurrentScope = FOuter; }

TNestedHandlerScope* TNestedHandlerScope::Current() { return GCurrentScope; }

void TNestedHandlerScope::Keep(std::exception_ptr error) noexcept {
  // Only the first error is kept, and later ones are dropped.
  if (!FPending) FPending = std::move(error);
}

void TNestedHandlerScope::RethrowPending() {
  if (!FPending) return;
  // The pending error is cleared before the rethrow, so a second call does nothing.
  std::exception_ptr error = std::exchange(FPending, nullptr);
  std::rethrow_exception(error);
}

TSuspendNestedHandlers::TSuspendNestedHandlers() : FSaved(GCurrentScope) {
  GCurrentScope = nullptr;
}

TSuspendNestedHandlers::~TSuspendNestedHandlers() { GCurrentScope = FSaved; }

}  // namespace app
