// The engine's message texts, in one place. UTF-8 source text; "%s" and "%d"
// are filled with db::FormatMessage or rtl::Format.
#pragma once

namespace vyn {

// Thrown by FindKey when the table has no index field names. The check comes after the browse-mode
// check and before key buffer 0 is cleared, so the buffer keeps its old key.
inline constexpr const char* SAtLeastOneField = "There must be at least one field";
// Carries one "%d". It begins with a space, so text placed before it needs no trailing space of
// its own.
inline constexpr const char* SFieldDefNotSupported = " Datatype %d not supported.";
inline constexpr const char* SFieldDefPrefix = "Fielddef ";
inline constexpr const char* SBookmarkCounterOutOfRange =
    "Bookmark counter is out of range. Please close and reopen table.";
// One "%d", to be filled in with db::FormatMessage or rtl::Format.
inline constexpr const char* SOutOfRange = "Out of range (%d)";
inline constexpr const char* SInvalidArgument = "Invalid argument.";
inline constexpr const char* STableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* SChildrenAttached = "Children are attached to this table.";
inline constexpr const char* SAttachedToAnother = "Table is attached to another table.";
inline constexpr const char* SBookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SNoCurrentRecord = "No current record.";
// Raised by CheckFormat when a save or load gets a null format. SetAllData makes this check before
// emptying the table, so a missing format leaves the records in place.
inline constexpr const char* SNoFormatSpecified = "No format specified.";
// Ends in a space, so text appended after it reads on directly.
inline constexpr const char* SInvalidRecord = "Invalid record ";
inline constexpr const char* SPopulateFieldPrefix = "PopulateField: ";
// Raised by CheckDimensions when the key values of Locate, Lookup or LookupByIndex form a variant
// array of more than one dimension. A plain variant or a one-dimensional array passes.
inline constexpr const char* SInvalidDimensionCount =
    "Values variant array has invalid dimension count";
inline constexpr const char* SMoreFieldsThanValues = "More fields than values";
inline constexpr const char* SFieldReadOnlyFmt = "Field %s is read only";
inline constexpr const char* SNotInEditModeText = "Dataset is not in edit mode.";
inline constexpr const char* SCantIndexOnField = "Can't index on field %s";
inline constexpr const char* SInvalidLocale = "Invalid locale.";
inline constexpr const char* SDuplicateIndexValue = "Duplicate index value. Operation aborted.";
inline constexpr const char* SMissingIndexDefFields = "Missing Name or FieldNames in IndexDef!";
inline constexpr const char* SIndexNotFoundFmt = "Index %s not found.";
inline constexpr const char* SCouldntDetermineFieldCount = "Couldnt determine field count for load.";
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";

// Copying between datasets.
inline constexpr const char* SCannotAppendAndCopyStructure = "Cannot both append and copy structure.";

// Grouping, aggregation and extraction.
inline constexpr const char* SFieldNotGroupedOrAggregated =
    "Field must be listed as group field or be covered by aggregate function.";
// Ends in ": " so that further text can follow it.
inline constexpr const char* SUnsupportedExtractType = "Unsupported field type in Extract: ";
inline constexpr const char* SNoAggregateFields = "At least one aggregate field is required.";
inline constexpr const char* SAggregateListsDiffer =
    "Source and destination aggregate field lists differ.";

// Persistence and checkpoints.
inline constexpr const char* SCannotCheckpointAttached = "Cannot checkpoint attached table.";

}  // namespace vyn
