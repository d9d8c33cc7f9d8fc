// TDataSet: construction, opening and closing, states, filtering properties,
// and the base answers of the optional protocol (locate, lookup, blobs).
// The buffer ring, navigation, editing, bookmarks, fields and events live in
// the DataSet*.cpp files beside this one.
#include "dataset/DataSet.h"

#include <cstring>

#include "dataset/DataLink.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"
#include "dataset/IndexDefs.h"
#include "rtl/Stream.h"

namespace db {

// The member initializer list builds FFieldDefList from FFieldDefs.get(), so FFieldDefs must stay
// declared before FFieldDefList in the class.
TDataSet::TDataSet(rtl::TComponent* owner)
    : rtl::TComponent(owner),
      FFields(std::make_unique<TFields>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFieldDefList(std::make_unique<TFieldDefList>(FFieldDefs.get())),
      FIndexDefs(std::make_unique<TIndexDefs>(this)) {
  // Each later update of the field definitions re-runs the virtual InternalInitFieldDefs, so a
  // descendant's override is the one reached.
  FFieldDefs->OnUpdate = [this] { InternalInitFieldDefs(); };
}

TDataSet::~TDataSet() {
  // Marks the component as being destroyed; SetActive checks IsDestroying and then skips the
  // BeforeClose and AfterClose hooks.
  Destroying();
  // A descendant closes itself in its own destructor (its InternalClose and
  // FreeRecordBuffer are gone by now); here only the base state is dropped.
  FState = dsInactive;
  FBuffers.clear();
  // Iterates a copy because detaching a source may remove it from FDataSources during the loop.
  std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) source->SetDataSet(nullptr);
  FFields->Clear();
}

void TDataSet::Loaded() {
  rtl::TComponent::Loaded();
  // Completes an Active value stored while loading, once streaming has finished.
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::SetActive(bool value) {
  // During loading the requested value is only remembered; Loaded applies it later.
  if (Loading()) {
    FStreamedActive = value;
    return;
  }
  if (Active() == value) return;
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor();
    } catch (...) {
      FState = dsInactive;
      CloseCursor();
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    // AfterScroll fires only when the ring holds an active record.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!IsDestroying()) DoBeforeClose();
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  // Sampled before InternalOpen: true only when no fields existed beforehand.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  ClearBuffers();
  UpdateBufferCount();
  FBOF = true;
}

void TDataSet::CloseCursor() {
  FBlockReadSize = 0;
  FInternalOpenComplete = false;
  ClearBuffers();
  // The buffers are released before InternalClose, while the descendant's cursor is still open.
  SetBufListSize(0);
  FBufferCount = 0;
  InternalClose();
  FDefaultFields = false;
}

void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  FState = value;
  // Every real state change clears the modified flag and tells the data sources through
  // deUpdateState.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = FState;
  FState = value;
  // The counter is raised without sending any event; RestoreState lowers it again.
  ++FTempStateCount;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  FState = value;
  // The guard keeps an unmatched RestoreState from driving the counter below zero.
  if (FTempStateCount > 0) --FTempStateCount;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::SetFilter(const String& value) { FFilterText = value; }

void TDataSet::SetFiltered(bool value) { FFiltered = value; }

void TDataSet::SetFilterOptions(TFilterOptions value) { FFilterOptions = value; }

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) { FOnFilterRecord = value; }

void TDataSet::SetBlockReadSize(int value) {
  if (value > 0) {
    CheckActive();
    // A positive size needs an open dataset and enters dsBlockRead; a size of 0 or less leaves
    // dsBlockRead only when that state is current. The stored size is clamped, so -3 becomes 0.
    SetState(dsBlockRead);
  } else if (FState == dsBlockRead) {
    SetState(dsBrowse);
  }
  FBlockReadSize = value > 0 ? value : 0;
}

bool TDataSet::FindRecord(bool restart, bool goForward) { return false; }

bool TDataSet::Locate(const String& keyFields, const rtl::Variant& keyValues,
                      TLocateOptions options) {
  DatabaseError(SNotSupported, this);
}

rtl::Variant TDataSet::Lookup(const String& keyFields, const rtl::Variant& keyValues,
                              const String& resultFields) {
  DatabaseError(SNotSupported, this);
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) { return false; }

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {}

std::unique_ptr<rtl::TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return nullptr;
}

int TDataSet::Translate(const char* src, char* dest, bool toOem) {
  if (src == nullptr) return 0;
  size_t n = std::strlen(src);
  // Copies the terminator too (n + 1 bytes). memmove tolerates overlap, and a null dest or
  // in-place call copies nothing; the result is the length without the terminator.
  if (dest != nullptr && dest != src) std::memmove(dest, src, n + 1);
  return static_cast<int>(n);
}

void TDataSet::Notification(rtl::TComponent* component, rtl::TOperation operation) {
  rtl::TComponent::Notification(component, operation);
}

int TDataSet::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) {
  // Without knowledge of the bookmark bytes only presence can be ordered.
  if (b1.empty() || b2.empty()) return static_cast<int>(!b1.empty()) - static_cast<int>(!b2.empty());
  return 0;
}

}  // namespace db
