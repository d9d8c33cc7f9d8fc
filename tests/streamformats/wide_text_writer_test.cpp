// TvynTextWriter::WriteWide, the one-pass writer of stored wide texts, against
// the general path: the text the wide string field reads from the stored bytes
// (units before the first zero, at most Size of them, an odd last byte as the
// low half of a unit) handed to the value writer's WriteString.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/Stream.h"
#include "rtl/ValueWriter.h"
#include "streamformats/vynBinaryDirectTexts.h"

namespace {

std::string Bytes(rtl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Stored bytes of these units, little-endian, as a wide string slot holds them.
std::string Stored(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// What the field object reads from the stored bytes.
rtl::String FieldText(const std::string& stored, size_t maxUnits) {
  rtl::String text;
  for (size_t k = 0; k < maxUnits && 2 * k < stored.size(); ++k) {
    const auto low = static_cast<uint8_t>(stored[2 * k]);
    const auto high = 2 * k + 1 < stored.size() ? static_cast<uint8_t>(stored[2 * k + 1]) : 0;
    const char16_t unit = static_cast<char16_t>(low | (high << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

std::string General(const std::string& stored, size_t maxUnits) {
  rtl::TMemoryStream s;
  {
    rtl::TValueWriter w(s);
    w.WriteString(FieldText(stored, maxUnits));
  }
  return Bytes(s);
}

std::string OnePass(vyn::TvynTextWriter& texts, const std::string& stored, size_t maxUnits) {
  rtl::TMemoryStream s;
  {
    rtl::TValueWriter w(s);
    // An exact-size copy, so that a read past the stored bytes shows under ASan.
    std::vector<uint8_t> exact(stored.begin(), stored.end());
    texts.WriteWide(w, exact.empty() ? nullptr : exact.data(), exact.size(), maxUnits);
  }
  return Bytes(s);
}

TEST(WideTextWriterTest, WritesWhatTheValueWriterWritesForTheFieldsText) {
  const std::u16string texts[] = {
      u"",
      u"a",
      u"abc",
      u"abcd",                                   // one run of four 7-bit units
      u"abcdefgh",
      u"abcdefghi",
      u"ab\u00e9defghij",                        // an 8-bit unit inside a run
      u"caf\u00e9 cr\u00e8me",
      u"\u5929\u4e0b\u6ca1\u6709",               // three bytes each: the wide form wins
      u"\u6df7\u5408 mixed text",
      u"x\U0001F600y",                           // a pair
      u"\U0001F600\U0001F601",                   // pairs only: UTF-8 4 bytes per 2 units
      u"ab\xD800",                               // a high surrogate at the end
      u"\xDC00xyzw",                             // a low surrogate first
      u"a\xD800" u"bcd",                         // a high surrogate before a 7-bit unit
      u"ab\x7F\x80\u07FF\u0800\uFFFF",           // the edges of each UTF-8 length
      std::u16string(u"abcd\0efgh", 9),          // a zero unit ends the text
      std::u16string(300, u'q'),                 // past 255 bytes: the long 7-bit tag
      std::u16string(200, u'\u4e2d'),
      std::u16string(130, u'\u00e9'),            // 260 bytes of UTF-8 against 260 of wide
  };
  vyn::TvynTextWriter writer;
  for (const std::u16string& units : texts) {
    const std::string stored = Stored(units);
    // Room to spare, exactly the units, one short (a pair may be cut), a few.
    for (size_t maxUnits : {units.size() + 3, units.size(), units.size() ? units.size() - 1 : 0,
                            size_t{2}, size_t{5}}) {
      EXPECT_EQ(OnePass(writer, stored, maxUnits), General(stored, maxUnits))
          << "units " << units.size() << ", max " << maxUnits;
      // Stored bytes ending on an odd byte: its unit's high half is zero.
      if (!stored.empty()) {
        const std::string odd = stored.substr(0, stored.size() - 1);
        EXPECT_EQ(OnePass(writer, odd, maxUnits), General(odd, maxUnits))
            << "odd, units " << units.size() << ", max " << maxUnits;
      }
    }
  }
}

}  // namespace
