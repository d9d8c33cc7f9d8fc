// TFDQuery: the query text and running it.
#include "phrasedb/FDQuery.h"

#include "dataset/FieldDefs.h"

namespace phrasedb {

TFDQuery::TFDQuery(rtl::TComponent* owner) : TFDDataSet(owner) {
  // A new text closes the query: its rows and fields belong to the old one.
  FSQL.OnChange = [this](rtl::TStrings&) {
    if (Active()) Close();
    FieldDefs().SetUpdated(false);
  };
}

TFDQuery::~TFDQuery() {
  FSQL.OnChange = nullptr;
  Destroying();
  Close();
}

rtl::String TFDQuery::SelectText() { return FSQL.Text(); }

}  // namespace phrasedb
