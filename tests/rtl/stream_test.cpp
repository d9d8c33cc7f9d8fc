/*
 * Checks the stream classes: a parameterized suite runs the same behaviour on memory, byte-vector
 * and file streams, each built empty for every test and, for files, placed in a temporary
 * directory. The shared checks cover writing, seeking, reading, resizing, zero-filled gaps,
 * short-read errors and a randomized run compared step by step with a plain byte vector. Separate
 * tests cover CopyFrom's count rules and copying a stream into itself, memory-stream transfers and
 * file round trips, the string stream's encodings, and file-stream modes, failure messages and
 * share-mode conflicts. The helpers at the top read and write whole streams and files, so tests
 * compare complete contents rather than single bytes.
 */
#include "rtl/Stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/FileStream.h"
#include "rtl/Files.h"
#include "rtl/Utf.h"

using namespace rtl;

namespace {

// The uint8_t cast wraps at 256, so Iota(3, 254) is 254, 255, 0. Neighbouring bytes always differ,
// so a byte that lands one place off shows up.
std::vector<uint8_t> Iota(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
  return v;
}

// Rewinds first, so the result is the whole stream whatever the position, and the stream is left
// at its end. ReadBuffer raises if fewer bytes arrive than Size reported.
std::vector<uint8_t> ReadAll(TStream& s) {
  s.SetPosition(0);
  std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
  s.ReadBuffer(v.data(), static_cast<int64_t>(v.size()));
  return v;
}

// Reads through its own read-only stream, which is destroyed on return, so the check sees the file
// as other handles left it.
std::string FileText(const String& path) {
  TFileStream f(path, fmOpenRead);
  std::string s(static_cast<size_t>(f.Size()), '\0');
  f.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

// fmCreate makes the file or empties an existing one. The stream is destroyed on return, before
// any later open of the same path.
void WriteFileText(const String& path, const std::string& text) {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---- behaviour shared by every read/write stream, checked on each kind ------

struct StreamKind {
  const char* name;
  // Builds a new, empty stream; only the file kind uses the directory, for its path.
  std::function<std::unique_ptr<TStream>(const TTempDirectory&)> make;
};

// Google Test calls this to print the parameter in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const StreamKind& kind, std::ostream* os) { *os << kind.name; }

// Members are built in declaration order, so dir exists before make uses it. They are destroyed in
// reverse order, so the stream goes before its directory.
class AnyStreamTest : public ::testing::TestWithParam<StreamKind> {
 protected:
  TTempDirectory dir{u"vyn-stream"};
  std::unique_ptr<TStream> stream = GetParam().make(dir);
};

TEST_P(AnyStreamTest, WriteSeekReadAndSize) {
  TStream& s = *stream;
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  const auto data = Iota(100);
  EXPECT_EQ(s.Write(data.data(), 100), 100);
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(s.Size(), 100);

  // Seek returns the new position: 10 from the start, then 15 after moving 5, then 100 - 20 = 80
  // from the end.
  EXPECT_EQ(s.Seek(10, soBeginning), 10);
  EXPECT_EQ(s.Seek(5, soCurrent), 15);
  EXPECT_EQ(s.Seek(-20, soEnd), 80);
  uint8_t buf[40];
  EXPECT_EQ(s.Read(buf, 40), 20);  // only 20 left
  EXPECT_EQ(buf[0], 80);
  EXPECT_EQ(buf[19], 99);
  EXPECT_EQ(s.Read(buf, 1), 0);    // at the end
  EXPECT_EQ(s.Read(buf, 0), 0);

  // Overwrite in the middle: size unchanged.
  s.SetPosition(50);
  const uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
  s.WriteBuffer(patch, 3);
  EXPECT_EQ(s.Size(), 100);
  auto all = ReadAll(s);
  EXPECT_EQ(all[49], 49);
  EXPECT_EQ(all[50], 0xAA);
  EXPECT_EQ(all[52], 0xCC);
  EXPECT_EQ(all[53], 53);
}

// After seeking to 10 in a one-byte stream, a read returns nothing. The write at 10 then
// zero-fills bytes 1 to 9, and the size becomes 11.
TEST_P(AnyStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
  TStream& s = *stream;
  const uint8_t a = 7;
  s.WriteBuffer(&a, 1);
  EXPECT_EQ(s.Seek(10, soBeginning), 10);
  EXPECT_EQ(s.Size(), 1);  // seeking alone does not grow the stream
  uint8_t buf[4];
  EXPECT_EQ(s.Read(buf, 4), 0);
  s.WriteBuffer(&a, 1);
  EXPECT_EQ(ReadAll(s), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}));
}

TEST_P(AnyStreamTest, SetSizeTruncatesAndExtends) {
  TStream& s = *stream;
  const auto data = Iota(50, 1);
  s.WriteBuffer(data.data(), 50);

  // SetSize keeps a position inside the new size and moves a position beyond it to the new end.
  s.SetPosition(20);
  s.SetSize(30);  // position inside the new size stays
  EXPECT_EQ(s.Size(), 30);
  EXPECT_EQ(s.Position(), 20);

  s.SetPosition(30);
  s.SetSize(10);  // position beyond the new end moves to it
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 10);

  // Byte 9 still holds 10 because Iota started at 1.
  s.SetSize(15);  // extension reads as zeros, not as the cut bytes
  auto all = ReadAll(s);
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all[9], 10);
  for (size_t i = 10; i < 15; ++i) EXPECT_EQ(all[i], 0) << i;

  s.SetSize(0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

// From position 4, only 4 of the 8 bytes remain, so asking ReadBuffer for 5 must raise.
TEST_P(AnyStreamTest, ShortReadBufferRaisesReadError) {
  TStream& s = *stream;
  const auto data = Iota(8);
  s.WriteBuffer(data.data(), 8);
  s.SetPosition(4);
  uint8_t buf[8];
  try {
    s.ReadBuffer(buf, 5);
    FAIL() << "short read accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Stream read error");
  }
  // An exact read at the end still succeeds, and a zero count never raises.
  s.SetPosition(4);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 4));
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
}

// Random operations against a plain byte-vector model.
TEST_P(AnyStreamTest, RandomOperationsMatchAVectorModel) {
  // model holds the expected contents and pos the expected position. After every step, size and
  // position must match, and the contents are compared at the end.
  TStream& s = *stream;
  std::vector<uint8_t> model;
  int64_t pos = 0;
  std::mt19937 rng(12345);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    switch (rng() % 4) {
      case 0: {  // write
        // n may be 0, which checks that an empty write is harmless.
        const size_t n = rng() % 300;
        const auto bytes = Iota(n, static_cast<uint8_t>(rng()));
        ASSERT_EQ(s.Write(bytes.data(), static_cast<int64_t>(n)), static_cast<int64_t>(n));
        // A write that starts past the end or runs over it first grows the model with zeros,
        // matching the gap-filling rule.
        if (pos + static_cast<int64_t>(n) > static_cast<int64_t>(model.size()))
          model.resize(static_cast<size_t>(pos) + n, 0);
        std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
        pos += static_cast<int64_t>(n);
        break;
      }
      case 1: {  // read
        const int64_t n = rng() % 300;
        std::vector<uint8_t> got(static_cast<size_t>(n));
        // pos can lie past the end after a seek, so the bytes available never drop below zero.
        const int64_t avail = std::max<int64_t>(0, static_cast<int64_t>(model.size()) - pos);
        const int64_t expect = std::min(n, avail);
        ASSERT_EQ(s.Read(got.data(), n), expect);
        // When pos is past the end, expect is 0 and the min keeps the start iterator inside the
        // vector.
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + expect, model.begin() + std::min<int64_t>(pos, model.size())));
        pos += expect;
        break;
      }
      case 2: {  // seek, sometimes past the end
        // Targets reach up to 39 bytes past the end, or 0 to 39 on an empty stream.
        const int64_t target = rng() % (model.size() + 40);
        ASSERT_EQ(s.Seek(target, soBeginning), target);
        pos = target;
        break;
      }
      case 3: {  // resize
        // New sizes range from 0 to 99 bytes past the current size, so both truncation and
        // extension occur.
        const int64_t size = rng() % (model.size() + 100);
        s.SetSize(size);
        model.resize(static_cast<size_t>(size), 0);
        // Shrinking pulls pos back to the new end, as SetSizeTruncatesAndExtends requires.
        pos = std::min(pos, size);
        break;
      }
    }
    ASSERT_EQ(s.Size(), static_cast<int64_t>(model.size()));
    ASSERT_EQ(s.Position(), pos);
  }
  EXPECT_EQ(ReadAll(s), model);
}

const StreamKind kStreamKinds[] = {
    {"Memory", [](const TTempDirectory&) { return std::make_unique<TMemoryStream>(); }},
    {"Bytes", [](const TTempDirectory&) { return std::make_unique<TBytesStream>(); }},
    {"File", [](const TTempDirectory& d) { return std::make_unique<TFileStream>(d.File(u"s.bin"), fmCreate); }},
};

// The name generator uses the kind's name, so each instance shows up as, for example,
// Kinds/AnyStreamTest.WriteSeekReadAndSize/File.
INSTANTIATE_TEST_SUITE_P(Kinds, AnyStreamTest, ::testing::ValuesIn(kStreamKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- CopyFrom --------------------------------------------------------------

TEST(StreamCopyTest, CountZeroCopiesTheWholeSourceFromItsStart) {
  // The same checks run on a file source and a memory source. In each pass, dest already holds one
  // byte, so the copy must append at dest's position rather than overwrite from its start.
  TTempDirectory dir;
  TFileStream fileSource(dir.File(u"src"), fmCreate);
  TMemoryStream memSource;
  const auto data = Iota(200 * 1024, 3);  // spans several copy chunks
  for (TStream* src : {static_cast<TStream*>(&fileSource), static_cast<TStream*>(&memSource)}) {
    src->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));  // position at the end
    TMemoryStream dest;
    const uint8_t head = 0xEE;
    dest.WriteBuffer(&head, 1);
    // A count of 0 reads the source from its start even though it sits at its end, returns the
    // bytes copied and leaves the source at its end.
    EXPECT_EQ(dest.CopyFrom(*src, 0), static_cast<int64_t>(data.size()));
    EXPECT_EQ(src->Position(), src->Size());
    auto all = ReadAll(dest);
    ASSERT_EQ(all.size(), data.size() + 1);
    EXPECT_EQ(all[0], 0xEE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), all.begin() + 1));
  }
}

TEST(StreamCopyTest, PositiveCountCopiesFromTheCurrentPosition) {
  TTempDirectory dir;
  TFileStream fileSource(dir.File(u"src"), fmCreate);
  TMemoryStream memSource;
  const auto data = Iota(100);
  for (TStream* src : {static_cast<TStream*>(&fileSource), static_cast<TStream*>(&memSource)}) {
    src->WriteBuffer(data.data(), 100);
    src->SetPosition(90);
    // Each pass recreates dest with fmCreate, so the second pass starts from an empty file.
    TFileStream dest(dir.File(u"dest"), fmCreate);
    // The copy starts at position 90, so the bytes are 90 to 94 and the source moves on to 95.
    EXPECT_EQ(dest.CopyFrom(*src, 5), 5);
    EXPECT_EQ(src->Position(), 95);
    EXPECT_EQ(ReadAll(dest), (std::vector<uint8_t>{90, 91, 92, 93, 94}));
    // Asking for more than is left is a read error.
    EXPECT_THROW(dest.CopyFrom(*src, 6), EReadError);
  }
}

// The result holds exactly two copies, so the copy reads only the original 9000 bytes and never
// the bytes it appends.
TEST(StreamCopyTest, CopyingAStreamIntoItselfAppendsItsContents) {
  TTempDirectory dir;
  TFileStream file(dir.File(u"self"), fmCreate);
  TMemoryStream mem;
  for (TStream* s : {static_cast<TStream*>(&file), static_cast<TStream*>(&mem)}) {
    // Large enough that the memory block must move while it is copied.
    const auto data = Iota(9000, 1);
    s->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(s->CopyFrom(*s, 0), 9000);
    auto all = ReadAll(*s);
    ASSERT_EQ(all.size(), 18000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), all.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), all.begin() + 9000));
  }
}

// ---- memory stream specifics -----------------------------------------------

TEST(MemoryStreamTest, MemoryClearAndStreamTransfers) {
  // LoadFromStream replaces the 37 junk bytes with all 20 of m's bytes and rewinds. SaveToStream
  // writes all of m at target's position, giving 2 + 20 = 22, and leaves m's position at 5. Clear
  // frees the storage, so the capacity returns to 0.
  TMemoryStream m;
  const auto data = Iota(20);
  m.WriteBuffer(data.data(), 20);
  EXPECT_EQ(std::memcmp(m.Memory(), data.data(), 20), 0);
  EXPECT_GE(m.Capacity(), 20);

  TMemoryStream copy;
  copy.WriteBuffer("junk that is longer than twenty bytes", 37);
  m.SetPosition(7);
  copy.LoadFromStream(m);  // whole source, regardless of its position
  EXPECT_EQ(copy.Size(), 20);
  EXPECT_EQ(copy.Position(), 0);
  EXPECT_EQ(ReadAll(copy), data);

  TMemoryStream target;
  target.WriteBuffer("ab", 2);
  m.SetPosition(5);
  m.SaveToStream(target);  // appended at target's position, all of m
  EXPECT_EQ(target.Size(), 22);
  EXPECT_EQ(m.Position(), 5);

  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(m.Capacity(), 0);
}

// Seeking 10 back from position 3 leaves the position negative. There, Read and Write transfer
// nothing and return 0, WriteBuffer raises, and the size stays 3.
TEST(MemoryStreamTest, NegativePositionTransfersNothing) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.Seek(-10, soCurrent);
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_EQ(m.Write("x", 1), 0);
  EXPECT_THROW(m.WriteBuffer("x", 1), EWriteError);
  EXPECT_EQ(m.Size(), 3);
}

TEST(MemoryStreamTest, FileRoundTrip) {
  TTempDirectory dir;
  TMemoryStream m;
  const auto data = Iota(300);
  m.WriteBuffer(data.data(), 300);
  m.SaveToFile(dir.File(u"m.bin"));
  TMemoryStream back;
  back.LoadFromFile(dir.File(u"m.bin"));
  EXPECT_EQ(ReadAll(back), data);
  // A file that does not exist raises EFOpenError from LoadFromFile.
  EXPECT_THROW(back.LoadFromFile(dir.File(u"missing.bin")), EFOpenError);
}

// The stream starts with the given bytes at position 0, and Bytes reflects a byte appended
// afterwards.
TEST(BytesStreamTest, StartsFromBytesAndGivesThemBack) {
  TBytesStream b(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(b.Size(), 3);
  EXPECT_EQ(b.Position(), 0);
  b.Seek(0, soEnd);
  const uint8_t four = 4;
  b.WriteBuffer(&four, 1);
  EXPECT_EQ(b.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// ---- string stream ---------------------------------------------------------

TEST(StringStreamTest, EncodingsRoundTrip) {
  struct Case {
    TTextEncoding encoding;
    String text;
    std::string bytes;
  };
  // The same text gives different bytes per encoding: UTF-16LE stores each character as two bytes,
  // low byte first, and Latin-1 uses one byte per character. The empty case checks that no bytes
  // and no text round-trip to each other.
  const Case cases[] = {
      {TTextEncoding::teUTF8, u"Aé日", "A\xC3\xA9\xE6\x97\xA5"},
      {TTextEncoding::teUTF16LE, u"Aé日", std::string("A\0\xE9\0\xE5\x65", 6)},
      {TTextEncoding::teLatin1, u"Aé", "A\xE9"},
      {TTextEncoding::teUTF8, u"", ""},
  };
  // Both constructors are checked: from text, the stream encodes, and from a std::string, it takes
  // the bytes as already encoded. The text constructor also leaves the position at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TStringStream s(c.text, c.encoding);
    EXPECT_EQ(s.DataBytes(), c.bytes);
    EXPECT_EQ(s.DataString(), c.text);
    EXPECT_EQ(s.Position(), 0);
    TStringStream fromBytes(c.bytes, c.encoding);
    EXPECT_EQ(fromBytes.DataString(), c.text);
  }
}

// All 256 byte values decode to 256 characters and encode back unchanged.
TEST(StringStreamTest, Latin1KeepsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  TStringStream s(bytes, TTextEncoding::teLatin1);
  const String text = s.DataString();
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(TStringStream(text, TTextEncoding::teLatin1).DataBytes(), bytes);
  // Characters beyond the code page become '?'.
  EXPECT_EQ(TStringStream(u"a日", TTextEncoding::teLatin1).DataBytes(), "a?");
}

TEST(StringStreamTest, WriteAndReadStringAtThePosition) {
  TStringStream s;
  s.WriteString(u"hello ");
  s.WriteString(u"wörld");
  EXPECT_EQ(s.DataString(), u"hello wörld");
  // Position 6 lands right after "hello ", so the stream's default encoding stores each of those
  // six characters in one byte.
  s.SetPosition(6);
  EXPECT_EQ(s.ReadString(100), u"wörld");
  EXPECT_EQ(s.ReadString(1), u"");
  // An odd trailing byte of UTF-16 is dropped.
  TStringStream odd(std::string("a\0b", 3), TTextEncoding::teUTF16LE);
  // Three bytes hold one full UTF-16 unit and one odd byte, so only "a" decodes.
  EXPECT_EQ(odd.DataString(), u"a");
}

// ---- file stream specifics -------------------------------------------------

TEST(FileStreamTest, ModesOpenCreateAndTruncate) {
  // fmOpenRead refuses writes: Write returns 0 and WriteBuffer raises. fmOpenWrite overwrites from
  // the start without truncating, and its reads return 0. fmOpenReadWrite does both, and fmCreate
  // empties an existing file.
  TTempDirectory dir;
  const String path = dir.File(u"f.txt");
  WriteFileText(path, "0123456789");
  {
    TFileStream r(path, fmOpenRead);
    EXPECT_EQ(r.Size(), 10);
    EXPECT_EQ(r.FileName(), path);
    EXPECT_EQ(r.Write("x", 1), 0);  // read-only
    EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream w(path, fmOpenWrite);
    w.WriteBuffer("ab", 2);  // overwrite in place, no truncation
    char c;
    EXPECT_EQ(w.Read(&c, 1), 0);  // write-only
  }
  EXPECT_EQ(FileText(path), "ab23456789");
  {
    TFileStream rw(path, fmOpenReadWrite);
    rw.Seek(0, soEnd);
    rw.WriteBuffer("!", 1);
    rw.SetPosition(0);
    char c;
    rw.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'a');
  }
  EXPECT_EQ(FileText(path), "ab23456789!");
  {
    TFileStream c(path, fmCreate);  // existing file is truncated
    EXPECT_EQ(c.Size(), 0);
  }
  EXPECT_EQ(FileText(path), "");
}

// The message quotes the path and ends with strerror's text for the errno. Create failures raise
// EFCreateError with "Cannot create file", and open failures raise EFOpenError with "Cannot open
// file". Opening the directory itself gives EISDIR.
TEST(FileStreamTest, FailuresCarryThePathAndTheSystemText) {
  TTempDirectory dir;
  struct Case {
    String path;
    uint16_t mode;
    bool create;
    int err;
  };
  const Case cases[] = {
      {dir.File(u"missing.bin"), fmOpenRead, false, ENOENT},
      {dir.File(u"missing.bin"), fmOpenReadWrite, false, ENOENT},
      {dir.File(u"no/such/dir/x.bin"), fmCreate, true, ENOENT},
      {dir.Path(), fmOpenRead, false, EISDIR},
      {dir.Path(), fmCreate, true, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    const String expected = String(c.create ? u"Cannot create file \"" : u"Cannot open file \"") + c.path +
                            u"\". " + FromUtf8(std::strerror(c.err));
    try {
      TFileStream f(c.path, c.mode);
      ADD_FAILURE() << "opened";
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create);
      EXPECT_EQ(e.Message(), expected);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create);
      EXPECT_EQ(e.Message(), expected);
    }
  }
  EXPECT_FALSE(FileExists(dir.File(u"missing.bin")));  // opening did not create it
}

TEST(FileStreamTest, UnicodeFileNames) {
  TTempDirectory dir;
  const String path = dir.File(u"phrasé 日本.bin");
  WriteFileText(path, "x");
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(FileText(path), "x");
}

// Each iteration's first stream is destroyed before the next iteration, so the cases do not affect
// each other. The second open is a temporary, released inside its expectation. A refusal surfaces
// as EStreamError. The sixth case shows that a second opener asking for no sharing limits is
// admitted even while an exclusive holder is open.
TEST(FileStreamTest, ShareModesConflictThroughAdvisoryLocks) {
  TTempDirectory dir;
  const String path = dir.File(u"locked.bin");
  WriteFileText(path, "keep");

  struct Case {
    uint16_t first;
    uint16_t second;
    bool secondOpens;
  };
  const Case cases[] = {
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareExclusive, false},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyWrite, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareExclusive, false},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive, true},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, true},  // advisory only
      {fmOpenRead | fmShareExclusive, fmCreate | fmShareExclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    TFileStream first(path, c.first);
    if (c.secondOpens) {
      EXPECT_NO_THROW(TFileStream(path, c.second));
    } else {
      EXPECT_THROW(TFileStream(path, c.second), EStreamError);
    }
  }
  // A refused create did not truncate the holder's file, and closing released every lock.
  EXPECT_EQ(FileText(path), "keep");
  EXPECT_NO_THROW(TFileStream(path, fmOpenReadWrite | fmShareExclusive));
}

}  // namespace
