// TStrings and TStringList: lists of texts with optional attached objects,
// name=value access, text and delimited-text forms, sorting and update mode.
//
// TStrings is the abstract list: a descendant stores the items (Get, Put,
// GetObject, PutObject, GetCount, Insert, Delete, Clear) and TStrings builds
// everything else on them. TStringList stores them in a vector.
//
// Texts:
//   Text          each item followed by LineBreak() (default "\n"; the last
//                 one too unless TrailingLineBreak is false). SetText splits
//                 on CR, LF and CR LF; a final line break adds no empty item.
//   DelimitedText items separated by Delimiter() (default ','); an item that
//                 holds the delimiter, the quote char or (unless
//                 StrictDelimiter) a character <= ' ' is quoted with
//                 QuoteChar() (default '"'), inner quotes doubled. Reading
//                 undoes that; without StrictDelimiter, blanks and control
//                 characters separate items too. A list of one empty item
//                 reads "" (two quote chars).
//   CommaText     DelimitedText with ',' and '"' and StrictDelimiter off.
// Name=value: an item "name=value" (NameValueSeparator '=' by default) has the
// name before the first separator; an item without one has no name. Names are
// compared like items (CompareStrings).
//
// Comparison: CompareStrings ignores case (locale-aware, AnsiCompareText)
// unless CaseSensitive (AnsiCompareStr).
//
// Update mode: BeginUpdate / EndUpdate nest. TStringList raises OnChanging
// before and OnChange after each change while UpdateCount() is 0; inside
// update mode it raises OnChanging once when the mode starts and OnChange
// once when it ends.
//
// Errors: EStringListError "List index out of bounds (%d)" for a bad index,
// "String list does not allow duplicates" (Duplicates = dupError),
// "Operation not allowed on sorted list" (Insert / SetStrings on a sorted list).
//
// Objects are plain pointers the list never owns or deletes.
// Not thread-safe.
#pragma once

#include <functional>
#include <vector>

#include "rtl/StringTypes.h"

namespace rtl {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings {
 public:
  virtual ~TStrings();

  // --- storage (implemented by descendants) ---
  virtual int Count() const = 0;
  // REQUIRES (all indexed access): 0 <= Index < Count(), else EStringListError.
  virtual String Strings(int Index) const = 0;
  virtual void SetStrings(int Index, const String& S) = 0;
  virtual void* Objects(int Index) const;
  virtual void SetObjects(int Index, void* AObject);
  // 0 <= Index <= Count().
  virtual void Insert(int Index, const String& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  // --- built on the storage ---
  // Appends (a sorted list places it); returns the index.
  virtual int Add(const String& S);
  int AddObject(const String& S, void* AObject);
  int AddPair(const String& Name, const String& Value);
  void InsertObject(int Index, const String& S, void* AObject);
  void AddStrings(const TStrings& Source);
  void AddStrings(const std::vector<String>& Source);
  // Replaces the items and the text settings by Source's.
  virtual void Assign(const TStrings& Source);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  bool Equals(const TStrings& Other) const;

  virtual int IndexOf(StringView S) const;
  int IndexOfObject(const void* AObject) const;
  int IndexOfName(StringView Name) const;
  String Names(int Index) const;
  String ValueFromIndex(int Index) const;
  void SetValueFromIndex(int Index, const String& Value);
  // The value of the first item named Name, "" when none.
  String Values(StringView Name) const;
  // Replaces the value of the item named Name, or appends "Name=Value";
  // an empty Value deletes the item.
  void SetValues(const String& Name, const String& Value);

  String Text() const;
  void SetText(StringView Value);
  String DelimitedText() const;
  void SetDelimitedText(StringView Value);
  String CommaText() const;
  void SetCommaText(StringView Value);

  char16_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t C) { FDelimiter = C; }
  char16_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char16_t C) { FQuoteChar = C; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }
  char16_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char16_t C) { FNameValueSeparator = C; }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& Value) { FLineBreak = Value; }
  bool TrailingLineBreak() const { return FTrailingLineBreak; }
  void SetTrailingLineBreak(bool Value) { FTrailingLineBreak = Value; }

  void BeginUpdate();
  // An EndUpdate without a matching BeginUpdate does nothing.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Negative, zero or positive; see the header comment.
  virtual int CompareStrings(StringView S1, StringView S2) const;

 protected:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  // Called when update mode starts (true) and ends (false).
  virtual void SetUpdateState(bool Updating);
  // Raises EStringListError "List index out of bounds (%d)".
  [[noreturn]] static void IndexError(int Index);

 private:
  String FormatDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const;
  void ParseDelimited(StringView Value, char16_t delimiter, char16_t quoteChar, bool strict);

  int FUpdateCount = 0;
  char16_t FDelimiter = u',';
  char16_t FQuoteChar = u'"';
  char16_t FNameValueSeparator = u'=';
  bool FStrictDelimiter = false;
  bool FTrailingLineBreak = true;
  String FLineBreak = u"\n";
};

// RAII bracket for BeginUpdate / EndUpdate.
class TStringsUpdate {
 public:
  explicit TStringsUpdate(TStrings& S) : FStrings(S) { S.BeginUpdate(); }
  ~TStringsUpdate() { FStrings.EndUpdate(); }
  TStringsUpdate(const TStringsUpdate&) = delete;
  TStringsUpdate& operator=(const TStringsUpdate&) = delete;

 private:
  TStrings& FStrings;
};

class TStringList : public TStrings {
 public:
  using TNotifyEvent = std::function<void(TStrings& Sender)>;

  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  String Strings(int Index) const override;
  // Direct reference for hot loops; same index rule.
  const String& StringRef(int Index) const;
  void SetStrings(int Index, const String& S) override;
  void* Objects(int Index) const override;
  void SetObjects(int Index, void* AObject) override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;

  int Add(const String& S) override;
  void Assign(const TStrings& Source) override;
  int IndexOf(StringView S) const override;
  // Binary search of a sorted list: true when found; Index is the first
  // match, or where S would go.
  bool Find(StringView S, int& Index) const;

  bool Sorted() const { return FSorted; }
  // Turning it on sorts the list.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // On a sorted list, changing it re-sorts.
  void SetCaseSensitive(bool Value);
  // Stable sort by CompareStrings.
  virtual void Sort();
  // Stable sort by Compare(list, i, j) < 0 semantics of the platform.
  void CustomSort(const std::function<int(TStringList&, int, int)>& Compare);

  int CompareStrings(StringView S1, StringView S2) const override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    String FString;
    void* FObject = nullptr;
  };
  void InsertItem(int Index, const String& S, void* AObject);

  std::vector<TStringItem> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

}  // namespace rtl
