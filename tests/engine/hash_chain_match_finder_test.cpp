// The hash-chain finder against the chain-walking FindMatch, position by
// position, and the fast encoder against the reference encoder, stream by
// stream. The finder is only correct if it agrees everywhere: any difference
// changes the bit stream.
#include "engine/hash_chain_match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/block_encoder.h"
#include "engine/reference/chain_index.h"
#include "engine/reference/find_match.h"
#include "engine/reference/reference_block_encoder.h"
#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::Bytes;

// Compares both finders at every position of the current block from
// `first_asked` on (the fast finder is not asked about those before). The
// reference index is rebuilt here; `fast` must already have seen the
// earlier blocks of the file (or not, to test its rebuild path).
::testing::AssertionResult SameMatchesInBlock(const HistoryWindow& window, HashChainMatchFinder& fast, int n,
                                              bool first_block, int first_asked = kBlockStart) {
  auto index = std::make_unique<ChainIndex>();
  const int last = kBlockSize + n;
  IndexWindow(*index, window, first_block ? kBlockStart : 1, last);
  fast.BeginBlock(window, n, first_block);
  for (int pos = first_asked; pos <= last; ++pos) {
    const int lower = first_block ? kBlockStart : pos - kMaxDistance;
    const Match want = FindMatch(window, *index, pos, lower, last);
    const Match got = fast.Find(pos);
    const bool same = want.length > 2 ? got == want : got.length <= 2;
    if (!same) {
      return ::testing::AssertionFailure()
             << "position " << pos << " (offset " << pos - kBlockStart << " of " << n << ", "
             << (first_block ? "first" : "later") << " block): reference {" << want.length << ", " << want.distance
             << "}, fast {" << got.length << ", " << got.distance << "}";
    }
  }
  return ::testing::AssertionSuccess();
}

enum class Carry { kAlong, kFreshFinderEachBlock };

// Runs `input` through the window block by block, as the encoder does, and
// compares the finders at every position of every block from
// `first_compared` on. Earlier blocks only go through the fast finder (they
// shape its carried index and its long key).
void ExpectSameMatchesEverywhere(const Bytes& input, std::size_t first_compared = 0, Carry carry = Carry::kAlong) {
  auto window = std::make_unique<HistoryWindow>();
  auto fast = std::make_unique<HashChainMatchFinder>();
  std::size_t block = 0;
  for (std::size_t done = 0; done < input.size(); ++block) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    std::memcpy(window->CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    if (carry == Carry::kFreshFinderEachBlock) fast = std::make_unique<HashChainMatchFinder>();
    if (block >= first_compared) {
      ASSERT_TRUE(SameMatchesInBlock(*window, *fast, n, done == 0)) << "block " << block;
    } else {
      fast->BeginBlock(*window, n, done == 0);
      for (int pos = kBlockStart; pos <= kBlockSize + n; ++pos) fast->Find(pos);
    }
    window->ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
}

Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

void ExpectSameStreams(const Bytes& input) {
  const auto fast = test::EncodeAll<BlockEncoder>(input);
  const auto reference = test::EncodeAll<ReferenceBlockEncoder>(input);
  ASSERT_EQ(fast.size(), reference.size());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i].raw_length, reference[i].raw_length);
    ASSERT_TRUE(fast[i].packed == reference[i].packed) << "block " << i << " differs";
  }
}

Bytes Repeat(const std::string& pattern, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
  return out;
}

// The inputs on which the chain walk is slowest, and the structures most
// likely to trip a faster search: tiny alphabets, runs and short periods.
struct Generated {
  const char* name;
  Bytes bytes;
};

// Runs, periods and sparse data with a break now and then: the walks over
// thousands of candidates sharing their first bytes, which the finder cuts
// short with deeper keys, period jumps and the index of 276-byte strings.
Bytes Sparse(std::size_t size, std::size_t gap) {
  Bytes out(size, 0);
  const Bytes marks = test::RandomBytes(size / gap + 1, 256, 14);
  for (std::size_t i = 0; i < size; i += gap) out[i] = marks[i / gap];
  return out;
}

// Runs of 1 to 8 bytes of 'a' or 'b' at random (a bitmap, say): nearly
// every match is long, but every 8-byte key has a long chain.
Bytes ShortRandomRuns(std::size_t size, std::uint32_t seed) {
  const Bytes lengths = test::RandomBytes(size, 8, seed);
  const Bytes values = test::RandomBytes(size, 2, seed + 1);
  Bytes out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    out.insert(out.end(), std::size_t{lengths[i]} + 1, static_cast<std::uint8_t>('a' + values[i]));
  }
  out.resize(size);
  return out;
}

std::vector<Generated> WorstCases(std::size_t size) {
  return {
      {"random ACGT text", test::RandomText(size, "ACGT", 11)},
      {"random bytes from {0,1}", test::RandomBytes(size, 2, 12)},
      {"run of one byte", Bytes(size, 'z')},
      {"short pattern repeated", Repeat("abcdefg", size)},
      {"random bytes", test::RandomBytes(size, 256, 13)},
      {"runs of 300 bytes and one other", Repeat(std::string(300, 'a') + "b", size)},
      {"runs of 276 bytes and one other", Repeat(std::string(276, 'a') + "b", size)},
      {"runs of 600 bytes and one other", Repeat(std::string(600, 'a') + "b", size)},
      {"period 2 in runs of 400", Repeat(
                                      [] {
                                        std::string s;
                                        for (int i = 0; i < 200; ++i) s += "ab";
                                        return s + "c";
                                      }(),
                                      size)},
      {"a random byte every 277 zeros", Sparse(size, 277)},
      {"a random byte every 64 zeros", Sparse(size, 64)},
      {"random runs of 1 to 8 bytes from {a,b}", ShortRandomRuns(size, 15)},
  };
}

// Sizes here keep the chain walk affordable: in later blocks it steps over
// every stale position of a byte value, and near a block end it measures
// every candidate, which on runs and two-letter inputs costs thousands of
// steps per position.
TEST(HashChainMatchFinderTest, AgreesAtEveryPositionOfCorpusBlocks) {
  const auto files = test::SampleFiles();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    // The first-block rules, then a later block with the stale skip and the
    // index carried over.
    ExpectSameMatchesEverywhere(Prefix(test::ReadWholeFile(file), kBlockSize + 1000));
  }
  // Two carried blocks in a row.
  const Bytes text = test::ReadSampleFile("lcet10.txt");
  ExpectSameMatchesEverywhere(Prefix(text, 2 * kBlockSize + 1500), 1);
}

// Each worst case fills the end of a first block (behind filler from other
// byte values, which keeps the chain walk's lists short) and a later block,
// so the later block has the stale skip, the carried index and a block end
// with many candidates.
TEST(HashChainMatchFinderTest, AgreesAtEveryPositionOfWorstCases) {
  const Bytes filler = test::RandomText(5500, "0123456789.,;:!?", 5);
  for (const Generated& g : WorstCases(kBlockSize - filler.size() + 1500)) {
    SCOPED_TRACE(g.name);
    ExpectSameMatchesEverywhere(Concat({filler, g.bytes}), 1);
  }
}

TEST(HashChainMatchFinderTest, AgreesOnRandomInputsOfEdgeSizesAndAlphabets) {
  struct Case {
    unsigned alphabet;
    std::vector<std::size_t> sizes;
  };
  // Runs and tiny alphabets in short blocks only; block-boundary sizes where
  // the chain walk is cheap.
  const std::vector<Case> cases = {
      {1, {1, 2, 3, 4, 5, 280, 700}},
      {2, {1, 2, 3, 4, 5, 700, 3000}},
      {3, {1, 2, 3, 4, 5, 3000}},
      {4, {1, 2, 3, 4, 5, 3000, 8703}},
      {16, {1, 2, 3, 8702, 8703, 8704, 8706, 17406, 17407}},
      {256, {1, 2, 3, 8702, 8703, 8704, 8706, 17406, 17407, 2 * kBlockSize + 300}},
  };
  for (const Case& c : cases) {
    for (std::size_t size : c.sizes) {
      SCOPED_TRACE(::testing::Message() << "alphabet " << c.alphabet << ", " << size << " bytes");
      ExpectSameMatchesEverywhere(test::RandomBytes(size, c.alphabet, static_cast<std::uint32_t>(size + c.alphabet)));
    }
  }
}

// The long chain's key follows the data; blocks after a change of data
// index the previous block again under the new key.
TEST(HashChainMatchFinderTest, AgreesWhenTheLongKeyChanges) {
  const Bytes text = test::ReadSampleFile("alice29.txt");
  const Bytes input = Concat({test::RandomBytes(kBlockSize, 2, 21), Prefix(text, kBlockSize),
                              Bytes(text.begin() + kBlockSize, text.begin() + kBlockSize + 1500)});
  ExpectSameMatchesEverywhere(input, 1);
}

// After a block of short random runs nearly every match is 16 bytes or
// more: the next blocks search with a wide long key (two words hashed), and
// the few shorter matches on the short chain.
TEST(HashChainMatchFinderTest, AgreesWithAWideLongKey) {
  const Bytes input = ShortRandomRuns(2 * kBlockSize + 2000, 42);
  auto window = std::make_unique<HistoryWindow>();
  auto fast = std::make_unique<HashChainMatchFinder>();
  std::memcpy(window->CurrentBlock(), input.data(), kBlockSize);
  fast->BeginBlock(*window, kBlockSize, true);
  for (int pos = kBlockStart; pos <= 2 * kBlockSize; ++pos) fast->Find(pos);
  for (int block = 1; block <= 2; ++block) {
    SCOPED_TRACE(::testing::Message() << "block " << block);
    window->ShiftBlock(kBlockSize);
    const auto at = static_cast<std::size_t>(block) * kBlockSize;
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - at));
    std::memcpy(window->CurrentBlock(), input.data() + at, static_cast<std::size_t>(n));
    ASSERT_TRUE(SameMatchesInBlock(*window, *fast, n, false));
    EXPECT_TRUE(fast->WideKey()) << "the block was searched without a wide key";
  }
}

TEST(HashChainMatchFinderTest, LaterBlockWithoutCarriedIndexAgrees) {
  const Bytes text = test::ReadSampleFile("alice29.txt");
  ExpectSameMatchesEverywhere(Prefix(text, 2 * kBlockSize + 1000), 1, Carry::kFreshFinderEachBlock);
}

// The window's previous block is not what the finder indexed (the caller
// changed it): the finder must notice and index the window afresh.
TEST(HashChainMatchFinderTest, ChangedPreviousBlockIsReindexed) {
  auto window = std::make_unique<HistoryWindow>();
  auto fast = std::make_unique<HashChainMatchFinder>();
  const Bytes first = Repeat("one two three ", kBlockSize);
  std::memcpy(window->CurrentBlock(), first.data(), kBlockSize);
  ASSERT_TRUE(SameMatchesInBlock(*window, *fast, kBlockSize, true));
  window->ShiftBlock(kBlockSize);
  const Bytes replaced = Repeat("four five six ", kBlockSize);
  std::memcpy(&(*window)[1], replaced.data(), kBlockSize);
  std::memcpy(window->CurrentBlock(), replaced.data(), 3000);
  EXPECT_TRUE(SameMatchesInBlock(*window, *fast, 3000, false));
}

// A finder reset for the next file must keep nothing of the last one, not
// even of a short last block whose positions the new file passes again,
// wherever the new file's first question falls (a coder that searched
// ahead asks its own finder only about the positions the search missed).
TEST(HashChainMatchFinderTest, ResetFinderServesTheNextFileAsANewOne) {
  auto window = std::make_unique<HistoryWindow>();
  auto fast = std::make_unique<HashChainMatchFinder>();
  const Bytes next = Repeat("abcabd", 300);
  for (int earlier_size = 3; earlier_size <= 24; ++earlier_size) {
    const Bytes earlier = test::RandomBytes(static_cast<std::size_t>(earlier_size), 256, 5);
    for (int first_asked = kBlockStart; first_asked <= kBlockStart + earlier_size + 2; ++first_asked) {
      SCOPED_TRACE(::testing::Message() << "earlier file of " << earlier_size << " bytes, first question at "
                                        << first_asked);
      fast->Reset();
      window->Clear();
      std::memcpy(window->CurrentBlock(), earlier.data(), earlier.size());
      ASSERT_TRUE(SameMatchesInBlock(*window, *fast, earlier_size, true));
      fast->Reset();
      window->Clear();
      std::memcpy(window->CurrentBlock(), next.data(), next.size());
      ASSERT_TRUE(SameMatchesInBlock(*window, *fast, static_cast<int>(next.size()), true, first_asked));
    }
  }
}

// One finder through hundreds of files in a row, as a reused encoder goes:
// its frames move past each file's entries instead of clearing the heads,
// wrap back (clearing them) when they run out, and move down inside files
// of several blocks. Every position of every block matches the reference.
TEST(HashChainMatchFinderTest, FilesInARowThroughOneFinderAgreeEverywhere) {
  const Bytes text = test::ReadSampleFile("alice29.txt");
  const Bytes html = test::ReadSampleFile("html");
  auto window = std::make_unique<HistoryWindow>();
  auto fast = std::make_unique<HashChainMatchFinder>();
  std::mt19937 random(17);
  for (int file = 0; file < 700; ++file) {
    const Bytes& source = file % 3 == 0 ? html : text;
    std::size_t size = 1 + random() % 400;
    if (file % 97 == 5) size = 3 * kBlockSize + 11;  // carried twice, the entries moved down
    if (file % 61 == 7) size = kBlockSize;
    const std::size_t at = random() % (source.size() - size);
    SCOPED_TRACE(::testing::Message() << "file " << file << " of " << size << " bytes");
    fast->Reset();
    window->Clear();
    for (std::size_t done = 0; done < size;) {
      const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, size - done));
      std::memcpy(window->CurrentBlock(), source.data() + at + done, static_cast<std::size_t>(n));
      ASSERT_TRUE(SameMatchesInBlock(*window, *fast, n, done == 0));
      window->ShiftBlock(n);
      done += static_cast<std::size_t>(n);
    }
  }
}

// Crafted later blocks around the stale-position skip. The current block
// holds `probe`; the previous block holds `stale` copies of the probe's
// first byte below the lower limit of the probe's position, an older copy of
// the probe right at that limit, and (with `nearer`) a shorter match closer
// by. `expected` is what the chain walk finds at the probe.
TEST(HashChainMatchFinderTest, StaleSkipDropsTheOldestCandidateOnOddCounts) {
  struct Case {
    const char* name;
    int stale;
    bool long_probe;  // 300 bytes of one value (the 276 rule) or "QRSTU"
    bool nearer;      // a shorter match nearer by
    Match expected;
  };
  const std::vector<Case> cases = {
      {"no stale, only candidate", 0, false, false, {5, kMaxDistance}},
      {"one stale, only candidate dropped", 1, false, false, {2, 0}},
      {"two stale, only candidate kept", 2, false, false, {5, kMaxDistance}},
      {"three stale, best dropped, nearer one wins", 3, false, true, {4, 43}},
      {"four stale, best kept over nearer", 4, false, true, {5, kMaxDistance}},
      {"one stale, oldest 276 dropped, next one wins", 1, true, false, {276, kMaxDistance - 1}},
      {"two stale, oldest 276 kept", 2, true, false, {276, kMaxDistance}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<HistoryWindow>();
    auto fast = std::make_unique<HashChainMatchFinder>();
    const int n = 400;
    const Bytes probe = c.long_probe ? Bytes(300, 'Q') : Bytes{'Q', 'R', 'S', 'T', 'U'};
    // Filler with no 'Q' and no long repeats.
    const Bytes filler = test::RandomText(kBlockSize + n, "abcdefghijklmnop", 8);
    std::copy(filler.begin(), filler.end(), &(*window)[1]);
    // The stale copies fill positions 1..stale; the older probe sits right
    // after them, which is the lower limit of the probe's position.
    for (int i = 1; i <= c.stale; ++i) (*window)[i] = 'Q';
    const int oldest = c.stale + 1;
    // Distinct bytes after each copy (none of them in the filler) fix the
    // match lengths.
    std::copy(probe.begin(), probe.end(), &(*window)[oldest]);
    (*window)[oldest + static_cast<int>(probe.size())] = 'x';
    if (c.nearer) std::memcpy(&(*window)[kBlockStart - 40], "QRSTz", 5);
    const int pos = oldest + kMaxDistance;
    std::copy(probe.begin(), probe.end(), &(*window)[pos]);
    (*window)[pos + static_cast<int>(probe.size())] = 'y';
    auto index = std::make_unique<ChainIndex>();
    IndexWindow(*index, *window, 1, kBlockSize + n);
    ASSERT_EQ(FindMatch(*window, *index, pos, pos - kMaxDistance, kBlockSize + n), c.expected)
        << "the crafted window does not show the intended case";
    EXPECT_TRUE(SameMatchesInBlock(*window, *fast, n, false)) << "previous block not seen by the finder";
    // The same later block after the finder has coded the previous one as
    // the first block of the file: what it learnt then must carry over.
    auto carried = std::make_unique<HistoryWindow>();
    auto along = std::make_unique<HashChainMatchFinder>();
    std::copy(&(*window)[1], &(*window)[kBlockStart], carried->CurrentBlock());
    along->BeginBlock(*carried, kBlockSize, true);
    for (int p = kBlockStart; p <= 2 * kBlockSize; ++p) along->Find(p);
    carried->ShiftBlock(kBlockSize);
    std::copy(&(*window)[kBlockStart], &(*window)[kBlockStart + n], carried->CurrentBlock());
    EXPECT_TRUE(SameMatchesInBlock(*carried, *along, n, false)) << "previous block carried";
  }
}

TEST(HashChainMatchFinderTest, CraftedTiesRunsAndBlockEnds) {
  struct Case {
    const char* name;
    Bytes block;
    bool also_later;  // also as a later block behind a block of the same kind
  };
  Bytes two_runs(1500, 'r');
  for (int i = 0; i < 50; ++i) two_runs[600 + static_cast<std::size_t>(i)] = 's';
  const Bytes run_then_noise = Concat({Bytes(600, 'x'), test::RandomBytes(600, 256, 3)});
  // Four copies of 300 random bytes, the first well past the start: the
  // oldest copy reaching 276 is not near the lower limit.
  const Bytes copy = test::RandomBytes(300, 256, 4);
  const Bytes noise = test::RandomBytes(200, 256, 6);
  const Bytes far_copies = Concat({noise, copy, noise, copy, noise, copy, noise, copy});
  const std::vector<Case> cases = {
      {"equal lengths, nearest wins", Repeat("abcXabcYabcZabc", 15), true},
      {"longer older match beats nearer shorter", Repeat("abcdXabcYabcd", 20), true},
      {"276 run, oldest wins", Bytes(900, 'a'), false},
      {"276 run cut by the block end", Bytes(300, 'a'), false},
      {"run broken by another run", two_runs, false},
      {"period 3 up to the block end", Repeat("xyz", 1200), false},
      {"run followed by noise", run_then_noise, true},
      {"oldest of several 276-byte copies", far_copies, true},
      {"match stops at the last byte", Repeat("0123456789abcdefghijklm", 600), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameMatchesEverywhere(c.block);
    if (!c.also_later) continue;
    Bytes behind(kBlockSize, 0);
    for (std::size_t i = 0; i < behind.size(); ++i) behind[i] = c.block[i % c.block.size()];
    ExpectSameMatchesEverywhere(Concat({behind, c.block}), 1);
  }
}

// Units of a 3-byte key and one byte of its own, every key in the same
// bucket of the short chain under `keys`: a search at each unit's start
// steps through every earlier unit of the block if the finder hashes with
// those keys.
Bytes ShortBucketFlood(const HashKeys& keys, std::size_t size) {
  std::vector<std::uint32_t> flood;
  const std::size_t bucket = keys.ShortBucket(0x616263);
  for (std::uint32_t key = 0; key < (1u << 24); ++key) {
    if (keys.ShortBucket(key) == bucket) flood.push_back(key);
  }
  const Bytes own = test::RandomBytes(size / 4 + 1, 256, 41);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t key = flood[(i / 4 * 97) % flood.size()];
    out[i] = i % 4 == 3 ? own[i / 4] : static_cast<std::uint8_t>(key >> (8 * (i % 4)));
  }
  return out;
}

// The finder's work on a block, in steps per position asked about.
double WorkPerPosition(HashChainMatchFinder& finder, const Bytes& block) {
  auto window = std::make_unique<HistoryWindow>();
  std::memcpy(window->CurrentBlock(), block.data(), block.size());
  const std::uint64_t before = finder.Work();
  const int n = static_cast<int>(block.size());
  finder.BeginBlock(*window, n, true);
  for (int pos = kBlockStart; pos <= kBlockSize + n; ++pos) finder.Find(pos);
  return static_cast<double>(finder.Work() - before) / n;
}

// A flood built against known hash keys must cost no more than text: the
// finder hashes every file with keys of its own (those of no earlier file),
// so the flood's keys spread over the buckets. Text takes about 4 steps per
// position, a flood that misses its bucket about 1, one that hits it 60.
TEST(HashChainMatchFinderTest, BucketFloodsStayWithinTheWorkOfText) {
  constexpr double kBudget = 8;
  auto finder = std::make_unique<HashChainMatchFinder>();
  finder->Reset();
  const HashKeys earlier_file = finder->Keys();
  const struct {
    const char* name;
    HashKeys keys;
  } floods[] = {{"the finder's former constants", HashKeys::Fixed()}, {"the previous file's keys", earlier_file}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    const Bytes input = ShortBucketFlood(flood.keys, kBlockSize);
    finder->Reset();
    EXPECT_LE(WorkPerPosition(*finder, input), kBudget);
    ExpectSameMatchesEverywhere(input);
  }
  // The yardstick: the same finder on text.
  finder->Reset();
  EXPECT_LE(WorkPerPosition(*finder, Prefix(test::ReadSampleFile("alice29.txt"), kBlockSize)), kBudget);
}

// Whole streams: every token start, every later block with its carried
// index and long key. Corpus files are cut to 64 KB to bound the reference
// encoder's time.
// A later block repeats a string that began in the last bytes of the
// previous block, whose keys could only be complete once the later block's
// bytes were in the window.
TEST(HashChainMatchFinderTest, CandidatesStartingInThePreviousBlocksLastBytes) {
  const Bytes pattern = test::RandomBytes(40, 256, 31);
  for (std::size_t k = 1; k <= 9; ++k) {
    SCOPED_TRACE(::testing::Message() << k << " pattern bytes end the first block");
    Bytes first = test::RandomBytes(kBlockSize, 256, 32);
    std::copy(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(k),
              first.end() - static_cast<std::ptrdiff_t>(k));
    const Bytes second = Concat({Bytes(pattern.begin() + static_cast<std::ptrdiff_t>(k), pattern.end()),
                                 test::RandomBytes(500, 256, 33), pattern, test::RandomBytes(500, 256, 34)});
    ExpectSameMatchesEverywhere(Concat({first, second}), 1);
  }
}

TEST(FastEncoderTest, SameStreamsAsReferenceEncoderOnCorpus) {
  const auto files = test::SampleFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    ExpectSameStreams(Prefix(test::ReadWholeFile(file), 64 * 1024));
  }
}

// An encoder takes the tables its thread's previous encoder left (another
// file's chains in them): it must write what an encoder with fresh tables
// writes. Each round runs on a new thread, whose first encoder starts fresh.
TEST(FastEncoderTest, TablesLeftByAnEarlierFileChangeNothing) {
  const Bytes earlier = Prefix(test::ReadSampleFile("html"), 3 * kBlockSize);
  const Bytes later = Prefix(test::ReadSampleFile("alice29.txt"), 3 * kBlockSize);
  std::vector<test::PackedBlock> fresh;
  std::vector<test::PackedBlock> reused;
  std::thread([&] { fresh = test::EncodeAll(later); }).join();
  std::thread([&] {
    test::EncodeAll(earlier);
    reused = test::EncodeAll(later);
  }).join();
  ASSERT_EQ(fresh.size(), reused.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(fresh[i].packed == reused[i].packed) << "block " << i;
}

TEST(FastEncoderTest, SameStreamsAsReferenceEncoderOnGeneratedInputs) {
  for (const Generated& g : WorstCases(3 * kBlockSize + 1234)) {
    SCOPED_TRACE(g.name);
    ExpectSameStreams(g.bytes);
  }
  for (unsigned alphabet : {1u, 2u, 3u, 4u, 7u, 64u, 256u}) {
    for (std::size_t size : {1u, 2u, 3u, 8702u, 8703u, 8704u, 17406u, 20000u}) {
      if (alphabet <= 3 && size > 8704u) continue;  // covered by the worst cases
      SCOPED_TRACE(::testing::Message() << "alphabet " << alphabet << ", " << size << " bytes");
      ExpectSameStreams(test::RandomBytes(size, alphabet, static_cast<std::uint32_t>(7 * size + alphabet)));
    }
  }
}

}  // namespace
}  // namespace brevox::detail

namespace brevox::detail {
namespace {

TEST(SearchedAheadEncoderTest, SameStreamsAsReferenceEncoder) {
  std::vector<Generated> inputs = WorstCases(3 * kBlockSize + 1234);
  for (const auto& file : test::SampleFiles()) {
    inputs.push_back({"corpus file", Prefix(test::ReadWholeFile(file), 64 * 1024)});
  }
  for (const Generated& g : inputs) {
    SCOPED_TRACE(g.name);
    const auto reference = test::EncodeAll<ReferenceBlockEncoder>(g.bytes);
    // No literal's way followed (every literal after a far match of 3 is a
    // miss for the coder), a few tokens, and every way.
    for (auto [run_blocks, literal_way_tokens] : {std::pair{1, 0}, {2, 3}, {16, 254}}) {
      SCOPED_TRACE(::testing::Message() << run_blocks << " blocks per run, " << literal_way_tokens
                                        << " tokens on a literal's way");
      const auto ahead = EncodeBlocksSearchedAhead(g.bytes, run_blocks, literal_way_tokens);
      ASSERT_EQ(ahead.size(), reference.size());
      for (std::size_t i = 0; i < ahead.size(); ++i) {
        ASSERT_TRUE(ahead[i].packed == reference[i].packed) << "block " << i << " differs";
      }
    }
  }
}

}  // namespace
}  // namespace brevox::detail
