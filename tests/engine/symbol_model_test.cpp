#include "engine/symbol_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace brevox::detail {
namespace {

TEST(SymbolModelTest, CodeTableAfterResetHas218EightBitAnd76NineBitCodes) {
  SymbolModel model;
  int eight = 0;
  int nine = 0;
  for (int s = 0; s < kSymbolCount; ++s) {
    const int length = model.CodeLength(s);
    const bool expect_nine = s <= 73 || s == 292 || s == 293;
    EXPECT_EQ(length, expect_nine ? 9 : 8) << "symbol " << s;
    (length == 8 ? eight : nine) += 1;
  }
  EXPECT_EQ(eight, 218);
  EXPECT_EQ(nine, 76);

  EXPECT_EQ(model.Code(73).length, 9);
  EXPECT_EQ(model.Code(73).code, 0u);
  EXPECT_EQ(model.Code(74).length, 8);
  EXPECT_EQ(model.Code(74).code, 255u);
}

TEST(SymbolModelTest, ResetSortsEqualFrequenciesHighSymbolFirst) {
  SymbolModel model;
  // Leaf 1 stands for the first sorted entry, leaf 294 for the last.
  EXPECT_EQ(model.LeafSymbol(1), 293);
  EXPECT_EQ(model.LeafSymbol(2), 292);
  EXPECT_EQ(model.LeafSymbol(294), 0);
}

TEST(SymbolModelTest, RebuildScheduleDoublesThenStepsBy32768) {
  SymbolModel model;
  const std::uint32_t generation = model.Generation();
  for (int i = 0; i < 16; ++i) model.UpdateModel(100);
  EXPECT_EQ(model.Generation(), generation) << "16th update must not rebuild";
  EXPECT_EQ(model.Threshold(), 16u);
  model.UpdateModel(100);
  EXPECT_EQ(model.Generation(), generation + 1) << "17th update rebuilds";
  EXPECT_EQ(model.Threshold(), 32u);

  // Rebuilds happen on the update that takes the count past the threshold.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> schedule = {
      {33, 64},     {65, 128},     {129, 256},     {257, 512},     {513, 1024},    {1025, 2048},    {2049, 4096},
      {4097, 8192}, {8193, 16384}, {16385, 32768}, {32769, 65536}, {65537, 98304}, {98305, 131072}, {131073, 163840}};
  for (const auto& [rebuild_at, next_threshold] : schedule) {
    while (model.CodedCount() < rebuild_at - 1) model.UpdateModel(static_cast<int>(model.CodedCount() % 7));
    const std::uint32_t before = model.Generation();
    model.UpdateModel(5);
    EXPECT_EQ(model.Generation(), before + 1) << "update " << rebuild_at;
    EXPECT_EQ(model.Threshold(), next_threshold) << "update " << rebuild_at;
  }
}

TEST(SymbolModelTest, UpdateAddsTwoAndResetRestoresOnes) {
  SymbolModel model;
  model.UpdateModel(42);
  EXPECT_EQ(model.Frequency(42), 3u);
  EXPECT_EQ(model.CodedCount(), 1u);
  model.ResetModel();
  EXPECT_EQ(model.Frequency(42), 1u);
  EXPECT_EQ(model.CodedCount(), 0u);
  EXPECT_EQ(model.Threshold(), 16u);
}

// Rebuilds fall on updates 17, 33, ..., 2049, 4097. The largest frequency
// seen by the rebuild at 2049 is steered to 4095 or 4097, and the one at 4097
// to exactly 4096.
TEST(SymbolModelTest, HalvingOnlyWhenLargestFrequencyExceeds4096) {
  constexpr int kA = 10;
  constexpr int kB = 11;
  constexpr int kC = 12;
  {
    SymbolModel model;
    for (int i = 0; i < 2047; ++i) model.UpdateModel(kA);
    model.UpdateModel(kB);
    model.UpdateModel(kB);  // count 2049: rebuild with largest 4095
    EXPECT_EQ(model.Frequency(kA), 4095u);
    EXPECT_EQ(model.Frequency(kB), 5u);
  }
  SymbolModel model;
  for (int i = 0; i < 2048; ++i) model.UpdateModel(kA);
  model.UpdateModel(kB);  // count 2049: rebuild with largest 4097 -> halve
  EXPECT_EQ(model.Frequency(kA), 2048u);
  EXPECT_EQ(model.Frequency(kB), 1u) << "3 halves to 1";
  EXPECT_EQ(model.Frequency(kC), 1u) << "1 stays 1";

  for (int i = 0; i < 1024; ++i) model.UpdateModel(kA);  // A = 4096
  for (int i = 0; i < 1024; ++i) model.UpdateModel(kC);  // count 4097: rebuild
  EXPECT_EQ(model.CodedCount(), 4097u);
  EXPECT_EQ(model.Threshold(), 8192u);
  EXPECT_EQ(model.Frequency(kA), 4096u) << "4096 itself does not trigger halving";
  EXPECT_EQ(model.Frequency(kC), 2049u);
}

// Walks the tree with a symbol's code bits, least significant first.
int WalkCode(const SymbolModel& model, const SymbolCode& code) {
  int node = SymbolModel::kRootNode;
  for (int bit = 0; bit < code.length && !SymbolModel::IsLeaf(node); ++bit) {
    node = model.Child(node, (code.code >> bit) & 1u);
  }
  return node;
}

void ExpectPrefixCode(const SymbolModel& model) {
  double kraft = 0;
  for (int s = 0; s < kSymbolCount; ++s) {
    const SymbolCode& code = model.Code(s);
    ASSERT_GE(code.length, 1) << "symbol " << s;
    ASSERT_LE(code.length, kMaxCodeLength) << "symbol " << s;
    const int leaf = WalkCode(model, code);
    ASSERT_TRUE(SymbolModel::IsLeaf(leaf)) << "symbol " << s;
    ASSERT_EQ(model.LeafSymbol(leaf), s) << "symbol " << s;
    kraft += std::ldexp(1.0, -code.length);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
}

TEST(SymbolModelTest, CodesFormAPrefixCodeAfterEveryRebuild) {
  struct Case {
    const char* name;
    double skew;  // geometric parameter: larger means more lopsided counts
  };
  for (const Case& c : {Case{"flat", 0.0}, Case{"skewed", 0.2}, Case{"extreme", 0.9}}) {
    SCOPED_TRACE(c.name);
    SymbolModel model;
    ExpectPrefixCode(model);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> flat(0, kSymbolCount - 1);
    std::geometric_distribution<int> geo(c.skew > 0 ? c.skew : 0.5);
    std::uint32_t generation = model.Generation();
    for (int i = 0; i < 300000; ++i) {
      const int s = c.skew > 0 ? std::min(geo(rng), kSymbolCount - 1) : flat(rng);
      model.UpdateModel(s);
      if (model.Generation() != generation) {
        generation = model.Generation();
        ExpectPrefixCode(model);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The longest code the model can produce: frequencies shaped like a
// Fibonacci sequence push one leaf as deep as the bounds allow.
TEST(SymbolModelTest, DeepestTreeStaysWithin28Bits) {
  SymbolModel model;
  std::uint32_t a = 1;
  std::uint32_t b = 1;
  for (int s = 0; s < 40; ++s) {
    // Frequencies rise by 2 per update, so aim for odd values near Fib(s).
    const std::uint32_t target = std::min<std::uint32_t>(a, 4000) | 1u;
    while (model.Frequency(s) < target) model.UpdateModel(s);
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  model.BuildTree();
  int longest = 0;
  for (int s = 0; s < kSymbolCount; ++s) longest = std::max(longest, model.CodeLength(s));
  EXPECT_GT(longest, 9);
  EXPECT_LE(longest, kMaxCodeLength);
  ExpectPrefixCode(model);
}

// The tree built the plain way: binary insertion sort, then every merged
// node placed by a scan from the front of the list, then codes by climbing.
struct PlainTree {
  std::array<SymbolFrequency, kSymbolCount> sorted{};
  std::array<TreeNode, SymbolModel::kRootNode + 1> nodes{};
  std::array<SymbolCode, kSymbolCount> codes{};

  explicit PlainTree(const SymbolModel& model) {
    for (int i = 0; i < kSymbolCount; ++i) {
      const SymbolFrequency entry{model.Frequency(i), static_cast<std::uint16_t>(i)};
      int lo = -1;
      int hi = i;
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (sorted[static_cast<std::size_t>(mid)].frequency > entry.frequency)
          lo = mid;
        else
          hi = mid;
      }
      for (int j = i; j > hi; --j) sorted[static_cast<std::size_t>(j)] = sorted[static_cast<std::size_t>(j - 1)];
      sorted[static_cast<std::size_t>(hi)] = entry;
    }
    auto node = [this](int k) -> TreeNode& { return nodes[static_cast<std::size_t>(k)]; };
    for (int k = 1; k <= kSymbolCount; ++k) {
      node(k) = {static_cast<std::uint16_t>(k - 1), sorted[static_cast<std::size_t>(k - 1)].frequency, {0, 0}};
    }
    int head = kSymbolCount;
    for (int n = kSymbolCount + 1; n <= SymbolModel::kRootNode; ++n) {
      const int m = head;
      const int m2 = node(m).link;
      const int rest = node(m2).link;
      node(n) = {static_cast<std::uint16_t>(rest),
                 node(m).weight + node(m2).weight,
                 {static_cast<std::uint16_t>(m2), static_cast<std::uint16_t>(m)}};
      node(m).link = node(m2).link = static_cast<std::uint16_t>(n);
      head = n;
      if (rest == 0 || node(n).weight <= node(rest).weight) continue;
      head = rest;
      int before = rest;
      while (node(before).link != 0 && node(node(before).link).weight <= node(n).weight) before = node(before).link;
      node(n).link = node(before).link;
      node(before).link = static_cast<std::uint16_t>(n);
    }
    for (int i = 0; i < kSymbolCount; ++i) {
      int child = i + 1;
      std::uint32_t code = 0;
      std::uint8_t length = 0;
      for (int parent = node(child).link; parent != 0; child = parent, parent = node(parent).link) {
        code = code * 2 + (node(parent).child[1] == child ? 1u : 0u);
        ++length;
      }
      codes[sorted[static_cast<std::size_t>(i)].symbol] = {length, code};
    }
  }
};

// `built_from` holds the frequencies the model's tree was built from (they
// differ from the model's own after a rebuild that halved them).
::testing::AssertionResult SameTreeAsPlainBuild(const SymbolModel& model, const SymbolModel& built_from) {
  const PlainTree plain(built_from);
  for (int k = 1; k <= SymbolModel::kRootNode; ++k) {
    const TreeNode& a = model.Node(k);
    const TreeNode& b = plain.nodes[static_cast<std::size_t>(k)];
    if (a.link != b.link || a.weight != b.weight || a.child != b.child) {
      return ::testing::AssertionFailure() << "node " << k << " differs";
    }
  }
  for (int s = 0; s < kSymbolCount; ++s) {
    if (model.Code(s).length != plain.codes[static_cast<std::size_t>(s)].length ||
        model.Code(s).code != plain.codes[static_cast<std::size_t>(s)].code) {
      return ::testing::AssertionFailure() << "code of symbol " << s << " differs";
    }
  }
  for (int k = 1; k <= kSymbolCount; ++k) {
    if (model.LeafSymbol(k) != plain.sorted[static_cast<std::size_t>(k - 1)].symbol) {
      return ::testing::AssertionFailure() << "leaf " << k << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameTreeAsPlainBuild(const SymbolModel& model) { return SameTreeAsPlainBuild(model, model); }

// The model's build takes shortcuts (a sort that only moves the entries
// whose frequency changed, merged nodes kept apart from the leaves, codes
// handed down by node number); the tree must be the plain build's node for
// node, after every scheduled rebuild (halvings included) and after builds
// at other points, for flat, skewed and tie-heavy frequencies and for an
// order that turns round.
TEST(SymbolModelTest, TreeMatchesThePlainBuild) {
  struct Case {
    const char* name;
    int distinct;  // symbols drawn from 0..distinct-1
    double skew;   // 0: uniform; else geometric parameter
    bool turn;     // halfway, symbol s is drawn as distinct-1-s
  };
  for (const Case& c :
       {Case{"all symbols, uniform", kSymbolCount, 0.0, false}, Case{"few symbols (many ties at 1)", 5, 0.0, false},
        Case{"skewed", kSymbolCount, 0.1, false}, Case{"very skewed", kSymbolCount, 0.6, false},
        Case{"skewed, then the other way round", kSymbolCount, 0.05, true},
        Case{"two symbols, then the other way round (ties after halving)", 2, 0.0, true}}) {
    SCOPED_TRACE(c.name);
    SymbolModel model;
    ASSERT_TRUE(SameTreeAsPlainBuild(model)) << "after reset";
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> flat(0, c.distinct - 1);
    std::geometric_distribution<int> geo(c.skew > 0 ? c.skew : 0.5);
    constexpr int kUpdates = 200000;
    std::uint32_t generation = model.Generation();
    int rebuilds = 0;
    for (int i = 1; i <= kUpdates; ++i) {
      int symbol = c.skew > 0 ? std::min(geo(rng), c.distinct - 1) : flat(rng);
      if (c.turn && i > kUpdates / 2) symbol = c.distinct - 1 - symbol;
      // What the rebuild this update may start sees, before any halving.
      std::optional<SymbolModel> before;
      if (model.UpdatesBeforeRebuild() == 0) {
        before = model;
        before->CountSymbol(symbol);
      }
      model.UpdateModel(symbol);
      if (model.Generation() != generation) {
        ASSERT_TRUE(before.has_value()) << "a rebuild the model did not announce";
        generation = model.Generation();
        ++rebuilds;
        ASSERT_TRUE(SameTreeAsPlainBuild(model, *before)) << "after the scheduled rebuild at " << i << " updates";
      }
      if (i % 1999 == 0) {
        model.BuildTree();
        generation = model.Generation();
        ASSERT_TRUE(SameTreeAsPlainBuild(model)) << "after " << i << " updates";
      }
    }
    EXPECT_GE(rebuilds, 12);
  }
}

// Frequencies that tie in every way the list rules tell apart: equal leaves,
// merged nodes as heavy as the next leaf (which must stay in front of them)
// and a new node as heavy as the first remaining one (which it must stay in
// front of).
TEST(SymbolModelTest, TiesBetweenLeavesAndMergedNodesMatchThePlainBuild) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> updates;  // symbol, times
  };
  const std::vector<Case> cases = {
      {"all equal", {}},
      {"one heavier leaf, as heavy as two merged ones", {{7, 1}}},  // 3 vs 1 + 1 + ...
      {"leaves of 3 and 5 against merged 2s and 4s", {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}},
      {"powers of two", {{10, 1}, {11, 2}, {12, 4}, {13, 8}, {14, 16}, {15, 32}, {16, 64}}},
      {"half the symbols at 3",
       [] {
         std::vector<std::pair<int, int>> u;
         for (int s = 0; s < kSymbolCount; s += 2) u.push_back({s, 1});
         return u;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolModel model;
    for (const auto& [symbol, times] : c.updates) {
      for (int i = 0; i < times; ++i) model.CountSymbol(symbol);
    }
    model.BuildTree();
    EXPECT_TRUE(SameTreeAsPlainBuild(model));
    // Built again on the same frequencies: nothing moves.
    model.BuildTree();
    EXPECT_TRUE(SameTreeAsPlainBuild(model));
  }
}

}  // namespace
}  // namespace brevox::detail
