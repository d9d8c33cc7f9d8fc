/*
 * Stores each message twice, as the UTF-16 String and the UTF-8 copy what() returns; the
 * constructors and SetMessage keep both in step.
 */
#include "rtl/Exception.h"

#include <utility>

#include "rtl/Utf.h"

namespace rtl {

// FMessage is declared before FUtf8, so it is already set when ToUtf8 reads it.
Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

Exception::Exception(const char* utf8Message) : FMessage(FromUtf8(utf8Message)), FUtf8(utf8Message) {}

Exception::~Exception() = default;

void Exception::SetMessage(String message) {
  FMessage = std::move(message);
  FUtf8 = ToUtf8(FMessage);
}

}  // namespace rtl
