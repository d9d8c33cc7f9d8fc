// The delta handler: which operation each stored record reaches (its net change
// since the checkpoint), Retry, the value reads and the event that may replace
// current values, the errors, and the table's DeltaHandler property.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "memtable/vynMemTable.h"

namespace {

using memtest::AppendRows;
using memtest::ErrorText;
using rtl::Variant;
using vyn::TvynCustomDeltaHandler;
using vyn::TvynMemTable;

// Checks how a memory table's delta handler walks the stored records and which Resolve* operation
// each record reaches. TRecordingHandler turns every StartRecord, Resolve* and FinishRecord call
// into a log line carrying the record's ID and its current and original NAME. Text renders null as
// "<null>" so that whole logs compare as string vectors. A test changes records after versioning
// is on, attaches the handler with SetDeltaHandler, calls Resolve and compares the log. Hook and
// OnStart let a test act inside the walk: set Retry and State, read values, or throw.
std::string Text(const Variant& v) { return v.IsNull() ? "<null>" : rtl::ToUtf8(v.AsString()); }

// Gives the log word for a status; any other value, such as the status 7 that the Retry test
// forces, yields "?".
const char* KindName(db::TUpdateStatus s) {
  switch (s) {
    case db::usUnmodified:
      return "unmodified";
    case db::usModified:
      return "modified";
    case db::usInserted:
      return "inserted";
    case db::usDeleted:
      return "deleted";
  }
  return "?";
}

// Records every call as a line; Hook runs inside each Resolve* operation.
class TRecordingHandler : public TvynCustomDeltaHandler {
 public:
  using TvynCustomDeltaHandler::TvynCustomDeltaHandler;
  // One entry per call, in call order; tests compare the whole vector, so both order and count
  // matter.
  std::vector<std::string> Log;
  // Runs after Note has logged its line, so a throw from it still leaves that line in Log; it may
  // change Retry and State.
  std::function<void(db::TUpdateStatus kind, bool& Retry, db::TUpdateStatus& State)> Hook;
  // Runs after the start line is logged, so it sees the record the walk is on.
  std::function<void()> OnStart;

 protected:
  void StartRecord() override {
    Log.push_back("start " + Text(ValuesByName(u"ID")));
    if (OnStart) OnStart();
  }
  void FinishRecord() override { Log.push_back("finish"); }
  // Builds lines such as "modified 2 B was b": the kind, the ID, the current NAME, then the
  // original NAME.
  void Note(db::TUpdateStatus kind, bool& Retry, db::TUpdateStatus& State) {
    Log.push_back(std::string(KindName(kind)) + " " + Text(ValuesByName(u"ID")) + " " +
                  Text(ValuesByName(u"NAME")) + " was " + Text(OrigValuesByName(u"NAME")));
    if (Hook) Hook(kind, Retry, State);
  }
  // Each override passes its own kind, so the log shows which operation Resolve chose for the
  // record.
  void ResolveInserted(bool& Retry, db::TUpdateStatus& State) override {
    Note(db::usInserted, Retry, State);
  }
  void ResolveDeleted(bool& Retry, db::TUpdateStatus& State) override {
    Note(db::usDeleted, Retry, State);
  }
  void ResolveModified(bool& Retry, db::TUpdateStatus& State) override {
    Note(db::usModified, Retry, State);
  }
  void ResolveUnmodified(bool& Retry, db::TUpdateStatus& State) override {
    Note(db::usUnmodified, Retry, State);
  }
};

// Three records stored before versioning was switched on (unmodified since
// the checkpoint), then versioning on.
std::unique_ptr<TvynMemTable> MakeVersionedTable() {
  // The three rows go in before versioning is switched on, so Resolve reports them as unmodified.
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"NAME", db::ftString, 10}});
  AppendRows(*t, {{1, u"a"}, {2, u"b"}, {3, u"c"}});
  t->SetEnableVersioning(true);
  return t;
}

bool LocateId(TvynMemTable& t, int id) { return t.Locate(u"ID", Variant(id), {}); }

// ASSERT_TRUE here ends only this helper on failure; the calling test goes on.
void SetName(TvynMemTable& t, int id, const char16_t* name) {
  ASSERT_TRUE(LocateId(t, id));
  t.Edit();
  t.FieldByName(u"NAME")->SetAsString(name);
  t.Post();
}

// Each change since the checkpoint against the operation it must reach, with
// the current and the original value of NAME.
TEST(DeltaHandler, EachRecordReachesTheOperationOfItsNetChange) {
  auto t = MakeVersionedTable();
  SetName(*t, 2, u"B");                       // edited
  ASSERT_TRUE(LocateId(*t, 3));
  t->Delete();                                // deleted
  AppendRows(*t, {{4, u"d"}, {5, u"e"}, {6, u"f"}});  // inserted
  SetName(*t, 5, u"E");                       // inserted, then edited
  SetName(*t, 5, u"EE");                      // and edited again
  ASSERT_TRUE(LocateId(*t, 6));
  t->Delete();                                // inserted, then deleted

  TRecordingHandler h;
  t->SetDeltaHandler(&h);
  h.Resolve();
  // Record 5 counts as inserted, with the value first appended ("e") as its original. Record 6,
  // inserted then deleted, nets to no change but is still visited. Deleted record 3 keeps its last
  // values.
  const std::vector<std::string> expected = {
      "start 1", "unmodified 1 a was a", "finish",
      "start 2", "modified 2 B was b",   "finish",
      "start 3", "deleted 3 c was c",    "finish",
      "start 4", "inserted 4 d was d",   "finish",
      "start 5", "inserted 5 EE was e",  "finish",
      "start 6", "unmodified 6 f was f", "finish",
  };
  EXPECT_EQ(h.Log, expected);
  // Resolving marks nothing as applied.
  h.Log.clear();
  // A second walk over the same net changes gives the same log.
  h.Resolve();
  EXPECT_EQ(h.Log, expected);
  // The walk leaves no record buffer overriding the active one.
  EXPECT_EQ(t->OverrideActiveRecordBuffer(), nullptr);
}

TEST(DeltaHandler, WithoutVersioningEveryRecordIsUnmodified) {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}, {u"NAME", db::ftString, 10}});
  AppendRows(*t, {{1, u"a"}, {2, u"b"}});
  TRecordingHandler h;
  std::vector<int> recNos;
  std::vector<int32_t> ids;
  // RecNo and UniqueRecID are read inside the walk, where they describe the record being
  // dispatched.
  h.Hook = [&](db::TUpdateStatus, bool&, db::TUpdateStatus&) {
    recNos.push_back(h.RecNo());
    ids.push_back(h.UniqueRecID());
  };
  t->SetDeltaHandler(&h);
  h.Resolve();
  EXPECT_EQ(h.Log, (std::vector<std::string>{"start 1", "unmodified 1 a was a", "finish",
                                             "start 2", "unmodified 2 b was b", "finish"}));
  // Without versioning the walk still counts 1 and 2 and gives each record its own unique ID.
  EXPECT_EQ(recNos, (std::vector<int>{1, 2}));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
}

TEST(DeltaHandler, RetryDispatchesTheSameRecordUnderTheNewKind) {
  auto t = MakeVersionedTable();
  SetName(*t, 2, u"B");
  TRecordingHandler h;
  int retries = 0;
  // Modified is sent back as inserted. The first inserted call then asks for kind 7, which matches
  // no Resolve* operation, so the record finishes without another line.
  h.Hook = [&](db::TUpdateStatus kind, bool& Retry, db::TUpdateStatus& State) {
    EXPECT_FALSE(Retry) << "Retry is false on entry";
    if (kind == db::usModified) {
      State = db::usInserted;
      Retry = true;
    } else if (kind == db::usInserted && retries++ == 0) {
      State = static_cast<db::TUpdateStatus>(7);  // no operation of that kind
      Retry = true;
    }
  };
  t->SetDeltaHandler(&h);
  h.Resolve();
  EXPECT_EQ(h.Log, (std::vector<std::string>{"start 1", "unmodified 1 a was a", "finish",
                                             "start 2", "modified 2 B was b",
                                             "inserted 2 B was b", "finish",
                                             "start 3", "unmodified 3 c was c", "finish"}));
}

TEST(DeltaHandler, OnGetValueReplacesCurrentValuesOnly) {
  auto t = MakeVersionedTable();
  SetName(*t, 1, u"A");
  TRecordingHandler h;
  // Wraps only NAME; the logs show that the original value ("was a") stays unwrapped.
  h.OnGetValue = [&](TvynCustomDeltaHandler* sender, db::TField* field, Variant& value) {
    EXPECT_EQ(sender, &h);
    if (field->FieldName() == u"NAME") value = Variant(u"<" + value.AsString() + u">");
  };
  std::vector<std::string> byIndex;
  h.Hook = [&](db::TUpdateStatus, bool&, db::TUpdateStatus&) {
    // Index 1 is NAME, the second field; FieldCount is 2, for ID and NAME.
    byIndex.push_back(Text(h.Values(1)) + "/" + Text(h.OrigValues(1)) + "/" +
                      rtl::ToUtf8(h.FieldNames(1)) + "/" + std::to_string(h.FieldCount()));
  };
  t->SetDeltaHandler(&h);
  h.Resolve();
  EXPECT_EQ(h.Log[1], "modified 1 <A> was a");
  // Unmodified records 2 and 3 get their current value wrapped too.
  EXPECT_EQ(byIndex, (std::vector<std::string>{"<A>/a/NAME/2", "<b>/b/NAME/2", "<c>/c/NAME/2"}));
}

TEST(DeltaHandler, WithoutATableEveryAccessRaisesButRecNo) {
  TRecordingHandler h;
  const std::string message = "Delta handler is not assigned to any memorytables.";
  // Each of these raises the same error when the handler has no table.
  const std::vector<std::function<void()>> calls = {
      [&] { h.Resolve(); },         [&] { h.FieldCount(); },
      [&] { h.Fields(0); },         [&] { h.FieldNames(0); },
      [&] { h.Values(0); },         [&] { h.OrigValues(0); },
      [&] { h.ValuesByName(u"A"); }, [&] { h.OrigValuesByName(u"A"); },
  };
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(ErrorText<vyn::EMemTableError>(calls[i]), message) << i;
  // Resolve raised before any record was started.
  EXPECT_TRUE(h.Log.empty());
  // RecNo and UniqueRecID answer without a table, with 0 and -1.
  EXPECT_EQ(h.RecNo(), 0);
  EXPECT_EQ(h.UniqueRecID(), -1);
}

TEST(DeltaHandler, UnknownFieldNameIsTheFrameworksError) {
  auto t = MakeVersionedTable();
  TRecordingHandler h;
  t->SetDeltaHandler(&h);
  std::string message;
  h.Hook = [&](db::TUpdateStatus, bool&, db::TUpdateStatus&) {
    // Only the first record's attempt is kept; the message comes from the framework and names the
    // table.
    if (message.empty()) message = ErrorText<db::EDatabaseError>([&] { h.ValuesByName(u"NOPE"); });
  };
  h.Resolve();
  EXPECT_EQ(message, "vynMemTable1: Field 'NOPE' not found");
}

TEST(DeltaHandler, AFailingOperationEndsTheWalkAndRestoresTheTable) {
  auto t = MakeVersionedTable();
  SetName(*t, 2, u"B");
  TRecordingHandler h;
  std::vector<bool> refreshDuringWalk;
  // Samples auto-refresh and the store lock at the start of each record.
  h.OnStart = [&] {
    refreshDuringWalk.push_back(t->AttachedAutoRefresh());
    EXPECT_TRUE(t->Common().HeldByCaller());
  };
  h.Hook = [&](db::TUpdateStatus kind, bool&, db::TUpdateStatus&) {
    // After a throw from record 2's operation, FinishRecord still logs "finish" for it, and record
    // 3 is never started.
    if (kind == db::usModified) throw std::runtime_error("apply failed");
  };
  t->SetDeltaHandler(&h);
  EXPECT_THROW(h.Resolve(), std::runtime_error);
  EXPECT_EQ(h.Log, (std::vector<std::string>{"start 1", "unmodified 1 a was a", "finish",
                                             "start 2", "modified 2 B was b", "finish"}));
  // Auto-refresh is off during the walk and back on afterwards; the lock and the buffer override
  // are both released.
  EXPECT_EQ(refreshDuringWalk, (std::vector<bool>{false, false}));
  EXPECT_TRUE(t->AttachedAutoRefresh());
  EXPECT_FALSE(t->Common().HeldByCaller()) << "the store lock was released";
  EXPECT_EQ(t->OverrideActiveRecordBuffer(), nullptr);
}

TEST(DeltaHandler, ResolveRefreshesTheOtherTablesOfTheStore) {
  auto a = MakeVersionedTable();
  a->SetName(u"A");
  // B has no owner; it shares A's store once attached while A is closed.
  auto b = std::make_unique<TvynMemTable>(nullptr);
  a->Close();
  b->SetAttachedTo(a.get());
  a->Open();
  AppendRows(*a, {{1, u"a"}});
  b->Open();
  // A change B has not seen yet (no refresh after this post).
  a->SetAttachedAutoRefresh(false);
  SetName(*a, 1, u"x");
  EXPECT_EQ(b->FieldByName(u"NAME")->AsString(), u"a");
  // False runs first while B still holds the stale "a", so only the pass with auto-refresh on may
  // bring "x". In the other order B would already be current.
  for (bool autoRefresh : {false, true}) {
    TRecordingHandler h;
    a->SetDeltaHandler(&h);
    a->SetAttachedAutoRefresh(autoRefresh);
    h.Resolve();
    EXPECT_EQ(rtl::ToUtf8(b->FieldByName(u"NAME")->AsString()), autoRefresh ? "x" : "a");
    // Detaches the handler before h, a loop local, is destroyed.
    a->SetDeltaHandler(nullptr);
  }
}

TEST(DeltaHandler, TheTableAndTheHandlerForgetEachOther) {
  auto t = memtest::MakeTable({{u"ID", db::ftInteger}});
  auto h1 = std::make_unique<TRecordingHandler>(nullptr);
  auto h2 = std::make_unique<TRecordingHandler>(nullptr);
  t->SetDeltaHandler(h1.get());
  EXPECT_EQ(h1->DataSet(), t.get());
  // Taking a second handler unlinks the first.
  t->SetDeltaHandler(h2.get());
  EXPECT_EQ(h1->DataSet(), nullptr);
  EXPECT_EQ(h2->DataSet(), t.get());
  // A handler serves one table: another table taking it unlinks it here.
  auto u = memtest::MakeTable({{u"ID", db::ftInteger}});
  u->SetDeltaHandler(h2.get());
  EXPECT_EQ(t->DeltaHandler(), nullptr);
  EXPECT_EQ(h2->DataSet(), u.get());
  // Destroying the handler clears the table's reference to it.
  h2.reset();
  EXPECT_EQ(u->DeltaHandler(), nullptr);
  t->SetDeltaHandler(h1.get());
  // Destroying the table clears the handler's DataSet, so Resolve raises again.
  t.reset();
  EXPECT_EQ(h1->DataSet(), nullptr);
  EXPECT_THROW(h1->Resolve(), vyn::EMemTableError);
  // Setting DataSet directly stores the reference only.
  h1->SetDataSet(u.get());
  EXPECT_EQ(u->DeltaHandler(), nullptr);
  // Cleared so that h1 holds no pointer to u, which is declared after h1 and so is destroyed
  // first.
  h1->SetDataSet(nullptr);
}

}  // namespace
