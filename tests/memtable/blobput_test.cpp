// Blob values stored without a blob stream (PutBlobBytes, taken by
// TBlobField::SetBlobBytes and so by AsBytes / AsString / AsVariant
// assignments) against the same writes through the stream: a table of the
// engine's own class takes the shortcut, a descendant class always writes
// through CreateBlobStream. Both run one script and must agree on everything
// observable: values before and after posting and cancelling, nulls, errors,
// the notifications controls hear (with the value they read at that moment),
// modified flags, kept versions, errors of a control going to the application
// handler, and the blocks the store holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/DataLink.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/ApplicationException.h"
#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "rtl/Stream.h"

namespace {

// Writes every blob through the stream: PutBlobBytes answers false for any
// class but the engine's own (a descendant may override CreateBlobStream).
class TStreamOnlyTable : public vyn::TvynMemTable {
 public:
  using vyn::TvynMemTable::TvynMemTable;
};

// What a control bound to the table hears, with the blob value it would show.
class LoggingLink : public db::TDataLink {
 public:
  std::vector<std::string>* log = nullptr;
  db::TBlobField* blob = nullptr;
  bool failNext = false;

 protected:
  void RecordChanged(db::TField* field) override {
    log->push_back("record changed " + (field ? rtl::ToUtf8(field->FieldName()) : "-") + " = " +
                   (blob->IsNull() ? "<null>" : blob->GetBlobBytes()));
    if (failNext) {
      failNext = false;
      throw rtl::Exception(u"control failed");
    }
  }
  void DataSetChanged() override { log->push_back("data set changed"); }
};

struct Side {
  std::unique_ptr<vyn::TvynMemTable> table;
  db::TDataSource source{nullptr};
  LoggingLink link;
  std::vector<std::string> log;

  explicit Side(bool streamOnly) {
    table = streamOnly ? std::make_unique<TStreamOnlyTable>(nullptr)
                       : std::make_unique<vyn::TvynMemTable>(nullptr);
    table->SetName(u"vynMemTable1");
    table->FieldDefs().Add(u"B", db::ftBlob);
    table->FieldDefs().Add(u"M", db::ftMemo);
    table->FieldDefs().Add(u"N", db::ftInteger);
    table->SetEnableVersioning(true);
    table->SetVersioningMode(vyn::mtvmAllSinceCheckPoint);
    table->Open();
    source.SetDataSet(table.get());
    link.log = &log;
    link.blob = Blob();
    link.SetDataSource(&source);
  }
  ~Side() { link.SetDataSource(nullptr); }

  db::TBlobField* Blob() { return static_cast<db::TBlobField*>(table->FieldByName(u"B")); }
  db::TBlobField* Memo() { return static_cast<db::TBlobField*>(table->FieldByName(u"M")); }

  // Runs a step and logs what it raised, the field's and the table's modified
  // flags, and the value the current record shows.
  void Step(const std::string& name, const std::function<void()>& fn) {
    log.push_back("> " + name);
    try {
      fn();
    } catch (const std::exception& e) {
      log.push_back(std::string("raised: ") + e.what());
    }
    const std::string blocks =
        "blocks " + std::to_string(table->Common().Blocks().LiveCount());
    if (!table->Active()) {
      log.push_back("closed | " + blocks);
      return;
    }
    log.push_back("B " + (Blob()->IsNull() ? std::string("<null>") : Blob()->GetBlobBytes()) +
                  " | M " + (Memo()->IsNull() ? std::string("<null>") : Memo()->GetBlobBytes()) +
                  " | field modified " + std::to_string(Blob()->Modified()) + " | table modified " +
                  std::to_string(table->Modified()) + " | " + blocks);
  }
};

// The script both sides run.
void RunScript(Side& s) {
  const std::string big(6000, 'z');  // beyond the arena's largest cell: a heap block
  const std::string binary("\0\1\2\xff", 4);
  db::TBlobField* b = s.Blob();
  s.Step("append values", [&] {
    s.table->Append();
    b->SetBlobBytes("");
    b->SetBlobBytes("abc");
    b->SetBlobBytes(binary);
    s.Memo()->SetAsString(u"memo text");
    s.table->FieldByName(u"N")->SetAsInteger(1);
    s.table->Post();
  });
  s.Step("append big through AsBytes", [&] {
    s.table->Append();
    b->SetAsBytes(std::vector<uint8_t>(big.begin(), big.end()));
    s.table->Post();
  });
  s.Step("append through a variant, then empty", [&] {
    s.table->AppendRecord({rtl::Variant(rtl::AnsiString("from variant")), rtl::Variant(), 3});
    s.table->Append();
    b->SetBlobBytes("");
    s.table->Post();
  });
  s.Step("edit and cancel", [&] {
    s.table->First();
    s.table->Edit();
    b->SetBlobBytes("replaced");
    s.table->Cancel();
  });
  s.Step("edit to big and post", [&] {
    s.table->Edit();
    b->SetBlobBytes(big + "!");
    s.table->Post();
  });
  s.Step("old value", [&] {
    const std::vector<uint8_t> bytes = rtl::VarToBytes(b->OldValue());
    s.log.push_back("old " + std::string(bytes.begin(), bytes.end()));
  });
  s.Step("edit to null and post", [&] {
    s.table->Next();
    s.table->Edit();
    b->SetBlobBytes("");
    s.table->Post();
  });
  s.Step("write while browsing", [&] { b->SetBlobBytes("x"); });
  s.Step("write a read-only field", [&] {
    b->SetReadOnly(true);
    s.table->Edit();
    b->SetBlobBytes("ro");
  });
  s.Step("same, ignoring read-only", [&] {
    s.table->SetIgnoreReadOnly(true);
    b->SetBlobBytes("ro");
    s.table->Post();
    s.table->SetIgnoreReadOnly(false);
    b->SetReadOnly(false);
  });
  std::vector<std::string> reported;
  auto old = rtl::SetApplicationExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  s.Step("a control fails on the change", [&] {
    s.table->Edit();
    s.link.failNext = true;
    b->SetBlobBytes("despite the control");
    s.table->Post();
  });
  rtl::SetApplicationExceptionHandler(old);
  for (const std::string& r : reported) s.log.push_back("reported: " + r);
  s.Step("every record", [&] {
    memtest::ForEachRecord(*s.table, [&] {
      s.log.push_back(b->IsNull() ? std::string("<null>") : b->GetBlobBytes());
    });
  });
  s.Step("close", [&] { s.table->Close(); });
}

class BlobPutTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

TEST_F(BlobPutTest, ShortcutAndStreamAgreeOnEverythingObservable) {
  Side fast(false);
  Side general(true);
  RunScript(fast);
  RunScript(general);
  EXPECT_EQ(fast.log, general.log);
  // The reference itself did what the stream is known to do.
  const auto has = [&](const std::string& line) {
    return std::find(general.log.begin(), general.log.end(), line) != general.log.end();
  };
  EXPECT_TRUE(has("raised: vynMemTable1: Dataset is not in edit mode.") ||
              has("raised: Dataset is not in edit mode."));
  EXPECT_TRUE(has("raised: Field B is read only"));
  EXPECT_TRUE(has("reported: control failed"));
  EXPECT_TRUE(has("record changed B = despite the control"));
  ASSERT_FALSE(general.log.empty());
  EXPECT_EQ(general.log.back(), "closed | blocks 0");
}

// When the shortcut is taken and when the caller must write through a stream.
TEST_F(BlobPutTest, ShortcutOnlyWhereTheStreamWouldJustCopyTheBytes) {
  struct TCase {
    const char* name;
    std::function<void(Side&)> setup;
    bool taken;
  };
  const std::vector<TCase> cases = {
      {"inserting", [](Side& s) { s.table->Append(); }, true},
      {"editing", [](Side& s) { memtest::AppendRow(*s.table, {}); s.table->Edit(); }, true},
      {"browsing", [](Side& s) { memtest::AppendRow(*s.table, {}); }, false},
      {"read-only field",
       [](Side& s) {
         s.Blob()->SetReadOnly(true);
         s.table->Append();
       },
       false},
      {"read-only field, ignored",
       [](Side& s) {
         s.Blob()->SetReadOnly(true);
         s.table->SetIgnoreReadOnly(true);
         s.table->Append();
       },
       true},
      {"compression hook",
       [](Side& s) {
         s.table->OnCompressBlobStream = [](vyn::TvynCustomMemTable*, rtl::TStream*, rtl::TStream*) {};
         s.table->Append();
       },
       false},
  };
  for (const TCase& c : cases) {
    for (bool streamOnly : {false, true}) {
      Side s(streamOnly);
      c.setup(s);
      const bool taken = s.table->PutBlobBytes(s.Blob(), "bytes");
      EXPECT_EQ(taken, c.taken && !streamOnly) << c.name << (streamOnly ? ", descendant" : "");
      if (taken) {
        EXPECT_EQ(s.Blob()->GetBlobBytes(), "bytes") << c.name;
      }
      // Not a blob field: never.
      s.table->Cancel();
      s.table->Append();
      EXPECT_FALSE(s.table->PutBlobBytes(s.table->FieldByName(u"N"), "1")) << c.name;
      s.table->Cancel();
    }
  }
}

}  // namespace
