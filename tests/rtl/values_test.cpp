// Tagged values: exact bytes of the writer, round trips through the reader,
// and the reader's behaviour on truncated and malformed input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "rtl/CodePage.h"
#include "rtl/Exception.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"
#include "rtl/ValueReader.h"
#include "rtl/ValueWriter.h"

using namespace rtl;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies all Size() bytes from the start of the stream's memory, whatever the stream's current
// position is.
Bytes StreamBytes(TMemoryStream& s) {
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

// The bytes one writer call produces.
Bytes Encode(const std::function<void(TValueWriter&)>& write, int bufferSize = 16384) {
  TMemoryStream s;
  {
    TValueWriter w(s, bufferSize);
    write(w);
    // The flush puts every buffered byte into the stream before it is copied. An explicit flush
    // also lets a write failure raise, where the destructor's own flush would swallow it.
    w.FlushBuffer();
  }
  return StreamBytes(s);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// Each byte becomes two upper-case hex digits and a space, so {0x0A, 0xFF} gives "0A FF ". buf
// holds exactly those three characters and the terminator, and a failed comparison of two such
// strings prints every byte of both sides.
std::string Hex(const Bytes& b) {
  std::string r;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    r += buf;
  }
  return r;
}

// A memory stream holding the given bytes, positioned at 0.
struct TInput {
  explicit TInput(const Bytes& b) {
    if (!b.empty()) s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    // Writing leaves the position at the end of the bytes, so it is set back to 0 for the reader
    // that follows.
    s.SetPosition(0);
  }
  TMemoryStream s;
};

// Runs fn on a reader over bytes; returns the EReadError message, or "" when
// nothing was raised.
std::string ReadErrorOf(const Bytes& bytes, const std::function<void(TValueReader&)>& fn) {
  TInput in(bytes);
  TValueReader r(in.s);
  // Only EReadError is caught. Any other exception escapes and fails the test instead of being
  // counted as a read error.
  try {
    fn(r);
  } catch (const EReadError& e) {
    // The message is the text the tests compare against, such as "Stream read error" or "Invalid
    // property value".
    return e.what();
  }
  return "";
}

}  // namespace

// ------------------------------------------------------------------ writer

struct TEncodeCase {
  const char* name;
  std::function<void(TValueWriter&)> write;
  // The complete bytes, tag first, that write must leave in an otherwise empty stream.
  Bytes expected;
};

TEST(ValueWriter, WritesTheExactBytesOfEachRule) {
  const String cjk = u"\u4F7F\u7528";
  // Integers take the first of tags 0x02, 0x03, 0x04 and 0x13 whose signed little-endian width of
  // 1, 2, 4 or 8 bytes holds them: 127 is 02 7F, but 128 needs 03 80 00. Reals are 0x05 and ten
  // bytes: an 8-byte mantissa with its top bit set, then sign and exponent. For 12.5 = 1.5625 x
  // 2^3, the mantissa's top byte is C8 and the exponent 0x3FFF + 3 gives 02 40. The empty text is
  // written with the wide tag and a count of 0.
  const std::vector<TEncodeCase> cases = {
      {"signature", [](TValueWriter& w) { w.WriteSignature(); }, {0x54, 0x50, 0x46, 0x30}},
      {"list begin, end", [](TValueWriter& w) { w.WriteListBegin(); w.WriteListEnd(); }, {0x01, 0x00}},
      {"false, true", [](TValueWriter& w) { w.WriteBoolean(false); w.WriteBoolean(true); }, {0x08, 0x09}},
      {"0", [](TValueWriter& w) { w.WriteInteger(0); }, {0x02, 0x00}},
      {"127", [](TValueWriter& w) { w.WriteInteger(127); }, {0x02, 0x7F}},
      {"-128", [](TValueWriter& w) { w.WriteInteger(-128); }, {0x02, 0x80}},
      {"128", [](TValueWriter& w) { w.WriteInteger(128); }, {0x03, 0x80, 0x00}},
      {"-129", [](TValueWriter& w) { w.WriteInteger(-129); }, {0x03, 0x7F, 0xFF}},
      {"251", [](TValueWriter& w) { w.WriteInteger(251); }, {0x03, 0xFB, 0x00}},
      {"32767", [](TValueWriter& w) { w.WriteInteger(32767); }, {0x03, 0xFF, 0x7F}},
      {"-32768", [](TValueWriter& w) { w.WriteInteger(-32768); }, {0x03, 0x00, 0x80}},
      {"32768", [](TValueWriter& w) { w.WriteInteger(32768); }, {0x04, 0x00, 0x80, 0x00, 0x00}},
      {"-32769", [](TValueWriter& w) { w.WriteInteger(-32769); }, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
      {"int32 max", [](TValueWriter& w) { w.WriteInteger(INT32_MAX); }, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"int32 min", [](TValueWriter& w) { w.WriteInteger(INT32_MIN); }, {0x04, 0x00, 0x00, 0x00, 0x80}},
      {"int32 max + 1", [](TValueWriter& w) { w.WriteInteger(int64_t{INT32_MAX} + 1); },
       {0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"int32 min - 1", [](TValueWriter& w) { w.WriteInteger(int64_t{INT32_MIN} - 1); },
       {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"1.0", [](TValueWriter& w) { w.WriteFloat(1.0); },
       {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F}},
      {"12.5", [](TValueWriter& w) { w.WriteFloat(12.5); },
       {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x02, 0x40}},
      {"-2.0 extended", [](TValueWriter& w) { w.WriteExtended(-2.0L); },
       {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xC0}},
      {"0.0", [](TValueWriter& w) { w.WriteFloat(0.0); },
       {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"empty text", [](TValueWriter& w) { w.WriteString(u""); }, {0x12, 0x00, 0x00, 0x00, 0x00}},
      {"J", [](TValueWriter& w) { w.WriteString(u"J"); }, {0x06, 0x01, 0x4A}},
      {"two CJK characters", [&](TValueWriter& w) { w.WriteString(cjk); },
       {0x12, 0x02, 0x00, 0x00, 0x00, 0x7F, 0x4F, 0x28, 0x75}},
      // U+00E9: 2 UTF-8 bytes for 1 unit, not shorter than 2 x 1 -> wide.
      {"e acute alone", [](TValueWriter& w) { w.WriteString(u"\u00E9"); },
       {0x12, 0x01, 0x00, 0x00, 0x00, 0xE9, 0x00}},
      // "a" + U+00E9: 3 UTF-8 bytes for 2 units, shorter than 4 -> UTF-8.
      {"a e acute", [](TValueWriter& w) { w.WriteString(u"a\u00E9"); },
       {0x14, 0x03, 0x00, 0x00, 0x00, 0x61, 0xC3, 0xA9}},
      // U+1F600: 4 UTF-8 bytes for 2 units -> wide.
      {"surrogate pair", [](TValueWriter& w) { w.WriteString(u"\U0001F600"); },
       {0x12, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
      // "ab" + U+1F600: 6 UTF-8 bytes for 4 units, shorter than 8 -> UTF-8.
      {"pair after ASCII", [](TValueWriter& w) { w.WriteString(u"ab\U0001F600"); },
       {0x14, 0x06, 0x00, 0x00, 0x00, 0x61, 0x62, 0xF0, 0x9F, 0x98, 0x80}},
      // "a" + U+4F7F: 4 UTF-8 bytes for 2 units, not shorter than 4 -> wide.
      {"a and a CJK character", [](TValueWriter& w) { w.WriteString(u"a\u4F7F"); },
       {0x12, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x7F, 0x4F}},
      // Every UTF-8 length in one text: 1, 2, 3 and 4 bytes, 13 in all for 8 units.
      {"one of each UTF-8 length", [](TValueWriter& w) { w.WriteString(u"abcd\u00E9\u4F7F\U0001F600"); },
       {0x14, 0x0D, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0xC3, 0xA9, 0xE4, 0xBD, 0xBF, 0xF0,
        0x9F, 0x98, 0x80}},
      // An unpaired surrogate has no UTF-8 form: wide, whatever the lengths.
      {"unpaired high surrogate after ASCII", [](TValueWriter& w) {
         w.WriteString(rtl::String(u"abc") + char16_t(0xD800)); },
       {0x12, 0x04, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0xD8}},
      {"unpaired low surrogate", [](TValueWriter& w) {
         w.WriteString(rtl::String(u"xy") + char16_t(0xDC01) + u"z"); },
       {0x12, 0x04, 0x00, 0x00, 0x00, 0x78, 0x00, 0x79, 0x00, 0x01, 0xDC, 0x7A, 0x00}},
      {"binary", [](TValueWriter& w) { const uint8_t b[] = {1, 2, 3}; w.WriteBinary(b, 3); },
       {0x0A, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}},
  };
  for (const TEncodeCase& c : cases) {
    // Hex strings are compared rather than vectors, so the failure message shows every byte of
    // both sides alongside the case name.
    EXPECT_EQ(Hex(Encode(c.write)), Hex(c.expected)) << c.name;
  }
}

TEST(ValueWriter, ChoosesShortOrLongTextAtTheByteLimit) {
  struct TCase {
    size_t length;
    Bytes head;
  };
  // A 7-bit text of up to 255 units takes 0x06 with a 1-byte length. From 256 units on it takes
  // 0x0C with a 4-byte little-endian length, so 300 = 0x012C gives 2C 01 00 00.
  const std::vector<TCase> cases = {
      {255, {0x06, 0xFF}},
      {256, {0x0C, 0x00, 0x01, 0x00, 0x00}},
      {300, {0x0C, 0x2C, 0x01, 0x00, 0x00}},
  };
  for (const TCase& c : cases) {
    const String text(c.length, u'x');
    const Bytes expected = Concat({c.head, Repeat('x', c.length)});
    EXPECT_EQ(Encode([&](TValueWriter& w) { w.WriteString(text); }), expected) << c.length;
  }
  // Many non-ASCII bytes: still UTF-8 as long as it is shorter than the wide form.
  const String mixed = String(200, u'a') + String(100, u'\u00E9');  // 400 bytes < 600
  const Bytes bytes = Encode([&](TValueWriter& w) { w.WriteString(mixed); });
  // The 400 UTF-8 bytes are 0x190, so tag 0x14 is followed by the count 90 01 00 00.
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 5)), Hex({0x14, 0x90, 0x01, 0x00, 0x00}));
  // A UTF-8 text far longer than the encoder's chunk, with 4-byte characters
  // falling on every offset: the bytes are the text's UTF-8 form.
  String longMixed;
  // Each repeat is 7 units but 13 UTF-8 bytes (1+1+4+1+1+2), fewer than the 14 wide bytes, so the
  // whole text goes as UTF-8. 700 repeats give 9100 bytes, and the 4-byte character starts 13
  // bytes further on each time.
  for (int i = 0; i < 700; ++i) longMixed += u"ab\U0001F600cd\u00E9";
  const std::string utf8 = ToUtf8(longMixed);
  const Bytes longBytes = Encode([&](TValueWriter& w) { w.WriteString(longMixed); });
  // The 5 bytes are the 0x14 tag and the 4-byte byte count.
  ASSERT_EQ(longBytes.size(), 5 + utf8.size());
  EXPECT_EQ(longBytes[0], 0x14);
  EXPECT_TRUE(std::equal(utf8.begin(), utf8.end(), longBytes.begin() + 5,
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

TEST(ValueWriter, BufferSizeNeverBelowTheMinimumAndBytesDoNotDependOnIt) {
  TMemoryStream s;
  // Requested sizes under 16384, 0 included, are raised to 16384; larger sizes such as 70000 are
  // kept as given.
  EXPECT_EQ(TValueWriter(s, 100).BufferSize(), 16384);
  EXPECT_EQ(TValueWriter(s, 0).BufferSize(), 16384);
  EXPECT_EQ(TValueWriter(s, 16384).BufferSize(), 16384);
  EXPECT_EQ(TValueWriter(s, 70000).BufferSize(), 70000);

  // Far more than one buffer of mixed values, including one text larger than
  // the buffer.
  auto writeAll = [](TValueWriter& w) {
    w.WriteSignature();
    w.WriteListBegin();
    for (int i = 0; i < 5000; ++i) {
      // The values run from -100000 up to 4785000, so the integers pass through the 1-, 2- and
      // 4-byte tags.
      w.WriteInteger(i * 977 - 100000);
      w.WriteString(u"row " + FromUtf8(std::to_string(i)));
      w.WriteFloat(i / 7.0);
    }
    w.WriteString(String(40000, u'z'));
    w.WriteListEnd();
  };
  const Bytes small = Encode(writeAll, 16384);
  const Bytes large = Encode(writeAll, 1 << 20);
  // The small-buffer output must be over three buffers long so that it was flushed several times.
  // Its equality with the 1 MiB output shows the flush points never change the bytes.
  EXPECT_GT(small.size(), 3u * 16384);
  EXPECT_EQ(small, large);
}

// Raw writes that leave the buffer one byte short of full, full, or that pass
// its edge, then pieces as large as the buffer and larger: the stream gets
// every byte once, in order, whatever way each piece took.
TEST(ValueWriter, RawWritesAroundTheBufferEdge) {
  constexpr int kBuffer = 16384;
  // The first piece leaves 16383, 2, 1 or 0 bytes of room in the buffer, or is one byte longer
  // than the buffer.
  for (int first : {1, kBuffer - 2, kBuffer - 1, kBuffer, kBuffer + 1}) {
    SCOPED_TRACE(first);
    Bytes expected;
    TMemoryStream s;
    {
      TValueWriter w(s, kBuffer);
      uint8_t next = 0;
      auto piece = [&](int size) {
        Bytes bytes(static_cast<size_t>(size));
        // Each byte continues the count from the previous piece, wrapping at 256, so a byte lost,
        // doubled or moved shows up in the comparison.
        for (uint8_t& b : bytes) b = next++;
        w.Write(bytes.data(), size);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
      };
      piece(first);
      // Size 0 is an empty write. kBuffer - 3, kBuffer and kBuffer + 5 are pieces just under,
      // equal to and over the buffer, each met with a different amount already buffered.
      for (int size : {1, 2, 3, 0, 5, 7, kBuffer - 3, 1, kBuffer, 2, kBuffer + 5, 4}) piece(size);
      // Position must already count the bytes still held in the buffer, before the destructor
      // flushes them.
      EXPECT_EQ(w.Position(), static_cast<int64_t>(expected.size()));
    }
    // The stream is compared only after the writer's destructor has flushed the rest.
    EXPECT_EQ(StreamBytes(s), expected);
  }
}

TEST(ValueWriter, PositionCountsBufferedBytesFromTheStartPosition) {
  TMemoryStream s;
  const uint8_t prefix[7] = {9, 9, 9, 9, 9, 9, 9};
  s.WriteBuffer(prefix, 7);
  TValueWriter w(s);
  // The writer starts counting at the stream's position, 7, where the prefix left it.
  EXPECT_EQ(w.Position(), 7);
  w.WriteInteger(128);
  // 128 takes tag 0x03 and two bytes, so 7 + 3 = 10.
  EXPECT_EQ(w.Position(), 10);
  EXPECT_EQ(s.Size(), 7);  // still buffered
  for (int i = 0; i < 20000; ++i) w.WriteBoolean(true);
  // The 20000 one-byte booleans overrun the 16384-byte buffer, so some have gone to the stream,
  // yet Position is still 10 + 20000 counted from the start.
  EXPECT_EQ(w.Position(), 20010);
  w.FlushBuffer();
  EXPECT_EQ(s.Size(), 20010);
  EXPECT_EQ(s.Position(), 20010);
}

TEST(ValueWriter, DestructorFlushesWhatIsBuffered) {
  TMemoryStream s;
  { TValueWriter(s).WriteString(u"J"); }
  // The temporary writer is destroyed at the end of its statement, and its destructor alone must
  // have written the three bytes of the short text.
  EXPECT_EQ(StreamBytes(s), (Bytes{0x06, 0x01, 0x4A}));
}

namespace {
// A stream that takes at most `room` bytes, like a full disk.
class TFullStream : public TStream {
 public:
  explicit TFullStream(int64_t room) : FRoom(room) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    // After a Seek past FRoom, n can be negative. The max below turns that into 0, so each write
    // reports only the bytes that still fit, which is a short write.
    const int64_t n = std::min(count, FRoom - FPos);
    FPos += std::max<int64_t>(n, 0);
    return std::max<int64_t>(n, 0);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == soBeginning) FPos = offset;
    else if (origin == soCurrent) FPos += offset;
    return FPos;
  }

 private:
  int64_t FRoom;
  int64_t FPos = 0;
};
}  // namespace

// 100 'a's buffer 102 bytes (tag 0x06, length, text), which cannot fit in 10 bytes of room. The
// first flush therefore raises EWriteError, and the writer is still used afterwards.
TEST(ValueWriter, WriteErrorsSurfaceFromFlushButNeverFromTheDestructor) {
  TFullStream full(10);
  {
    TValueWriter w(full);
    w.WriteString(String(100, u'a'));
    EXPECT_THROW(w.FlushBuffer(), EWriteError);
    w.WriteString(String(100, u'b'));
  }  // the destructor's failing flush is swallowed
  // Reaching this line shows the destructor's failing flush ended without an exception leaving the
  // block.
  SUCCEED();
}

// ------------------------------------------------------------- round trips

TEST(ValueReader, ReadsBackEveryWrittenKindOfValue) {
  // Values on both sides of each tag boundary, plus the 64-bit limits that need tag 0x13.
  const std::vector<int64_t> integers = {0, 1, -1, 127, 128, -128, -129, 32767, 32768, -32768,
                                         -32769, INT32_MAX, INT32_MIN, int64_t{INT32_MAX} + 1,
                                         INT64_MAX, INT64_MIN};
  // -0.0, denorm_min and the infinities check that the sign and exponent bits of the 10-byte form
  // come back unchanged.
  const std::vector<long double> reals = {0.0L, -0.0L, 1.0L, 12.5L, 1.0L / 3.0L, -1e300L,
                                          std::numeric_limits<long double>::max(),
                                          std::numeric_limits<long double>::denorm_min(),
                                          std::numeric_limits<long double>::infinity(),
                                          -std::numeric_limits<long double>::infinity()};
  // 255 and 256 units straddle the short and long text tags. 100000 'c's and 30000 wide characters
  // are each larger than the reader's 16384-byte buffer, and the non-ASCII texts take the wide and
  // UTF-8 tags.
  const std::vector<String> texts = {u"", u"J", u"AB", String(255, u'a'), String(256, u'b'),
                                     String(100000, u'c'), u"\u4F7F\u7528", u"a\u00E9", u"\u00E9",
                                     u"\U0001F600 smile", String(30000, u'\u6587'),
                                     u"tab\tand\r\nbreak"};
  TMemoryStream s;
  {
    TValueWriter w(s);
    w.WriteSignature();
    w.WriteListBegin();
    for (int64_t i : integers) w.WriteInteger(i);
    for (long double x : reals) w.WriteExtended(x);
    // A double written through the 10-byte form must come back from ReadFloat as exactly the same
    // double.
    w.WriteFloat(0.1);
    w.WriteExtended(std::numeric_limits<long double>::quiet_NaN());
    for (const String& t : texts) w.WriteString(t);
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    const uint8_t bin[] = {0, 0xFF, 0x80};
    w.WriteBinary(bin, 3);
    w.WriteListEnd();
    w.FlushBuffer();
  }
  s.SetPosition(0);
  TValueReader r(s);
  r.ReadSignature();
  r.ReadListBegin();
  for (int64_t i : integers) EXPECT_EQ(r.ReadInt64(), i);
  for (long double x : reals) {
    const long double y = r.ReadExtended();
    // Only the 10 bytes carried by the written form are compared. Unlike EXPECT_EQ, this tells
    // -0.0 from 0.0 and would also see a changed payload.
    EXPECT_EQ(std::memcmp(&x, &y, 10), 0) << static_cast<double>(x);  // bit for bit
  }
  EXPECT_EQ(r.ReadFloat(), 0.1);
  EXPECT_TRUE(std::isnan(r.ReadExtended()));
  for (const String& t : texts) EXPECT_EQ(r.ReadString(), t) << t.size();
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_EQ(r.ReadBinary(), (Bytes{0, 0xFF, 0x80}));
  // EndOfList only peeks at the 0x00 tag; ReadListEnd then consumes it, which leaves nothing
  // remaining and Position at the stream's size.
  EXPECT_TRUE(r.EndOfList());
  r.ReadListEnd();
  EXPECT_EQ(r.Remaining(), 0);
  EXPECT_EQ(r.Position(), s.Size());
}

TEST(ValueReader, ReadIntegerTakesTheThreeIntegerTagsOnly) {
  struct TCase {
    Bytes bytes;
    int32_t value;  // meaningful when ok
    bool ok;
  };
  // ReadInteger yields 32 bits, so tag 0x13 is refused even for the value 1, and so are reals,
  // texts and booleans. 04 78 56 34 12 is read little-endian as 0x12345678.
  const std::vector<TCase> cases = {
      {{0x02, 0xFF}, -1, true},
      {{0x03, 0x00, 0x80}, -32768, true},
      {{0x04, 0x78, 0x56, 0x34, 0x12}, 0x12345678, true},
      {{0x13, 1, 0, 0, 0, 0, 0, 0, 0}, 0, false},
      {{0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 0, false},
      {{0x06, 0x01, 0x31}, 0, false},
      {{0x09}, 0, false},
  };
  for (const TCase& c : cases) {
    TInput in(c.bytes);
    TValueReader r(in.s);
    if (c.ok) {
      EXPECT_EQ(r.ReadInteger(), c.value) << Hex(c.bytes);
    } else {
      try {
        r.ReadInteger();
        ADD_FAILURE() << "no error for " << Hex(c.bytes);
      } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Invalid property value") << Hex(c.bytes);
      }
    }
  }
}

TEST(ValueReader, RealsAcceptExtendedDoubleAndIntegerTags) {
  struct TCase {
    Bytes bytes;
    double value;
  };
  Bytes dbl = {0x15};
  const double d = -2.75;
  uint8_t raw[8];
  std::memcpy(raw, &d, 8);
  // The 0x15 payload is the double's own 8 bytes in memory order.
  dbl.insert(dbl.end(), raw, raw + 8);
  // ReadFloat takes the 0x05 ten-byte form, the 0x15 double and every integer tag, converting the
  // integer. For example, 0x13 with 00 00 00 00 01 00 00 00 is 2^32 = 4294967296, and 02 FE is -2.
  const std::vector<TCase> cases = {
      {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x02, 0x40}, 12.5},
      {dbl, -2.75},
      {{0x13, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 4294967296.0},
      {{0x02, 0xFE}, -2.0},
      {{0x03, 0x00, 0x01}, 256.0},
      {{0x04, 0x00, 0x00, 0x01, 0x00}, 65536.0},
  };
  for (const TCase& c : cases) {
    TInput in(c.bytes);
    TValueReader r(in.s);
    EXPECT_EQ(r.ReadFloat(), c.value) << Hex(c.bytes);
    EXPECT_EQ(r.Remaining(), 0);
  }
  // A short text, a boolean and a 4-byte single (tag 0x0F) are all refused by ReadFloat.
  for (const Bytes& bad : {Bytes{0x06, 0x01, 0x31}, Bytes{0x08}, Bytes{0x0F, 0, 0, 0x80, 0x3F}}) {
    EXPECT_EQ(ReadErrorOf(bad, [](TValueReader& r) { r.ReadFloat(); }), "Invalid property value")
        << Hex(bad);
  }
}

TEST(ValueReader, SingleByteTextsAreDecodedInTheSingleByteCodePage) {
  SetAnsiCodePage("windows-1252");
  // 06 02 80 41 is a short text whose byte 0x80 maps to U+20AC in windows-1252. 0x0C with length 1
  // and byte E9 gives U+00E9, so both the short and the long single-byte tags go through the page.
  TInput in({0x06, 0x02, 0x80, 0x41, 0x0C, 0x01, 0x00, 0x00, 0x00, 0xE9});
  TValueReader r(in.s);
  EXPECT_EQ(r.ReadString(), u"\u20AC" u"A");
  EXPECT_EQ(r.ReadString(), u"\u00E9");
}

TEST(ValueReader, TextTagsOnlyForTexts) {
  // ReadString refuses tag 0x07, though it is laid out like a short text, and refuses an integer
  // and binary data as well.
  for (const Bytes& bad : {Bytes{0x07, 0x01, 0x41}, Bytes{0x02, 0x01}, Bytes{0x0A, 0, 0, 0, 0}}) {
    EXPECT_EQ(ReadErrorOf(bad, [](TValueReader& r) { r.ReadString(); }), "Invalid property value")
        << Hex(bad);
  }
  // ReadBoolean refuses an int8 0 instead of reading it as false.
  EXPECT_EQ(ReadErrorOf({0x02, 0x00}, [](TValueReader& r) { r.ReadBoolean(); }),
            "Invalid property value");
}

// ------------------------------------------------------------ bad input

namespace {
struct TTruncCase {
  const char* name;
  std::function<void(TValueWriter&)> write;
  std::function<void(TValueReader&)> read;
};
}  // namespace

TEST(ValueReader, EveryValueCutAtEveryByteIsAReadErrorNeverACrash) {
  const std::vector<TTruncCase> cases = {
      {"signature", [](TValueWriter& w) { w.WriteSignature(); }, [](TValueReader& r) { r.ReadSignature(); }},
      {"int8", [](TValueWriter& w) { w.WriteInteger(5); }, [](TValueReader& r) { r.ReadInteger(); }},
      {"int16", [](TValueWriter& w) { w.WriteInteger(500); }, [](TValueReader& r) { r.ReadInteger(); }},
      {"int32", [](TValueWriter& w) { w.WriteInteger(1 << 20); }, [](TValueReader& r) { r.ReadInteger(); }},
      {"int64", [](TValueWriter& w) { w.WriteInteger(int64_t{1} << 40); }, [](TValueReader& r) { r.ReadInt64(); }},
      {"boolean", [](TValueWriter& w) { w.WriteBoolean(true); }, [](TValueReader& r) { r.ReadBoolean(); }},
      {"extended", [](TValueWriter& w) { w.WriteFloat(12.5); }, [](TValueReader& r) { r.ReadFloat(); }},
      {"short text", [](TValueWriter& w) { w.WriteString(u"hello"); }, [](TValueReader& r) { r.ReadString(); }},
      {"long text", [](TValueWriter& w) { w.WriteString(String(300, u'q')); }, [](TValueReader& r) { r.ReadString(); }},
      {"wide text", [](TValueWriter& w) { w.WriteString(u"\u4F7F\u7528"); }, [](TValueReader& r) { r.ReadString(); }},
      {"utf-8 text", [](TValueWriter& w) { w.WriteString(u"ab\u00E9"); }, [](TValueReader& r) { r.ReadString(); }},
      {"binary", [](TValueWriter& w) { const uint8_t b[4] = {1, 2, 3, 4}; w.WriteBinary(b, 4); },
       [](TValueReader& r) { r.ReadBinary(); }},
      {"list begin", [](TValueWriter& w) { w.WriteListBegin(); }, [](TValueReader& r) { r.ReadListBegin(); }},
      {"list end", [](TValueWriter& w) { w.WriteListEnd(); }, [](TValueReader& r) { r.ReadListEnd(); }},
      {"nested list", [](TValueWriter& w) {
         w.WriteListBegin(); w.WriteInteger(300); w.WriteListBegin(); w.WriteString(u"x");
         w.WriteListEnd(); w.WriteFloat(1.0); w.WriteListEnd(); },
       [](TValueReader& r) { r.SkipValue(); }},
  };
  for (const TTruncCase& c : cases) {
    // The nested-list case encodes an int16, an inner list holding a short text, and a real, all
    // read by SkipValue in one call.
    const Bytes whole = Encode(c.write);
    {  // the whole value reads, by its own reader and by SkipValue
      TInput in(whole);
      TValueReader r(in.s);
      EXPECT_NO_THROW(c.read(r)) << c.name;
      EXPECT_EQ(r.Remaining(), 0) << c.name;
    }
    // Every prefix shorter than the whole value, the empty one included, must give "Stream read
    // error" from the value's own read.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
      EXPECT_EQ(ReadErrorOf(part, c.read), "Stream read error") << c.name << " cut at " << cut;
      // SkipValue is tried on every non-empty prefix of the tagged values; the signature's
      // prefixes are left to ReadSignature.
      if (cut > 0 && std::string(c.name) != "signature") {
        EXPECT_EQ(ReadErrorOf(part, [](TValueReader& r) { r.SkipValue(); }), "Stream read error")
            << c.name << " skipped, cut at " << cut;
      }
    }
  }
}

TEST(ValueReader, MalformedInputGivesTheMatchingReadError) {
  struct TCase {
    const char* name;
    Bytes bytes;
    std::function<void(TValueReader&)> read;
    const char* message;
  };
  // Declared lengths far beyond the input must give "Stream read error": 0x7FFFFFFF bytes with one
  // present, 0xFFFFFFFF, 0x40000000 wide units, and 0x10000000 UTF-8 bytes. Unknown tags such as
  // 0x16, or 0xFF inside a list, give "Invalid property value", and a list whose end never comes
  // runs out of input instead.
  const std::vector<TCase> cases = {
      {"empty stream", {}, [](TValueReader& r) { r.ReadSignature(); }, "Stream read error"},
      {"bad signature", {0x54, 0x50, 0x46, 0x31}, [](TValueReader& r) { r.ReadSignature(); },
       "Invalid stream format"},
      {"lower-case signature", {0x74, 0x70, 0x66, 0x30}, [](TValueReader& r) { r.ReadSignature(); },
       "Invalid stream format"},
      {"huge long text", {0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}, [](TValueReader& r) { r.ReadString(); },
       "Stream read error"},
      {"negative long text", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, [](TValueReader& r) { r.ReadString(); },
       "Stream read error"},
      {"huge wide text", {0x12, 0x00, 0x00, 0x00, 0x40, 0x41, 0x00},
       [](TValueReader& r) { r.ReadString(); }, "Stream read error"},
      {"huge utf-8 text", {0x14, 0x00, 0x00, 0x00, 0x10}, [](TValueReader& r) { r.ReadString(); },
       "Stream read error"},
      {"huge binary", {0x0A, 0xFF, 0xFF, 0xFF, 0x7F}, [](TValueReader& r) { r.ReadBinary(); },
       "Stream read error"},
      {"huge text skipped", {0x12, 0xFF, 0xFF, 0xFF, 0x7F}, [](TValueReader& r) { r.SkipValue(); },
       "Stream read error"},
      {"unknown tag", {0x16}, [](TValueReader& r) { r.SkipValue(); }, "Invalid property value"},
      {"unknown tag in a list", {0x01, 0x02, 0x00, 0xFF, 0x00}, [](TValueReader& r) { r.SkipValue(); },
       "Invalid property value"},
      {"list expected", {0x02, 0x05}, [](TValueReader& r) { r.ReadListBegin(); }, "Invalid property value"},
      {"list end expected", {0x09}, [](TValueReader& r) { r.ReadListEnd(); }, "Invalid property value"},
      {"unclosed list", {0x01, 0x02, 0x05}, [](TValueReader& r) { r.SkipValue(); }, "Stream read error"},
      {"end of input at a tag", {}, [](TValueReader& r) { r.NextValue(); }, "Stream read error"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ReadErrorOf(c.bytes, c.read), c.message) << c.name;
  }
}

TEST(ValueReader, AWrongListTagIsSkippedAsAWholeValueBeforeTheError) {
  // A text stands where a list begin belongs, and a list where a list end belongs.
  TInput in({0x06, 0x02, 0x41, 0x42, 0x01, 0x02, 0x07, 0x00, 0x09});
  TValueReader r(in.s);
  EXPECT_THROW(r.ReadListBegin(), EReadError);
  // ReadListBegin skipped the whole 4-byte text before raising, so the reader stands at the list.
  EXPECT_EQ(r.Position(), 4);
  EXPECT_THROW(r.ReadListEnd(), EReadError);
  // The whole list, up to offset 8, was skipped before the error, so the next read finds the
  // boolean.
  EXPECT_EQ(r.Position(), 8);
  EXPECT_TRUE(r.ReadBoolean());
}

TEST(ValueReader, NextValuePeeksAndSkipValuePassesNestedLists) {
  const Bytes bytes = Encode([](TValueWriter& w) {
    w.WriteListBegin();
    w.WriteInteger(1);
    w.WriteListBegin();
    w.WriteString(u"a");
    w.WriteListBegin();
    w.WriteBoolean(true);
    w.WriteListEnd();
    w.WriteFloat(2.5);
    w.WriteListEnd();
    w.WriteString(u"x");
    w.WriteListEnd();
    w.WriteInteger(99);  // sentinel after the outer list
  });
  {
    TInput in(bytes);
    TValueReader r(in.s);
    r.SkipValue();
    // Finding the int8 sentinel right after one SkipValue shows the outer list was passed in full,
    // with all its nested lists.
    EXPECT_EQ(r.NextValue(), vaInt8);
    EXPECT_EQ(r.ReadInteger(), 99);
  }
  {
    TInput in(bytes);
    TValueReader r(in.s);
    r.ReadListBegin();
    std::vector<TValueType> tags;
    while (!r.EndOfList()) {
      tags.push_back(r.NextValue());
      EXPECT_EQ(r.NextValue(), tags.back());  // peeking twice consumes nothing
      r.SkipValue();
    }
    r.ReadListEnd();
    // The inner list counts as one value, skipped together with its contents; vaString is the "x"
    // after it.
    EXPECT_EQ(tags, (std::vector<TValueType>{vaInt8, vaList, vaString}));
    EXPECT_EQ(r.ReadInteger(), 99);
  }
}

TEST(ValueReader, SkipValueKnowsTheTagsItNeverReads) {
  const Bytes single = {0x0F, 0, 0, 0x80, 0x3F};
  const Bytes currency = {0x10, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes date = {0x11, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes ident = {0x07, 0x03, 'a', 'b', 'c'};
  // Set: tag 0x0B, then names "on" and "off" with 1-byte lengths, ended by 0x00.
  const Bytes set = {0x0B, 0x02, 'o', 'n', 0x03, 'o', 'f', 'f', 0x00};
  const Bytes nil = {0x0D};
  // A collection of two items, the second with an order value:
  // item: vaList, property "P" = 5, vaNull.
  const Bytes collection = {0x0E, 0x01, 0x01, 'P', 0x02, 0x05, 0x00,
                            0x02, 0x07, 0x01, 0x01, 'Q', 0x06, 0x01, 'z', 0x00, 0x00};
  // Second item of the collection: int8 7 is its order value, then an item list with property Q =
  // short text "z", 0x00 ending the item and a last 0x00 ending the collection.
  for (const Bytes& v : {single, currency, date, ident, set, nil, collection}) {
    // Each value is followed by int8 42, and reading it shows SkipValue took exactly the value's
    // bytes.
    TInput in(Concat({v, {0x02, 0x2A}}));
    TValueReader r(in.s);
    r.SkipValue();
    EXPECT_EQ(r.ReadInteger(), 42) << Hex(v);
  }
}

TEST(ValueReader, DeepNestingIsSkippedWithoutRecursion) {
  const size_t depth = 200000;
  // 200000 list begins, their 200000 ends, then true. This nest is deep enough that one call frame
  // per level could exhaust the stack.
  const Bytes bytes = Concat({Repeat(0x01, depth), Repeat(0x00, depth), {0x09}});
  TInput in(bytes);
  TValueReader r(in.s);
  r.SkipValue();
  EXPECT_TRUE(r.ReadBoolean());
}

// ---------------------------------------------------- buffering, position

TEST(ValueReader, BufferedReadingOfAStreamLargerThanTheBuffer) {
  TMemoryStream s;
  {
    TValueWriter w(s);
    w.WriteListBegin();
    for (int i = 0; i < 20000; ++i) {
      w.WriteInteger(i);
      w.WriteString(u"v" + FromUtf8(std::to_string(i)));
    }
    w.WriteString(String(50000, u'\u00E9'));  // larger than the buffer on its own
    w.WriteListEnd();
  }
  // The stream is over ten times the default buffer, so every reader below refills many times.
  ASSERT_GT(s.Size(), 10 * 16384);
  for (int bufferSize : {1, 16384, 100000}) {
    s.SetPosition(0);
    TValueReader r(s, bufferSize);
    // Requested sizes under 16384, such as 1, are raised to it; 100000 is kept as given.
    EXPECT_EQ(r.BufferSize(), std::max(bufferSize, 16384));
    r.ReadListBegin();
    for (int i = 0; i < 20000; ++i) {
      ASSERT_EQ(r.ReadInteger(), i);
      ASSERT_EQ(r.ReadString(), u"v" + FromUtf8(std::to_string(i)));
    }
    EXPECT_EQ(r.ReadString(), String(50000, u'\u00E9'));
    r.ReadListEnd();
    EXPECT_EQ(r.Remaining(), 0);
  }
}

TEST(ValueReader, LeavesTheStreamJustAfterTheLastByteConsumed) {
  // Two snapshots back to back; each reader reads one and stops.
  TMemoryStream s;
  int64_t firstEnd = 0;
  {
    TValueWriter w(s);
    w.WriteSignature();
    w.WriteInteger(1);
    w.WriteString(u"first");
    // Position counts buffered bytes, so this is the offset where the second snapshot's signature
    // starts.
    firstEnd = w.Position();
    w.WriteSignature();
    w.WriteInteger(2);
    w.WriteString(u"second");
  }
  s.SetPosition(0);
  {
    TValueReader r(s);
    r.ReadSignature();
    EXPECT_EQ(r.ReadInteger(), 1);
    EXPECT_EQ(r.ReadString(), u"first");
  }
  // Though the reader buffers ahead, on destruction the stream is left just after "first", so the
  // next reader starts at the second signature.
  EXPECT_EQ(s.Position(), firstEnd);
  {
    TValueReader r(s);
    r.ReadSignature();
    EXPECT_EQ(r.ReadInteger(), 2);
    EXPECT_EQ(r.ReadString(), u"second");
  }
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(ValueReader, NeverReadsPastTheGivenEnd) {
  const Bytes bytes = {0x02, 0x01, 0x02, 0x02, 0x02, 0x03};
  TInput in(bytes);
  // The third argument limits this reader to the first 4 bytes. The third integer, at offsets 4
  // and 5, lies outside that limit, so even peeking at its tag fails.
  TValueReader r(in.s, 16384, 4);
  EXPECT_EQ(r.ReadInteger(), 1);
  EXPECT_EQ(r.ReadInteger(), 2);
  EXPECT_THROW(r.NextValue(), EReadError);
}

TEST(ValueReader, SkipsValuesLargerThanTheBufferWithoutReadingThem) {
  TMemoryStream s;
  {
    TValueWriter w(s);
    w.WriteString(String(100000, u'z'));          // 0x0C, 100000 bytes
    w.WriteString(String(40000, u'\u6587'));      // 0x12, 80000 bytes
    const std::vector<uint8_t> blob(70000, 0xAB);
    w.WriteBinary(blob.data(), static_cast<int64_t>(blob.size()));
    w.WriteInteger(7);
  }
  s.SetPosition(0);
  TValueReader r(s);
  // The three values take 100005, 80005 and 70005 bytes, each larger than the 16384 buffer.
  // SkipValue must still land exactly on the int8 7.
  for (int i = 0; i < 3; ++i) r.SkipValue();
  EXPECT_EQ(r.ReadInteger(), 7);
  EXPECT_EQ(r.Remaining(), 0);
}
