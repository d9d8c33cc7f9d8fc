// The window's two boxes: the simple message box that handlers show and the
// application's error box that shows an exception no handler caught.
//
// Each goes through one replaceable function, so that tests record the texts
// instead of opening modal dialogs. The defaults show a modal QMessageBox (the
// message box: the text, one OK button, no icon; the error box: the text with
// the critical icon) and return when the user closes it.
//
// Not thread-safe: boxes belong to the user-interface thread.
#pragma once

#include <functional>

#include "rtl/StringTypes.h"

namespace app {

using TBoxFunction = std::function<void(const rtl::String& text)>;

// Shows text in the simple message box; returns when it is closed.
void ShowMessage(const rtl::String& text);
// Shows text in the application's error box; returns when it is closed.
void ShowErrorBox(const rtl::String& text);

// Replace the functions behind the boxes and answer the previous ones; an
// empty function restores the default dialog.
TBoxFunction SetMessageBoxFunction(TBoxFunction function);
TBoxFunction SetErrorBoxFunction(TBoxFunction function);

// Replaces both boxes for its lifetime and restores the previous functions.
class TBoxOverride {
 public:
  TBoxOverride(TBoxFunction message, TBoxFunction error);
  ~TBoxOverride();
  TBoxOverride(const TBoxOverride&) = delete;
  TBoxOverride& operator=(const TBoxOverride&) = delete;

 private:
  TBoxFunction FPreviousMessage;
  TBoxFunction FPreviousError;
};

}  // namespace app
