// The store lock as the table's operations use it: a table's Lock holds it
// across field writes and posts (each of which takes it again, nested) and a
// thread that wants the store waits until Unlock, not until the first nested
// release; without Lock every operation gives the lock back on its way out;
// a standalone store takes no lock at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "rtl/CodePage.h"

namespace {

using memtest::MakeTable;

// Writes every kind of value the nested paths handle: inline, var-length,
// blob (without a stream), and posts.
void WriteRecords(vyn::TvynCustomMemTable& t, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    t.Append();
    t.FieldByName(u"S")->SetAsString(u"text " + rtl::FromUtf8(std::to_string(i)));
    t.FieldByName(u"N")->SetAsInteger(i);
    static_cast<db::TBlobField*>(t.FieldByName(u"B"))->SetBlobBytes(std::string(50, 'b'));
    t.Post();
  }
}

class StoreLockTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

TEST_F(StoreLockTest, AnotherThreadWaitsUntilUnlockNotUntilANestedRelease) {
  auto t = MakeTable({{u"S", db::ftString, 20}, {u"N", db::ftInteger}, {u"B", db::ftBlob}});
  t->AddIndex(u"BYN", u"N", {db::ixUnique});
  vyn::TvynCommon& store = t->Common();
  EXPECT_FALSE(store.HeldByCaller());

  t->Lock();
  EXPECT_TRUE(store.HeldByCaller());
  std::atomic<bool> asking{false};
  std::atomic<bool> got{false};
  std::thread other([&] {
    asking = true;
    store.SetAutoIncMin(7);  // a store operation: takes the lock
    got = true;
  });
  while (!asking) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // likely waiting by now
  WriteRecords(*t, 0, 20);  // dozens of nested holds, each released
  EXPECT_FALSE(got) << "the store was handed over before Unlock";
  EXPECT_TRUE(store.HeldByCaller());
  t->Unlock();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(store.HeldByCaller());
  EXPECT_EQ(store.AutoIncMin(), 7);
  EXPECT_EQ(t->RecordCount(), 20);
}

TEST_F(StoreLockTest, OperationsGiveTheLockBackOnEveryWayOut) {
  auto t = MakeTable({{u"S", db::ftString, 20}, {u"N", db::ftInteger}, {u"B", db::ftBlob}});
  t->AddIndex(u"BYN", u"N", {db::ixUnique});
  vyn::TvynCommon& store = t->Common();
  auto freeForOthers = [&] {
    bool taken = false;
    std::thread probe([&] {
      rtl::TLockGuard guard = store.Guard();
      taken = true;
    });
    probe.join();
    return taken;
  };
  WriteRecords(*t, 0, 5);
  EXPECT_FALSE(store.HeldByCaller());
  EXPECT_TRUE(freeForOthers());
  // A refused post (duplicate key) and a refused write (browse mode).
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(3);
  EXPECT_THROW(t->Post(), std::exception);
  t->Cancel();
  EXPECT_THROW(t->FieldByName(u"N")->SetAsInteger(1), std::exception);
  EXPECT_FALSE(store.HeldByCaller());
  EXPECT_TRUE(freeForOthers());
}

TEST_F(StoreLockTest, AStandaloneStoreTakesNoLock) {
  auto t = MakeTable({{u"S", db::ftString, 20}, {u"N", db::ftInteger}, {u"B", db::ftBlob}}, false);
  t->SetStandalone(true);
  t->Open();
  vyn::TvynCommon& store = t->Common();
  EXPECT_TRUE(store.HeldByCaller());  // nothing to hold: every thread may go on
  t->Lock();
  bool passed = false;
  std::thread other([&] {
    rtl::TLockGuard guard = store.Guard();  // inactive: does not wait for Lock
    passed = !guard.Active();
  });
  other.join();
  EXPECT_TRUE(passed);
  WriteRecords(*t, 0, 3);
  t->Unlock();
  EXPECT_EQ(t->RecordCount(), 3);
}

}  // namespace
