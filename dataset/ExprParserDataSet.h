// Binding of TExprParser to a dataset's fields.
//
// TDataSetExprFieldSource answers the parser's field lookups from a TDataSet
// (by name, the framework's case-insensitive lookup). TDataSetExprParser is
// the parser made straight from a dataset, a filter text and filter options.
// The source caches one TExprFieldInfo per field it was asked for; the infos
// live as long as the source. Neither keeps the dataset beyond its own life.
#pragma once

#include <deque>

#include "dataset/ExprParser.h"

namespace db {

class TDataSet;

class TDataSetExprFieldSource : public TExprFieldSource {
 public:
  explicit TDataSetExprFieldSource(const TDataSet& dataSet) : FDataSet(dataSet) {}
  const TExprFieldInfo* FindField(const rtl::String& name) const override;

 private:
  const TDataSet& FDataSet;
  mutable std::deque<TExprFieldInfo> FInfos;  // deque: earlier answers stay valid
};

class TDataSetExprParser : public TExprParser {
 public:
  TDataSetExprParser(const TDataSet& dataSet, rtl::StringView text, TFilterOptions options,
                     const TFieldMap& fieldMap = FilterFieldMap(),
                     const rtl::TFormatSettings& fs = rtl::FormatSettings())
      : TExprParser(TDataSetExprFieldSource(dataSet), text, options, fieldMap, fs) {}
};

}  // namespace db
