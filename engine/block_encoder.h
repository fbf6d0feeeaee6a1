// Turns the current block of the history window into one packed bit stream,
// token by token, coding each token with the adaptive model.
//
// At the default levels the encoder writes the reference choice of matches
// (engine/compression_level.h). It is a template over the finder of that
// choice. Every such finder must choose the same match at every position,
// so every encoder writes the same bits: BlockEncoder uses
// HashChainMatchFinder (fast); the reference encoder
// (engine/reference/reference_block_encoder.h) uses the straightforward
// chain walk that defines the choice, for tests and benchmarks. The other
// levels choose their own tokens with a finder of their own.
// The objects hold fixed tables (about 0.45 MB, and 0.4 MB more once a level
// of the other kind is set); allocate them on the heap. Their window and
// buffer come zero from fresh pages (see ZeroedTables).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/bounded_match_finder.h"
#include "engine/compression_level.h"
#include "engine/fast_parse.h"
#include "engine/format_constants.h"
#include "engine/greedy_parse.h"
#include "engine/hash_chain_match_finder.h"
#include "engine/history_window.h"
#include "engine/match.h"
#include "engine/optimal_parse.h"
#include "engine/symbol_model.h"
#include "engine/token_writer.h"
#include "engine/word_bit_writer.h"
#include "engine/zeroed_tables.h"

namespace brevox::detail {

// Matches of one block found before it is coded, so that the search can run
// on another thread ahead of the coding. Which positions the coding reaches
// depends on the model in one place only: a far match of length 3 is sent as
// a literal when three literal codes are shorter, and the coding then goes on
// at the next position instead of 3 positions on. The search follows the
// way that takes the match, and the literal's way for a given number of
// tokens; a position the coding reaches without a match found for it (a
// miss) is searched by the coder. The coder takes the match far more often
// than not, and following the literal's ways costs the search more than the
// coder spends on its misses, so by default they are not followed.
// Nothing is read before FindMatchesAhead writes it, so its memory need not
// be cleared (make_unique_for_overwrite): pages a block's search does not
// reach are never touched.
struct BlockMatches {
  std::array<Match, kBlockSize> at;  // by offset in the block
  // How many more tokens the search follows from this position: 0 = not
  // searched; kMainWay on the way that always takes the match.
  std::array<std::uint8_t, kBlockSize> ways;
  static constexpr std::uint8_t kMainWay = 255;
};

// Tokens followed on the literal's way of a far match of length 3.
inline constexpr int kLiteralWayTokens = 0;

// Fills `out` for the block of n bytes at window positions 8704.. (window
// laid out as for EncodeBlock), with `finder` carried from block to block
// as the encoder carries its own. `literal_way_tokens` (up to 254) bounds
// the tokens followed on each literal's way. A search that sees `*stop` set
// (it looks every kStopCheckPositions positions) gives up and returns
// false; `out` then holds nothing to use, and `finder` must be reset.
void FindMatchesAhead(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block,
                      BlockMatches& out, int literal_way_tokens = kLiteralWayTokens);
bool FindMatchesAhead(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block,
                      BlockMatches& out, const std::atomic<bool>& stop, int literal_way_tokens = kLiteralWayTokens);
inline constexpr int kStopCheckPositions = 512;

template <class MatchFinder>
class BasicBlockEncoder {
 public:
  // Start of a file: fresh model, zero-filled window.
  void Reset();
  // The same after a file of one block of n bytes that ended normally (the
  // window written only at 8704..8703+n, then shifted): only those bytes
  // and their copy are cleared, so small files in a row cost no clearing
  // of the whole window.
  void ResetAfterOneBlock(int n);

  // The level of the blocks from here on (1..9; a new file gets it after
  // Reset). Setting a level that chooses its own tokens allocates that
  // parse's tables once.
  void SetLevel(int level);

  // The caller places the block's bytes at window positions 8704.. and, after
  // encoding, shifts them to the front with Window().ShiftBlock(n).
  HistoryWindow& Window() {
    window_zero_ = false;
    return window_;
  }
  const HistoryWindow& Window() const { return window_; }
  SymbolModel& Model() { return model_; }

  // Encodes the n bytes (1..8703) at positions 8704..8703+n and returns the
  // packed length. `first_block` is true for the first block of a file.
  std::uint32_t EncodeBlock(int n, bool first_block);

  // The same at a level of the reference choice, with the matches found
  // beforehand by FindMatchesAhead on the same bytes. Positions it did not
  // search are searched by this encoder's own finder (which then indexes
  // the window afresh, or goes on from the block before if it searched
  // there too).
  std::uint32_t EncodeBlock(int n, bool first_block, const BlockMatches& matches);

  // Packed bytes of the last block: buffer indexes 1..packed length; the
  // bytes after them are zero. Mutable so the scrambler can work in place.
  std::uint8_t* Buffer() { return buffer_.data(); }
  std::uint8_t* PackedBytes() { return buffer_.data() + 1; }

 private:
  template <class FindAt>
  std::uint32_t EncodeTokens(int n, FindAt&& find_at);
  std::uint32_t EncodeOwnTokens(int n, bool first_block);
  std::uint32_t Finish(TokenWriter& out);

  // The levels that choose their own tokens.
  struct OwnParse {
    BoundedMatchFinder finder;
    OptimalParser optimal;
    FastMatchTable fast;
  };

  SymbolModel model_;
  struct Tables {
    HistoryWindow window;
    std::array<std::uint8_t, kBlockBufferSize + WordBitWriter::kSlack> buffer;
  };
  ZeroedTables<Tables> tables_ = AllocateZeroedTables<Tables>();
  HistoryWindow& window_ = tables_->window;
  std::array<std::uint8_t, kBlockBufferSize + WordBitWriter::kSlack>& buffer_ = tables_->buffer;
  bool window_zero_ = true;  // nothing wrote to the window since it was cleared
  MatchFinder finder_;
  LevelSettings settings_ = SettingsForLevel(kDefaultLevel);
  std::unique_ptr<OwnParse> own_;
  std::uint32_t used_ = 0;  // packed length of the last block
};

template <class MatchFinder>
void BasicBlockEncoder<MatchFinder>::Reset() {
  model_.ResetModel();
  if (!window_zero_) window_.Clear();
  window_zero_ = true;
  finder_.Reset();
  if (settings_.parse != Parse::kReference) {
    own_->finder.Reset(settings_.bucket_bits, settings_.key_length);
    own_->fast.Reset();
  }
}

template <class MatchFinder>
void BasicBlockEncoder<MatchFinder>::ResetAfterOneBlock(int n) {
  if (!window_zero_) {
    const auto count = static_cast<std::size_t>(n);
    std::memset(window_.bytes.data() + 1, 0, count);
    std::memset(window_.CurrentBlock(), 0, count);
    window_zero_ = true;
  }
  Reset();
}

template <class MatchFinder>
void BasicBlockEncoder<MatchFinder>::SetLevel(int level) {
  settings_ = SettingsForLevel(level);
  if (settings_.parse != Parse::kReference && !own_) own_ = std::make_unique<OwnParse>();
}

template <class MatchFinder>
std::uint32_t BasicBlockEncoder<MatchFinder>::EncodeBlock(int n, bool first_block) {
  if (settings_.parse != Parse::kReference) return EncodeOwnTokens(n, first_block);
  finder_.BeginBlock(window_, n, first_block);
  if constexpr (requires { finder_.WideKey(); }) {
    // One loop per kind of long key, each without the test.
    if (finder_.WideKey()) return EncodeTokens(n, [this](int pos) { return finder_.template Find<true>(pos); });
    return EncodeTokens(n, [this](int pos) { return finder_.template Find<false>(pos); });
  } else {
    return EncodeTokens(n, [this](int pos) { return finder_.Find(pos); });
  }
}

template <class MatchFinder>
std::uint32_t BasicBlockEncoder<MatchFinder>::EncodeBlock(int n, bool first_block, const BlockMatches& matches) {
  if (settings_.parse != Parse::kReference) return EncodeOwnTokens(n, first_block);
  bool finder_ready = false;
  return EncodeTokens(n, [&](int pos) {
    const auto i = static_cast<std::size_t>(pos - kBlockStart);
    if (matches.ways[i] != 0) return matches.at[i];
    if (!finder_ready) {
      finder_.BeginBlock(window_, n, first_block);
      finder_ready = true;
    }
    return finder_.Find(pos);
  });
}

template <class MatchFinder>
template <class FindAt>
std::uint32_t BasicBlockEncoder<MatchFinder>::EncodeTokens(int n, FindAt&& find_at) {
  TokenWriter out(buffer_.data(), model_);
  const int last = kBlockSize + n;
  int pos = kBlockStart;
  while (pos <= last) {
    const Match m = find_at(pos);
    const int len = m.length;
    // A far match of length 3 costs a symbol plus 13 bits; three literals
    // may be cheaper. Then only one literal is sent and the next position is
    // searched afresh.
    if (len <= 2 ||
        (len == kMinMatch && m.distance >= kFarDistance &&
         model_.CodeLength(window_[pos]) + model_.CodeLength(window_[pos + 1]) + model_.CodeLength(window_[pos + 2]) <
             model_.CodeLength(kFirstFarShort) + kFarDistanceBits)) {
      out.Literal(window_[pos]);
      pos += 1;
      continue;
    }
    out.Match(len, m.distance);
    pos += len;
  }
  return Finish(out);
}

template <class MatchFinder>
std::uint32_t BasicBlockEncoder<MatchFinder>::EncodeOwnTokens(int n, bool first_block) {
  const TokenWriter start(buffer_.data(), model_);
  if (settings_.parse == Parse::kFast) {
    own_->fast.BeginBlock(window_, n, first_block);
    TokenWriter out = own_->fast.Parse(window_, n, settings_.misses_before_leaps, start);
    return Finish(out);
  }
  own_->finder.BeginBlock(window_, n, first_block);
  TokenWriter out = settings_.parse == Parse::kGreedy
                        ? GreedyParse(window_, n, own_->finder, settings_, start)
                        : own_->optimal.Parse(window_, n, own_->finder, settings_.chain_steps, start);
  return Finish(out);
}

template <class MatchFinder>
std::uint32_t BasicBlockEncoder<MatchFinder>::Finish(TokenWriter& out) {
  const std::uint32_t packed = out.Finish();
  // Keep the promise that the bytes after the packed ones are zero.
  if (used_ > packed) std::memset(buffer_.data() + packed + 1, 0, used_ - packed);
  used_ = packed;
  return packed;
}

using BlockEncoder = BasicBlockEncoder<HashChainMatchFinder>;
extern template class BasicBlockEncoder<HashChainMatchFinder>;

}  // namespace brevox::detail
