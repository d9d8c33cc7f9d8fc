// TvynExprParser: the platform parser bound to a memory table, plus Evaluate.
#include "memtable/filter/vynExprParser.h"

#include "dataset/ExprParserDataSet.h"
#include "memtable/filter/vynExprNodes.h"
#include "memtable/table/vynMemTableClass.h"
#include "rtl/StrUtils.h"

namespace vyn {

// The program is compiled from FilterData(), the buffer built by the base parser, which is
// constructed before FProgram, so that buffer exists when it is read.
TvynExprParser::TvynExprParser(TvynCustomMemTable* DataSet, rtl::StringView Text,
                               db::TFilterOptions Options)
    : db::TExprParser(db::TDataSetExprFieldSource(*DataSet), Text, Options,
                      db::FilterFieldMap(), DataSet->FormatSettings()),
      FDataSet(DataSet),
      FProgram(std::make_unique<expr::TvynExprProgram>(FilterData(), DataSet)) {}

TvynExprParser::~TvynExprParser() = default;

bool TvynExprParser::Evaluate() {
  // Evaluates against whatever record the table currently overrides with; if that is null, fields
  // are read through the table.
  return FProgram->Evaluate(FDataSet->OverrideActiveRecordBuffer());
}

bool TvynExprParser::Evaluate(PvynRecord record) {
  // The common one-comparison filter reads the record itself and nothing else.
  bool result = false;
  if (FProgram->TryDirect(record, result)) return result;
  // Restores the previous override on return and also when Evaluate throws, for example on an
  // unknown field, so the table never keeps pointing at `record`.
  struct Restore {
    TvynCustomMemTable* table;
    PvynRecord saved;
    ~Restore() { table->SetOverrideActiveRecordBuffer(saved); }
  } restore{FDataSet, FDataSet->OverrideActiveRecordBuffer()};
  // Set only after the old value is captured, so fields read during evaluation see `record`.
  FDataSet->SetOverrideActiveRecordBuffer(record);
  return FProgram->Evaluate(record);
}

bool TvynExprParser::TryDirect(PvynRecord record, bool& result) {
  return FProgram->TryDirect(record, result);
}

void TvynExprParser::Prefetch(PvynRecord record) const { FProgram->Prefetch(record); }

rtl::String TrimFilterText(rtl::StringView text) { return rtl::Trim(text); }

}  // namespace vyn
