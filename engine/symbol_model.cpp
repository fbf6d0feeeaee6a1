#include "engine/symbol_model.h"

namespace brevox {

SymbolModel::SymbolModel(Codes codes, Unbuilt) : keep_codes_(codes == Codes::kKeep) {
  for (int s = 0; s < kSymbolCount; ++s) {
    frequencies_[static_cast<std::size_t>(s)] = {1, static_cast<std::uint16_t>(s)};
    // Already the sorted order of equal frequencies (see SortSymbols).
    sorted_[static_cast<std::size_t>(kSymbolCount - 1 - s)] = {1, static_cast<std::uint16_t>(s)};
  }
}

// Every reset gives the same tree: it is built once per process and copied
// from then on (a writer and a reader reset once per file).
void SymbolModel::ResetModel() {
  static const SymbolModel initial = [] {
    SymbolModel model(Codes::kKeep, Unbuilt{});
    model.BuildTree();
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

void SymbolModel::BuildTree() {
  SortSymbols();
  BuildLeaves();
  MergeNodes();
  if (keep_codes_) AssignCodes();
  ++generation_;
}

// Descending frequency; among equal frequencies the higher symbol first.
// This is the order a binary insertion sort produces when it places each
// entry (taken in symbol order) in front of every equal one; as symbols are
// distinct the order is total, so any sort gives the same table. The table
// of the last rebuild, with today's frequencies, is nearly in that order
// already, so an insertion sort from there has little to move.
void SymbolModel::SortSymbols() {
  // Frequency and symbol packed into one number make the order a single
  // comparison.
  std::array<std::uint64_t, kSymbolCount> keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint16_t symbol = sorted_[i].symbol;
    keys[i] = std::uint64_t{frequencies_[symbol].frequency} << 16 | symbol;
  }
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const std::uint64_t key = keys[i];
    std::size_t j = i;
    for (; j > 0 && key > keys[j - 1]; --j) keys[j] = keys[j - 1];
    keys[j] = key;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sorted_[i] = {static_cast<std::uint32_t>(keys[i] >> 16), static_cast<std::uint16_t>(keys[i] & 0xFFFF)};
  }
}

// Leaf k stands for sorted position k-1 and links to k-1, so the working
// list runs from node 294 (lightest) down to node 1 in ascending weight.
void SymbolModel::BuildLeaves() {
  for (int k = 1; k <= kLeafCount; ++k) {
    nodes_[static_cast<std::size_t>(k)] = {
        static_cast<std::uint16_t>(k - 1), sorted_[static_cast<std::size_t>(k - 1)].frequency, {0, 0}};
  }
}

// The working list stays in ascending order of weight, and each merged node
// weighs at least as much as the one merged before it. So a new node that
// goes further down the list goes after the previous such node if that one
// is still in the list: the scan may start there instead of at the front,
// which finds the same place and keeps the whole build linear.
void SymbolModel::MergeNodes() {
  auto node = [this](int k) -> TreeNode& { return nodes_[static_cast<std::size_t>(k)]; };
  int head = kLeafCount;
  int last_placed = 0;  // last node placed by a scan, while still listed
  for (int n = kLeafCount + 1; n <= kRootNode; ++n) {
    const int m = head;
    const int m2 = node(m).link;
    const int rest = node(m2).link;
    if (m == last_placed || m2 == last_placed) last_placed = 0;
    TreeNode& merged = node(n);
    merged.weight = node(m).weight + node(m2).weight;
    merged.child[1] = static_cast<std::uint16_t>(m);
    merged.child[0] = static_cast<std::uint16_t>(m2);
    merged.link = static_cast<std::uint16_t>(rest);
    node(m).link = static_cast<std::uint16_t>(n);
    node(m2).link = static_cast<std::uint16_t>(n);
    head = n;
    // Against the first remaining node a tie keeps the new node in front;
    // further down it goes behind nodes of equal weight.
    if (rest == 0 || merged.weight <= node(rest).weight) continue;
    head = rest;
    int before = last_placed != 0 ? last_placed : rest;
    int after = node(before).link;
    while (after != 0 && node(after).weight <= merged.weight) {
      before = after;
      after = node(after).link;
    }
    node(before).link = static_cast<std::uint16_t>(n);
    merged.link = static_cast<std::uint16_t>(after);
    last_placed = n;
  }
}

// Bit 0 of a code is the branch taken at the root, bit length-1 the one
// just above the leaf: going down, a node at depth d passes its code on with
// the branch bit added at bit d (1 for child[1], 0 for child[0]).
void SymbolModel::AssignCodes() {
  struct Pending {
    std::uint16_t node;
    std::uint8_t depth;
    std::uint32_t code;
  };
  // Depth-first: at most one waiting sibling per level, and no code is
  // longer than kMaxCodeLength.
  std::array<Pending, kMaxCodeLength + 2> stack{};
  std::size_t size = 0;
  stack[size++] = {static_cast<std::uint16_t>(kRootNode), 0, 0};
  while (size > 0) {
    const Pending p = stack[--size];
    if (IsLeaf(p.node)) {
      codes_[sorted_[static_cast<std::size_t>(p.node - 1)].symbol] = {p.depth, p.code};
      continue;
    }
    const TreeNode& n = nodes_[p.node];
    const auto depth = static_cast<std::uint8_t>(p.depth + 1);
    stack[size++] = {n.child[0], depth, p.code};
    stack[size++] = {n.child[1], depth, p.code | (1u << p.depth)};
  }
}

}  // namespace brevox
