// TvynReferenceList: the counted B+-tree of an index's references. See
// vynReferenceList.h for the contract.
//
// Every edit descends from the root recording the path (inner node, child
// index), so counts are fixed on the way back. Parent pointers serve only Find,
// which starts from a leaf and climbs. The tree never holds an empty leaf except
// as the root of an empty list.
#include "memtable/index/vynReferenceList.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace vyn {

namespace {

constexpr int kMaxDepth = 16;  // 64^16 children: far beyond any address space

// The first index in [lo, hi) whose key does not lie before the bound (keys ascending).
template <class Before>
int FirstNotBefore(const uint64_t* keys, int lo, int hi, const Before& before) {
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (before(keys[mid])) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

constexpr size_t kKeyBytes = sizeof(uint64_t) * TvynReferenceList::kLeafCapacity;

// Asks for the lines of `bytes` bytes at p.
void PrefetchLines(const void* p, size_t bytes) {
  const auto* b = static_cast<const char*>(p);
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(b + at);
}

}  // namespace

TvynReferenceList::TLeaf* TvynReferenceList::NewLeaf(bool withKeys) {
  bool pooled = false;
  void* cell = FNodes.Allocate(withKeys ? kKeyedLeaf : kPlainLeaf, pooled);
  auto* leaf = new (cell) TLeaf;
  leaf->leaf = true;
  leaf->pooled = pooled;
  leaf->inlineKeys = withKeys;
  leaf->n = 0;
  leaf->parent = nullptr;
  leaf->prev = nullptr;
  leaf->next = nullptr;
  leaf->keys = withKeys ? new (leaf + 1) uint64_t[kLeafCapacity] : nullptr;
  return leaf;
}

TvynReferenceList::TInner* TvynReferenceList::NewInner() {
  bool pooled = false;
  auto* inner = new (FNodes.Allocate(kInnerNode, pooled)) TInner;
  inner->leaf = false;
  inner->pooled = pooled;
  inner->inlineKeys = false;
  inner->n = 0;
  inner->parent = nullptr;
  return inner;
}

TvynReferenceList::TvynReferenceList()
    : FNodes({sizeof(TLeaf), sizeof(TLeaf) + kKeyBytes, sizeof(TInner)}) {
  TLeaf* leaf = NewLeaf(false);
  FRoot = FFirst = FLast = leaf;
}

TvynReferenceList::~TvynReferenceList() { FreeNode(FRoot); }

void TvynReferenceList::FreeNode(TNode* node) {
  if (node == nullptr) return;
  if (node->leaf) {
    auto* leaf = static_cast<TLeaf*>(node);
    if (!leaf->inlineKeys) delete[] leaf->keys;
    FNodes.Free(leaf, leaf->inlineKeys ? kKeyedLeaf : kPlainLeaf, leaf->pooled);
    return;
  }
  auto* inner = static_cast<TInner*>(node);
  for (int i = 0; i < inner->n; ++i) FreeNode(inner->child[i]);
  FNodes.Free(inner, kInnerNode, inner->pooled);
}

void TvynReferenceList::clear() {
  ++FEdits;
  TLeaf* leaf = NewLeaf(FKeyed);
  FreeNode(FRoot);
  FRoot = FFirst = FLast = leaf;
  FSize = 0;
  FHeight = 0;
  FCacheLeaf = nullptr;
  DropLocator();
  FKeysValid = true;
}

void TvynReferenceList::EnsureKeys(TLeaf* leaf) {
  if (leaf->keys == nullptr) leaf->keys = new uint64_t[kLeafCapacity]();
}

// --- first keys of inner entries ----------------------------------------------------------------

uint64_t TvynReferenceList::FirstKeyOf(const TNode* node) {
  if (!node->leaf) return static_cast<const TInner*>(node)->first[0];
  auto* leaf = static_cast<const TLeaf*>(node);
  return leaf->keys != nullptr && leaf->n > 0 ? leaf->keys[0] : 0;
}

uint64_t TvynReferenceList::RefreshFirstKeys(TNode* node) {
  if (node->leaf) return FirstKeyOf(node);
  auto* inner = static_cast<TInner*>(node);
  for (int i = 0; i < inner->n; ++i) inner->first[i] = RefreshFirstKeys(inner->child[i]);
  return inner->n > 0 ? inner->first[0] : 0;
}

void TvynReferenceList::SetFirstKey(TPathStep* path, int depth, uint64_t key) {
  // A child's new first key is its parent's first key only when it is the parent's first child.
  for (int d = depth - 1; d >= 0; --d) {
    path[d].node->first[path[d].index] = key;
    if (path[d].index != 0) break;
  }
}

// --- lookup -----------------------------------------------------------------------------------

TvynReferenceList::TLeaf* TvynReferenceList::Descend(size_t pos, TPathStep* path, int& depth,
                                                     int& slot, size_t& leafStart) const {
  TNode* node = FRoot;
  depth = 0;
  const size_t wanted = pos;
  while (!node->leaf) {
    auto* inner = static_cast<TInner*>(node);
    const size_t* count = inner->count;
    // The last child takes the position one past the end.
    const int last = inner->n - 1;
    int i = 0;
    while (i < last && pos >= count[i]) pos -= count[i++];
    if (path != nullptr) path[depth] = TPathStep{inner, i};
    ++depth;
    node = inner->child[i];
  }
  leafStart = wanted - pos;
  slot = static_cast<int>(pos);
  return static_cast<TLeaf*>(node);
}

void TvynReferenceList::Locate(size_t pos, TLeaf*& leaf, int& slot) const {
  if (FCacheLeaf != nullptr && pos >= FCacheStart &&
      pos < FCacheStart + static_cast<size_t>(FCacheLeaf->n)) {
    leaf = FCacheLeaf;
    slot = static_cast<int>(pos - FCacheStart);
    return;
  }
  int depth = 0;
  size_t start = 0;
  leaf = Descend(pos, nullptr, depth, slot, start);
  // A full leaf's end is the next leaf's start.
  if (slot >= leaf->n && leaf->next != nullptr) {
    leaf = leaf->next;
    slot = 0;
    start += static_cast<size_t>(leaf->prev->n);
  }
  if (slot < leaf->n) {
    FCacheLeaf = leaf;
    FCacheStart = start;
  }
}

size_t TvynReferenceList::KeyBound(uint64_t key, bool upper, TLeaf*& leaf, size_t& leafStart,
                                   int& slot) const {
  // `before(k)`: a reference with key k lies before the bound.
  auto before = [key, upper](uint64_t k) { return upper ? k <= key : k < key; };
  const TNode* node = FRoot;
  size_t start = 0;
  for (int level = FHeight; level > 0; --level) {
    auto* inner = static_cast<const TInner*>(node);
    // The bound lies in the last child whose first key lies before it (or in child 0):
    // every child behind that one starts at or after the bound.
    const int c = FirstNotBefore(inner->first, 1, inner->n, before) - 1;
    node = inner->child[c];
    // The lines the child's search will read are asked for at once, while the counts
    // before it are summed: the searches below then wait for one round trip instead
    // of one per probe. A leaf's keys lie right behind it when it was made with keys
    // (a leaf with a separate key block gets its own lines asked for in vain).
    __builtin_prefetch(node);
    if (level > 1)
      PrefetchLines(static_cast<const TInner*>(node)->first, sizeof inner->first);
    else
      PrefetchLines(static_cast<const TLeaf*>(node) + 1, kKeyBytes);
    for (int i = 0; i < c; ++i) start += inner->count[i];
  }
  assert(node->leaf);
  leaf = const_cast<TLeaf*>(static_cast<const TLeaf*>(node));
  slot = FirstNotBefore(leaf->keys, 0, leaf->n, before);
  leafStart = start;
  return start + static_cast<size_t>(slot);
}

void TvynReferenceList::KeyRange(uint64_t key, size_t& lo, size_t& hi) const {
  lo = hi = 0;
  if (FSize == 0) return;
  assert(FKeysValid);
  TLeaf* leaf = nullptr;
  size_t start = 0;
  int slot = 0;
  lo = KeyBound(key, false, leaf, start, slot);
  // Most keys are held by few references: the upper bound is in the same leaf, and
  // mostly right at lo or one behind it.
  int a = slot;
  while (a < leaf->n && a < slot + 2 && leaf->keys[a] == key) ++a;
  if (a == slot + 2)
    a = FirstNotBefore(leaf->keys, a, leaf->n, [key](uint64_t k) { return k <= key; });
  if (a == leaf->n && leaf->next != nullptr && leaf->next->keys[0] == key) {
    TLeaf* upperLeaf = nullptr;
    size_t upperStart = 0;
    int upperSlot = 0;
    hi = KeyBound(key, true, upperLeaf, upperStart, upperSlot);
  } else {
    hi = start + static_cast<size_t>(a);
  }
  FCacheLeaf = leaf;
  FCacheStart = start;
}

std::ptrdiff_t TvynReferenceList::FindKeyed(uint64_t key, PvynRecord record,
                                            size_t maxStretch) const {
  size_t lo = 0;
  size_t hi = 0;
  KeyRange(key, lo, hi);
  if (hi - lo > maxStretch) return kLongStretch;
  if (lo == hi) return kNotInStretch;
  // KeyRange left lo's leaf cached (or lo at its end: the next leaf holds it).
  TLeaf* leaf = nullptr;
  int slot = 0;
  Locate(lo, leaf, slot);
  for (size_t pos = lo; pos < hi; ++pos, ++slot) {
    if (slot >= leaf->n) {
      leaf = leaf->next;
      slot = 0;
    }
    if (leaf->refs[slot] == record) return static_cast<std::ptrdiff_t>(pos);
  }
  return kNotInStretch;
}

void TvynReferenceList::LocateNear(size_t i, TLeaf*& leaf, int& slot) {
  assert(i < FSize);
  if (FCacheLeaf != nullptr) {
    // Sequential steps stay in the cached leaf or move to a neighbour.
    if (i >= FCacheStart) {
      const size_t offset = i - FCacheStart;
      if (offset < static_cast<size_t>(FCacheLeaf->n)) {
        leaf = FCacheLeaf;
        slot = static_cast<int>(offset);
        return;
      }
      if (offset == static_cast<size_t>(FCacheLeaf->n) && FCacheLeaf->next != nullptr) {
        FCacheStart += static_cast<size_t>(FCacheLeaf->n);
        FCacheLeaf = FCacheLeaf->next;
        leaf = FCacheLeaf;
        slot = 0;
        return;
      }
    } else if (i + 1 == FCacheStart && FCacheLeaf->prev != nullptr) {
      FCacheLeaf = FCacheLeaf->prev;
      FCacheStart -= static_cast<size_t>(FCacheLeaf->n);
      leaf = FCacheLeaf;
      slot = FCacheLeaf->n - 1;
      return;
    }
  }
  Locate(i, leaf, slot);
}

std::ptrdiff_t TvynReferenceList::IndexOf(PvynRecord record, size_t start) const {
  if (start >= FSize) return -1;
  TLeaf* leaf = nullptr;
  int slot = 0;
  Locate(start, leaf, slot);
  size_t pos = start;
  for (; leaf != nullptr; leaf = leaf->next, slot = 0) {
    for (int k = slot; k < leaf->n; ++k, ++pos)
      if (leaf->refs[k] == record) return static_cast<std::ptrdiff_t>(pos);
  }
  return -1;
}

size_t TvynReferenceList::LeafStart(const TLeaf* leaf) const {
  size_t start = 0;
  const TNode* node = leaf;
  for (const TInner* parent = node->parent; parent != nullptr; node = parent, parent = node->parent) {
    for (int i = 0; i < parent->n && parent->child[i] != node; ++i) start += parent->count[i];
  }
  return start;
}

void TvynReferenceList::Track(TLeaf* leaf, int from, int to) const {
  if (!FLocatorOn) return;
  for (int k = from; k < to; ++k) FLeafOf[leaf->refs[k]] = leaf;
}

std::ptrdiff_t TvynReferenceList::Find(PvynRecord record) const {
  if (FSize == 0) return -1;
  if (!FLocatorOn) {
    FLeafOf.clear();
    FLeafOf.reserve(FSize);
    FLocatorOn = true;
    for (TLeaf* leaf = FFirst; leaf != nullptr; leaf = leaf->next) Track(leaf, 0, leaf->n);
  }
  auto it = FLeafOf.find(record);
  if (it == FLeafOf.end()) return -1;
  TLeaf* leaf = it->second;
  for (int slot = 0; slot < leaf->n; ++slot) {
    if (leaf->refs[slot] != record) continue;
    FCacheLeaf = leaf;
    FCacheStart = LeafStart(leaf);
    return static_cast<std::ptrdiff_t>(FCacheStart) + slot;
  }
  assert(!"locator out of step with its leaves");
  return IndexOf(record);
}

std::vector<PvynRecord> TvynReferenceList::ToVector() const {
  std::vector<PvynRecord> out;
  out.reserve(FSize);
  for (const TLeaf* leaf = FFirst; leaf != nullptr; leaf = leaf->next)
    out.insert(out.end(), leaf->refs, leaf->refs + leaf->n);
  return out;
}

// --- edits ------------------------------------------------------------------------------------

void TvynReferenceList::InsertAt(size_t pos, PvynRecord record, uint64_t key) {
  assert(pos <= FSize);
  ++FEdits;
  TPathStep path[kMaxDepth];
  int depth = 0;
  int slot = 0;
  size_t leafStart = 0;
  TLeaf* leaf = Descend(pos, path, depth, slot, leafStart);
  if (FKeysValid && leaf->keys == nullptr && depth == 0 && leaf->n == 0) {
    // The first key of a list: its only (empty) leaf becomes one with its keys beside it.
    FKeyed = true;
    TLeaf* keyed = NewLeaf(true);
    FreeNode(leaf);
    leaf = keyed;
    FRoot = FFirst = FLast = leaf;
    FCacheLeaf = nullptr;
  }
  if (leaf->n == kLeafCapacity) {
    SplitLeaf(leaf, path, depth);
    FCacheLeaf = nullptr;
    leaf = Descend(pos, path, depth, slot, leafStart);
  }
  std::memmove(&leaf->refs[slot + 1], &leaf->refs[slot],
               sizeof(PvynRecord) * static_cast<size_t>(leaf->n - slot));
  if (FKeysValid && leaf->keys == nullptr) {
    // The leaf's first key: only an empty leaf has none to make up.
    if (leaf->n > 0) FKeysValid = false;
    EnsureKeys(leaf);
    FKeyed = true;
  }
  if (leaf->keys != nullptr) {
    std::memmove(&leaf->keys[slot + 1], &leaf->keys[slot],
                 sizeof(uint64_t) * static_cast<size_t>(leaf->n - slot));
    leaf->keys[slot] = key;
  }
  leaf->refs[slot] = record;
  ++leaf->n;
  Track(leaf, slot, slot + 1);
  for (int d = 0; d < depth; ++d) ++path[d].node->count[path[d].index];
  if (slot == 0) SetFirstKey(path, depth, FirstKeyOf(leaf));
  ++FSize;
  FCacheLeaf = leaf;
  FCacheStart = leafStart;
}

void TvynReferenceList::erase(size_t pos) {
  assert(pos < FSize);
  ++FEdits;
  TPathStep path[kMaxDepth];
  int depth = 0;
  int slot = 0;
  size_t leafStart = 0;
  TLeaf* leaf = Descend(pos, path, depth, slot, leafStart);
  Untrack(leaf->refs[slot]);
  std::memmove(&leaf->refs[slot], &leaf->refs[slot + 1],
               sizeof(PvynRecord) * static_cast<size_t>(leaf->n - slot - 1));
  if (leaf->keys != nullptr)
    std::memmove(&leaf->keys[slot], &leaf->keys[slot + 1],
                 sizeof(uint64_t) * static_cast<size_t>(leaf->n - slot - 1));
  --leaf->n;
  for (int d = 0; d < depth; ++d) --path[d].node->count[path[d].index];
  if (slot == 0 && leaf->n > 0) SetFirstKey(path, depth, FirstKeyOf(leaf));
  --FSize;
  FCacheLeaf = nullptr;
  if (leaf->n == 0 && depth > 0) {
    RemoveEmptyLeaf(leaf, path, depth);
    return;
  }
  if (FSize == 0 && leaf->pooled) {
    // Emptied: the last leaf gives its slab back (a fresh one is a heap block).
    TLeaf* fresh = NewLeaf(leaf->keys != nullptr);
    FreeNode(leaf);
    FRoot = FFirst = FLast = fresh;
    return;
  }
  // A thin leaf merges into its right neighbour under the same parent when both fit in
  // half a leaf, so deletes spread over the list do not leave a tree of near-empty leaves.
  if (depth > 0 && leaf->n < kLeafCapacity / 4) {
    TPathStep& parent = path[depth - 1];
    if (parent.index + 1 < parent.node->n) {
      auto* right = static_cast<TLeaf*>(parent.node->child[parent.index + 1]);
      if (leaf->n + right->n <= kLeafCapacity / 2) {
        std::memmove(&right->refs[leaf->n], &right->refs[0],
                     sizeof(PvynRecord) * static_cast<size_t>(right->n));
        std::memcpy(&right->refs[0], &leaf->refs[0], sizeof(PvynRecord) * static_cast<size_t>(leaf->n));
        if (leaf->keys != nullptr || right->keys != nullptr) {
          if (leaf->keys == nullptr || right->keys == nullptr) FKeysValid = false;
          EnsureKeys(leaf);
          EnsureKeys(right);
          std::memmove(&right->keys[leaf->n], &right->keys[0],
                       sizeof(uint64_t) * static_cast<size_t>(right->n));
          std::memcpy(&right->keys[0], &leaf->keys[0],
                      sizeof(uint64_t) * static_cast<size_t>(leaf->n));
        }
        right->n += leaf->n;
        Track(right, 0, leaf->n);
        parent.node->count[parent.index + 1] += static_cast<size_t>(leaf->n);
        parent.node->first[parent.index + 1] = FirstKeyOf(right);
        // The leaf's own count above the parent is unchanged: it moved one child right.
        parent.node->count[parent.index] = 0;
        leaf->n = 0;
        RemoveEmptyLeaf(leaf, path, depth);
        return;
      }
    }
  }
  FCacheLeaf = leaf;
  FCacheStart = leafStart;
}

void TvynReferenceList::SplitLeaf(TLeaf* leaf, TPathStep* path, int depth) {
  TLeaf* right = NewLeaf(leaf->keys != nullptr);
  // The last leaf keeps all but one reference: appends at the end (the row
  // order, ascending keys) then leave full leaves behind, not half-full ones.
  const int keep = leaf->next == nullptr ? leaf->n - 1 : leaf->n / 2;
  right->n = leaf->n - keep;
  std::memcpy(&right->refs[0], &leaf->refs[keep], sizeof(PvynRecord) * static_cast<size_t>(right->n));
  if (leaf->keys != nullptr) {
    EnsureKeys(right);
    std::memcpy(&right->keys[0], &leaf->keys[keep], sizeof(uint64_t) * static_cast<size_t>(right->n));
  }
  leaf->n = keep;
  Track(right, 0, right->n);
  right->next = leaf->next;
  right->prev = leaf;
  if (leaf->next != nullptr) leaf->next->prev = right;
  else FLast = right;
  leaf->next = right;
  InsertChild(path, depth, right, static_cast<size_t>(right->n), FirstKeyOf(right));
}

// Puts `right` (holding rightCount references) after the node at path[depth-1]'s
// child index (or after the root), splitting full inner nodes upwards.
void TvynReferenceList::InsertChild(TPathStep* path, int depth, TNode* right, size_t rightCount,
                                    uint64_t rightFirst) {
  while (true) {
    if (depth == 0) {
      // The root split: a new root above both halves.
      TInner* root = NewInner();
      root->n = 2;
      root->child[0] = FRoot;
      root->child[1] = right;
      root->count[1] = rightCount;
      root->first[0] = FirstKeyOf(FRoot);
      root->first[1] = rightFirst;
      FRoot->parent = root;
      right->parent = root;
      root->count[0] = FSize - rightCount;
      FRoot = root;
      ++FHeight;
      return;
    }
    TInner* parent = path[depth - 1].node;
    const int at = path[depth - 1].index;
    parent->count[at] -= rightCount;
    if (parent->n < kInnerCapacity) {
      std::memmove(&parent->child[at + 2], &parent->child[at + 1],
                   sizeof(TNode*) * static_cast<size_t>(parent->n - at - 1));
      std::memmove(&parent->count[at + 2], &parent->count[at + 1],
                   sizeof(size_t) * static_cast<size_t>(parent->n - at - 1));
      std::memmove(&parent->first[at + 2], &parent->first[at + 1],
                   sizeof(uint64_t) * static_cast<size_t>(parent->n - at - 1));
      parent->child[at + 1] = right;
      parent->count[at + 1] = rightCount;
      parent->first[at + 1] = rightFirst;
      right->parent = parent;
      ++parent->n;
      return;
    }
    // Full: gather the entries with the new one, then halve.
    TNode* children[kInnerCapacity + 1];
    size_t counts[kInnerCapacity + 1];
    uint64_t firsts[kInnerCapacity + 1];
    int k = 0;
    for (int i = 0; i < parent->n; ++i) {
      children[k] = parent->child[i];
      firsts[k] = parent->first[i];
      counts[k++] = parent->count[i];
      if (i == at) {
        children[k] = right;
        firsts[k] = rightFirst;
        counts[k++] = rightCount;
      }
    }
    TInner* sibling = NewInner();
    const int keep = k / 2;
    parent->n = keep;
    sibling->n = k - keep;
    size_t siblingCount = 0;
    for (int i = 0; i < keep; ++i) {
      parent->child[i] = children[i];
      parent->count[i] = counts[i];
      parent->first[i] = firsts[i];
      children[i]->parent = parent;
    }
    for (int i = keep; i < k; ++i) {
      sibling->child[i - keep] = children[i];
      sibling->count[i - keep] = counts[i];
      sibling->first[i - keep] = firsts[i];
      children[i]->parent = sibling;
      siblingCount += counts[i];
    }
    right = sibling;
    rightCount = siblingCount;
    rightFirst = sibling->first[0];
    --depth;
  }
}

void TvynReferenceList::RemoveEmptyLeaf(TLeaf* leaf, TPathStep* path, int depth) {
  if (leaf->prev != nullptr) leaf->prev->next = leaf->next;
  else FFirst = leaf->next;
  if (leaf->next != nullptr) leaf->next->prev = leaf->prev;
  else FLast = leaf->prev;
  TNode* gone = leaf;
  while (depth > 0) {
    TInner* parent = path[depth - 1].node;
    const int at = path[depth - 1].index;
    FreeNode(gone);
    std::memmove(&parent->child[at], &parent->child[at + 1],
                 sizeof(TNode*) * static_cast<size_t>(parent->n - at - 1));
    std::memmove(&parent->count[at], &parent->count[at + 1],
                 sizeof(size_t) * static_cast<size_t>(parent->n - at - 1));
    std::memmove(&parent->first[at], &parent->first[at + 1],
                 sizeof(uint64_t) * static_cast<size_t>(parent->n - at - 1));
    --parent->n;
    if (parent->n > 0) {
      if (at == 0) SetFirstKey(path, depth - 1, parent->first[0]);
      break;
    }
    gone = parent;
    --depth;
  }
  // A root left with one child hands over to it.
  while (!FRoot->leaf && static_cast<TInner*>(FRoot)->n == 1) {
    TInner* root = static_cast<TInner*>(FRoot);
    FRoot = root->child[0];
    FRoot->parent = nullptr;
    FNodes.Free(root, kInnerNode, root->pooled);
    --FHeight;
  }
  FCacheLeaf = nullptr;
}

void TvynReferenceList::assign(const std::vector<PvynRecord>& records) {
  Build(records, nullptr);
  FKeysValid = records.empty();
}

void TvynReferenceList::assign(const std::vector<PvynRecord>& records,
                               const std::vector<uint64_t>& keys) {
  assert(keys.size() == records.size());
  FKeyed = true;
  Build(records, keys.data());
  FKeysValid = true;
}

void TvynReferenceList::Build(const std::vector<PvynRecord>& records, const uint64_t* keys) {
  clear();
  if (records.empty()) return;
  // Packed leaves, then each level above until one node remains.
  std::vector<TNode*> level;
  std::vector<size_t> counts;
  FreeNode(FRoot);
  FFirst = FLast = nullptr;
  TLeaf* prev = nullptr;
  for (size_t i = 0; i < records.size(); i += kLeafCapacity) {
    TLeaf* leaf = NewLeaf(keys != nullptr);
    leaf->n = static_cast<int>(std::min<size_t>(kLeafCapacity, records.size() - i));
    std::memcpy(&leaf->refs[0], &records[i], sizeof(PvynRecord) * static_cast<size_t>(leaf->n));
    if (keys != nullptr) {
      EnsureKeys(leaf);
      std::memcpy(&leaf->keys[0], &keys[i], sizeof(uint64_t) * static_cast<size_t>(leaf->n));
    }
    leaf->prev = prev;
    if (prev != nullptr) prev->next = leaf;
    else FFirst = leaf;
    prev = leaf;
    level.push_back(leaf);
    counts.push_back(static_cast<size_t>(leaf->n));
  }
  FLast = prev;
  FHeight = 0;
  while (level.size() > 1) {
    std::vector<TNode*> up;
    std::vector<size_t> upCounts;
    for (size_t i = 0; i < level.size(); i += kInnerCapacity) {
      TInner* inner = NewInner();
      size_t total = 0;
      inner->n = static_cast<int>(std::min<size_t>(kInnerCapacity, level.size() - i));
      for (int k = 0; k < inner->n; ++k) {
        inner->child[k] = level[i + static_cast<size_t>(k)];
        inner->child[k]->parent = inner;
        inner->count[k] = counts[i + static_cast<size_t>(k)];
        inner->first[k] = FirstKeyOf(inner->child[k]);
        total += inner->count[k];
      }
      up.push_back(inner);
      upCounts.push_back(total);
    }
    level.swap(up);
    counts.swap(upCounts);
    ++FHeight;
  }
  FRoot = level[0];
  FSize = records.size();
}

}  // namespace vyn
