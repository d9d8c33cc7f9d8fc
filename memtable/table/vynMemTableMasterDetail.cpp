// TvynCustomMemTable, master/detail: the table follows the current record of a
// master dataset and shows only its records whose key fields hold the master's
// current values.
//
// The pieces:
//  - the master link (TvynMasterDataLink, owned): data source, master field
//    names, and the master's field objects while the master is open;
//  - the key fields: DetailFields, or, when that is empty, the fields of the
//    current index (IndexFieldNames);
//  - the detail key record, FKeyBuffers[3]: the master's values in the key
//    fields; key fields beyond the master fields stay null;
//  - the detail index "__MT__DETAIL_" (FDetailIndex, owned by the index set): a
//    sorted index on the key fields with mtcoIgnoreNullKey, based on the index
//    that was current when it was made, whose range start and end are both the
//    detail key record, so it holds exactly the matching records (a null key
//    value matches every record value).
//
// The detail index lives from the first master change with key fields until the
// relation changes (FMasterDetailRelationChanged: DetailFields or
// IndexFieldNames set, the table opened), the master loses its fields
// (MasterFields cleared, or no master fields resolve), or the table is
// re-attached. Closing the master leaves the last range in place.
#include <algorithm>
#include <memory>

#include "dataset/DBError.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/StrUtils.h"
#include "rtl/Variant.h"

namespace vyn {

TvynMasterDataLink::TvynMasterDataLink(TvynCustomMemTable* ADetail)
    : db::TMasterDataLink(ADetail), FDetail(ADetail) {
  OnMasterChange = [this] { FDetail->MasterChanged(); };
  OnMasterDisable = [this] { FDetail->MasterDisabled(); };
}

// --- properties ------------------------------------------------------------------------------

void TvynCustomMemTable::SetMasterSource(db::TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value))
    db::DatabaseError(SSelfReferencingMasterDetail, this);
  FMasterLink->SetDataSource(Value);
  if (Active()) {
    BuildDetailIndexList();
    MasterChanged();
  }
}

void TvynCustomMemTable::SetMasterFields(const rtl::String& Value) {
  FMasterLink->SetFieldNames(Value);
  if (!Active()) return;
  BuildDetailIndexList();
  // No master fields, no relation: the last detail range goes with it (a closed
  // master, by contrast, leaves it in place).
  if (rtl::Trim(Value).empty()) RemoveDetailIndex();
}

void TvynCustomMemTable::SetDetailFields(const rtl::String& Value) {
  FDetailFields = Value;
  FMasterDetailRelationChanged = true;
  if (Active()) {
    BuildDetailIndexList();
    MasterChanged();
  }
}

bool TvynCustomMemTable::IsMasterDetailActive() const {
  if (!FMasterLinkUsed || MasterSource() == nullptr || MasterFields().empty()) return false;
  return FDetailIndexList.Count() > 0 ||
         (FCurIndex != nullptr && FCurIndex->IndexFieldList().Count() > 0);
}

void TvynCustomMemTable::BuildDetailIndexList() {
  FDetailIndexList.Clear();
  if (!rtl::Trim(FDetailFields).empty()) FDetailIndexList.Build(this, FDetailFields);
}

// --- following the master --------------------------------------------------------------------

std::vector<db::TField*> TvynCustomMemTable::DetailKeyFields() const {
  std::vector<db::TField*> keys;
  if (FDetailIndexList.Count() > 0) {
    for (int i = 0; i < FDetailIndexList.Count(); ++i) keys.push_back(FDetailIndexList.Fields(i));
    return keys;
  }
  // The detail index keeps the fields it was made on while the relation stands
  // (a sort on top of it changes the current index, not the relation).
  const TvynIndex* index =
      FDetailIndex != nullptr && !FMasterDetailRelationChanged ? FDetailIndex : FCurIndex;
  if (index == nullptr) return keys;
  const TvynFieldList& list = index->IndexFieldList();
  for (int i = 0; i < list.PrimaryCount(); ++i) keys.push_back(list.Fields(i));
  return keys;
}

void TvynCustomMemTable::MasterChanged() {
  if (!FIsOpen) return;
  const std::vector<db::TField*>& master = FMasterLink->Fields();
  if (master.empty()) {
    RemoveDetailIndex();
    return;
  }
  const std::vector<db::TField*> keys = DetailKeyFields();
  if (keys.empty()) {
    RemoveDetailIndex();
    return;
  }
  if (FKeyBuffers[3] == nullptr) FKeyBuffers[3] = FCommon->_InternalAllocRecord();
  const size_t n = std::min(master.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    PopulateField(FKeyBuffers[3], keys[i], i < n ? master[i]->AsVariant() : rtl::Null());
  ApplyDetailRange();
  First();
}

void TvynCustomMemTable::MasterDisabled() {
  if (!FIsOpen) return;
  UpdateIsFiltered();
  First();
}

void TvynCustomMemTable::ApplyDetailRange() {
  if (FMasterDetailRelationChanged) RemoveDetailIndex();
  bool created = false;
  if (FDetailIndex == nullptr) {
    const rtl::String& fields = FDetailIndexList.Count() > 0 ? FDetailFields : FIndexFieldNames;
    TvynMemTableCompareOptions options;
    options.Include(mtcoIgnoreNullKey);
    auto index = std::make_unique<TvynIndex>(FCurIndex, kDetailIndexName, this, fields, options,
                                             mtitSorted);
    TvynIndex* detail = index.release();
    FIndexes->AddIndex(detail);
    FDetailIndex = detail;
    FMasterDetailRelationChanged = false;
    created = true;
  }
  FDetailIndex->SetRangeStartKey(FKeyBuffers[3]);
  FDetailIndex->SetRangeEndKey(FKeyBuffers[3]);
  FDetailIndex->Rebuild();
  FDetailIndex->RebuildDepending();
  if (created) {
    SwitchToIndex(FDetailIndex);
  } else if (Active()) {
    // The current index (the detail index or one on top of it) holds other
    // records now; the caller moves to the first of them.
    FRecNo = std::min(FRecNo, FCurIndex->Count() - 1);
    CursorPosChanged();
  }
}

void TvynCustomMemTable::RemoveDetailIndex() {
  if (FDetailIndex == nullptr) return;
  FIndexes->DeleteIndex(FDetailIndex);  // IndexRemoved clears FDetailIndex
  FDetailIndex = nullptr;
  if (Active()) First();
}

void TvynCustomMemTable::CopyMasterValues() {
  if (!FMasterLink->Active()) return;
  const std::vector<db::TField*>& master = FMasterLink->Fields();
  if (master.empty()) return;
  const std::vector<db::TField*> keys = DetailKeyFields();
  const size_t n = std::min(master.size(), keys.size());
  for (size_t i = 0; i < n; ++i) keys[i]->SetAsVariant(master[i]->AsVariant());
}

}  // namespace vyn
