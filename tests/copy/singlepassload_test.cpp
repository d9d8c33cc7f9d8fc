// A load from a closed table object, which the table object then reads in a
// single pass, against the same load from a twin that ignores the hint and
// holds every row: the same rows, options and handlers on both sides, and
// afterwards everything compared that the copy, the memory table's handlers
// and the source's handlers could see: every loaded value, the load's
// counters, the progress reports, the source's events and fields as its
// handlers read them, its state afterwards, the error that ends a load.
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "copy/LoadTestFields.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/PhraseDbFixture.h"

namespace phrasetest {
namespace {

using Log = std::vector<std::string>;

// The table object with the hint switched off: it holds every row.
class THoldingTable : public phrasedb::TFDTable {
 public:
  using TFDTable::TFDTable;
  void SetSinglePassHint(bool) override {}
};

std::vector<PhraseRow> Rows(int n) {
  std::vector<PhraseRow> rows;
  for (int i = 0; i < n; ++i) {
    PhraseRow r;
    if (i % 13 != 4) r.DType = i % 3 == 0 ? "J" : "K";
    r.DNo = "d" + std::to_string(i);
    r.Phrase = (i % 4 == 0 ? "天下没有不散的筵席 " : "phrase ") + std::to_string(i);
    if (i % 11 != 2) r.Num = i * 0.5;
    if (i % 7 != 3) r.Pict = std::string(static_cast<size_t>(1 + i % 40), static_cast<char>(i));
    rows.push_back(r);
  }
  return rows;
}

struct Case {
  const char* Name;
  // Sets up the two sides; the memory table's and the source's handlers log.
  std::function<void(vyn::TvynMemTable&, phrasedb::TFDTable&, Log&)> Arrange;
  vyn::TvynMemTableCopyTableOptions Options = {vyn::mtcpoWideStringUTF8};
  // The single-pass twin stays in one pass for the whole copy.
  bool StaysSinglePass = true;
};

std::vector<Case> Cases() {
  auto progress = [](vyn::TvynMemTable& m, phrasedb::TFDTable&, Log& log) {
    m.OnProgress = [&log](vyn::TvynCustomMemTable*, int percent, vyn::TvynProgressCode code) {
      log.push_back("progress " + std::to_string(percent) + " " + std::to_string(code));
    };
  };
  return {
      {"the window's load", [](vyn::TvynMemTable&, phrasedb::TFDTable&, Log&) {}},
      {"a progress handler (the source's count)", progress},
      {"a load limit", [](vyn::TvynMemTable& m, phrasedb::TFDTable&, Log&) { m.SetLoadLimit(250); }},
      {"the source's scroll handler reads its fields",
       [](vyn::TvynMemTable&, phrasedb::TFDTable& s, Log& log) {
         s.AfterOpen = [&log](db::TDataSet* ds) {
           log.push_back("source open, count " + std::to_string(ds->RecordCount()));
         };
         s.AfterScroll = [&log](db::TDataSet* ds) {
           log.push_back("source at " + std::to_string(ds->RecNo()) + " " +
                         rtl::ToUtf8(ds->FieldByName(u"DNO")->AsString()) + " bof " +
                         std::to_string(ds->Bof()) + " eof " + std::to_string(ds->Eof()));
         };
         s.BeforeClose = [&log](db::TDataSet* ds) {
           log.push_back("source closes at " + std::to_string(ds->RecNo()));
         };
       }},
      {"a progress handler that steps the source back and forth",
       [](vyn::TvynMemTable& m, phrasedb::TFDTable& s, Log& log) {
         m.OnProgress = [&log, &s](vyn::TvynCustomMemTable*, int percent, vyn::TvynProgressCode) {
           log.push_back("progress " + std::to_string(percent) + " at " +
                         rtl::ToUtf8(s.FieldByName(u"DNO")->AsString()));
           if (percent == 30) {
             s.Prior();
             log.push_back("back at " + rtl::ToUtf8(s.FieldByName(u"DNO")->AsString()));
             s.Next();
           }
         };
       },
       {vyn::mtcpoWideStringUTF8}, false},
      {"a field error ends the load",
       [](vyn::TvynMemTable& m, phrasedb::TFDTable&, Log&) {
         m.FieldByName(u"DNO")->OnValidate = [](db::TField* f) {
           if (f->AsString() == u"d640") throw db::EDatabaseError(u"no d640");
         };
       }},
      {"ignoring errors", [](vyn::TvynMemTable& m, phrasedb::TFDTable&, Log&) {
         m.FieldByName(u"DNO")->OnValidate = [](db::TField* f) {
           if (f->AsString().back() == u'7') throw db::EDatabaseError(u"no 7");
         };
       },
       {vyn::mtcpoWideStringUTF8, vyn::mtcpoIgnoreErrors}},
      {"the source's structure", [](vyn::TvynMemTable&, phrasedb::TFDTable&, Log&) {},
       {vyn::mtcpoStructure, vyn::mtcpoProperties}},
      {"a filtered source holds its rows",
       [](vyn::TvynMemTable&, phrasedb::TFDTable& s, Log&) {
         s.SetFilter(u"DTYPE = 'J'");
         s.SetFiltered(true);
       },
       {vyn::mtcpoWideStringUTF8}, false},
  };
}

class SinglePassLoadTest : public PhraseDbTest {
 protected:
  // Loads a fresh memory table from a closed source (single pass or holding)
  // and answers every line a caller could compare.
  Log Load(const Case& k, bool singlePass, int& scrollsInOnePass, int& scrolls) {
    Log log;
    auto* c = MakeConnection();
    phrasedb::TFDTable* source =
        singlePass ? new phrasedb::TFDTable(&Form) : new THoldingTable(&Form);
    source->SetName(u"FDTable1");
    source->SetConnection(c);
    source->SetTableName(u"PHRASE");
    AddPersistentFields(source);
    auto* m = new vyn::TvynMemTable(&Form);
    AddLoadTestFields(m, Form);
    auto* num = new db::TFloatField(&Form);
    num->SetFieldName(u"NUM");
    num->SetDataSet(m);
    k.Arrange(*m, *source, log);
    auto afterScroll = source->AfterScroll;
    source->AfterScroll = [&, afterScroll](db::TDataSet* ds) {
      ++scrolls;
      if (static_cast<phrasedb::TFDTable*>(ds)->ReadingSinglePass()) ++scrollsInOnePass;
      if (afterScroll) afterScroll(ds);
    };
    try {
      m->LoadFromDataSet(source, k.Options, u"");
    } catch (const rtl::Exception& e) {
      log.push_back("raised " + rtl::ToUtf8(e.Message()));
    }
    log.push_back("source active " + std::to_string(source->Active()) + " state " +
                  std::to_string(source->State()) + " controls " +
                  std::to_string(source->ControlsDisabled()));
    log.push_back("loaded " + std::to_string(m->LoadCount()) + " complete " +
                  std::to_string(m->LoadedCompletely()) + " count " +
                  std::to_string(m->RecordCount()) + " recno " + std::to_string(m->RecNo()));
    m->OnProgress = nullptr;
    for (m->First(); !m->Eof(); m->Next()) {
      std::string line;
      for (db::TField* f : m->Fields()) {
        line += f->IsNull() ? "<null>" : rtl::ToUtf8(f->AsString());
        line += "|";
      }
      log.push_back(line);
    }
    delete m;
    delete source;
    delete c;
    return log;
  }
};

TEST_F(SinglePassLoadTest, ALoadSeesTheSameWhetherTheSourceHoldsItsRowsOrNot) {
  MakePhraseDb(Rows(1000));
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.Name);
    int inOnePass[2] = {0, 0}, scrolls[2] = {0, 0};
    const Log held = Load(k, false, inOnePass[0], scrolls[0]);
    const Log single = Load(k, true, inOnePass[1], scrolls[1]);
    EXPECT_EQ(single, held);
    EXPECT_GT(held.size(), 3u);
    EXPECT_EQ(inOnePass[0], 0);
    EXPECT_EQ(scrolls[1], scrolls[0]);
    EXPECT_GT(scrolls[1], 0);
    if (k.StaysSinglePass) EXPECT_EQ(inOnePass[1], scrolls[1]);
    else EXPECT_LT(inOnePass[1], scrolls[1]);
  }
}

}  // namespace
}  // namespace phrasetest
