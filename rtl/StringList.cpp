/*
 * Implements TStrings and TStringList. TStrings builds every list operation on the primitives
 * Strings, SetStrings, Objects, SetObjects, Insert, Delete and Clear: adding, moving, name=value
 * lookup, line text, and delimited text in and out. TStringList supplies those primitives over a
 * vector of string/object items. When sorted, it places items with a binary search and refuses
 * positional Insert and SetStrings. Its comparisons follow its case setting. Each edit is wrapped
 * in OnChanging/OnChange, which fire only while no update is open, so a BeginUpdate/EndUpdate pair
 * turns a batch into one notification pair.
 */
#include "rtl/StringList.h"

#include <algorithm>
#include <string>
#include <utility>

#include "rtl/Exception.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted list";

// Quotes S with Quote, doubling every Quote inside.
String QuotedStr(StringView s, char16_t quote) {
  // With quote '\'' the text it's becomes 'it''s'.
  String r(1, quote);
  for (char16_t c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

// Reads a quoted item starting at s[pos] (the opening quote): the text up to
// the closing quote, doubled quotes standing for one. Without a closing quote
// the item runs to the end. pos ends after the closing quote.
String ExtractQuoted(StringView s, size_t& pos, char16_t quote) {
  // For the text "a""b",c and pos 0, this returns a"b and leaves pos at 6, the comma.
  String r;
  ++pos;
  while (pos < s.size()) {
    const char16_t c = s[pos++];
    if (c != quote) {
      r += c;
    } else if (pos < s.size() && s[pos] == quote) {
      r += quote;
      ++pos;
    } else {
      break;
    }
  }
  return r;
}

// Codes 1 to 32 count as blanks when non-strict parsing skips between items.
bool IsBlank(char16_t c) { return c >= 1 && c <= u' '; }

}  // namespace

// ---------------------------------------------------------------- TStrings

TStrings::~TStrings() = default;

void TStrings::IndexError(int Index) {
  // Always throws; the callers that check an index rely on this.
  throw EStringListError(u"List index out of bounds (" + FromUtf8(std::to_string(Index)) + u")");
}

void* TStrings::Objects(int Index) const {
  // The base list holds no objects; after the index check it reports null.
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return nullptr;
}

void TStrings::SetObjects(int Index, void* AObject) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
}

// Goes through Insert at Count, so the descendant's Insert decides whether appending is allowed.
int TStrings::Add(const String& S) {
  const int index = Count();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const String& S, void* AObject) {
  // Uses the index that Add returned. On a sorted TStringList this is the sorted slot. With
  // dupIgnore it is the existing item's slot, whose object is then replaced.
  const int index = Add(S);
  SetObjects(index, AObject);
  return index;
}

int TStrings::AddPair(const String& Name, const String& Value) {
  // AddPair("a", "b") with separator '=' adds "a=b".
  return Add(Name + NameValueSeparator() + Value);
}

void TStrings::InsertObject(int Index, const String& S, void* AObject) {
  Insert(Index, S);
  SetObjects(Index, AObject);
}

void TStrings::AddStrings(const TStrings& Source) {
  TStringsUpdate update(*this);
  // Copy the count first: Source may be this list.
  const int n = Source.Count();
  for (int i = 0; i < n; ++i) AddObject(Source.Strings(i), Source.Objects(i));
}

void TStrings::AddStrings(const std::vector<String>& Source) {
  TStringsUpdate update(*this);
  for (const String& s : Source) Add(s);
}

void TStrings::Assign(const TStrings& Source) {
  if (&Source == this) return;
  TStringsUpdate update(*this);
  Clear();
  FDelimiter = Source.FDelimiter;
  FQuoteChar = Source.FQuoteChar;
  FNameValueSeparator = Source.FNameValueSeparator;
  FStrictDelimiter = Source.FStrictDelimiter;
  FTrailingLineBreak = Source.FTrailingLineBreak;
  FLineBreak = Source.FLineBreak;
  AddStrings(Source);
}

// Both indexes are checked first. s1 and o1 are saved before index 1 is overwritten, and all edits
// go through SetStrings/SetObjects, so a descendant's checks apply.
void TStrings::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= Count()) IndexError(Index1);
  if (Index2 < 0 || Index2 >= Count()) IndexError(Index2);
  if (Index1 == Index2) return;
  TStringsUpdate update(*this);
  const String s1 = Strings(Index1);
  void* o1 = Objects(Index1);
  SetStrings(Index1, Strings(Index2));
  SetObjects(Index1, Objects(Index2));
  SetStrings(Index2, s1);
  SetObjects(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both indexes are checked against the count before Delete. NewIndex then refers to the
  // shortened list: [a,b,c] with Move(0,2) becomes [b,c,a].
  if (CurIndex < 0 || CurIndex >= Count()) IndexError(CurIndex);
  if (NewIndex < 0 || NewIndex >= Count()) IndexError(NewIndex);
  TStringsUpdate update(*this);
  const String s = Strings(CurIndex);
  void* o = Objects(CurIndex);
  Delete(CurIndex);
  InsertObject(NewIndex, s, o);
}

bool TStrings::Equals(const TStrings& Other) const {
  // Compares the strings only, ordinally and in order; objects and CompareStrings play no part.
  if (Count() != Other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != Other.Strings(i)) return false;
  return true;
}

// Locale-aware and case-insensitive; IndexOf and IndexOfName use it.
int TStrings::CompareStrings(StringView S1, StringView S2) const { return AnsiCompareText(S1, S2); }

int TStrings::IndexOf(StringView S) const {
  // A linear scan that returns the first match.
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const void* AObject) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == AObject) return i;
  return -1;
}

int TStrings::IndexOfName(StringView Name) const {
  for (int i = 0; i < Count(); ++i) {
    const String s = Strings(i);
    // The name is the text before the first separator, so items without a separator never match.
    const size_t p = s.find(FNameValueSeparator);
    if (p != String::npos && CompareStrings(StringView(s).substr(0, p), Name) == 0) return i;
  }
  return -1;
}

String TStrings::Names(int Index) const {
  const String s = Strings(Index);
  const size_t p = s.find(FNameValueSeparator);
  // "a=b" gives "a", while "ab" gives an empty name.
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::ValueFromIndex(int Index) const {
  const String s = Strings(Index);
  const size_t p = s.find(FNameValueSeparator);
  // Everything after the first separator is the value, so "k=v=w" gives "v=w".
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const String& Value) {
  // An empty value removes the whole item.
  if (Value.empty()) {
    Delete(Index);
    return;
  }
  SetStrings(Index, Names(Index) + FNameValueSeparator + Value);
}

String TStrings::Values(StringView Name) const {
  const int i = IndexOfName(Name);
  return i < 0 ? String() : ValueFromIndex(i);
}

void TStrings::SetValues(const String& Name, const String& Value) {
  int i = IndexOfName(Name);
  // An empty value deletes the entry, so no entry can hold an empty value this way.
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  const String item = Name + FNameValueSeparator + Value;
  // A found item keeps its position but takes Name as passed, so the case of its name may change.
  // A missing name is appended.
  if (i < 0) Add(item);
  else SetStrings(i, item);
}

String TStrings::Text() const {
  String r;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    r += Strings(i);
    // For ["a","b"] with line break "\r\n", this gives "a\r\nb\r\n" with a trailing break and
    // "a\r\nb" without one. An empty list gives "".
    if (FTrailingLineBreak || i + 1 < n) r += FLineBreak;
  }
  return r;
}

void TStrings::SetText(StringView Value) {
  TStringsUpdate update(*this);
  // "a\r\nb\n" gives "a" and "b"; no empty item follows the final break. "a\n\nb" gives "a", "",
  // "b", and empty text gives no items.
  Clear();
  size_t start = 0;
  while (start < Value.size()) {
    size_t end = start;
    while (end < Value.size() && Value[end] != u'\r' && Value[end] != u'\n') ++end;
    Add(String(Value.substr(start, end - start)));
    // A CR, an LF or a CR LF pair each end one line, but "\n\r" counts as two breaks.
    if (end < Value.size() && Value[end] == u'\r') ++end;
    if (end < Value.size() && Value[end] == u'\n') ++end;
    start = end;
  }
}

String TStrings::DelimitedText() const {
  return FormatDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(StringView Value) {
  ParseDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

String TStrings::CommaText() const { return FormatDelimited(u',', u'"', false); }

void TStrings::SetCommaText(StringView Value) { ParseDelimited(Value, u',', u'"', false); }

String TStrings::FormatDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const {
  const int n = Count();
  // A lone empty item is written as two quote characters, so parsing gives one empty item back
  // rather than none.
  if (n == 1 && Strings(0).empty()) return String(2, quoteChar);
  String r;
  for (int i = 0; i < n; ++i) {
    const String s = Strings(i);
    // Non-strict parsing ends an unquoted item at any character <= ' ', so such items need quotes.
    // Strict mode quotes only on the delimiter or the quote character.
    const bool quote = std::any_of(s.begin(), s.end(), [&](char16_t c) {
      return c == quoteChar || c == delimiter || (!strict && c <= u' ');
    });
    if (i > 0) r += delimiter;
    r += quote ? QuotedStr(s, quoteChar) : s;
  }
  return r;
}

// Non-strict, "a, b," gives "a", "b", "". "a b" gives "a", "b", because blanks also separate
// items. "a,,b" gives "a", "", "b".
void TStrings::ParseDelimited(StringView Value, char16_t delimiter, char16_t quoteChar,
                              bool strict) {
  TStringsUpdate update(*this);
  Clear();
  const size_t len = Value.size();
  size_t p = 0;
  auto skipBlanks = [&] {
    if (!strict)
      while (p < len && IsBlank(Value[p])) ++p;
  };
  skipBlanks();
  while (p < len) {
    if (Value[p] == quoteChar) {
      // Text right after the closing quote is not joined to the item: "\"a\"b" gives "a" then "b".
      Add(ExtractQuoted(Value, p, quoteChar));
    } else {
      const size_t start = p;
      while (p < len && Value[p] != delimiter && (strict || Value[p] > u' ')) ++p;
      Add(String(Value.substr(start, p - start)));
    }
    skipBlanks();
    if (p < len && Value[p] == delimiter) {
      // A delimiter at the very end stands before one more, empty, item.
      if (p + 1 == len) Add(String());
      ++p;
      skipBlanks();
    }
  }
}

void TStrings::BeginUpdate() {
  // Only the outermost BeginUpdate signals the change of state, and it does so before the count
  // rises.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate is ignored. Only the call that brings the count back to zero ends the
  // update state.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

// The base list has no notifications to hold back.
void TStrings::SetUpdateState(bool Updating) {}

// ------------------------------------------------------------- TStringList

TStringList::~TStringList() = default;

// Returns a copy of the stored string.
String TStringList::Strings(int Index) const { return StringRef(Index); }

const String& TStringList::StringRef(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

void TStringList::SetStrings(int Index, const String& S) {
  if (FSorted) throw EStringListError(SSortedListError);
  if (Index < 0 || Index >= Count()) IndexError(Index);
  // OnChanging fires before the edit and OnChange after it.
  Changing();
  FList[static_cast<size_t>(Index)].FString = S;
  Changed();
}

void* TStringList::Objects(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

void TStringList::SetObjects(int Index, void* AObject) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::Insert(int Index, const String& S) {
  if (FSorted) throw EStringListError(SSortedListError);
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count()) IndexError(Index);
  InsertItem(Index, S, nullptr);
}

// Skips the sorted check and the index check, so Add can place an item in a sorted list.
void TStringList::InsertItem(int Index, const String& S, void* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  Changing();
  FList.erase(FList.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list fires no events.
  if (FList.empty()) return;
  Changing();
  FList.clear();
  Changed();
}

int TStringList::Add(const String& S) {
  if (!FSorted) {
    const int index = Count();
    InsertItem(index, S, nullptr);
    return index;
  }
  int index;
  // Find gives the insertion slot even on a miss. Sorted ["a","c"] with Add("b") inserts at 1. Any
  // duplicates setting other than ignore and error inserts before the equal item found.
  if (Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(SDuplicateString);
  }
  InsertItem(index, S, nullptr);
  return index;
}

void TStringList::Assign(const TStrings& Source) {
  if (&Source == this) return;
  TStringsUpdate update(*this);
  // The list is emptied and takes the source's sorting, duplicate and case settings before any
  // item is added. TStrings::Assign then adds through Add, which places the items under those
  // settings.
  if (const auto* list = dynamic_cast<const TStringList*>(&Source)) {
    // Settings first, so that the items are placed as the source has them.
    FList.clear();
    FSorted = list->FSorted;
    FDuplicates = list->FDuplicates;
    FCaseSensitive = list->FCaseSensitive;
  }
  TStrings::Assign(Source);
}

int TStringList::CompareStrings(StringView S1, StringView S2) const {
  // Sorting, Find and IndexOf all go through this, so the case setting decides both order and
  // matching.
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

// A lower-bound binary search. Index is set even on a miss, to where S would be inserted.
bool TStringList::Find(StringView S, int& Index) const {
  // Lower bound: the first item not below S.
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FList[static_cast<size_t>(mid)].FString, S) < 0) lo = mid + 1;
    else hi = mid;
  }
  Index = lo;
  return lo < Count() && CompareStrings(FList[static_cast<size_t>(lo)].FString, S) == 0;
}

int TStringList::IndexOf(StringView S) const {
  // An unsorted list falls back to the linear scan; a sorted one uses Find.
  if (!FSorted) return TStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

// The list is sorted before the flag is set. Turning sorting off keeps the current order.
void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) Sort();
  FSorted = Value;
}

// The order depends on case, so a sorted list is sorted again.
void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) Sort();
}

void TStringList::Sort() {
  Changing();
  // stable_sort keeps equal items in their earlier relative order.
  std::stable_sort(FList.begin(), FList.end(), [this](const TStringItem& a, const TStringItem& b) {
    return CompareStrings(a.FString, b.FString) < 0;
  });
  Changed();
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& Compare) {
  // A list of fewer than two items fires no events.
  if (FList.size() < 2) return;
  Changing();
  // The comparer sees indexes into the list as it stood before sorting; sort
  // a permutation, then apply it.
  std::vector<int> order(FList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Compare(*this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FList.size());
  // The items are moved out of FList, then the new vector replaces it.
  for (int i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList = std::move(sorted);
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  // BeginUpdate calls this while the count is still 0, so OnChanging fires. EndUpdate calls it
  // after the count is back to 0, so OnChange fires, giving one pair per batch.
  if (Updating) Changing();
  else Changed();
}

void TStringList::Changed() {
  // While an update is open, individual edits stay silent.
  if (UpdateCount() == 0 && OnChange) OnChange(*this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(*this);
}

}  // namespace rtl
