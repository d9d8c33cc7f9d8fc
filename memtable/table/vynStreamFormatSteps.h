// TvynStreamFormatSteps: what a memory table knows of a stream format.
//
// A table saves and loads only through a stream format component, which lives
// in the layer above (streamformats/, TvynCustomStreamFormat and its binary
// format). Includes flow downward only, so the table cannot see that class;
// instead the format derives from this abstract component and the table calls
// the pipeline steps below, in this order:
//
//   save: BeginRun(stream); PrepareSave; RunSave; CompleteSave; EndRun
//   load: BeginRun(stream); PrepareLoad; RunLoad; CompleteLoad; EndRun
//
// Why an abstract base rather than a forward-declared format class: the table
// has to call virtual steps, and a forward declaration gives no way to call
// anything; this interface keeps the calls type-checked without pulling the
// format layer (or its flag sets) into memtable. Everything else about formats
// — flags, field maps, the bytes — stays in streamformats/.
//
// Ownership: the table refers to formats, it never owns one. A format registers
// for free notification when a table references it (see the table's
// SetDefaultFormat and friends), and the table drops every reference to a
// format that is destroyed.
//
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/Component.h"

namespace rtl {
class TStream;
}
namespace db {
class TField;
}

namespace vyn {

class TvynCustomMemTable;

// TvynMemTableStorageType and the OnSave/OnLoad event types live in vynMemTypes.h /
// vynMemTableClass.h.

class TvynStreamFormatSteps : public rtl::TComponent {
 public:
  using rtl::TComponent::TComponent;

  // Remembers the caller's stream for one run; EndRun forgets it (and any work
  // stream) again. EndRun must not throw.
  virtual void BeginRun(rtl::TStream* Stream) = 0;
  virtual void EndRun() noexcept = 0;

  // True when a file save should append to an existing file (sfSaveAppend).
  virtual bool WantsAppend() const = 0;

  virtual void PrepareSave(TvynCustomMemTable* Table) = 0;
  virtual void RunSave(TvynCustomMemTable* Table) = 0;
  virtual void CompleteSave(TvynCustomMemTable* Table) = 0;

  virtual void PrepareLoad(TvynCustomMemTable* Table) = 0;
  virtual void RunLoad(TvynCustomMemTable* Table) = 0;
  virtual void CompleteLoad(TvynCustomMemTable* Table) = 0;
};

}  // namespace vyn
