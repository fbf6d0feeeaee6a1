#include "container/bvx_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "container/content_hash.h"
#include "container/errors.h"
#include "container/platform/processor_time.h"
#include "container/scrambler.h"
#include "engine/block_encoder.h"

namespace brevox::detail {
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

// How far a writer reads: up to the stored size, where a file that grows
// while it is read costs no more than one extra block (the caller sees
// the total), or, with the size unknown, to the format's limit, where it
// stops with an error at once.
struct ReadLimit {
  std::uint64_t most;
  bool size_unknown;
  std::string_view what;

  // False when reading stops after `bytes_in` bytes.
  bool Allows(std::uint64_t bytes_in) const {
    if (bytes_in <= most) return true;
    if (size_unknown) ThrowPassesLargest(what);
    return false;
  }
};

ReadLimit LimitOf(const ContainerHeader& header, const WriteSettings& settings) {
  return {settings.size_unknown ? kLargestOriginal : header.original_size, settings.size_unknown, settings.what};
}

// Codes the block of n bytes that stands at the encoder's current block.
void CodeBlock(int n, bool first, RecordWriter& writer, BlockEncoder& encoder, std::optional<ContentHash>& hash,
               StreamTotals& totals) {
  if (hash) hash->Update(encoder.Window().CurrentBlock(), static_cast<std::size_t>(n));
  if (first) writer.WriteChecksum(n);
  writer.WriteBlock(n, encoder.EncodeBlock(n, first), totals);
}

StreamTotals CompressOneThread(ByteSource& source, RecordWriter& writer, BlockEncoder& encoder, const ReadLimit& limit,
                               const BlockProgress& progress, std::optional<ContentHash>& hash) {
  HistoryWindow& window = encoder.Window();
  StreamTotals totals;
  for (bool first = true;; first = false) {
    const int n = static_cast<int>(source.Read(window.CurrentBlock(), kBlockSize));
    if (n == 0) break;
    totals.bytes_in += static_cast<std::uint64_t>(n);
    if (!limit.Allows(totals.bytes_in)) break;
    CodeBlock(n, first, writer, encoder, hash, totals);
    if (progress) progress(totals);
  }
  return totals;
}

// The record after the last block: the hash of the whole original.
void WriteContentCheck(ByteSink& sink, const ContentHash& hash, bool scramble, std::string_view key) {
  std::uint8_t record[kBlockRecordHeaderSize + 1 + kContentCheckLength]{};
  PutLittleEndian16(record + 2, kContentCheckLength);
  std::uint8_t* packed = record + kBlockRecordHeaderSize;  // from index 1, as the scrambler expects
  std::copy(kContentCheckTag, kContentCheckTag + 4, packed + 1);
  PutLittleEndian64(packed + 5, hash.Digest());
  if (scramble) ScrambleBlock(packed, kContentCheckLength, key);
  sink.Write(record, kBlockRecordHeaderSize);
  sink.Write(packed + 1, kContentCheckLength);
}

// Threaded compression. The calling thread reads the input into a ring of
// blocks and codes them in order with the one model, as one thread does.
// Helpers search blocks ahead of it for matches, each in runs of
// consecutive blocks with a finder and window of its own: the first block
// of a run indexes the block before it afresh, the others carry the index
// on. The coder never waits for a helper. A block no helper has claimed it
// searches itself while coding it (carrying its own index on from block to
// block); a block a helper is still searching it takes over too, and that
// helper gives up the block and starts a new run half a ring ahead. So the
// two share the search, and a helper that falls behind (its core busy with
// other work) costs the coder little more than one fresh index per run.
//
// Helpers pay only while they have cores of their own. Where the cores are
// taken (by other processes, or a scheduler that shares one core's time
// among this process's threads), their search takes the coder's time and
// adds its overhead (the fresh indexes, the matches handed over): the
// process then gets less than 1.25 processors' time per unit of wall time
// (the helpers' overhead takes about half of that quarter), or the coder
// itself less than 0.9 of its own, and the helpers rest for a while before
// they try again. A ring of 16 blocks per thread lets a helper's runs last
// long enough to pay for their fresh indexes, and stays small enough to be
// touched cheaply.
//
// Memory is touched only as it is used: a first touch of a page is a fault,
// and faults are slow on virtual machines.
class ThreadedCompressor {
 public:
  static constexpr int kBlocksPerThread = 16;
  static constexpr std::uint64_t kProbeBlocks = 16;  // blocks between two chances to look at the processor time
  static constexpr double kProbeSeconds = 0.01;      // the least wall time a look at the process covers
  static constexpr std::uint64_t kRestBlocks = 128;  // blocks the helpers rest at first; doubles while they fail
  static constexpr double kHelpedShare = 1.25;       // processors' time per wall time while helped
  static constexpr double kCoderShare = 0.9;         // the coder's own processor time per wall time

  ThreadedCompressor(ByteSource& source, RecordWriter& writer, BlockEncoder& encoder, const ReadLimit& limit,
                     const BlockProgress& progress, std::optional<ContentHash>& hash, unsigned threads)
      : source_(source),
        writer_(writer),
        encoder_(encoder),
        limit_(limit),
        progress_(progress),
        hash_(hash),
        ring_(static_cast<std::size_t>(kBlocksPerThread) * threads),
        ring_bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(ring_.size() * kBlockSize)),
        run_gap_(kBlocksPerThread * static_cast<int>(threads) / 2) {
    for (std::size_t i = 0; i < ring_.size(); ++i) ring_[i].bytes = ring_bytes_.get() + i * kBlockSize;
    for (unsigned t = 1; t < threads; ++t) helpers_.push_back(std::make_unique<Helper>());
    // Allocated before any helper starts: a failure here has none to stop.
    workers_.reserve(helpers_.size());
    // When the system grants fewer threads, fewer help: the calling thread
    // alone can do all the work.
    try {
      for (auto& helper : helpers_) workers_.emplace_back([this, h = helper.get()] { Help(*h); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
  }

  ~ThreadedCompressor() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      for (auto& helper : helpers_) helper->stop = true;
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
    for (;;) {
      if (next_code_ % kProbeBlocks == 0) CheckHelp();
      ReadAhead(totals);
      Slot& s = SlotOf(next_code_);
      bool searched = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_) std::rethrow_exception(error_);
        if (s.state == State::kEmpty) break;  // end of input
        if (s.state == State::kSearching) s.searcher->stop = true;
        searched = s.state == State::kSearched;
        s.state = State::kCoding;
      }
      Code(s, searched, coded);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.state = State::kEmpty;
        ++next_code_;
      }
    }
    totals.bytes_out = coded.bytes_out;
    return totals;
  }

 private:
  enum class State {
    kEmpty,      // free for the next block read
    kRead,       // read, claimed by nobody
    kSearching,  // a helper searches it
    kSearched,   // its matches are ready
    kCoding,     // the coder has it
  };

  struct Helper {
    HashChainMatchFinder finder;
    HistoryWindow window;
    // Searched into, then swapped with the slot's: a block the coder took
    // over meanwhile is never written to.
    std::unique_ptr<BlockMatches> matches = std::make_unique_for_overwrite<BlockMatches>();
    std::atomic<bool> stop{false};
    std::uint64_t last = 0;  // the block searched last, when `in_run`
    bool in_run = false;
  };

  struct Slot {
    State state = State::kEmpty;
    std::uint64_t block = 0;  // number in the file
    int n = 0;
    Helper* searcher = nullptr;     // while kSearching
    std::uint8_t* bytes = nullptr;  // kBlockSize of ring_bytes_
    std::unique_ptr<BlockMatches> matches = std::make_unique_for_overwrite<BlockMatches>();
  };

  Slot& SlotOf(std::uint64_t block) { return ring_[static_cast<std::size_t>(block % ring_.size())]; }

  // Fills the free slots after the last block read, in order.
  void ReadAhead(StreamTotals& totals) {
    bool added = false;
    while (!end_of_input_) {
      Slot& s = SlotOf(next_read_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.state != State::kEmpty) break;
      }
      const int n = static_cast<int>(source_.Read(s.bytes, kBlockSize));
      totals.bytes_in += static_cast<std::uint64_t>(n);
      if (n == 0 || !limit_.Allows(totals.bytes_in)) {
        end_of_input_ = true;
        break;
      }
      if (hash_) hash_->Update(s.bytes, static_cast<std::size_t>(n));
      if (n < kBlockSize) {
        // Only the last block is short; anything after it means the input
        // grew while it was read, which the caller sees in the total.
        std::uint8_t probe[1];
        totals.bytes_in += source_.Read(probe, 1);
        end_of_input_ = true;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      s.n = n;
      s.block = next_read_++;
      s.state = State::kRead;
      added = true;
    }
    // Resting helpers are not woken: each wake-up takes a core, maybe the
    // coder's.
    if (added && !helpers_.empty() && helping_) changed_.notify_all();
  }

  // Whether the helpers paid since the last look (see the class comment).
  // Two looks. The coder's own share of processor time, every few blocks:
  // below kCoderShare its core is shared (three threads on two cores), and
  // the helpers rest at once. The process's share, over at least
  // kProbeSeconds: over a few blocks it swings with the work's phases (the
  // coder racing through blocks the helpers searched while they wait for
  // more to be read), which tells nothing of the cores.
  void CheckHelp() {
    if (helpers_.empty()) return;
    const std::clock_t cpu = std::clock();
    const double coder_cpu = ThreadProcessorSeconds();
    const auto wall = std::chrono::steady_clock::now();
    const double coder_wall = std::chrono::duration<double>(wall - last_coder_wall_).count();
    const double process_wall = std::chrono::duration<double>(wall - last_wall_).count();
    const bool judged = helping_ && next_code_ > 0;
    const bool coder_short = judged && coder_cpu - last_coder_cpu_ < kCoderShare * coder_wall;
    const bool process_look = judged && process_wall >= kProbeSeconds && cpu != std::clock_t(-1);
    const bool process_short =
        process_look && static_cast<double>(cpu - last_cpu_) / CLOCKS_PER_SEC < kHelpedShare * process_wall;
    bool helping;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (coder_short || process_short) {
        helping_ = false;
        rest_until_ = next_code_ + rest_;
        rest_ *= 2;
      } else if (process_look) {
        rest_ = kRestBlocks;
      } else if (!helping_ && next_code_ >= rest_until_) {
        helping_ = true;
      }
      helping = helping_;
    }
    if (helping) changed_.notify_all();
    last_coder_cpu_ = coder_cpu;
    last_coder_wall_ = wall;
    // A look at the process starts afresh when the helpers start, or rest.
    if (process_look || !judged || !helping) {
      last_cpu_ = cpu;
      last_wall_ = wall;
    }
  }

  // The next block for `helper`, claimed, or nullptr: the block after its
  // last one while nobody has claimed it, else the first unclaimed block
  // half a ring ahead of the coder that no other helper's run reaches.
  // Expects the lock.
  Slot* Claim(Helper& helper) {
    if (!helping_) return nullptr;
    if (helper.in_run) {
      const std::uint64_t next = helper.last + 1;
      if (next >= next_read_) return nullptr;  // not read yet: wait for it
      Slot& s = SlotOf(next);
      if (s.state == State::kRead && s.block == next) return Take(s, helper);
      helper.in_run = false;  // coded, or someone has it
    }
    for (std::uint64_t b = next_code_ + static_cast<std::uint64_t>(run_gap_); b < next_read_; ++b) {
      Slot& s = SlotOf(b);
      if (s.state != State::kRead) continue;
      if (SlotOf(b - 1).state == State::kSearching) continue;  // another helper's run goes there
      return Take(s, helper);
    }
    return nullptr;
  }

  Slot* Take(Slot& s, Helper& helper) {
    s.state = State::kSearching;
    s.searcher = &helper;
    helper.stop = false;
    if (!helper.in_run) {
      // A new run: the block before comes from the ring (it is not coded
      // yet: the run starts ahead of the coder).
      helper.finder.Reset();
      if (s.block > 0) std::memcpy(helper.window.bytes.data() + 1, SlotOf(s.block - 1).bytes, kBlockSize);
    }
    std::memcpy(helper.window.CurrentBlock(), s.bytes, static_cast<std::size_t>(s.n));
    return &s;
  }

  void Help(Helper& helper) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Slot* s = nullptr;
      changed_.wait(lock, [&] { return stopping_ || (s = Claim(helper)) != nullptr; });
      if (stopping_) return;
      const std::uint64_t block = s->block;
      const int n = s->n;
      lock.unlock();
      bool done = false;
      try {
        done = FindMatchesAhead(helper.finder, helper.window, n, block == 0, *helper.matches, helper.stop);
      } catch (...) {
        lock.lock();
        if (!error_) error_ = std::current_exception();
        return;
      }
      helper.window.ShiftBlock(n);
      lock.lock();
      if (done && s->state == State::kSearching && s->block == block && s->searcher == &helper) {
        std::swap(s->matches, helper.matches);
        s->state = State::kSearched;
        helper.last = block;
        helper.in_run = true;
      } else {
        helper.in_run = false;  // the coder took the block over
      }
    }
  }

  void Code(const Slot& s, bool searched, StreamTotals& totals) {
    const bool first = s.block == 0;
    std::memcpy(encoder_.Window().CurrentBlock(), s.bytes, static_cast<std::size_t>(s.n));
    totals.bytes_in += static_cast<std::uint64_t>(s.n);
    if (first) writer_.WriteChecksum(s.n);
    // (The hash was taken as the blocks were read.)
    const std::uint32_t packed =
        searched ? encoder_.EncodeBlock(s.n, first, *s.matches) : encoder_.EncodeBlock(s.n, first);
    writer_.WriteBlock(s.n, packed, totals);
    if (progress_) progress_(totals);
  }

  ByteSource& source_;
  RecordWriter& writer_;
  BlockEncoder& encoder_;
  const ReadLimit& limit_;
  const BlockProgress& progress_;
  std::optional<ContentHash>& hash_;  // of the bytes read, in order
  std::vector<Slot> ring_;
  std::unique_ptr<std::uint8_t[]> ring_bytes_;  // the slots' bytes, in one piece
  const int run_gap_;
  std::vector<std::unique_ptr<Helper>> helpers_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool end_of_input_ = false;    // the coder's only
  std::uint64_t next_read_ = 0;  // changed under the lock, by the coder
  std::uint64_t next_code_ = 0;  // likewise
  bool helping_ = true;          // likewise
  std::uint64_t rest_until_ = 0;
  std::uint64_t rest_ = kRestBlocks;
  std::clock_t last_cpu_ = 0;  // at the last look
  double last_coder_cpu_ = 0;
  std::chrono::steady_clock::time_point last_coder_wall_;
  std::chrono::steady_clock::time_point last_wall_;
  std::exception_ptr error_;
};

}  // namespace

BlockEncoder& EncoderCache::Start(int level) {
  if (!encoder_) encoder_ = std::make_unique<BlockEncoder>();
  encoder_->SetLevel(level);
  if (one_block_ > 0) {
    encoder_->ResetAfterOneBlock(one_block_);
  } else {
    encoder_->Reset();
  }
  one_block_ = 0;
  return *encoder_;
}

void ThrowPassesLargest(std::string_view what) {
  throw Error("Cannot compress " + std::string(what) + ": it passes " + std::to_string(kLargestOriginal) +
                  " bytes (4 GiB - 1), the most a .bvx file can hold",
              BREVOX_E_TOO_LARGE);
}

StreamTotals WriteBvx(ByteSource& source, ByteSink& sink, const ContainerHeader& header, std::string_view key,
                      ContentCheck check, const BlockProgress& progress, unsigned threads, int level) {
  WriteSettings settings;
  settings.key = key;
  settings.check = check;
  settings.progress = progress;
  settings.threads = threads;
  settings.level = level;
  return WriteBvx(source, sink, header, settings);
}

StreamTotals WriteBvx(ByteSource& source, ByteSink& sink, const ContainerHeader& header,
                      const WriteSettings& settings) {
  const auto head = EncodeHeader(header);
  sink.Write(head.data(), head.size());
  const bool scramble = (header.flags & kScrambledFlag) != 0;

  EncoderCache own;
  EncoderCache& encoders = settings.encoders != nullptr ? *settings.encoders : own;
  BlockEncoder& encoder = encoders.Start(settings.level);
  RecordWriter writer(sink, encoder, scramble, settings.key);
  std::optional<ContentHash> hash;
  if (settings.check == ContentCheck::kAppend) hash.emplace();
  const ReadLimit limit = LimitOf(header, settings);
  const unsigned threads = settings.threads;
  const bool small = !settings.size_unknown && header.original_size < kThreadedMinimum;
  StreamTotals totals;
  if (threads <= 1 || small || SettingsForLevel(settings.level).parse != Parse::kReference) {
    totals = CompressOneThread(source, writer, encoder, limit, settings.progress, hash);
  } else {
    // Each worker holds a few MB; beyond this many, asking is a mistake.
    constexpr unsigned kMostThreads = 1024;
    ThreadedCompressor compressor(source, writer, encoder, limit, settings.progress, hash,
                                  std::min(threads, kMostThreads));
    totals = compressor.Run();
  }
  if (hash && (settings.size_unknown || totals.bytes_in == header.original_size) && totals.bytes_in > 0) {
    WriteContentCheck(sink, *hash, scramble, settings.key);
  }
  return totals;
}

struct PushWriter::State {
  State(ByteSink& out, const ContainerHeader& header, const WriteSettings& settings)
      : key(settings.key),
        scramble((header.flags & kScrambledFlag) != 0),
        encoder((settings.encoders != nullptr ? *settings.encoders : own).Start(settings.level)),
        writer(out, encoder, scramble, key),
        sink(out),
        limit(LimitOf(header, settings)),
        progress(settings.progress) {
    if (settings.check == ContentCheck::kAppend) hash.emplace();
  }

  std::string key;
  bool scramble;
  EncoderCache own;  // when the settings bring none
  BlockEncoder& encoder;
  RecordWriter writer;
  ByteSink& sink;
  ReadLimit limit;
  BlockProgress progress;
  std::optional<ContentHash> hash;
  StreamTotals totals;
  int filled = 0;  // bytes at the window's current block, not coded yet
  bool first = true;

  void CodeFilled() {
    CodeBlock(filled, first, writer, encoder, hash, totals);
    first = false;
    filled = 0;
    if (progress) progress(totals);
  }
};

PushWriter::PushWriter(ByteSink& sink, const ContainerHeader& header, const WriteSettings& settings) {
  const auto head = EncodeHeader(header);
  sink.Write(head.data(), head.size());
  state_ = std::make_unique<State>(sink, header, settings);
}

PushWriter::~PushWriter() = default;

void PushWriter::Write(const std::uint8_t* data, std::size_t count) {
  State& s = *state_;
  if (count > kLargestOriginal || !s.limit.Allows(s.totals.bytes_in + count)) {
    if (s.limit.size_unknown) ThrowPassesLargest(s.limit.what);
    throw Error("Cannot compress " + std::string(s.limit.what) + ": it holds more than the " +
                    std::to_string(s.limit.most) + " bytes given as its size",
                BREVOX_E_CHANGED);
  }
  s.totals.bytes_in += count;
  while (count > 0) {
    // A full block is coded only when more follows: the last block of the
    // input may be a full one, and the window's bytes must stay where the
    // coding expects them until then.
    if (s.filled == kBlockSize) s.CodeFilled();
    const std::size_t take = std::min(count, static_cast<std::size_t>(kBlockSize - s.filled));
    std::memcpy(s.encoder.Window().CurrentBlock() + s.filled, data, take);
    s.filled += static_cast<int>(take);
    data += take;
    count -= take;
  }
}

StreamTotals PushWriter::Finish() {
  State& s = *state_;
  if (!s.limit.size_unknown && s.totals.bytes_in != s.limit.most) {
    throw Error("Cannot compress " + std::string(s.limit.what) + ": it holds " + std::to_string(s.totals.bytes_in) +
                    " bytes, not the " + std::to_string(s.limit.most) + " given as its size",
                BREVOX_E_CHANGED);
  }
  if (s.filled > 0) s.CodeFilled();
  if (s.hash && s.totals.bytes_in > 0) WriteContentCheck(s.sink, *s.hash, s.scramble, s.key);
  return s.totals;
}

}  // namespace brevox::detail
