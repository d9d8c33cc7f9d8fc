// TvynMasterDataLink: the link of a memory table to its master dataset.
//
// The platform's master link (dataset/DataLink.h) holds the data source and the
// master field names, resolves the names into the master's field objects while
// the master is open and decides when the detail must follow. This class only
// routes its two notifications to the detail table's virtual operations
// MasterChanged and MasterDisabled (vynMemTableMasterDetail.cpp).
//
// Ownership: created and owned by its table, which it never outlives. It refers
// to, but does not own, the data source; a source that is destroyed first
// leaves the link without a source (DataSource() null).
#pragma once

#include "dataset/DataLink.h"

namespace vyn {

class TvynCustomMemTable;

class TvynMasterDataLink : public db::TMasterDataLink {
 public:
  explicit TvynMasterDataLink(TvynCustomMemTable* ADetail);
  TvynCustomMemTable* Detail() const { return FDetail; }

 private:
  TvynCustomMemTable* FDetail;
};

}  // namespace vyn
