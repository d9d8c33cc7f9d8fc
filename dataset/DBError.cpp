// Database errors: message formatting with the component's name in front.
#include "dataset/DBError.h"

#include "rtl/Component.h"
#include "rtl/Utf.h"

namespace db {

// Builds database error messages and throws them as EDatabaseError. FormatMessage fills the
// placeholders and ComponentMessage puts the component's name in front. Every DatabaseError and
// DatabaseErrorFmt overload ends in the StringView DatabaseError, which throws; the UTF-8
// overloads convert their text to String first.
rtl::String FormatMessage(rtl::StringView fmt, std::initializer_list<rtl::StringView> args) {
  rtl::String out;
  out.reserve(fmt.size() + 16);
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char16_t c = fmt[i];
    // A trailing '%', or a '%' followed by any character other than s, d or %, is copied through:
    // "%x" stays "%x".
    if (c == u'%' && i + 1 < fmt.size()) {
      char16_t k = fmt[i + 1];
      if (k == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (k == u's' || k == u'd') {
        // %d takes a string argument just like %s; when the arguments run out, the placeholder is
        // dropped.
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

rtl::String ComponentMessage(rtl::StringView msg, const rtl::TComponent* component) {
  // A null or unnamed component gives the message without any prefix.
  if (component == nullptr || component->Name().empty()) return rtl::String(msg);
  rtl::String out = component->Name();
  out += u": ";
  out += msg;
  return out;
}

void DatabaseError(rtl::StringView msg, const rtl::TComponent* component) {
  throw EDatabaseError(ComponentMessage(msg, component));
}

void DatabaseError(const char* utf8Msg, const rtl::TComponent* component) {
  DatabaseError(rtl::StringView(rtl::FromUtf8(utf8Msg)), component);
}

void DatabaseErrorFmt(rtl::StringView fmt, std::initializer_list<rtl::StringView> args,
                      const rtl::TComponent* component) {
  DatabaseError(rtl::StringView(FormatMessage(fmt, args)), component);
}

void DatabaseErrorFmt(const char* utf8Fmt, std::initializer_list<rtl::StringView> args,
                      const rtl::TComponent* component) {
  rtl::String fmt = rtl::FromUtf8(utf8Fmt);
  DatabaseErrorFmt(rtl::StringView(fmt), args, component);
}

}  // namespace db
