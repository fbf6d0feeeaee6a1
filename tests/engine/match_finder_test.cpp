#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/reference/chain_index.h"
#include "engine/reference/find_match.h"

namespace brevox::detail {
namespace {

class MatchFinderTest : public ::testing::Test {
 protected:
  // Places `text` as the first block of a file and indexes it.
  int FirstBlock(const std::string& text) {
    window_->Clear();
    std::memcpy(window_->CurrentBlock(), text.data(), text.size());
    const int last = kBlockSize + static_cast<int>(text.size());
    IndexWindow(*index_, *window_, kBlockStart, last);
    return last;
  }

  Match FindFirstBlock(int offset, int last) {
    return FindMatch(*window_, *index_, kBlockStart + offset, kBlockStart, last);
  }

  std::unique_ptr<HistoryWindow> window_ = std::make_unique<HistoryWindow>();
  std::unique_ptr<ChainIndex> index_ = std::make_unique<ChainIndex>();
};

TEST_F(MatchFinderTest, OneRepeatedByteGrowsUpToTheDistance) {
  const int last = FirstBlock(std::string(kBlockSize, 'x'));
  EXPECT_EQ(FindFirstBlock(0, last), (Match{2, 0})) << "no earlier candidate";
  EXPECT_EQ(FindFirstBlock(1, last), (Match{2, 0})) << "length 1 only: no overlap";
  EXPECT_EQ(FindFirstBlock(2, last), (Match{2, 2}));
  EXPECT_EQ(FindFirstBlock(3, last), (Match{3, 3}));
  EXPECT_EQ(FindFirstBlock(4, last), (Match{4, 4}));
  EXPECT_EQ(FindFirstBlock(275, last), (Match{275, 275}));
  EXPECT_EQ(FindFirstBlock(276, last), (Match{276, 276}));
  EXPECT_EQ(FindFirstBlock(277, last), (Match{276, 277})) << "oldest candidate reaching 276";
  EXPECT_EQ(FindFirstBlock(5000, last), (Match{276, 5000}));
}

TEST_F(MatchFinderTest, EqualLengthsBelowMaximumPreferTheNearest) {
  //                   0123456789012345
  const int last = FirstBlock("abcXabcYabcZabc");
  EXPECT_EQ(FindFirstBlock(12, last), (Match{3, 4}));
}

TEST_F(MatchFinderTest, LongerOlderMatchBeatsShorterNearerOne) {
  //                   01234567890123
  const int last = FirstBlock("abcdXabcYabcd");
  EXPECT_EQ(FindFirstBlock(9, last), (Match{4, 9}));
}

TEST_F(MatchFinderTest, MatchStopsAtTheBlocksLastByte) {
  std::string text(600, 'q');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  int last = FirstBlock(text);
  // Pretend the block ends 10 bytes after position 300: the window still
  // holds matching bytes beyond, but the match must not use them.
  last = kBlockStart + 309;
  EXPECT_EQ(FindFirstBlock(300, last), (Match{10, 23}));
}

TEST_F(MatchFinderTest, FirstBlockNeverReachesBeforeItsStart) {
  window_->Clear();
  const std::string text = "hello hello";
  // The same bytes sit in the previous-block area, but the first block of a
  // file indexes and searches only its own bytes.
  std::memcpy(&(*window_)[kBlockStart - 6], "hello", 5);
  std::memcpy(window_->CurrentBlock(), text.data(), text.size());
  const int last = kBlockSize + static_cast<int>(text.size());
  IndexWindow(*index_, *window_, kBlockStart, last);
  EXPECT_EQ(FindFirstBlock(0, last).length, 2);
  EXPECT_EQ(FindFirstBlock(6, last), (Match{5, 6}));
}

// In a later block stale positions are skipped two links at a time, so an
// odd number of stale positions in front of the only usable candidate hides
// it.
TEST_F(MatchFinderTest, StaleSkipParityDecidesWhetherTheOldestCandidateIsSeen) {
  struct Case {
    const char* name;
    int stale_count;
    Match expected;
  };
  for (const Case& c : {Case{"one stale position", 1, {2, 0}}, Case{"two stale positions", 2, {3, kMaxDistance}},
                        Case{"three stale positions", 3, {2, 0}}, Case{"no stale position", 0, {3, kMaxDistance}}}) {
    SCOPED_TRACE(c.name);
    window_->Clear();
    const int pos = kBlockStart + 5;
    const int lower = pos - kMaxDistance;  // 6
    for (int p = lower - c.stale_count; p < lower; ++p) (*window_)[p] = 'Q';
    std::memcpy(&(*window_)[lower], "QRS", 3);
    std::memcpy(&(*window_)[pos], "QRS", 3);
    const int last = pos + 2;
    IndexWindow(*index_, *window_, 1, last);
    EXPECT_EQ(FindMatch(*window_, *index_, pos, lower, last), c.expected);
  }
}

TEST(ChainIndexTest, ListsRunInIncreasingOrder) {
  auto window = std::make_unique<HistoryWindow>();
  auto index = std::make_unique<ChainIndex>();
  std::memcpy(&(*window)[10], "abab", 4);
  IndexWindow(*index, *window, 10, 13);
  EXPECT_EQ(index->first['a'], 10);
  EXPECT_EQ(index->Next(10), 12);
  EXPECT_EQ(index->Next(12), 0);
  EXPECT_EQ(index->last['a'], 12);
  EXPECT_EQ(index->first['b'], 11);
  EXPECT_EQ(index->last['b'], 13);
  EXPECT_EQ(index->first['c'], 0);
  EXPECT_EQ(index->first[0], 0) << "positions outside from..to are not listed";
}

}  // namespace
}  // namespace brevox::detail
