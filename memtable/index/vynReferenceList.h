// TvynReferenceList: the references of one index, in index order, kept in a
// counted B+-tree so that every edit of a large index stays cheap.
//
// Shape: leaves hold up to kLeafCapacity references in one array each and are
// chained both ways; an inner node holds up to kInnerCapacity children together
// with the number of references below each child. Costs, n references:
//  - positional access operator[](i): a descent of log_B(n) levels, O(1) when i
//    lies in, right after or right before the leaf touched last (the list keeps
//    that leaf and its first position), so a cursor stepping through the index
//    pays a constant per step;
//  - insert(i, r), erase(i): a descent plus a move of at most one leaf's array;
//    a full leaf splits in two, an empty one leaves the tree;
//  - assign(vector): builds packed leaves and the levels above in O(n);
//  - iteration: random-access iterators that walk the leaf chain; *it is a real
//    reference to the stored slot, so std::sort, std::reverse, std::shuffle and
//    plain assignment work in place (they never change the tree's shape);
//  - keys: beside each reference the list can keep a 64-bit key summary (the
//    owning index's key prefix, see compare/vynKeyPrefix.h). KeysValid() says
//    whether every reference's key is set: insert/assign with keys keep it,
//    insert/assign without keys and mutable access clear it, ComputeKeys sets
//    all of them in one pass. Keys move with their references through every
//    edit, split and merge;
//  - key bounds: while the keys are valid and in non-decreasing order (a sorted
//    index), KeyRange(key) gives the stretch of positions holding that key by a
//    descent directed by the keys: each inner node keeps, beside each child's
//    count, the first key below that child, so the descent reads one node per
//    level and the counts of the children it passes;
//  - Find(record): the position of a given record in O(log n) without looking at
//    any key: a record -> leaf map (the locator) gives its leaf, the parent
//    pointers its leaf's first position. The locator is made on the first Find
//    after a clear, assign or mutable access (one pass over the leaves) and kept
//    up to date by insert, erase, splits and merges from then on;
//  - memory: the nodes come from the list's own TvynNodeSlabs (store/
//    vynNodeSlabs.h): heap blocks while the list is small, cells of huge-page
//    slabs once it is large, so a search at a million references reads nodes
//    from a dozen huge pages instead of thousands of small ones. A leaf made
//    while the list has keys carries its keys in the same cell, right behind its
//    references (one block, one page less per leaf touched); a leaf that gets
//    keys later gets them as a block of their own;
//  - Edits(): a count of changes that adds one on every insert, erase, clear,
//    assign and hand-out of a writable slot (mutable begin(), end(), operator[]).
//    A fact an owner establishes about the references (say, "position i holds
//    the record numbered i") holds for as long as the count is unchanged.
//
// Ownership: the list owns its nodes; it never owns the records referenced.
// Not thread-safe: the owning index is guarded by its store's lock.
// Invariants: every inner count equals the number of references below that
// child; every node's parent is the inner node holding it (the root's is null);
// no leaf is empty unless it is the only one; a record is referenced at most
// once (an index never holds a record twice); while the keys are valid, every
// inner entry's first key equals the key of the first reference below that
// child; while the locator is on it maps
// exactly the referenced records to their leaves. Iterators and the leaf cache
// are invalidated by insert, erase, push_back, clear and assign. Non-const
// begin(), end() and operator[] hand out writable slots, so they switch the
// locator off (a slot written through a reference kept across a later Find is
// not seen by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "memtable/store/vynNodeSlabs.h"
#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynReferenceList {
 public:
  static constexpr int kLeafCapacity = 256;
  static constexpr int kInnerCapacity = 64;

  struct TInner;
  struct TNode {
    bool leaf;
    bool pooled;      // the cell lies in a slab of FNodes (else a heap block of it)
    bool inlineKeys;  // a leaf whose keys sit right behind it in its own cell
    int n;            // entries in use
    TInner* parent;  // null for the root
  };
  struct TLeaf : TNode {
    TLeaf* prev;
    TLeaf* next;
    // kLeafCapacity keys beside refs: right behind the leaf in its cell when it
    // was made for a list with keys (inlineKeys), else allocated with the leaf's
    // first key (lists that never get keys, such as the row order, pay nothing);
    // meaningful while the list's keys are valid. Kept with the header, in its
    // cache line: a key search reads n and keys together, then the keys, then
    // one reference.
    uint64_t* keys;
    PvynRecord refs[kLeafCapacity];
  };
  struct TInner : TNode {
    TNode* child[kInnerCapacity];
    size_t count[kInnerCapacity];
    // The key of the first reference below each child (meaningful while the
    // list's keys are valid).
    uint64_t first[kInnerCapacity];
  };

  template <bool Const>
  class TIterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PvynRecord;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const PvynRecord&, PvynRecord&>;
    using pointer = std::conditional_t<Const, const PvynRecord*, PvynRecord*>;
    using list_type = std::conditional_t<Const, const TvynReferenceList, TvynReferenceList>;

    TIterator() = default;
    TIterator(list_type* list, size_t pos) : FList(list), FPos(pos) { Seek(); }
    operator TIterator<true>() const { return TIterator<true>(FList, FPos); }

    reference operator*() const { return FLeaf->refs[FSlot]; }
    pointer operator->() const { return &FLeaf->refs[FSlot]; }
    reference operator[](difference_type d) const { return *(*this + d); }
    TIterator& operator++() {
      ++FPos;
      if (++FSlot >= FLeaf->n && FLeaf->next != nullptr) {
        FLeaf = FLeaf->next;
        FSlot = 0;
      }
      return *this;
    }
    TIterator& operator--() {
      --FPos;
      if (FSlot == 0) {
        FLeaf = FLeaf->prev;
        FSlot = FLeaf->n - 1;
      } else {
        --FSlot;
      }
      return *this;
    }
    TIterator operator++(int) { TIterator t = *this; ++*this; return t; }
    TIterator operator--(int) { TIterator t = *this; --*this; return t; }
    TIterator& operator+=(difference_type d) {
      const difference_type slot = static_cast<difference_type>(FSlot) + d;
      FPos = static_cast<size_t>(static_cast<difference_type>(FPos) + d);
      if (FLeaf != nullptr && slot >= 0 &&
          (slot < FLeaf->n || (slot == FLeaf->n && FLeaf->next == nullptr)))
        FSlot = static_cast<int>(slot);
      else
        Seek();
      return *this;
    }
    TIterator& operator-=(difference_type d) { return *this += -d; }
    friend TIterator operator+(TIterator it, difference_type d) { return it += d; }
    friend TIterator operator+(difference_type d, TIterator it) { return it += d; }
    friend TIterator operator-(TIterator it, difference_type d) { return it -= d; }
    friend difference_type operator-(const TIterator& a, const TIterator& b) {
      return static_cast<difference_type>(a.FPos) - static_cast<difference_type>(b.FPos);
    }
    friend bool operator==(const TIterator& a, const TIterator& b) { return a.FPos == b.FPos; }
    friend auto operator<=>(const TIterator& a, const TIterator& b) { return a.FPos <=> b.FPos; }
    size_t Position() const { return FPos; }

   private:
    void Seek() {
      if (FList == nullptr) return;
      FList->Locate(FPos, FLeaf, FSlot);
    }
    list_type* FList = nullptr;
    TLeaf* FLeaf = nullptr;
    int FSlot = 0;
    size_t FPos = 0;
  };
  using iterator = TIterator<false>;
  using const_iterator = TIterator<true>;

  TvynReferenceList();
  ~TvynReferenceList();
  TvynReferenceList(const TvynReferenceList&) = delete;
  TvynReferenceList& operator=(const TvynReferenceList&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  PvynRecord& operator[](size_t i) {
    DropSideData();
    return Slot(i);
  }
  PvynRecord operator[](size_t i) const { return const_cast<TvynReferenceList*>(this)->Slot(i); }
  PvynRecord front() const { return (*this)[0]; }
  PvynRecord back() const { return (*this)[FSize - 1]; }

  // REQUIRES: pos <= size().
  void insert(size_t pos, PvynRecord record) {
    FKeysValid = false;
    InsertAt(pos, record, 0);
  }
  // The same with the reference's key; keeps the keys valid if they were.
  void insert(size_t pos, PvynRecord record, uint64_t key) { InsertAt(pos, record, key); }
  // REQUIRES: pos < size().
  void erase(size_t pos);
  void push_back(PvynRecord record) { insert(FSize, record); }
  void clear();
  // Replaces the contents with `records`, in one pass.
  void assign(const std::vector<PvynRecord>& records);
  // The same with each reference's key (keys.size() == records.size()): keys valid.
  void assign(const std::vector<PvynRecord>& records, const std::vector<uint64_t>& keys);
  bool KeysValid() const { return FKeysValid; }
  // Changes so far (see the header comment); never goes down.
  uint64_t Edits() const { return FEdits; }
  // Sets every reference's key to keyOf(record), in one pass; keys valid.
  template <class F>
  void ComputeKeys(F keyOf) {
    for (TLeaf* leaf = FFirst; leaf != nullptr; leaf = leaf->next) {
      if (leaf->n > 0) EnsureKeys(leaf);
      for (int k = 0; k < leaf->n; ++k) leaf->keys[k] = keyOf(leaf->refs[k]);
    }
    RefreshFirstKeys(FRoot);
    FKeysValid = true;
    FKeyed = true;
  }
  void InvalidateKeys() { FKeysValid = false; }
  // The reference at `pos` and its key (meaningful only while KeysValid()).
  // REQUIRES: pos < size().
  PvynRecord At(size_t pos, uint64_t& key) const {
    TLeaf* leaf = nullptr;
    int slot = 0;
    const_cast<TvynReferenceList*>(this)->LocateNear(pos, leaf, slot);
    key = leaf->keys != nullptr ? leaf->keys[slot] : 0;
    return leaf->refs[slot];
  }
  // The positions holding `key`: lo is the first position whose key is not
  // below `key`, hi the first whose key is above it (lo == hi: none holds it,
  // lo is where it would go). O(log n); the leaf of lo becomes the cached leaf,
  // so reading the references of the stretch costs no further descent.
  // REQUIRES: KeysValid() and the keys in non-decreasing order.
  void KeyRange(uint64_t key, size_t& lo, size_t& hi) const;
  // The position of `record` (by pointer) among the references whose key is
  // `key`: found by KeyRange and a look at that stretch, so it reads only the
  // nodes of one key descent and no locator. kLongStretch when more than
  // maxStretch references hold the key (not looked through), kNotInStretch when
  // none of them is `record` (its key is another, or it is not referenced).
  // REQUIRES: as KeyRange.
  static constexpr std::ptrdiff_t kNotInStretch = -1;
  static constexpr std::ptrdiff_t kLongStretch = -2;
  std::ptrdiff_t FindKeyed(uint64_t key, PvynRecord record, size_t maxStretch) const;
  // Whether the locator is kept (made by Find, dropped by mutable access), and
  // letting it go: an owner that finds its records by key stops paying its
  // upkeep on every insert and erase. The next Find makes it again.
  bool LocatorOn() const { return FLocatorOn; }
  void ReleaseLocator() const {
    FLocatorOn = false;
    FLeafOf = {};
  }
  // Capacity is managed per leaf; kept for callers written against a vector.
  void reserve(size_t) {}
  // Position of `record` (searched by pointer from `start`), or -1.
  std::ptrdiff_t IndexOf(PvynRecord record, size_t start = 0) const;
  // Position of `record` (by pointer), or -1; O(log n) through the locator.
  std::ptrdiff_t Find(PvynRecord record) const;
  std::vector<PvynRecord> ToVector() const;
  operator std::vector<PvynRecord>() const { return ToVector(); }

  iterator begin() {
    DropSideData();
    return iterator(this, 0);
  }
  iterator end() {
    DropSideData();
    return iterator(this, FSize);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, FSize); }

  // Bytes the nodes take (heap blocks in use plus whole slabs; separate key
  // blocks not included); slabs held. For tests and accounting.
  size_t NodeBytes() const { return FNodes.HeldBytes(); }
  size_t NodeSlabs() const { return FNodes.Slabs(); }

  // The leaf holding position `pos` and the slot in it; pos == size() gives the
  // slot after the last leaf's last reference (a null leaf when empty).
  void Locate(size_t pos, TLeaf*& leaf, int& slot) const;

 private:
  struct TPathStep {
    TInner* node;
    int index;
  };
  PvynRecord& Slot(size_t i) {
    TLeaf* leaf = nullptr;
    int slot = 0;
    LocateNear(i, leaf, slot);
    return leaf->refs[slot];
  }
  // Locate, trying the cached leaf and its neighbours first (sequential steps).
  void LocateNear(size_t i, TLeaf*& leaf, int& slot);
  void InsertAt(size_t pos, PvynRecord record, uint64_t key);
  static void EnsureKeys(TLeaf* leaf);
  // Size classes of FNodes.
  enum { kPlainLeaf, kKeyedLeaf, kInnerNode };
  TLeaf* NewLeaf(bool withKeys);
  TInner* NewInner();
  void Build(const std::vector<PvynRecord>& records, const uint64_t* keys);
  // Descends to the leaf holding `pos` (pos == size() allowed: the last leaf),
  // recording the path; returns the leaf and the slot.
  TLeaf* Descend(size_t pos, TPathStep* path, int& depth, int& slot, size_t& leafStart) const;
  void SplitLeaf(TLeaf* leaf, TPathStep* path, int depth);
  void InsertChild(TPathStep* path, int depth, TNode* right, size_t rightCount, uint64_t rightFirst);
  // The first reference below path[depth-1]'s child now has `key`: the first keys
  // above it that start with that child follow.
  static void SetFirstKey(TPathStep* path, int depth, uint64_t key);
  // Recomputes every inner first key below `node`; returns node's first key.
  static uint64_t RefreshFirstKeys(TNode* node);
  static uint64_t FirstKeyOf(const TNode* node);
  // The first position whose key is not below `key` (upper: above `key`).
  size_t KeyBound(uint64_t key, bool upper, TLeaf*& leaf, size_t& leafStart, int& slot) const;
  void RemoveEmptyLeaf(TLeaf* leaf, TPathStep* path, int depth);
  void FreeNode(TNode* node);
  // The position of `leaf`'s first reference, summed up the parent chain.
  size_t LeafStart(const TLeaf* leaf) const;
  // Locator upkeep: no-ops while the locator is off.
  void Track(TLeaf* leaf, int from, int to) const;
  void Untrack(PvynRecord record) const {
    if (FLocatorOn) FLeafOf.erase(record);
  }
  // A writable slot is handed out: neither the locator nor the keys can follow it.
  void DropSideData() {
    ++FEdits;
    FKeysValid = false;
    DropLocator();
  }
  void DropLocator() {
    if (!FLocatorOn) return;
    FLocatorOn = false;
    FLeafOf.clear();
  }

  TvynNodeSlabs FNodes;  // declared first: destroyed after every node went back
  TNode* FRoot = nullptr;
  TLeaf* FFirst = nullptr;
  TLeaf* FLast = nullptr;
  size_t FSize = 0;
  int FHeight = 0;  // inner levels above the leaves
  // The leaf touched last and the position of its first reference.
  mutable TLeaf* FCacheLeaf = nullptr;
  mutable size_t FCacheStart = 0;
  // The locator: the leaf of every referenced record, while FLocatorOn.
  mutable std::unordered_map<PvynRecord, TLeaf*> FLeafOf;
  mutable bool FLocatorOn = false;
  bool FKeysValid = true;  // every reference's key is set (vacuously for an empty list)
  bool FKeyed = false;     // some leaf got keys: new leaves come with theirs
  uint64_t FEdits = 0;
};

}  // namespace vyn
