// Blob values of the memory table: presence through GetFieldData, the blob
// stream's modes and edit-mode checks, storing on destruction (empty = null),
// the stream compression hooks, errors while storing, old values, CloseBlob,
// and that every block is released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MemTableFixture.h"
#include "dataset/FieldClasses.h"
#include "memtable/table/vynBlobStream.h"
#include "memtable/vynMemTable.h"
#include "rtl/ApplicationException.h"
#include "rtl/CodePage.h"
#include "rtl/Stream.h"

namespace {

using memtest::ErrorText;
using memtest::MakeTable;
using rtl::Variant;
using vyn::TvynCommon;

// The out-of-line block of a field in store record `id` (null when none).
const uint8_t* StoredBlock(vyn::TvynCustomMemTable& t, int id, const db::TField* f) {
  // Reads the stored record by its ID through the shared store, not the table's record buffer, so
  // a value that is set but not posted does not show here; SlotBlock turns the field's slot into
  // the block reference that Blocks().Get resolves.
  TvynCommon& c = t.Common();
  const uint8_t* slot = c.GetFieldPointer(c.Records(id), f);
  return c.Blocks().Get(TvynCommon::SlotBlock(slot));
}

// The cast is unchecked, so only pass names of ftBlob or ftMemo fields.
db::TBlobField* Blob(vyn::TvynCustomMemTable& t, rtl::StringView name) {
  return static_cast<db::TBlobField*>(t.FieldByName(name));
}

class BlobTest : public ::testing::Test {
 protected:
  // Fixes the ANSI code page before each test so that conversions between bytes and text do not
  // depend on the host's setting.
  void SetUp() override { rtl::SetAnsiCodePage("windows-1252"); }
};

TEST_F(BlobTest, BlobReadThroughGetFieldDataReportsPresenceOnly) {
  auto t = MakeTable({{u"B", db::ftBlob}, {u"I", db::ftInteger}});
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  memtest::AppendRows(*t, {{Variant(), 1}, {Variant(), 2}});
  t->First();
  t->Edit();
  b->SetBlobBytes("hello");
  t->Post();

  // The 0x5A fill marks the bytes: GetData answers true for the written record yet leaves all 16
  // bytes as they were, so a blob reports only whether it has a value, never its contents.
  std::array<uint8_t, 16> buffer;
  buffer.fill(0x5A);
  EXPECT_TRUE(b->GetData(buffer.data()));
  for (uint8_t v : buffer) EXPECT_EQ(v, 0x5A);
  EXPECT_EQ(b->GetBlobBytes(), "hello");
  t->Next();
  // The second record was appended with a null blob, so GetData answers false and the bytes read
  // back empty.
  EXPECT_FALSE(b->GetData(buffer.data()));
  EXPECT_EQ(b->GetBlobBytes(), "");
}

TEST_F(BlobTest, BlobStreamForWritingNeedsEditMode) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  memtest::AppendRow(*t, {});
  t->First();
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->CreateBlobStream(b, db::bmWrite); }),
            "Dataset is not in edit mode.");
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->CreateBlobStream(b, db::bmReadWrite); }),
            "Dataset is not in edit mode.");
  // Reading needs no edit mode; only bmWrite and bmReadWrite are refused while browsing.
  EXPECT_NE(t->CreateBlobStream(b, db::bmRead), nullptr);

  b->SetReadOnly(true);
  t->Edit();
  EXPECT_EQ(ErrorText<db::EDatabaseError>([&] { t->CreateBlobStream(b, db::bmWrite); }),
            "Field B is read only");
  // IgnoreReadOnly lets the write that failed a line earlier go through on the same edit.
  t->SetIgnoreReadOnly(true);
  b->SetBlobBytes("ok");
  t->Post();
  EXPECT_EQ(b->GetBlobBytes(), "ok");
}

TEST_F(BlobTest, BlobValuesRoundTripThroughTheStore) {
  auto t = MakeTable({{u"B", db::ftBlob}, {u"N", db::ftInteger}});
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  vyn::TvynBlocks& blocks = t->Common().Blocks();
  const std::string big(100000, 'q');
  // Three values, each stored as one block: one byte, three bytes with embedded zeros, and 100000
  // bytes; hence LiveCount 3 afterwards.
  for (const std::string& v : {std::string("a"), std::string("\0\1\2", 3), big}) {
    t->Append();
    b->SetBlobBytes(v);
    t->Post();
  }
  EXPECT_EQ(blocks.LiveCount(), 3u);
  std::vector<std::string> read;
  memtest::ForEachRecord(*t, [&] { read.push_back(b->GetBlobBytes()); });
  EXPECT_EQ(read, (std::vector<std::string>{"a", std::string("\0\1\2", 3), big}));

  // Read-write appends at the end; cancelling leaves the store as it was.
  t->First();
  t->Edit();
  {
    auto s = t->CreateBlobStream(b, db::bmReadWrite);
    // Size 1 is the stored "a"; seeking to the end and writing "bc" gives "abc".
    EXPECT_EQ(s->Size(), 1);
    s->Seek(0, rtl::soEnd);
    s->WriteBuffer("bc", 2);
  }
  EXPECT_EQ(b->GetBlobBytes(), "abc");
  EXPECT_TRUE(b->Modified());
  t->Cancel();
  EXPECT_EQ(b->GetBlobBytes(), "a");
  // Cancel drops the edit's block, so the count is back to the three posted values.
  EXPECT_EQ(blocks.LiveCount(), 3u);

  // A write through a read stream is never stored.
  t->Edit();
  {
    auto s = t->CreateBlobStream(b, db::bmRead);
    s->WriteBuffer("zz", 2);
  }
  t->Post();
  EXPECT_EQ(b->GetBlobBytes(), "a");
}

TEST_F(BlobTest, AnEmptyWrittenStreamMakesTheBlobNull) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  t->Append();
  b->SetBlobBytes("x");
  t->Post();
  ASSERT_FALSE(b->IsNull());
  t->Edit();
  // The stream is a temporary destroyed at the end of this statement; having written nothing, it
  // stores an empty value, which becomes null at once.
  t->CreateBlobStream(b, db::bmWrite);  // written nothing, destroyed at once
  EXPECT_TRUE(b->IsNull());
  t->Post();
  EXPECT_TRUE(b->IsNull());
  EXPECT_EQ(StoredBlock(*t, 0, b), nullptr);
  // Posting the null value frees the old "x" block, so no block is left.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(BlobTest, BlobStreamHooksCompressAndDecompress) {
  // Created closed so that both hooks are in place before Open.
  auto t = MakeTable({{u"B", db::ftBlob}}, false);
  // Reads the whole source from position 0 and writes its bytes in reverse order; with both hooks
  // reversing, the store holds "dcba" while the field reads back "abcd".
  auto reverse = [](rtl::TStream* from, rtl::TStream* to) {
    std::string bytes(static_cast<size_t>(from->Size()), '\0');
    from->SetPosition(0);
    from->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    std::string rev(bytes.rbegin(), bytes.rend());
    to->WriteBuffer(rev.data(), static_cast<int64_t>(rev.size()));
  };
  t->OnCompressBlobStream = [&](vyn::TvynCustomMemTable*, rtl::TStream* u, rtl::TStream* c) {
    reverse(u, c);
  };
  t->OnDecompressBlobStream = [&](vyn::TvynCustomMemTable*, rtl::TStream* c, rtl::TStream* d) {
    reverse(c, d);
  };
  t->Open();
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  t->Append();
  b->SetBlobBytes("abcd");
  t->Post();
  const uint8_t* block = StoredBlock(*t, 0, b);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vyn::TvynBlocks::Bytes(block)), 4), "dcba");
  EXPECT_EQ(b->GetBlobBytes(), "abcd");
}

TEST_F(BlobTest, ErrorsWhileStoringABlobGoToTheApplicationHandler) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  auto* b = static_cast<db::TBlobField*>(t->FieldByName(u"B"));
  // The compressor throws on every store, so every blob write in this test fails inside the table.
  t->OnCompressBlobStream = [](vyn::TvynCustomMemTable*, rtl::TStream*, rtl::TStream*) {
    throw rtl::Exception(u"compressor failed");
  };
  std::vector<std::string> reported;
  auto old = rtl::SetApplicationExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  t->Append();
  // SetBlobBytes does not throw: the error is passed to the application handler installed just
  // before, which collects its message.
  EXPECT_NO_THROW(b->SetBlobBytes("data"));
  rtl::SetApplicationExceptionHandler(old);
  EXPECT_EQ(reported, (std::vector<std::string>{"compressor failed"}));
  // Without a handler the error is dropped.
  EXPECT_NO_THROW(b->SetBlobBytes("data"));
  t->Cancel();
  // Cancelling the insert frees the buffer's block, leaving none.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(BlobTest, ANewRecordsBlobReachesTheStoreOnPost) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  vyn::TvynBlocks& blocks = t->Common().Blocks();
  t->Append();
  Blob(*t, u"B")->SetBlobBytes("fresh");
  // Before Post the store holds no record; the value lives only in the insert buffer.
  EXPECT_EQ(t->Common().RecordCount(), 0);
  EXPECT_EQ(blocks.LiveCount(), 1u);  // the insert buffer's own block
  t->Post();
  EXPECT_EQ(blocks.LiveCount(), 1u);  // handed to the stored copy, the buffer's freed
  const uint8_t* block = StoredBlock(*t, 0, Blob(*t, u"B"));
  ASSERT_NE(block, nullptr);
  // Length 5 is the byte count of "fresh".
  EXPECT_EQ(vyn::TvynBlocks::Length(block), 5u);
  EXPECT_EQ(Blob(*t, u"B")->GetBlobBytes(), "fresh");
}

TEST_F(BlobTest, OldValueReadsTheBlobOfTheKeptVersion) {
  auto t = MakeTable({{u"B", db::ftBlob}}, false);
  // Versioning must be set before Open so that posts keep earlier versions.
  t->SetEnableVersioning(true);
  t->Open();
  db::TBlobField* b = Blob(*t, u"B");
  t->Append();
  b->SetBlobBytes("v1");
  t->Post();
  t->Edit();
  b->SetBlobBytes("v2");
  t->Post();
  EXPECT_EQ(b->GetBlobBytes(), "v2");
  // The post of "v2" kept the "v1" version, and OldValue reads its block.
  EXPECT_EQ(rtl::VarToBytes(b->OldValue()), (std::vector<uint8_t>{'v', '1'}));
  t->Close();
  // Closing frees the blocks of both the current and the kept version.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(BlobTest, AStreamThatOutlivesItsEditStoresNothing) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  db::TBlobField* b = Blob(*t, u"B");
  t->Append();
  b->SetBlobBytes("kept");
  t->Post();
  t->Edit();
  auto stream = t->CreateBlobStream(b, db::bmWrite);
  stream->WriteBuffer("late", 4);
  // The stream is still alive when the edit is cancelled, so its bytes must not be stored when it
  // is destroyed afterwards.
  t->Cancel();
  stream.reset();
  EXPECT_EQ(b->GetBlobBytes(), "kept");
  // The one live block is the posted "kept" value.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 1u);
}

TEST_F(BlobTest, TruncateEmptiesTheValue) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  db::TBlobField* b = Blob(*t, u"B");
  t->Append();
  b->SetBlobBytes("abc");
  t->Post();
  t->Edit();
  {
    // Built directly on the field rather than through CreateBlobStream; it reads the stored 3
    // bytes and is unmodified until Truncate.
    vyn::TvynBlobStream stream(b, db::bmReadWrite);
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_FALSE(stream.Modified());
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_TRUE(stream.Modified());
  }
  t->Post();
  // The truncated, empty value is stored as null on Post, and its old block is freed.
  EXPECT_TRUE(b->IsNull());
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 0u);
}

TEST_F(BlobTest, CloseBlobClearsANewRecordsBlobButNotAnEditedOne) {
  auto t = MakeTable({{u"B", db::ftBlob}});
  db::TBlobField* b = Blob(*t, u"B");
  t->Append();
  b->SetBlobBytes("stored");
  t->Post();
  t->Edit();
  b->SetBlobBytes("edited");
  // On an edited record CloseBlob keeps the value that was set.
  t->CloseBlob(b);
  EXPECT_EQ(b->GetBlobBytes(), "edited");
  t->Cancel();

  t->Append();
  b->SetBlobBytes("new");
  // Two blocks: the posted "stored" value and the insert buffer's "new".
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 2u);
  t->CloseBlob(b);
  EXPECT_TRUE(b->IsNull());
  // CloseBlob on the new record clears its blob and frees the buffer's block, leaving only the
  // posted one.
  EXPECT_EQ(t->Common().Blocks().LiveCount(), 1u);
  t->Cancel();
}

}  // namespace
