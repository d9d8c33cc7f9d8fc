// The choice count: a process-wide count of the changes that can alter which
// index answers a key search through an index set (TvynIndexes::Search). It is
// bumped by every change of a field list's entries or options (any list: the
// searched list and every index's own list are field lists), by every change of
// an index's state that the choice reads (sorted, dirty, filtered, filter
// function or parser, range, admitted update statuses), by the creation and
// destruction of indexes and field lists, and by every change of the indexes a
// set holds.
//
// Contract: a choice made while the count read c, looked up again while it
// still reads c, for the same searched list object, the same current index and
// the same state of the table's OnFilterIndex event (a table member with no
// hook, so checked on each search), is the choice the search would make again.
// Bumps that change nothing only cost a fresh choice.
//
// Threads: a relaxed atomic. A change and the searches that depend on it run
// under the same table's store lock, which orders them; a bump from another
// table only makes a search choose afresh.
#pragma once

#include <atomic>
#include <cstdint>

namespace vyn {

inline std::atomic<uint64_t> gvynChoiceChanges{0};

inline void NoteChoiceChange() { gvynChoiceChanges.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t ChoiceChanges() { return gvynChoiceChanges.load(std::memory_order_relaxed); }

// A member that bumps the count whenever the object holding it is made, copied
// or assigned, so that the holder's copy operations can stay the compiler's.
struct TvynChoiceNote {
  TvynChoiceNote() { NoteChoiceChange(); }
  TvynChoiceNote(const TvynChoiceNote&) { NoteChoiceChange(); }
  TvynChoiceNote& operator=(const TvynChoiceNote&) {
    NoteChoiceChange();
    return *this;
  }
};

}  // namespace vyn
