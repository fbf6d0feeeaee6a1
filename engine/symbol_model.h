// Adaptive Huffman model over the 294-symbol token alphabet.
//
// Encoder and decoder reset the model at the start of a file and feed it the
// same symbols in the same order, so both hold the same code at every point.
// The tree is rebuilt only on a fixed schedule; between rebuilds the code is
// constant. Every detail of the sort, the merge order and the bit assignment
// decides the bit stream.
#pragma once

#include <array>
#include <cstdint>

#include "engine/format_constants.h"

namespace brevox::detail {

struct SymbolFrequency {
  std::uint32_t frequency;
  std::uint16_t symbol;
};

struct TreeNode {
  std::uint16_t link;  // next node while building, parent once merged
  std::uint32_t weight;
  std::array<std::uint16_t, 2> child;  // by branch bit
};

struct SymbolCode {
  std::uint8_t length;  // bits
  std::uint32_t code;   // bit 0 is the branch taken at the root
};

class SymbolModel {
 public:
  // Nodes 1..294 are leaves (node k = sorted position k-1), 295..587 inner
  // nodes in creation order; 0 means "no node".
  static constexpr int kLeafCount = kSymbolCount;
  static constexpr int kRootNode = 2 * kSymbolCount - 1;  // 587
  // Changed frequencies up to which a rebuild inserts them one by one.
  static constexpr std::size_t kFewChanged = 32;

  // A decoder reads codes through the tree and may do without the code
  // table (Code and CodeLength are then not to be used).
  enum class Codes { kKeep, kSkip };
  explicit SymbolModel(Codes codes = Codes::kKeep) : keep_codes_(codes == Codes::kKeep) { ResetModel(); }

  // All frequencies 1, fresh tree, threshold 16, count 0.
  void ResetModel();

  // Records one coded symbol; rebuilds the tree when the schedule says so.
  void UpdateModel(int symbol) {
    CountSymbol(symbol);
    ++coded_count_;
    if (coded_count_ > threshold_) ScheduledRebuild();
  }

  // UpdateModel in two halves, for decoders that keep the count in a
  // register between rebuilds: CountSymbol raises the frequency only, and
  // AddCodedCount(k) later records k such calls. The calls counted this way
  // must stay within UpdatesBeforeRebuild(); the one after them goes through
  // UpdateModel, once the count is recorded.
  void CountSymbol(int symbol) { frequencies_[static_cast<std::size_t>(symbol)].frequency += 2; }
  void AddCodedCount(std::uint32_t count) { coded_count_ += count; }

  // Sorts, merges and assigns codes from the current frequencies.
  void BuildTree();

  const SymbolCode& Code(int symbol) const { return codes_[static_cast<std::size_t>(symbol)]; }
  int CodeLength(int symbol) const { return Code(symbol).length; }

  // Tree walk for the decoder: start at kRootNode, follow Child(node, bit)
  // until IsLeaf(node), then LeafSymbol(node).
  static constexpr bool IsLeaf(int node) { return node <= kLeafCount; }
  int Child(int node, unsigned bit) const {
    const TreeNode& n = nodes_[static_cast<std::size_t>(node)];
    return n.child[bit & 1u];  // an index, not a branch: the bit is a coin toss
  }
  int LeafSymbol(int node) const { return sorted_[static_cast<std::size_t>(node - 1)].symbol; }

  std::uint32_t Frequency(int symbol) const { return frequencies_[static_cast<std::size_t>(symbol)].frequency; }
  std::uint32_t Threshold() const { return threshold_; }
  // How many UpdateModel calls from now leave the tree as it is; the call
  // after them rebuilds it.
  std::uint32_t UpdatesBeforeRebuild() const { return threshold_ - coded_count_; }
  std::uint32_t CodedCount() const { return coded_count_; }
  const TreeNode& Node(int node) const { return nodes_[static_cast<std::size_t>(node)]; }
  // Counts rebuilds since construction; lets table-driven decoders notice
  // that the code changed.
  std::uint32_t Generation() const { return generation_; }

 private:
  void ScheduledRebuild();
  constexpr void Build();  // BuildTree, also at compile time
  constexpr void SortSymbols();
  constexpr void BuildLeaves();
  constexpr void MergeNodes();
  constexpr void AssignCodes();

  std::array<SymbolFrequency, kSymbolCount> frequencies_{};
  std::array<SymbolFrequency, kSymbolCount> sorted_{};
  std::array<TreeNode, kRootNode + 1> nodes_{};
  std::array<SymbolCode, kSymbolCount> codes_{};
  std::uint32_t coded_count_ = 0;
  std::uint32_t threshold_ = kFirstRebuildThreshold;
  std::uint32_t generation_ = 0;
  bool keep_codes_;

  // All frequencies 1, no tree yet: the state the reset tree is built from.
  struct Unbuilt {};
  constexpr SymbolModel(Codes codes, Unbuilt);
};

}  // namespace brevox::detail
