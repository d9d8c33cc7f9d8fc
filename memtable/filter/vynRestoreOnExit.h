// TvynRestoreOnExit: puts a variable back to the value it had when the guard
// was made, on every way out of the scope (exceptions included). The filter
// test and the evaluator point a "record under test" slot at a record for the
// duration of one test and must leave it as they found it.
#pragma once

namespace vyn {

template <class T>
class TvynRestoreOnExit {
 public:
  explicit TvynRestoreOnExit(T& slot) : FSlot(slot), FSaved(slot) {}
  ~TvynRestoreOnExit() { FSlot = FSaved; }
  TvynRestoreOnExit(const TvynRestoreOnExit&) = delete;
  TvynRestoreOnExit& operator=(const TvynRestoreOnExit&) = delete;

 private:
  T& FSlot;
  T FSaved;
};

}  // namespace vyn
