// Threads inside one file: the output must be byte for byte the one thread's,
// whatever the input and wherever its runs of searched blocks begin and end.
#include <brevox/brevox.h>

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "container/bvx_writer.h"
#include "tests/support/test_data.h"

namespace {

using brevox::detail::test::Bytes;

Bytes Repeat(const std::string& unit, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
  return out;
}

Bytes CorpusConcatenation() {
  Bytes all;
  for (const auto& file : brevox::detail::test::SampleFiles()) {
    const Bytes b = brevox::detail::test::ReadWholeFile(file);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

TEST(ThreadedCompressTest, SameOutputAsOneThread) {
  struct Case {
    const char* name;
    Bytes data;
  };
  constexpr std::size_t kMinimum = brevox::detail::kThreadedMinimum;
  // 16 blocks make one searched run: sizes on and just off those edges.
  constexpr std::size_t kRun = 16 * 8703;
  Bytes sparse(kMinimum + 4321, 0);
  for (std::size_t i = 0; i < sparse.size(); i += 277) sparse[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<Case> cases = {
      {"corpus concatenation", CorpusConcatenation()},
      {"random bytes, exactly the threaded minimum", brevox::detail::test::RandomBytes(kMinimum, 256, 1)},
      {"random text, a whole number of runs", brevox::detail::test::RandomText(9 * kRun, "abcdefgh ", 2)},
      {"random text, one byte past a run", brevox::detail::test::RandomText(9 * kRun + 1, "abcdefgh ", 3)},
      {"random bytes from {0,1}", brevox::detail::test::RandomBytes(kMinimum + 100, 2, 4)},
      {"runs of 300 bytes and one other", Repeat(std::string(300, 'a') + "b", kMinimum + 5000)},
      {"period 2 in runs of 400", Repeat(
                                      [] {
                                        std::string s;
                                        for (int i = 0; i < 200; ++i) s += "ab";
                                        return s + "c";
                                      }(),
                                      kMinimum + 777)},
      {"a byte every 277 zeros", sparse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.data.size(), kMinimum);
    const auto one = brevox::CompressMemory(c.data, "input", 1600000000);
    for (unsigned threads : {2u, 3u, 5u}) {
      brevox::CompressOptions options;
      options.threads = threads;
      EXPECT_TRUE(brevox::CompressMemory(c.data, "input", 1600000000, options) == one) << threads << " threads";
    }
  }
}

TEST(ThreadedCompressTest, ScrambledRoundTrip) {
  const Bytes data = brevox::detail::test::RandomText(brevox::detail::kThreadedMinimum * 2, "0123456789 ", 9);
  brevox::CompressOptions options;
  options.scramble = true;
  options.password = "threads";
  options.threads = 2;
  const auto packed = brevox::CompressMemory(data, "n", 1600000000, options);
  options.threads = 1;
  EXPECT_TRUE(brevox::CompressMemory(data, "n", 1600000000, options) == packed);
  EXPECT_TRUE(brevox::DecompressMemory(packed, {"threads"}) == data);
}

}  // namespace

namespace {

// The coder and the helpers meet in many orders: a coder held up (a slow
// progress callback) lets helpers run far ahead and wait for blocks to be
// read; a coder let go again overtakes them in the middle of a block and
// takes it over; a slow input starves them. Whatever the order, the output
// is the one thread's.
class PausingSource : public brevox::detail::ByteSource {
 public:
  PausingSource(std::span<const std::uint8_t> bytes, std::chrono::microseconds pause, int every)
      : inner_(bytes), pause_(pause), every_(every) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (++reads_ % every_ == 0) std::this_thread::sleep_for(pause_);
    return inner_.Read(buffer, count);
  }

 private:
  brevox::detail::MemorySource inner_;
  std::chrono::microseconds pause_;
  int every_;
  int reads_ = 0;
};

TEST(ThreadedCompressTest, SameOutputWhateverTheCoderAndHelpersMeet) {
  const Bytes all = CorpusConcatenation();
  const Bytes data(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(brevox::detail::kThreadedMinimum + 300000));
  const brevox::detail::ContainerHeader header{0, static_cast<std::uint32_t>(data.size()), 0, "input"};
  auto compress = [&](brevox::detail::ByteSource& source, unsigned threads,
                      const brevox::detail::BlockProgress& progress) {
    brevox::detail::MemorySink sink;
    brevox::detail::WriteBvx(source, sink, header, "", brevox::detail::ContentCheck::kAppend, progress, threads);
    return sink.TakeBytes();
  };
  brevox::detail::MemorySource plain(data);
  const auto one = compress(plain, 1, {});
  struct Case {
    const char* name;
    std::chrono::microseconds coder_pause;  // after every `coder_every`-th block
    int coder_every;
    std::chrono::microseconds read_pause;  // before every `read_every`-th read
    int read_every;
  };
  using std::chrono::microseconds;
  const Case cases[] = {
      {"free running", microseconds(0), 1, microseconds(0), 1},
      {"coder held up now and then", microseconds(3000), 17, microseconds(0), 1},
      {"coder held up often, briefly", microseconds(150), 3, microseconds(0), 1},
      {"slow input", microseconds(0), 1, microseconds(400), 5},
      {"both", microseconds(1000), 7, microseconds(300), 11},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {2u, 4u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
      int blocks = 0;
      const brevox::detail::BlockProgress progress = [&](const brevox::detail::StreamTotals&) {
        if (++blocks % c.coder_every == 0) std::this_thread::sleep_for(c.coder_pause);
      };
      PausingSource source(data, c.read_pause, c.read_every);
      EXPECT_TRUE(compress(source, threads, progress) == one);
    }
  }
}

// A stream that does not hold the size announced is refused on several
// threads as on one, and nothing is written past the blocks read.
TEST(ThreadedCompressTest, StreamsOfAnotherSizeThanAnnouncedAreRefused) {
  constexpr std::size_t kAnnounced = brevox::detail::kThreadedMinimum + 5000;
  const Bytes full = brevox::detail::test::RandomText(kAnnounced + 8703, "abcdefgh ", 11);
  for (const std::size_t actual : {kAnnounced - 1, kAnnounced + 1, kAnnounced + 8703}) {
    for (const unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << actual << " bytes, " << threads << " threads");
      std::istringstream in(std::string(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(actual)));
      std::ostringstream out;
      brevox::CompressOptions options;
      options.threads = threads;
      EXPECT_THROW(brevox::CompressStream(in, kAnnounced, out, "input", 1600000000, options), brevox::Error);
      const std::string written = out.str();
      EXPECT_EQ(written.find("XH64"), std::string::npos) << "no content check for what was not the file";
    }
  }
}

}  // namespace
