#include "container/bvx_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "container/content_hash.h"
#include "container/scrambler.h"
#include "engine/block_encoder.h"

namespace brevox {
namespace {

// Writes one encoded block: the check value before the first one, then the
// record. Shared by both paths, so their output cannot drift apart.
class RecordWriter {
 public:
  RecordWriter(ByteSink& sink, BlockEncoder& encoder, bool scramble, std::string_view key)
      : sink_(sink), encoder_(encoder), scramble_(scramble), key_(key) {}

  void WriteChecksum(int n) {
    std::uint8_t record[4];
    PutLittleEndian32(record, BlockChecksum(encoder_.Window(), n));
    sink_.Write(record, 4);
  }

  void WriteBlock(int n, std::uint32_t packed, StreamTotals& totals) {
    std::uint8_t record[kBlockRecordHeaderSize];
    PutLittleEndian16(record, static_cast<std::uint32_t>(n));
    PutLittleEndian16(record + 2, packed);
    sink_.Write(record, kBlockRecordHeaderSize);
    if (scramble_) ScrambleBlock(encoder_.Buffer(), packed, key_);
    sink_.Write(encoder_.PackedBytes(), packed);
    encoder_.Window().ShiftBlock(n);
    totals.bytes_out += packed;
  }

 private:
  ByteSink& sink_;
  BlockEncoder& encoder_;
  bool scramble_;
  std::string_view key_;
};

StreamTotals CompressOneThread(ByteSource& source, RecordWriter& writer, BlockEncoder& encoder,
                               const ContainerHeader& header, const BlockProgress& progress,
                               std::optional<ContentHash>& hash) {
  HistoryWindow& window = encoder.Window();
  StreamTotals totals;
  for (bool first = true;; first = false) {
    const int n = static_cast<int>(source.Read(window.CurrentBlock(), kBlockSize));
    if (n == 0) break;
    totals.bytes_in += static_cast<std::uint64_t>(n);
    if (totals.bytes_in > header.original_size) break;
    if (hash) hash->Update(window.CurrentBlock(), static_cast<std::size_t>(n));
    if (first) writer.WriteChecksum(n);
    writer.WriteBlock(n, encoder.EncodeBlock(n, first), totals);
    if (progress) progress(totals);
  }
  return totals;
}

// Threaded compression. The input is cut into segments of kSegmentBlocks
// blocks. Any thread may search a segment for matches: with a finder of its
// own that indexes the block before the segment afresh and then carries its
// index through the segment. The calling thread also reads the input and
// codes the searched segments in order with the one model. A fixed ring of
// segments bounds the memory.
class ThreadedCompressor {
 public:
  static constexpr int kSegmentBlocks = 16;

  ThreadedCompressor(ByteSource& source, RecordWriter& writer, BlockEncoder& encoder, const ContainerHeader& header,
                     const BlockProgress& progress, std::optional<ContentHash>& hash, unsigned threads)
      : source_(source),
        writer_(writer),
        encoder_(encoder),
        header_(header),
        progress_(progress),
        hash_(hash),
        segments_(2 * threads + 1) {
    for (Segment& s : segments_) {
      s.bytes.resize(static_cast<std::size_t>(kSegmentBlocks) * kBlockSize);
      s.matches = std::make_unique<BlockMatches[]>(kSegmentBlocks);
    }
    for (unsigned t = 0; t < threads; ++t) searchers_.push_back(std::make_unique<Searcher>());
    // Allocated before any worker starts: a failure here has none to stop.
    workers_.reserve(threads);
    // When the system grants fewer threads, fewer search: the calling thread
    // alone can do all the work.
    try {
      for (unsigned t = 1; t < threads; ++t) workers_.emplace_back([this, t] { Work(*searchers_[t]); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
  }

  ~ThreadedCompressor() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  ThreadedCompressor(const ThreadedCompressor&) = delete;
  ThreadedCompressor& operator=(const ThreadedCompressor&) = delete;

  // Returns the bytes read and the packed bytes written.
  StreamTotals Run() {
    StreamTotals totals;  // bytes read so far
    StreamTotals coded;   // bytes coded so far, for the progress

    std::uint64_t next_code = 0;
    for (;;) {
      ReadAhead(totals);
      std::unique_lock<std::mutex> lock(mutex_);
      Segment& next = segments_[next_code % segments_.size()];
      if (next.state == State::kEmpty && end_of_input_) break;
      if (error_) break;
      if (next.state == State::kSearched && next.sequence == next_code) {
        lock.unlock();
        Code(next, coded);
        lock.lock();
        next.state = State::kEmpty;
        ++next_code;
        continue;
      }
      if (Segment* waiting = Unclaimed()) {
        waiting->state = State::kSearching;
        lock.unlock();
        Search(*waiting, *searchers_[0]);
        lock.lock();
        waiting->state = State::kSearched;
        changed_.notify_all();
        continue;
      }
      changed_.wait(lock, [&] { return next.state == State::kSearched; });
    }
    if (error_) std::rethrow_exception(error_);
    totals.bytes_out = coded.bytes_out;
    return totals;
  }

 private:
  enum class State { kEmpty, kRead, kSearching, kSearched };

  struct Segment {
    State state = State::kEmpty;
    std::uint64_t sequence = 0;
    int blocks = 0;
    int last_length = 0;  // bytes in the segment's last block
    bool has_previous = false;
    std::array<std::uint8_t, kBlockSize> previous{};  // the block before the segment
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<BlockMatches[]> matches;
  };

  struct Searcher {
    HashChainMatchFinder finder;
    HistoryWindow window;
  };

  // Fills empty segments from the input while there are any, in order.
  void ReadAhead(StreamTotals& totals) {
    while (!end_of_input_) {
      Segment& s = segments_[next_read_ % segments_.size()];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.state != State::kEmpty) return;
      }
      s.blocks = 0;
      s.has_previous = next_read_ > 0;
      if (s.has_previous) s.previous = last_block_;
      while (s.blocks < kSegmentBlocks) {
        std::uint8_t* block = s.bytes.data() + static_cast<std::size_t>(s.blocks) * kBlockSize;
        const int n = static_cast<int>(source_.Read(block, kBlockSize));
        if (n == 0) {
          end_of_input_ = true;
          break;
        }
        totals.bytes_in += static_cast<std::uint64_t>(n);
        if (totals.bytes_in > header_.original_size) {
          end_of_input_ = true;
          break;
        }
        if (hash_) hash_->Update(block, static_cast<std::size_t>(n));
        ++s.blocks;
        s.last_length = n;
        if (n < kBlockSize) {
          // Only the last block is short; anything after it means the
          // input grew while it was read, which the caller sees in the total.
          std::uint8_t probe[1];
          totals.bytes_in += source_.Read(probe, 1);
          end_of_input_ = true;
          break;
        }
        std::memcpy(last_block_.data(), block, kBlockSize);
      }
      if (s.blocks == 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      s.sequence = next_read_++;
      s.state = State::kRead;
      changed_.notify_all();
    }
  }

  Segment* Unclaimed() {
    Segment* found = nullptr;
    for (Segment& s : segments_) {
      if (s.state == State::kRead && (found == nullptr || s.sequence < found->sequence)) found = &s;
    }
    return found;
  }

  static int BlockLength(const Segment& s, int i) { return i + 1 == s.blocks ? s.last_length : kBlockSize; }

  static void Search(Segment& s, Searcher& searcher) {
    HistoryWindow& window = searcher.window;
    searcher.finder.Reset();
    if (s.has_previous) std::memcpy(window.bytes.data() + 1, s.previous.data(), kBlockSize);
    for (int i = 0; i < s.blocks; ++i) {
      const int n = BlockLength(s, i);
      std::memcpy(window.CurrentBlock(), s.bytes.data() + static_cast<std::size_t>(i) * kBlockSize,
                  static_cast<std::size_t>(n));
      FindMatchesAhead(searcher.finder, window, n, !s.has_previous && i == 0, s.matches[static_cast<std::size_t>(i)]);
      window.ShiftBlock(n);
    }
  }

  void Work(Searcher& searcher) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || Unclaimed() != nullptr; });
      if (stopping_) return;
      Segment* s = Unclaimed();
      s->state = State::kSearching;
      lock.unlock();
      try {
        Search(*s, searcher);
      } catch (...) {
        lock.lock();
        if (!error_) error_ = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      s->state = State::kSearched;
      changed_.notify_all();
    }
  }

  void Code(const Segment& s, StreamTotals& totals) {
    HistoryWindow& window = encoder_.Window();
    for (int i = 0; i < s.blocks; ++i) {
      const int n = BlockLength(s, i);
      totals.bytes_in += static_cast<std::uint64_t>(n);
      std::memcpy(window.CurrentBlock(), s.bytes.data() + static_cast<std::size_t>(i) * kBlockSize,
                  static_cast<std::size_t>(n));
      if (!s.has_previous && i == 0) writer_.WriteChecksum(n);
      writer_.WriteBlock(n, encoder_.EncodeBlock(n, !s.has_previous && i == 0, s.matches[static_cast<std::size_t>(i)]),
                         totals);
      if (progress_) progress_(totals);
    }
  }

  ByteSource& source_;
  RecordWriter& writer_;
  BlockEncoder& encoder_;
  const ContainerHeader& header_;
  const BlockProgress& progress_;
  std::optional<ContentHash>& hash_;  // of the bytes read, in order
  std::vector<Segment> segments_;
  std::vector<std::unique_ptr<Searcher>> searchers_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool end_of_input_ = false;
  std::uint64_t next_read_ = 0;
  std::array<std::uint8_t, kBlockSize> last_block_{};
  std::exception_ptr error_;
};

}  // namespace

StreamTotals CompressStream(ByteSource& source, ByteSink& sink, const ContainerHeader& header, std::string_view key,
                            ContentCheck check, const BlockProgress& progress, unsigned threads, int level) {
  const auto head = EncodeHeader(header);
  sink.Write(head.data(), head.size());
  const bool scramble = (header.flags & kScrambledFlag) != 0;

  auto encoder = std::make_unique<BlockEncoder>();
  encoder->SetLevel(level);
  encoder->Reset();
  RecordWriter writer(sink, *encoder, scramble, key);
  std::optional<ContentHash> hash;
  if (check == ContentCheck::kAppend) hash.emplace();
  StreamTotals totals;
  if (threads <= 1 || header.original_size < kThreadedMinimum || SettingsForLevel(level).parse != Parse::kReference) {
    totals = CompressOneThread(source, writer, *encoder, header, progress, hash);
  } else {
    // Each worker holds a few MB; beyond this many, asking is a mistake.
    constexpr unsigned kMostThreads = 1024;
    ThreadedCompressor compressor(source, writer, *encoder, header, progress, hash, std::min(threads, kMostThreads));
    totals = compressor.Run();
  }
  if (hash && totals.bytes_in == header.original_size) {
    std::uint8_t record[kBlockRecordHeaderSize + 1 + kContentCheckLength]{};
    PutLittleEndian16(record + 2, kContentCheckLength);
    std::uint8_t* packed = record + kBlockRecordHeaderSize;  // from index 1, as the scrambler expects
    std::copy(kContentCheckTag, kContentCheckTag + 4, packed + 1);
    PutLittleEndian64(packed + 5, hash->Digest());
    if (scramble) ScrambleBlock(packed, kContentCheckLength, key);
    sink.Write(record, kBlockRecordHeaderSize);
    sink.Write(packed + 1, kContentCheckLength);
  }
  return totals;
}

}  // namespace brevox
