// TFDGUIxWaitCursor: the component that shows the user interface's wait cursor
// while the data-access layer runs a long operation (connecting, opening a
// dataset, executing a statement).
//
// This layer includes no user-interface code: the window assigns OnWaitCursor,
// and the layer calls it with true when an operation starts and with false when
// it ends. Operations nest (a dataset that connects its connection while it
// opens); only the outermost start and end reach the hook. The hook of the most
// recently created wait cursor that still exists is used; without one, nothing
// is shown.
//
// Provider names the user-interface toolkit ("FMX", "VCL", "Console"); it is
// kept for the window's settings and does not change what the hook does.
//
// Not thread-safe: data access runs on the user-interface thread.
#pragma once

#include <functional>

#include "rtl/Component.h"

namespace phrasedb {

class TFDGUIxWaitCursor : public rtl::TComponent {
 public:
  explicit TFDGUIxWaitCursor(rtl::TComponent* owner = nullptr);
  ~TFDGUIxWaitCursor() override;

  rtl::String ClassName() const override { return u"TFDGUIxWaitCursor"; }

  const rtl::String& Provider() const { return FProvider; }
  void SetProvider(const rtl::String& value) { FProvider = value; }

  // Called with true when a long operation starts, false when it ends.
  std::function<void(bool busy)> OnWaitCursor;

  // The wait cursor in charge, or null.
  static TFDGUIxWaitCursor* Current();

 private:
  rtl::String FProvider = u"FMX";
};

// Shows the wait cursor for its lifetime (outermost scope only); the end is
// reported on every way out, exceptions included. A hook that throws is
// ignored: a cursor must never stop a data operation.
class TFDWaitCursorScope {
 public:
  TFDWaitCursorScope();
  ~TFDWaitCursorScope();
  TFDWaitCursorScope(const TFDWaitCursorScope&) = delete;
  TFDWaitCursorScope& operator=(const TFDWaitCursorScope&) = delete;
};

}  // namespace phrasedb
