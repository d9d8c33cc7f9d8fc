// TFDGUIxWaitCursor: the window's hook hears one start and one end around each
// long operation, also when the operation fails or operations nest.
#include "PhraseDbFixture.h"

#include "phrasedb/FDWaitCursor.h"

namespace phrasetest {
namespace {

using phrasedb::TFDGUIxWaitCursor;

class WaitCursorTest : public PhraseDbTest {
 protected:
  // The hook appends true at each start and false at each end; calls is captured by reference, so
  // it must outlive the cursor.
  TFDGUIxWaitCursor* MakeCursor(std::vector<bool>& calls) {
    auto* w = new TFDGUIxWaitCursor(&Form);
    w->OnWaitCursor = [&calls](bool busy) { calls.push_back(busy); };
    return w;
  }
};

TEST_F(WaitCursorTest, OneStartAndOneEndPerOperation) {
  MakePhraseDb();
  std::vector<bool> calls;
  TFDGUIxWaitCursor* w = MakeCursor(calls);
  EXPECT_EQ(w->Provider(), u"FMX");
  EXPECT_EQ(TFDGUIxWaitCursor::Current(), w);
  phrasedb::TFDConnection* c = MakeConnection();
  phrasedb::TFDTable* t = MakeTable(c);
  t->Open();  // connects inside the open: still one start and one end
  // The nested connect adds no second pair: only the outer open's start and end are heard.
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  calls.clear();
  c->ExecSQL(u"UPDATE PHRASE SET NUM = 1");
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  calls.clear();
  t->Close();
  t->SetTableName(u"MISSING");
  // A failed open still reports its end, so the pair stays balanced when an exception leaves.
  EXPECT_THROW(t->Open(), db::EDatabaseError);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST_F(WaitCursorTest, NewestLiveCursorIsInCharge) {
  std::vector<bool> first, second;
  TFDGUIxWaitCursor* a = MakeCursor(first);
  TFDGUIxWaitCursor* b = MakeCursor(second);
  auto* c = new phrasedb::TFDConnection(&Form);
  // Only b, made last, hears this operation, as its start and its end; a hears nothing.
  c->ExecSQL(u"SELECT 1");
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second.size(), 2u);
  // Deleting b puts a, the newest cursor still alive, back in charge.
  delete b;
  EXPECT_EQ(TFDGUIxWaitCursor::Current(), a);
  c->ExecSQL(u"SELECT 1");
  EXPECT_EQ(first.size(), 2u);
  delete a;
  EXPECT_EQ(TFDGUIxWaitCursor::Current(), nullptr);
  // With no cursor left, operations run with no hook at all.
  EXPECT_NO_THROW(c->ExecSQL(u"SELECT 1"));
}

TEST_F(WaitCursorTest, HookThatThrowsDoesNotStopTheOperation) {
  auto* w = new TFDGUIxWaitCursor(&Form);
  w->OnWaitCursor = [](bool) { throw std::runtime_error("no cursor"); };
  auto* c = new phrasedb::TFDConnection(&Form);
  // Every hook call throws, yet both statements still run and ExecSQL returns 1.
  EXPECT_EQ(c->ExecSQL(u"CREATE TABLE T (A); INSERT INTO T VALUES (1)"), 1);
}

}  // namespace
}  // namespace phrasetest
