// TFDQuery: the rows of the query text SQL().
//
// Opening runs the first statement of SQL().Text() (it must return columns).
// Changing the text of an open query closes it; the next opening runs the new
// text.
#pragma once

#include "phrasedb/FDDataSet.h"
#include "rtl/StringList.h"

namespace phrasedb {

class TFDQuery : public TFDDataSet {
 public:
  explicit TFDQuery(rtl::TComponent* owner = nullptr);
  ~TFDQuery() override;

  rtl::String ClassName() const override { return u"TFDQuery"; }

  rtl::TStringList& SQL() { return FSQL; }
  const rtl::TStringList& SQL() const { return FSQL; }

 protected:
  rtl::String SelectText() override;

 private:
  rtl::TStringList FSQL;
};

}  // namespace phrasedb
