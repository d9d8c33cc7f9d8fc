// Database errors of the dataset framework and the platform's message texts.
//
// EDatabaseError is the root of every dataset-level error (the engine's own
// EMemTableError derives from it). DatabaseError puts the component's name and
// ": " in front of the message when a component with a non-empty name is given,
// so that a user reads "vynMemTable1: Dataset not in edit or insert mode".
#pragma once

#include <initializer_list>

#include "rtl/Exception.h"
#include "rtl/StringTypes.h"

namespace rtl {
class TComponent;
}

namespace db {

RTL_DECLARE_EXCEPTION(EDatabaseError, rtl::Exception);

// Platform texts (UTF-8 source text; "%s" and "%d" are filled in order).
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SNotInEditMode = "Dataset is not in edit mode.";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found for dataset";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SNoDataSet = "No dataset association";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* SNotSupported = "Operation not supported";
inline constexpr const char* SDataSetNotBidirectional = "Operation not allowed on a unidirectional dataset";
inline constexpr const char* SSelfRefMasterDetail = "Selfreferencing master/detail relations not allowed.";

// Fills "%s" / "%d" placeholders of fmt, in order, with args ("%%" gives "%").
// Missing arguments leave the placeholder empty; extra ones are ignored.
rtl::String FormatMessage(rtl::StringView fmt, std::initializer_list<rtl::StringView> args);

// The message with "<component name>: " in front when the component has a name.
rtl::String ComponentMessage(rtl::StringView msg, const rtl::TComponent* component);

[[noreturn]] void DatabaseError(rtl::StringView msg, const rtl::TComponent* component = nullptr);
[[noreturn]] void DatabaseError(const char* utf8Msg, const rtl::TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(rtl::StringView fmt, std::initializer_list<rtl::StringView> args,
                                   const rtl::TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const char* utf8Fmt, std::initializer_list<rtl::StringView> args,
                                   const rtl::TComponent* component = nullptr);

}  // namespace db
