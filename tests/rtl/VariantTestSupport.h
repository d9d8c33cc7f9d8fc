// Shared by the Variant test programs: fixed text settings so that number and
// date texts do not depend on the machine's locale, and small readers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rtl/CodePage.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"
#include "rtl/Variant.h"

namespace rtl {

class VariantFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings();
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = u"yyyy-mm-dd";
    fs.LongTimeFormat = u"hh:nn:ss";
    fs.ShortTimeFormat = u"hh:nn";
    FormatSettings() = fs;
    SetAnsiCodePage("windows-1252");
  }
  void TearDown() override { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

inline std::string Text(const Variant& v) { return ToUtf8(VarToStr(v)); }
inline std::string TypeName(TVarType t) { return ToUtf8(VarTypeAsText(t)); }

// The message of the Exception f throws, or "" when it throws nothing.
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return ToUtf8(e.Message());
  }
  return "";
}

}  // namespace rtl
