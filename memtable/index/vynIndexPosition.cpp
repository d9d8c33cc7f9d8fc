// TvynIndex::PositionOf: where a given record's reference sits. See vynIndex.h.
//
// Upkeep (an edit, a delete, the undo of either) asks for a record's position
// once per index and change. In a large index the locator answers that with a
// hash look-up that misses the caches twice (bucket, node) and then pays the
// same on every insert and erase to stay current; a sorted index already knows
// where a record's key lies from its key prefixes, and the leaf the descent
// reaches is the one the erase that follows touches anyway.
#include <cstddef>

#include "memtable/index/vynIndex.h"
#include "memtable/store/vynCommon.h"

namespace vyn {

std::ptrdiff_t TvynIndex::PositionByKey(PvynRecord record) const {
  if (!FSorted || FDirty || FRowOrder || FType != mtitSorted || record == nullptr ||
      record->Data == nullptr || FReferences.empty() || !FReferences.KeysValid())
    return TvynReferenceList::kNotInStretch;
  TvynCommon& common = FHost->Common();
  // The references' keys were made by FKeyPrefix; they stand for the order only
  // while it still describes the list (else a search sets it up again first).
  if (!FKeyPrefix.Usable() || !FKeyPrefix.SetUpFor(common, FIndexFieldList))
    return TvynReferenceList::kNotInStretch;
  if (record != FPositionRecord || FReferences.Edits() != FPositionEdits) {
    FPositionKey = FKeyPrefix.Of(common, record);
    FPositionRecord = record;
    FPositionEdits = FReferences.Edits();
  }
  return FReferences.FindKeyed(FPositionKey, record, kKeyStretchScan);
}

int TvynIndex::PositionOf(PvynRecord record) const {
  if (FKeySkips > 0) {
    --FKeySkips;
  } else {
    const std::ptrdiff_t at = PositionByKey(record);
    if (at >= 0) {
      // Found by key: once as many finds as a quarter of the list went past the
      // locator, its upkeep has cost more than making it again would.
      if (FReferences.LocatorOn() && ++FKeyFinds > FReferences.size() / 4) {
        FReferences.ReleaseLocator();
        FKeyFinds = 0;
      }
      return static_cast<int>(at);
    }
    if (at == TvynReferenceList::kLongStretch) FKeySkips = kSkipAfterLongStretch - 1;
  }
  FKeyFinds = 0;
  return static_cast<int>(FReferences.Find(record));
}

}  // namespace vyn
