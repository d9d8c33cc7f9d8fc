// The root of the system's exception tree and the run-time library's own errors.
//
// Every error of the system is an Exception carrying a String message (UTF-16);
// what() gives the same message in UTF-8. Layers above derive their trees from
// it (EDatabaseError in dataset/, EMemTableError in memtable/).
#pragma once

#include <exception>
#include <string>

#include "rtl/StringTypes.h"

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(String message);
  // Message given in UTF-8 source text.
  explicit Exception(const char* utf8Message);
  ~Exception() override;

  const String& Message() const { return FMessage; }
  void SetMessage(String message);
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  String FMessage;
  std::string FUtf8;
};

// Declares an exception class that inherits its base's constructors; Base may be
// a qualified name.
#define RTL_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
    using Inherited = Base;               \
                                          \
   public:                                \
    using Inherited::Inherited;           \
  }

// A value outside its permitted range (list indexes, conversions that overflow).
RTL_DECLARE_EXCEPTION(ERangeError, Exception);
// A value of the wrong kind (impossible conversions).
RTL_DECLARE_EXCEPTION(EConvertError, Exception);
// Variant conversions and operations the platform refuses.
RTL_DECLARE_EXCEPTION(EVariantError, Exception);
// Stream reading and writing.
RTL_DECLARE_EXCEPTION(EStreamError, Exception);
RTL_DECLARE_EXCEPTION(EReadError, EStreamError);
RTL_DECLARE_EXCEPTION(EWriteError, EStreamError);
RTL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
RTL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
// File-system operations other than opening a stream.
RTL_DECLARE_EXCEPTION(EInOutError, Exception);
// Division by zero in integer or currency arithmetic.
RTL_DECLARE_EXCEPTION(EDivByZero, Exception);
RTL_DECLARE_EXCEPTION(EZeroDivide, Exception);
RTL_DECLARE_EXCEPTION(EOverflow, Exception);
// A misuse of a list (index out of bounds, duplicates refused).
RTL_DECLARE_EXCEPTION(EListError, Exception);
RTL_DECLARE_EXCEPTION(EStringListError, Exception);
// Component naming and ownership errors.
RTL_DECLARE_EXCEPTION(EComponentError, Exception);
// A file mask that cannot be parsed.
RTL_DECLARE_EXCEPTION(EMaskException, Exception);
// An operation the object does not support.
RTL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
RTL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
RTL_DECLARE_EXCEPTION(EArgumentException, Exception);
// The silent exception: stops an operation without an error box (daAbort).
RTL_DECLARE_EXCEPTION(EAbort, Exception);

// Platform message texts used by more than one unit.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SInvalidImage = "Invalid stream format";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";

}  // namespace rtl
