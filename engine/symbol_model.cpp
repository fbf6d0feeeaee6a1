#include "engine/symbol_model.h"

#include <algorithm>

namespace brevox::detail {

constexpr SymbolModel::SymbolModel(Codes codes, Unbuilt) : keep_codes_(codes == Codes::kKeep) {
  for (int s = 0; s < kSymbolCount; ++s) {
    frequencies_[static_cast<std::size_t>(s)] = {1, static_cast<std::uint16_t>(s)};
    // Already the sorted order of equal frequencies (see SortSymbols).
    sorted_[static_cast<std::size_t>(kSymbolCount - 1 - s)] = {1, static_cast<std::uint16_t>(s)};
  }
}

void SymbolModel::ScheduledRebuild() {
  BuildTree();
  threshold_ = threshold_ < kThresholdStep ? threshold_ * 2 : threshold_ + kThresholdStep;
  // Halved counts take effect at the next rebuild, not this one.
  if (sorted_[0].frequency > kHalvingLimit) {
    for (SymbolFrequency& f : frequencies_) {
      if (f.frequency > 1) f.frequency /= 2;
    }
  }
}

void SymbolModel::BuildTree() { Build(); }

constexpr void SymbolModel::Build() {
  SortSymbols();
  BuildLeaves();
  MergeNodes();
  if (keep_codes_) AssignCodes();
  ++generation_;
}

// Descending frequency; among equal frequencies the higher symbol first.
// This is the order a binary insertion sort produces when it places each
// entry (taken in symbol order) in front of every equal one; as symbols are
// distinct the order is total, so any sort gives the same table.
//
// Entries whose frequency is the one they were sorted by last time keep
// their order among themselves. Only the others (the symbols coded since,
// or nearly all after a halving) need sorting: by insertion from their old
// order, which is close to the new one, and then merged with the kept ones.
constexpr void SymbolModel::SortSymbols() {
  // Frequency and symbol packed into one number make the order a single
  // comparison. A key of 0 ends each list: every real key is larger.
  std::array<std::uint64_t, kSymbolCount + 1> kept;
  std::array<std::uint64_t, kSymbolCount + 1> changed;
  std::size_t kept_count = 0;
  std::size_t changed_count = 0;
  for (const SymbolFrequency& old : sorted_) {
    const std::uint32_t frequency = frequencies_[old.symbol].frequency;
    const std::uint64_t key = std::uint64_t{frequency} << 16 | old.symbol;
    // Both lists take the key; only one keeps it. No branch: which one is a
    // coin toss.
    kept[kept_count] = key;
    changed[changed_count] = key;
    const bool same = frequency == old.frequency;
    kept_count += same;
    changed_count += !same;
  }
  kept[kept_count] = 0;
  for (std::size_t i = 1; i < changed_count; ++i) {
    const std::uint64_t key = changed[i];
    std::size_t j = i;
    for (; j > 0 && key > changed[j - 1]; --j) changed[j] = changed[j - 1];
    changed[j] = key;
  }
  changed[changed_count] = 0;
  auto entry_of = [](std::uint64_t key) {
    return SymbolFrequency{static_cast<std::uint32_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF)};
  };
  if (changed_count <= kFewChanged) {
    // Few changed (the first rebuilds of a small file): each goes in where a
    // binary search of the kept ones puts it, and the kept ones between are
    // copied without the merge's chain of comparisons from entry to entry.
    std::size_t a = 0;
    std::size_t out = 0;
    for (std::size_t b = 0; b < changed_count; ++b) {
      const std::uint64_t key = changed[b];
      std::size_t lo = a;
      std::size_t hi = kept_count;
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kept[mid] > key) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      for (; a < lo; ++a) sorted_[out++] = entry_of(kept[a]);
      sorted_[out++] = entry_of(key);
    }
    for (; a < kept_count; ++a) sorted_[out++] = entry_of(kept[a]);
    return;
  }
  std::size_t a = 0;
  std::size_t b = 0;
  for (SymbolFrequency& entry : sorted_) {
    const bool from_kept = kept[a] > changed[b];
    const std::uint64_t key = from_kept ? kept[a] : changed[b];
    a += from_kept;
    b += !from_kept;
    entry = entry_of(key);
  }
}

// Leaf k stands for sorted position k-1: the leaves from node 294 down to
// node 1 are in ascending weight. Each leaf's link is set when it is merged.
constexpr void SymbolModel::BuildLeaves() {
  for (int k = 1; k <= kLeafCount; ++k) {
    nodes_[static_cast<std::size_t>(k)].weight = sorted_[static_cast<std::size_t>(k - 1)].frequency;
  }
}

// The working list (ascending weight) is never built as a list. It is the
// leaves not merged yet, lightest first, interleaved with the merged nodes
// still listed, which come in creation order: each merged node weighs at
// least as much as the one before it. Where they stand against each other
// follows from the two ways a new node goes in:
//  - at the head, when it weighs no more than the first remaining node: it
//    is then the first node of the next merge;
//  - otherwise behind every node of its weight or less, and so behind every
//    listed merged node and behind leaves of its own weight.
// So the next node is the lighter of the next leaf and the oldest listed
// merged node, the leaf on equal weights, unless a head is waiting.
constexpr void SymbolModel::MergeNodes() {
  auto node = [this](int k) -> TreeNode& { return nodes_[static_cast<std::size_t>(k)]; };
  auto weight = [&](int k) { return node(k).weight; };
  node(0).weight = ~std::uint32_t{0};            // "no node" is never the lighter one
  int leaf = kLeafCount;                         // lightest leaf not merged yet; 0 when none is left
  std::array<std::uint16_t, kLeafCount> listed;  // merged nodes behind the head, oldest first
  std::size_t oldest = 0;
  std::size_t newest = 0;
  listed[0] = 0;
  auto take = [&] {
    const int merged = listed[oldest];
    if (weight(merged) < weight(leaf)) {
      ++oldest;
      return merged;
    }
    return leaf--;
  };
  int head = 0;  // a new node that stays at the head of the list
  // A run of nodes of one weight w, taken two by two, makes nodes of 2w
  // that all go behind the run: while the node after each pair is of the
  // run, the pairs are known without the comparisons of take(), which chain
  // every merge to the one before. Runs of leaves of weight 1 (the symbols
  // not coded yet) make up most of a small file's tree.
  auto merge_pair = [&](int n, int m, int m2) {
    node(n) = {0, node(m).weight + node(m2).weight, {static_cast<std::uint16_t>(m2), static_cast<std::uint16_t>(m)}};
    node(m).link = static_cast<std::uint16_t>(n);
    node(m2).link = static_cast<std::uint16_t>(n);
    listed[newest++] = static_cast<std::uint16_t>(n);
  };
  for (int n = kLeafCount + 1; n <= kRootNode; ++n) {
    if (head == 0) {
      // Leaves leaf, leaf-1, ... of weight w, no listed node lighter (take
      // prefers the leaf on a tie).
      const std::uint32_t w = weight(leaf);
      const std::uint32_t v = weight(listed[oldest]);
      if (v >= w) {
        while (leaf >= 3 && weight(leaf - 1) == w && weight(leaf - 2) == w) {
          merge_pair(n++, leaf, leaf - 1);
          leaf -= 2;
        }
      } else {
        // Listed nodes of weight v, each lighter than the next leaf (the
        // nodes made here weigh 2v and end the run).
        while (oldest + 2 < newest && weight(listed[oldest + 1]) == v && weight(listed[oldest + 2]) == v) {
          merge_pair(n++, listed[oldest], listed[oldest + 1]);
          oldest += 2;
        }
      }
      listed[newest] = 0;
      if (n > kRootNode) break;
    }
    const int m = head != 0 ? head : take();
    const int m2 = take();
    TreeNode& merged = node(n);
    merged = {0, node(m).weight + node(m2).weight, {static_cast<std::uint16_t>(m2), static_cast<std::uint16_t>(m)}};
    node(m).link = static_cast<std::uint16_t>(n);
    node(m2).link = static_cast<std::uint16_t>(n);
    // Against the first remaining node a tie keeps the new node in front.
    head = 0;
    if (merged.weight <= std::min(weight(leaf), weight(listed[oldest]))) {
      head = n;
    } else {
      listed[newest++] = static_cast<std::uint16_t>(n);
    }
    listed[newest] = 0;
  }
}

// Bit 0 of a code is the branch taken at the root, bit length-1 the one
// just above the leaf. Every node is numbered above its children, so one
// pass from the root down hands each child its parent's code with the
// branch bit added at the parent's depth (1 for child[1], 0 for child[0]).
constexpr void SymbolModel::AssignCodes() {
  // Every node but the root is a child, written before it is read.
  std::array<SymbolCode, kRootNode + 1> at;
  at[kRootNode] = {0, 0};
  for (int n = kRootNode; n > kLeafCount; --n) {
    const SymbolCode parent = at[static_cast<std::size_t>(n)];
    const TreeNode& node = nodes_[static_cast<std::size_t>(n)];
    const auto depth = static_cast<std::uint8_t>(parent.length + 1);
    at[node.child[0]] = {depth, parent.code};
    at[node.child[1]] = {depth, parent.code | 1u << parent.length};
  }
  for (int k = 1; k <= kLeafCount; ++k) {
    codes_[sorted_[static_cast<std::size_t>(k - 1)].symbol] = at[static_cast<std::size_t>(k)];
  }
}

// Every reset gives the same tree: it is built by the compiler and copied
// from read-only data, which costs a process no build and, mapped from the
// program file, few page faults.
void SymbolModel::ResetModel() {
  static constexpr SymbolModel initial = [] {
    SymbolModel model(Codes::kKeep, Unbuilt{});
    model.Build();
    return model;
  }();
  frequencies_ = initial.frequencies_;
  sorted_ = initial.sorted_;
  nodes_ = initial.nodes_;
  if (keep_codes_) codes_ = initial.codes_;
  ++generation_;  // a new tree, as far as table-driven decoders can tell
  threshold_ = kFirstRebuildThreshold;
  coded_count_ = 0;
}

}  // namespace brevox::detail
