#include "symbol_model.h"

namespace brevox {

void SymbolModel::ResetModel() {
  for (int s = 0; s < kSymbolCount; ++s) {
    frequencies_[static_cast<std::size_t>(s)] = {1, static_cast<std::uint16_t>(s)};
  }
  BuildTree();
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
  AssignCodes();
  ++generation_;
}

// Binary insertion sort into descending frequency. An entry is placed in front
// of every equal one, so among equal frequencies higher symbols come first.
void SymbolModel::SortSymbols() {
  sorted_ = frequencies_;
  for (int i = 1; i < kSymbolCount; ++i) {
    const SymbolFrequency entry = sorted_[static_cast<std::size_t>(i)];
    int lo = -1;
    int hi = i;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;  // lo + hi >= 0 here
      if (sorted_[static_cast<std::size_t>(mid)].frequency > entry.frequency) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    for (int j = i; j > hi; --j) {
      sorted_[static_cast<std::size_t>(j)] = sorted_[static_cast<std::size_t>(j - 1)];
    }
    sorted_[static_cast<std::size_t>(hi)] = entry;
  }
}

// Leaf k stands for sorted position k-1 and links to k-1, so the working
// list runs from node 294 (lightest) down to node 1 in ascending weight.
void SymbolModel::BuildLeaves() {
  for (int k = 1; k <= kLeafCount; ++k) {
    nodes_[static_cast<std::size_t>(k)] = {
        static_cast<std::uint16_t>(k - 1),
        sorted_[static_cast<std::size_t>(k - 1)].frequency, 0, 0};
  }
}

void SymbolModel::MergeNodes() {
  auto node = [this](int k) -> TreeNode& { return nodes_[static_cast<std::size_t>(k)]; };
  int head = kLeafCount;
  for (int n = kLeafCount + 1; n <= kRootNode; ++n) {
    const int m = head;
    const int m2 = node(m).link;
    const int rest = node(m2).link;
    TreeNode& merged = node(n);
    merged.weight = node(m).weight + node(m2).weight;
    merged.child1 = static_cast<std::uint16_t>(m);
    merged.child0 = static_cast<std::uint16_t>(m2);
    merged.link = static_cast<std::uint16_t>(rest);
    node(m).link = static_cast<std::uint16_t>(n);
    node(m2).link = static_cast<std::uint16_t>(n);
    head = n;
    // Against the first remaining node a tie keeps the new node in front;
    // further down it goes behind nodes of equal weight.
    if (rest == 0 || merged.weight <= node(rest).weight) continue;
    head = rest;
    int before = rest;
    int after = node(rest).link;
    while (after != 0 && node(after).weight <= merged.weight) {
      before = after;
      after = node(after).link;
    }
    node(before).link = static_cast<std::uint16_t>(n);
    merged.link = static_cast<std::uint16_t>(after);
  }
}

// Climbs from each leaf to the root, appending one bit per level, so the
// root's branch ends up in bit 0.
void SymbolModel::AssignCodes() {
  codes_ = {};
  for (int i = 0; i < kSymbolCount; ++i) {
    int child = i + 1;
    int parent = nodes_[static_cast<std::size_t>(child)].link;
    std::uint32_t code = 0;
    std::uint8_t length = 0;
    while (parent != 0) {
      const TreeNode& p = nodes_[static_cast<std::size_t>(parent)];
      code = code * 2 + (p.child1 == child ? 1u : 0u);
      ++length;
      child = parent;
      parent = p.link;
    }
    codes_[sorted_[static_cast<std::size_t>(i)].symbol] = {length, code};
  }
}

}  // namespace brevox
