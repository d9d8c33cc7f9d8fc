// The wait cursor in charge and the nesting of long operations.
#include "phrasedb/FDWaitCursor.h"

#include <algorithm>
#include <vector>

namespace phrasedb {

namespace {

// Live wait cursors, oldest first; the last one is in charge.
std::vector<TFDGUIxWaitCursor*>& Registry() {
  static std::vector<TFDGUIxWaitCursor*> registry;
  return registry;
}

int gDepth = 0;
TFDGUIxWaitCursor* gShowing = nullptr;  // the cursor told "busy", until told "idle"

void Notify(TFDGUIxWaitCursor* cursor, bool busy) {
  if (cursor == nullptr || !cursor->OnWaitCursor) return;
  try {
    cursor->OnWaitCursor(busy);
  } catch (...) {
    // A cursor that cannot be shown must not stop the data operation.
  }
}

}  // namespace

TFDGUIxWaitCursor::TFDGUIxWaitCursor(rtl::TComponent* owner) : rtl::TComponent(owner) {
  Registry().push_back(this);
}

TFDGUIxWaitCursor::~TFDGUIxWaitCursor() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  if (gShowing == this) gShowing = nullptr;
}

TFDGUIxWaitCursor* TFDGUIxWaitCursor::Current() {
  auto& r = Registry();
  return r.empty() ? nullptr : r.back();
}

TFDWaitCursorScope::TFDWaitCursorScope() {
  if (gDepth++ == 0) {
    gShowing = TFDGUIxWaitCursor::Current();
    Notify(gShowing, true);
  }
}

TFDWaitCursorScope::~TFDWaitCursorScope() {
  if (--gDepth == 0) {
    Notify(gShowing, false);
    gShowing = nullptr;
  }
}

}  // namespace phrasedb
