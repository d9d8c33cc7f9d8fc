// Field lookups of the filter parser answered by a dataset.
#include "dataset/ExprParserDataSet.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldClasses.h"

namespace db {

const TExprFieldInfo* TDataSetExprFieldSource::FindField(const rtl::String& name) const {
  TField* field = FDataSet.FindField(name);
  if (field == nullptr) return nullptr;
  // Each call appends a new info, even for a field asked for before; the deque keeps pointers
  // returned by earlier calls valid while it grows.
  TExprFieldInfo& info = FInfos.emplace_back();
  info.FieldName = field->FieldName();
  info.DataType = field->DataType();
  info.Size = field->Size();
  info.FieldNo = field->FieldNo();
  info.FieldKind = field->FieldKind();
  // Precision is filled only when the field object is a TBCDField; other fields keep 0.
  if (auto* bcd = dynamic_cast<const TBCDField*>(field)) info.Precision = bcd->Precision();
  return &info;
}

}  // namespace db
