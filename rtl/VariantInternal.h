// Shared helpers of the Variant units (not for use outside them): the
// storage class of each kind and the platform's error texts filled in.
#pragma once

#include "rtl/Variant.h"

namespace rtl::varimpl {

// How a kind is stored and treated by conversions and operations.
enum class VClass { Empty, Null, Bool, Int, UInt, Real, Curr, Date, Str, AStr, SQLTS, Bcd, Array };

VClass ClassOf(TVarType type) noexcept;
inline VClass ClassOf(const Variant& v) noexcept { return ClassOf(v.VarType()); }

// EVariantTypeCastError "Could not convert variant of type (from) into type (to)".
[[noreturn]] void CastError(TVarType from, TVarType to);
// EVariantOverflowError "Overflow while converting variant of type (from) into type (to)".
[[noreturn]] void OverflowError(TVarType from, TVarType to);
// EVariantInvalidOpError "Invalid variant operation".
[[noreturn]] void InvalidOp();

// The text of a string kind as UTF-16 (8-bit text converted from the ANSI page).
String TextOf(const Variant& v);
// Text read as a boolean: "True"/"False" in any case, or a number (non-zero
// is True). False when the text is neither.
bool TryTextToBool(StringView s, bool& out);
// The zero of the kind of `other` ("" for text, False, 0, date 0), which an
// empty operand stands for.
Variant ZeroLike(const Variant& other);
// Round half to even to an integer within [lo, hi]; false when out of range
// or not finite.
bool RoundToRange(long double value, int64_t lo, int64_t hi, int64_t& out);

}  // namespace rtl::varimpl
