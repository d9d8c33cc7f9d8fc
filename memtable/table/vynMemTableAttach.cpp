// TvynCustomMemTable, attached tables: a table shares the record store of
// another table (AttachedTo) or owns a store of its own.
//
// Attachments are one level deep: a table either owns its store or uses the
// store of exactly one owning table. A table that owns its store sits in slot 0
// of it (TableID 0); an attached table sits in the first free slot of the
// owner's store, which selects its bookmark slot in every record.
//
// Leaving a store never leaves a table without one: every path that takes a
// table out of a store (re-attaching, detaching, the owner's destruction, a
// failed attach) hands it a fresh store of its own before returning, so that
// FCommon never refers to a store that is gone.
#include "dataset/Field.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"

namespace vyn {

void TvynCustomMemTable::TakeOwnStore() {
  if (FCommon != nullptr) FCommon->DeAttachTable(this);
  FAttachedTo = nullptr;
  FOwnCommon = std::make_unique<TvynCommon>(this);
  FCommon = FOwnCommon.get();
  FCommon->AttachTable(this);
  FIndexes->Clear();  // keeps (and empties) the row-order index
  FCurIndex = FIndexes->RowOrderIndex();
}

void TvynCustomMemTable::ReleaseStoreUsers() {
  if (FAttachedTo == nullptr && FCommon != nullptr) FCommon->DeAttachAllTables(this);
}

void TvynCustomMemTable::SetAttachedTo(TvynCustomMemTable* Value) {
  if (Value == FAttachedTo) return;
  if (Value == this) throw EMemTableError(SCantAttachToSelf);
  Close();
  // The engine's own indexes belong to the relation with the store being left.
  // Deleting one may take another with it (a dependant); IndexRemoved clears
  // each reference, so every slot is read when its turn comes. A borrowed group
  // index is the user's and is only forgotten.
  ReleaseGroupIndex();
  for (TvynIndex* TvynCustomMemTable::*slot :
       {&TvynCustomMemTable::FSortIndex, &TvynCustomMemTable::FDetailIndex,
        &TvynCustomMemTable::FRangeIndex})
    if (this->*slot != nullptr) FIndexes->DeleteIndex(this->*slot);

  if (FAttachedTo != nullptr) TakeOwnStore();
  if (Value == nullptr) return;
  if (Value->FAttachedTo != nullptr) throw EMemTableError(SCantAttachToAttachment);

  // The own store goes; the tables attached to it get stores of their own.
  ReleaseStoreUsers();
  FCommon->DeAttachTable(this);
  FCommon = nullptr;
  FOwnCommon.reset();
  try {
    Value->FCommon->AttachTable(this);
  } catch (...) {
    TakeOwnStore();
    throw;
  }
  FCommon = Value->FCommon;
  FAttachedTo = Value;
  Value->FreeNotification(this);
  FIndexes->Clear();
  FCurIndex = FIndexes->RowOrderIndex();
  CopyStructureFrom(Value);
}

void TvynCustomMemTable::CopyStructureFrom(TvynCustomMemTable* Value) {
  if (Designing() && !Value->Active()) {
    try {
      Value->InternalInitFieldDefs();
    } catch (...) {
      // The definitions stay as they are; the table opens against the owner's anyway.
    }
  }
  FieldDefs().Clear();
  for (int i = 0; i < Value->FieldDefs().Count(); ++i) {
    const db::TFieldDef* def = Value->FieldDefs().Items(i);
    FieldDefs().Add(def->Name(), def->DataType(), def->Size(), def->Required());
  }
  if (Designing()) return;
  for (db::TField* field : Value->Fields()) {
    if (FindField(field->FullName()) != nullptr) continue;
    if (db::TField* made = CreateFieldAs(field, false)) CopyFieldProperties(field, made);
  }
}

}  // namespace vyn
