// Shared enumerations and small types of the dataset framework.
//
// Both sides of the framework use these: the dataset (record buffers, states,
// bookmarks, data events) and the fields (field kinds). The ordinals are the
// platform's and some are part of stored formats or of a dataset's protocol
// with its descendants (get modes, get results, bookmark flags), so they must
// never change.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Set.h"

namespace db {

// What a dataset is doing; decides which record buffer field access works on.
enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

// States in which the active buffer holds a record being edited.
inline constexpr bool IsEditMode(TDataSetState s) {
  return s == dsEdit || s == dsInsert || s == dsSetKey;
}

// Direction of a record fetch (GetRecord).
enum TGetMode : uint8_t { gmCurrent = 0, gmNext = 1, gmPrior = 2 };

// Outcome of a record fetch.
enum TGetResult : uint8_t { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };

// What a record buffer stands for: a fetched record, a placeholder before the
// first / after the last record (new records at the ends), or an inserted one.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

// Notifications a dataset sends to its data sources and data links.
enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange
};

enum TUpdateStatus : uint8_t {
  usUnmodified = 0,
  usModified = 1,
  usInserted = 2,
  usDeleted = 3
};
using TUpdateStatusSet = rtl::TSet<TUpdateStatus>;

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = rtl::TSet<TLocateOption>;

enum TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = rtl::TSet<TFilterOption>;

enum TResyncModeItem : uint8_t { rmExact, rmCenter };
using TResyncMode = rtl::TSet<TResyncModeItem>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

enum TUpdateMode : uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };

enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };

// Answer of an OnPostError / OnEditError / OnDeleteError handler.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

// Where a field's value comes from.
enum TFieldKind : uint8_t {
  fkData,
  fkCalculated,
  fkLookup,
  fkInternalCalc,
  fkAggregate
};
using TFieldKinds = rtl::TSet<TFieldKind>;

// A bookmark: BookmarkSize() bytes whose meaning belongs to the dataset that
// made it. Empty = no bookmark.
using TBookmark = std::vector<uint8_t>;

// One record buffer of a dataset; its size and layout belong to the dataset.
using TRecordBuffer = uint8_t*;

}  // namespace db
