// A one-record dataset for field tests: it keeps each field's native value bytes
// (absent = null) and serves blob streams over them, so that the field classes can
// be exercised without a cursor. It runs OnValidate and sends field-change events
// as a real dataset's SetFieldData does.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "rtl/Stream.h"

namespace fieldtest {

class OneRecordDataSet : public db::TDataSet {
 public:
  explicit OneRecordDataSet(rtl::TComponent* owner = nullptr) : db::TDataSet(owner) {}
  ~OneRecordDataSet() override { DestroyFields(); }

  // Native bytes per field; a missing entry is null.
  std::map<const db::TField*, std::vector<uint8_t>> values;

  bool GetFieldData(db::TField* field, void* buffer, bool) override {
    auto it = values.find(field);
    if (it == values.end()) return false;
    if (buffer && !field->IsBlob()) std::memcpy(buffer, it->second.data(), it->second.size());
    return true;
  }

  void SetFieldData(db::TField* field, const void* buffer, bool) override {
    field->Validate(buffer);
    if (!buffer) {
      values.erase(field);
    } else {
      auto* p = static_cast<const uint8_t*>(buffer);
      values[field].assign(p, p + field->DataSize());
    }
    DataEvent(db::deFieldChange, reinterpret_cast<intptr_t>(field));
  }

  std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField* field, db::TBlobStreamMode mode) override {
    return std::make_unique<BlobStream>(this, field, mode);
  }

  // The raw stored bytes of a field ("" for null).
  std::string Raw(const db::TField* f) const {
    auto it = values.find(f);
    return it == values.end() ? std::string() : std::string(it->second.begin(), it->second.end());
  }

 private:
  // Loads the value on creation; stores it back on destruction when written
  // (an empty value becomes null).
  class BlobStream : public rtl::TMemoryStream {
   public:
    BlobStream(OneRecordDataSet* ds, db::TField* f, db::TBlobStreamMode mode) : FDs(ds), FField(f) {
      if (mode == db::bmWrite) {
        FModified = true;
      } else {
        auto it = ds->values.find(f);
        if (it != ds->values.end() && !it->second.empty())
          WriteBufferRaw(it->second.data(), static_cast<int64_t>(it->second.size()));
        Seek(0, rtl::soBeginning);
      }
    }
    ~BlobStream() override {
      if (!FModified) return;
      if (Size() == 0) FDs->values.erase(FField);
      else FDs->values[FField].assign(Memory(), Memory() + Size());
    }
    int64_t Write(const void* buffer, int64_t count) override {
      FModified = true;
      return TMemoryStream::Write(buffer, count);
    }

   private:
    void WriteBufferRaw(const void* p, int64_t n) { TMemoryStream::Write(p, n); }
    OneRecordDataSet* FDs;
    db::TField* FField;
    bool FModified = false;
  };
};

}  // namespace fieldtest
