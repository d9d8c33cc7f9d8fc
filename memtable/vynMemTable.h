// The memory-table engine, as a user includes it: the table component, its
// record store, indexes, field lists and shared types.
//
//   #include "memtable/vynMemTable.h"
//   vyn::TvynMemTable table(nullptr);
//   table.FieldDefs().Add(u"NAME", db::ftString, 20);
//   table.Open();
//   table.Append(); table.FieldByName(u"NAME")->SetAsString(u"J"); table.Post();
#pragma once

#include "dataset/Field.h"
#include "dataset/FieldClasses.h"
#include "dataset/FieldDefs.h"
#include "dataset/Fields.h"

#include "memtable/store/vynCommon.h"
#include "memtable/compare/vynFieldList.h"
#include "memtable/index/vynIndex.h"
#include "memtable/index/vynIndexes.h"
#include "memtable/vynMemResEng.h"
#include "memtable/table/vynMemTableClass.h"
#include "memtable/table/vynDeltaHandler.h"
#include "memtable/vynMemTypes.h"
