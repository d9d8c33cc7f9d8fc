// The bulk load (records built straight in the store when nothing observes
// them one by one) against the general load (Append, field writes, Post),
// which a do-nothing BeforePost handler forces on a twin table.
//
// Both twins load the same phrase table under the same options and starting
// state; afterwards everything a caller could look at must be equal: every
// stored record (header, fixed bytes, out-of-line values), the free entries,
// the store's counters and modified flags, every index's order and state, the
// cursor, the load's counters, the blob fields' modified marks, and the
// outcome of a load that fails. The rows mix what the shortcuts cut and what
// they cannot take (text that is not well-formed UTF-8 goes the general way
// in the middle of a bulk load).
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "copy/LoadTestFields.h"
#include "copy/StoredRecordBytes.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/PhraseDbFixture.h"
#include "rtl/CodePage.h"
#include "rtl/StrUtils.h"

namespace phrasetest {
namespace {

using namespace std::string_literals;

std::vector<PhraseRow> MixedRows() {
  const std::string e2 = "\xC3\xA9", c3 = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x98\x80";
  std::string every(256, '\0');
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<char>(i);
  return {
      {"J", "d1", "phrase one", 1.5, "\x89PNG\0\x01"s},
      {std::string(19, 'a') + e2, std::string(9, 'b') + c3, std::string(28, 'c') + emoji, -0.0,
       std::nullopt},
      {std::nullopt, "d3", "", std::nullopt, ""s},
      // Not well-formed UTF-8: this record takes the general path.
      {"ab\xFF", "d4", "overlong \xC0\xAF", 1e308, "p4"s},
      {"K", "d1", std::string(11, 'w') + emoji + "tail", 5e-324, every},
      {"J", "d6", "\xE7\xB7\xA8\xE8\x99\x9F" + std::string(10, 'z') + emoji, -2.25,
       std::string(70000, 'x')},
      {"", "", "last", std::nullopt, std::nullopt},
  };
}

// What a caller can see of a table, one line per item.
std::vector<std::string> WholeTable(vyn::TvynMemTable& t) {
  std::vector<std::string> out;
  auto put = [&out](std::string line) { out.push_back(std::move(line)); };
  put("state " + std::to_string(t.State()) + " tablestate " + std::to_string(t.TableState()) +
      " modified " + std::to_string(t.Modified()) + " recno " + std::to_string(t.RecNo()) +
      " bof " + std::to_string(t.Bof()) + " eof " + std::to_string(t.Eof()) + " count " +
      std::to_string(t.RecordCount()) + " loadcount " + std::to_string(t.LoadCount()) +
      " complete " + std::to_string(t.LoadedCompletely()) + " filtered " +
      std::to_string(t.Filtered()) + " controls " + std::to_string(t.ControlsDisabled()) +
      " ignorereadonly " + std::to_string(t.IgnoreReadOnly()));
  for (db::TField* f : t.Fields())
    if (auto* b = dynamic_cast<db::TBlobField*>(f))
      put(rtl::ToUtf8(f->FieldName()) + " modified " + std::to_string(b->Modified()));

  vyn::TvynCommon& c = t.Common();
  put("store entries " + std::to_string(c.RecordCount()) + " free " +
      std::to_string(c.DeletedRecordCount()) + " next id " + std::to_string(c.RecordID()) +
      " next unique " + std::to_string(c.UniqueRecordID()) + " data modified " +
      std::to_string(c.IsDataModified()) + " autoinc " + std::to_string(c.AutoIncMax()) +
      " deleted " + std::to_string(c.DeletedCount()));
  std::string flags = "modified flags ";
  for (int i = 0; i < c.FieldCount(); ++i) flags += c.GetModifiedFlag(i) ? '1' : '0';
  put(flags);
  for (int k = 0; k < c.RecordCount(); ++k) {
    vyn::PvynRecord r = c.Records(k);
    if (r == nullptr) {
      put("entry " + std::to_string(k) + " empty");
      continue;
    }
    std::string line = "entry " + std::to_string(k) + " no " + std::to_string(r->RecordNo) +
                       " id " + std::to_string(r->RecordID) + " unique " +
                       std::to_string(r->UniqueRecordID) + " flag " + std::to_string(r->Flag) +
                       " status " + std::to_string(r->UpdateStatus) + " level " +
                       std::to_string(r->TransactionLevel) + " tag " + std::to_string(r->Tag) +
                       " versions " + std::to_string(r->PrevRecordVersion != nullptr) + " bytes ";
    line += StoredRecordBytes(c, r->Data);
    put(line);
  }
  for (int n = 0; n < t.Indexes().Count(); ++n) {
    vyn::TvynIndex* index = t.Indexes().GetIndex(n);
    std::string line = "index " + rtl::ToUtf8(index->Name()) + " dirty " +
                       std::to_string(index->IsDirty()) + " order";
    for (int i = 0; i < index->Count(); ++i)
      line += " " + std::to_string(index->Reference(i)->UniqueRecordID);
    put(line);
  }
  // Last, since walking moves the cursor: every value as the fields read it.
  for (t.First(); !t.Eof(); t.Next()) {
    std::string line = "record";
    for (db::TField* f : t.Fields()) {
      line += " | ";
      if (f->IsNull()) line += "<null>";
      else if (f->DataType() == db::ftFloat) line += std::to_string(std::bit_cast<uint64_t>(f->AsFloat()));
      else if (f->IsBlob()) line += static_cast<db::TBlobField*>(f)->GetBlobBytes();
      else line += rtl::ToUtf8(f->AsString());
    }
    put(line);
  }
  return out;
}

struct LoadCase {
  const char* Name;
  vyn::TvynMemTableCopyTableOptions Options;
  const char16_t* Mapping;
  // Run on each twin before the load (after it is opened when Open is set).
  bool Open;
  std::function<void(vyn::TvynMemTable&)> Before;
};

class BulkLoadTest : public PhraseDbTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    saved = rtl::AnsiCodePageName();
    rtl::SetAnsiCodePage(GetParam());
  }
  void TearDown() override { rtl::SetAnsiCodePage(saved.c_str()); }

  vyn::TvynMemTable* MakeTwin(const std::u16string& name) {
    auto* m = new vyn::TvynMemTable(&Form);
    m->SetName(name);
    AddLoadTestFields(m, Form);
    auto* num = new db::TFloatField(&Form);
    num->SetFieldName(u"NUM");
    num->SetDataSet(m);
    return m;
  }

  // Four records, the second and third deleted: the store has free entries.
  static void RecordsWithGaps(vyn::TvynMemTable& t) {
    for (const char16_t* dno : {u"old1", u"old2", u"old3", u"old4"}) {
      t.Append();
      t.FieldByName(u"DNO")->SetAsString(dno);
      t.FieldByName(u"PICT1")->SetAsString(u"old picture");
      t.Post();
    }
    t.First();
    t.Next();
    t.Delete();
    t.Delete();
  }

  std::string saved;
};

TEST_P(BulkLoadTest, TheBulkLoadLeavesWhatTheGeneralLoadLeaves) {
  MakePhraseDb(MixedRows());
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* source = MakeTable(connection);

  const std::vector<LoadCase> cases = {
      {"the window's options", {vyn::mtcpoWideStringUTF8}, u"", false, nullptr},
      {"no options", {}, u"", false, nullptr},
      {"a mapping", {vyn::mtcpoWideStringUTF8}, u"DNO=PHRASE;PICT2=PICT1;WIDE=PHRASE", false,
       nullptr},
      {"a load limit", {vyn::mtcpoWideStringUTF8}, u"", false,
       [](vyn::TvynMemTable& t) { t.SetLoadLimit(3); }},
      {"appended to records with free entries", {vyn::mtcpoAppend, vyn::mtcpoWideStringUTF8},
       u"WIDE=DNO", true, RecordsWithGaps},
      {"versioning, appended", {vyn::mtcpoAppend}, u"", true,
       [](vyn::TvynMemTable& t) {
         t.SetEnableVersioning(true);
         RecordsWithGaps(t);
       }},
      {"values out of line", {vyn::mtcpoWideStringUTF8}, u"WIDE=PHRASE", false,
       [](vyn::TvynMemTable& t) { t.SetPerformance(vyn::mtpfSmall); }},
      {"balanced", {}, u"WIDE=PHRASE", false,
       [](vyn::TvynMemTable& t) { t.SetPerformance(vyn::mtpfBalanced); }},
      {"indexes, one unique over duplicate keys", {vyn::mtcpoWideStringUTF8}, u"", false,
       [](vyn::TvynMemTable& t) {
         t.IndexDefs().Add(u"BYTYPE", u"DTYPE;PHRASE", {db::ixDescending});
         t.IndexDefs().Add(u"UDNO", u"DNO", {db::ixUnique});
       }},
      {"a read-only, filtered table", {vyn::mtcpoWideStringUTF8}, u"", true,
       [](vyn::TvynMemTable& t) {
         t.FieldByName(u"DNO")->SetReadOnly(true);
         t.SetFilter(u"DTYPE='J'");
         t.SetFiltered(true);
         t.SetReadOnly(true);
       }},
      {"the unique counter runs out", {vyn::mtcpoAppend}, u"", true,
       [](vyn::TvynMemTable& t) {
         RecordsWithGaps(t);
         t.Common().SetUniqueRecordID(0x7FFFFFFE - 3);
       }},
  };

  int made = 0;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ++made;
    vyn::TvynMemTable* bulk = MakeTwin(u"Bulk" + rtl::IntToStr(made));
    vyn::TvynMemTable* general = MakeTwin(u"General" + rtl::IntToStr(made));
    general->BeforePost = [](db::TDataSet*) {};
    std::vector<std::string> outcome;
    for (vyn::TvynMemTable* t : {bulk, general}) {
      if (c.Open) t->Open();
      if (c.Before) c.Before(*t);
      std::string error = "<none>";
      try {
        t->LoadFromDataSet(source, c.Options, c.Mapping);
      } catch (const std::exception& e) {
        error = e.what();
      }
      outcome.push_back(error);
      EXPECT_FALSE(source->Active());
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    const std::vector<std::string> fromBulk = WholeTable(*bulk);
    const std::vector<std::string> fromGeneral = WholeTable(*general);
    ASSERT_EQ(fromBulk.size(), fromGeneral.size());
    for (size_t i = 0; i < fromBulk.size(); ++i) EXPECT_EQ(fromBulk[i], fromGeneral[i]);
  }
}

// Loading again from scratch, and then editing what was loaded: the bulk
// records behave as posted records do.
TEST_P(BulkLoadTest, BulkRecordsTakeEditsAndDeletesLikePostedOnes) {
  MakePhraseDb(MixedRows());
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* source = MakeTable(connection);
  vyn::TvynMemTable* bulk = MakeTwin(u"Bulk");
  vyn::TvynMemTable* general = MakeTwin(u"General");
  general->BeforePost = [](db::TDataSet*) {};
  for (vyn::TvynMemTable* t : {bulk, general}) {
    t->SetEnableVersioning(true);
    t->LoadFromDataSet(source, {vyn::mtcpoWideStringUTF8}, u"");
    t->LoadFromDataSet(source, {vyn::mtcpoWideStringUTF8}, u"");
    t->First();
    t->Next();
    t->Edit();
    t->FieldByName(u"DNO")->SetAsString(u"edited");
    t->FieldByName(u"PICT1")->Clear();
    t->Post();
    t->Last();
    t->Delete();
    t->First();
    t->Delete();
  }
  EXPECT_EQ(WholeTable(*bulk), WholeTable(*general));
}

// The values themselves are those of the copy's conversion rules, which a
// third table's CopyRecords applies without any shortcut.
TEST_P(BulkLoadTest, ValuesAreThoseOfTheConversionRules) {
  MakePhraseDb(MixedRows());
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* source = MakeTable(connection);
  int made = 0;
  for (const bool utf8Option : {true, false}) {
    for (const char16_t* mapping : {u"", u"DNO=PHRASE;PICT2=PICT1;WIDE=PHRASE"}) {
      SCOPED_TRACE(rtl::ToUtf8(mapping) + (utf8Option ? " UTF-8 option" : ""));
      ++made;
      vyn::TvynMemTable* bulk = MakeTwin(u"Bulk" + rtl::IntToStr(made));
      vyn::TvynMemTable* ruled = MakeTwin(u"Ruled" + rtl::IntToStr(made));
      vyn::TvynMemTableCopyTableOptions options;
      if (utf8Option) options.Include(vyn::mtcpoWideStringUTF8);
      bulk->LoadFromDataSet(source, options, mapping);
      vyn::TvynMemTable copier(nullptr);
      source->Open();
      ruled->Open();
      EXPECT_EQ(copier.CopyRecords(source, ruled, 0, false, mapping, utf8Option), 7);
      source->Close();
      auto records = [](vyn::TvynMemTable& t) {
        std::vector<std::string> lines = WholeTable(t);
        std::erase_if(lines, [](const std::string& l) { return l.rfind("record", 0) != 0; });
        return lines;
      };
      const std::vector<std::string> fromBulk = records(*bulk);
      EXPECT_EQ(fromBulk.size(), 7u);
      EXPECT_EQ(fromBulk, records(*ruled));
    }
  }
}

// A progress handler that hears the copy: at every report it sees the table
// and its store as the general load leaves them (the table's cursor and
// counts, the store's records and modified flags), with and without a load
// limit.
TEST_P(BulkLoadTest, AProgressHandlerSeesWhatTheGeneralLoadShowsIt) {
  std::vector<PhraseRow> rows;
  for (int i = 0; i < 431; ++i) {
    PhraseRow r = MixedRows()[static_cast<size_t>(i) % MixedRows().size()];
    r.DNo = "n" + std::to_string(i);
    rows.push_back(r);
  }
  MakePhraseDb(rows);
  auto* connection = MakeConnection();
  connection->SetConnected(true);
  phrasedb::TFDTable* source = MakeTable(connection);
  int made = 0;
  for (const int limit : {-1, 250, 300}) {
    SCOPED_TRACE(limit);
    ++made;
    vyn::TvynMemTable* bulk = MakeTwin(u"PBulk" + rtl::IntToStr(made));
    vyn::TvynMemTable* general = MakeTwin(u"PGeneral" + rtl::IntToStr(made));
    general->BeforePost = [](db::TDataSet*) {};
    std::vector<std::string> seen[2];
    int twin = 0;
    for (vyn::TvynMemTable* t : {bulk, general}) {
      std::vector<std::string>& log = seen[twin++];
      t->SetLoadLimit(limit);
      t->OnProgress = [&log](vyn::TvynCustomMemTable* m, int percent, vyn::TvynProgressCode code) {
        std::string line = std::to_string(percent) + " " + std::to_string(code) + " count " +
                           std::to_string(m->RecordCount()) + " recno " +
                           std::to_string(m->RecNo()) + " state " + std::to_string(m->State()) +
                           " eof " + std::to_string(m->Eof()) + " bof " + std::to_string(m->Bof());
        if (!m->IsEmpty())
          for (db::TField* f : m->Fields()) line += " " + rtl::ToUtf8(f->AsString());
        // The store under the table, as the handler could look at it.
        vyn::TvynCommon& c = m->Common();
        line += " store " + std::to_string(c.RecordCount()) + " data modified " +
                std::to_string(c.IsDataModified()) + " flags ";
        for (int i = 0; i < c.FieldCount(); ++i) line += c.GetModifiedFlag(i) ? '1' : '0';
        log.push_back(line);
      };
      t->LoadFromDataSet(source, {vyn::mtcpoWideStringUTF8}, u"");
      t->OnProgress = nullptr;
    }
    EXPECT_GE(seen[1].size(), 4u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(WholeTable(*bulk), WholeTable(*general));
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, BulkLoadTest, ::testing::Values("UTF-8", "windows-1252"));

}  // namespace
}  // namespace phrasetest
