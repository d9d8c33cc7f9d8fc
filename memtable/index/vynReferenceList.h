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
//    plain assignment work in place (they never change the tree's shape).
//
// Ownership: the list owns its nodes; it never owns the records referenced.
// Not thread-safe: the owning index is guarded by its store's lock.
// Invariants: every inner count equals the number of references below that
// child; no leaf is empty unless it is the only one; iterators and the leaf
// cache are invalidated by insert, erase, push_back, clear and assign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "memtable/vynMemTypes.h"

namespace vyn {

class TvynReferenceList {
 public:
  static constexpr int kLeafCapacity = 256;
  static constexpr int kInnerCapacity = 64;

  struct TNode {
    bool leaf;
    int n;  // entries in use
  };
  struct TLeaf : TNode {
    TLeaf* prev;
    TLeaf* next;
    PvynRecord refs[kLeafCapacity];
  };
  struct TInner : TNode {
    TNode* child[kInnerCapacity];
    size_t count[kInnerCapacity];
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
  PvynRecord& operator[](size_t i) { return Slot(i); }
  PvynRecord operator[](size_t i) const { return const_cast<TvynReferenceList*>(this)->Slot(i); }
  PvynRecord front() const { return (*this)[0]; }
  PvynRecord back() const { return (*this)[FSize - 1]; }

  // REQUIRES: pos <= size().
  void insert(size_t pos, PvynRecord record);
  // REQUIRES: pos < size().
  void erase(size_t pos);
  void push_back(PvynRecord record) { insert(FSize, record); }
  void clear();
  // Replaces the contents with `records`, in one pass.
  void assign(const std::vector<PvynRecord>& records);
  // Capacity is managed per leaf; kept for callers written against a vector.
  void reserve(size_t) {}
  // Position of `record` (searched by pointer from `start`), or -1.
  std::ptrdiff_t IndexOf(PvynRecord record, size_t start = 0) const;
  std::vector<PvynRecord> ToVector() const;
  operator std::vector<PvynRecord>() const { return ToVector(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, FSize); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, FSize); }

  // The leaf holding position `pos` and the slot in it; pos == size() gives the
  // slot after the last leaf's last reference (a null leaf when empty).
  void Locate(size_t pos, TLeaf*& leaf, int& slot) const;

 private:
  struct TPathStep {
    TInner* node;
    int index;
  };
  PvynRecord& Slot(size_t i);
  // Descends to the leaf holding `pos` (pos == size() allowed: the last leaf),
  // recording the path; returns the leaf and the slot.
  TLeaf* Descend(size_t pos, TPathStep* path, int& depth, int& slot, size_t& leafStart) const;
  void SplitLeaf(TLeaf* leaf, TPathStep* path, int depth);
  void InsertChild(TPathStep* path, int depth, TNode* right, size_t rightCount);
  void RemoveEmptyLeaf(TLeaf* leaf, TPathStep* path, int depth);
  void FreeNode(TNode* node);

  TNode* FRoot = nullptr;
  TLeaf* FFirst = nullptr;
  TLeaf* FLast = nullptr;
  size_t FSize = 0;
  int FHeight = 0;  // inner levels above the leaves
  // The leaf touched last and the position of its first reference.
  mutable TLeaf* FCacheLeaf = nullptr;
  mutable size_t FCacheStart = 0;
};

}  // namespace vyn
