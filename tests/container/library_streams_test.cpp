// The library's streams, contexts and progress, through the public headers
// as another program uses them: inputs of unknown size, the push writer and
// the push/pull decoder give the bytes of the one-shot calls; reused
// contexts give what fresh ones give; progress is monotone and a cancel
// leaves nothing; a caller's own exception comes back as thrown.
#include <brevox.h>
#include <brevox/brevox.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace {

using brevox::detail::test::Bytes;
using brevox::detail::test::RandomBytes;
using brevox::detail::test::ReadSampleFile;
namespace fs = std::filesystem;

constexpr std::time_t kWhen = 1600000000;

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The output of compressing `data` from a stream of unknown size, written
// to an ostringstream (which can seek: patched) or to a stream buffer that
// cannot (held).
struct Unseekable : std::stringbuf {
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

TEST(LibraryStreamsTest, UnknownSizeGivesTheBytesOfAKnownSize) {
  // Small, a few blocks, and more than the 8 MiB held in memory (random
  // bytes do not shrink), so the held output goes through its file too.
  for (const Bytes& data : {Bytes{7}, ReadSampleFile("alice29.txt"), RandomBytes(9u << 20, 256, 5)}) {
    SCOPED_TRACE(data.size());
    brevox::CompressOptions options;
    options.threads = 2;
    const auto expected = brevox::CompressMemory(data, "s", kWhen, options);

    std::istringstream in(AsText(data));
    std::ostringstream seekable;
    seekable << "prefix";  // the patch goes where the file starts, not where the stream does
    brevox::CompressStream(in, seekable, "s", kWhen, options);
    EXPECT_EQ(seekable.str(), "prefix" + AsText(expected));

    std::istringstream in2(AsText(data));
    Unseekable buffer;
    std::ostream unseekable(&buffer);
    brevox::CompressStream(in2, unseekable, "s", kWhen, options);
    EXPECT_EQ(buffer.str(), AsText(expected));
  }
}

TEST(LibraryStreamsTest, PushWriterGivesTheSameBytesWhateverThePieces) {
  const Bytes data = ReadSampleFile("paper-100k.pdf");
  brevox::CompressOptions options;
  options.scramble = true;
  options.password = "push";
  const auto expected = brevox::CompressMemory(data, "p.pdf", kWhen, options);
  std::mt19937 random(3);
  brevox::Compressor compressor(options);
  for (const std::size_t most : {std::size_t{1} << 20, std::size_t{8703}, std::size_t{8704}, std::size_t{1000}}) {
    for (const std::uint64_t size : {std::uint64_t{data.size()}, std::uint64_t{BREVOX_SIZE_UNKNOWN}}) {
      SCOPED_TRACE(::testing::Message() << "pieces up to " << most << ", size " << size);
      std::ostringstream out;
      compressor.Begin(out, "p.pdf", kWhen, size);
      for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + random() % most);
        compressor.Write(std::span(data).subspan(at, n));
        at += n;
      }
      compressor.End();
      EXPECT_EQ(out.str(), AsText(expected));
    }
  }
}

TEST(LibraryStreamsTest, PushWriterRefusesAnotherSizeAndLeavesNoFile) {
  brevox::detail::test::TempDir dir;
  brevox_cctx* c = brevox_cctx_create();
  const std::string path = dir / "out.bvx";
  const Bytes data(1000, 'x');
  ASSERT_EQ(brevox_compress_begin_file(c, path.c_str(), "n", 0, 500), BREVOX_OK);
  EXPECT_EQ(brevox_compress_write(c, data.data(), data.size()), BREVOX_E_CHANGED);
  EXPECT_EQ(brevox_compress_write(c, data.data(), 1), BREVOX_E_INVALID_ARGUMENT) << "the error ended the stream";
  ASSERT_EQ(brevox_compress_begin_file(c, path.c_str(), "n", 0, 2000), BREVOX_OK);
  ASSERT_EQ(brevox_compress_write(c, data.data(), data.size()), BREVOX_OK);
  EXPECT_EQ(brevox_compress_end(c), BREVOX_E_CHANGED);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(brevox::detail::test::TemporaryFiles(dir.Path()).empty());
  // Unknown size into a file: the size is patched in and the file appears
  // only at the end.
  ASSERT_EQ(brevox_compress_begin_file(c, path.c_str(), "n", 0, BREVOX_SIZE_UNKNOWN), BREVOX_OK);
  ASSERT_EQ(brevox_compress_write(c, data.data(), data.size()), BREVOX_OK);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(brevox_compress_end(c), BREVOX_OK);
  EXPECT_TRUE(brevox::DecompressMemory(dir.Read("out.bvx")) == data);
  brevox_cctx_free(c);
}

// The push/pull decoder with input and output in pieces down to one byte
// gives the original, and tells damage as the one-shot call does.
TEST(LibraryStreamsTest, PushPullDecoderInPiecesOfAnySize) {
  const Bytes data = ReadSampleFile("geo.protodata");
  for (const bool check : {true, false}) {
    brevox::CompressOptions options;
    options.content_check = check;
    const auto packed = brevox::CompressMemory(data, "geo", kWhen, options);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      SCOPED_TRACE(::testing::Message() << "check " << check << ", pieces of " << piece);
      brevox::Decompressor decompressor;
      Bytes out(data.size() + 10);
      brevox_out_buffer o{out.data(), 0, 0};
      bool finished = false;
      for (std::size_t at = 0; !finished;) {
        const std::size_t n = std::min(piece, packed.size() - at);
        brevox_in_buffer i{packed.data() + at, n, 0};
        const bool end = at + n == packed.size();
        o.size = std::min(out.size(), o.pos + piece);
        finished = decompressor.Stream(o, i, end);
        at += i.pos;
        ASSERT_LE(at, packed.size());
        if (end && i.pos == n && o.pos < o.size && !finished) FAIL() << "the whole input ended nothing";
      }
      EXPECT_EQ(o.pos, data.size());
      out.resize(o.pos);
      EXPECT_TRUE(out == data);
      brevox_header header;
      ASSERT_EQ(brevox_decompress_header(decompressor.Handle(), &header), BREVOX_OK);
      EXPECT_STREQ(header.name, "geo");
      EXPECT_EQ(header.size, data.size());
    }
  }
  // Cut short, data after the end, not a .bvx at all.
  const auto packed = brevox::CompressMemory(data, "geo", kWhen);
  auto run = [](const Bytes& input) {
    brevox_dctx* d = brevox_dctx_create();
    Bytes out(200000);
    brevox_out_buffer o{out.data(), out.size(), 0};
    brevox_in_buffer i{input.data(), input.size(), 0};
    const brevox_status s = brevox_decompress_stream(d, &o, &i, 1);
    const int finished = brevox_decompress_finished(d);
    brevox_dctx_free(d);
    return std::pair(s, finished);
  };
  EXPECT_EQ(run(packed), std::pair(BREVOX_OK, 1));
  EXPECT_EQ(run(Bytes(packed.begin(), packed.end() - 3)).first, BREVOX_E_DAMAGED);
  Bytes longer = packed;
  longer.push_back(0);
  EXPECT_EQ(run(longer).first, BREVOX_E_DAMAGED);
  EXPECT_EQ(run(brevox::detail::test::ToBytes("Bx and more")).first, BREVOX_E_NOT_BVX);
}

// Reused contexts write what fresh ones write, whatever came before: small
// files in a row (the tables are not cleared between them), larger ones
// between them; another level's files read back; and a reused decoder reads
// them all.
TEST(LibraryStreamsTest, ReusedContextsGiveWhatFreshOnesGive) {
  const Bytes text = ReadSampleFile("alice29.txt");
  std::mt19937 random(11);
  brevox::Compressor compressor;
  brevox::Decompressor decompressor;
  brevox::CompressOptions level2;
  level2.level = 2;
  brevox::Compressor other_level(level2);
  // A one-byte file's check value reads the window beside it: after a full
  // block (8703 bytes) and after longer files it must read zeros there.
  const std::vector<std::size_t> sizes_first = {8703, 1, 5, 1, 2, 8703, 2, 1, 30000, 1};
  for (std::size_t i = 0; i < 50; ++i) {
    const std::size_t size = i < sizes_first.size() ? sizes_first[i]
                             : i % 9 == 8           ? 20000 + random() % 20000
                                                    : 1 + random() % 300;
    const std::size_t at = random() % (text.size() - size);
    const std::span<const std::uint8_t> message(text.data() + at, size);
    SCOPED_TRACE(::testing::Message() << "message " << i << " of " << size << " bytes");
    const auto expected = brevox::CompressMemory(message, "m", kWhen);
    EXPECT_TRUE(compressor.Compress(message, "m", kWhen) == expected);
    std::vector<std::uint8_t> buffer(brevox_compress_bound(size));
    buffer.resize(compressor.Compress(message, "m", kWhen, buffer));
    EXPECT_TRUE(buffer == expected);
    // Levels 1 to 3 choose matches through hash keys drawn for each file,
    // so their bytes may differ from run to run: they must read back.
    EXPECT_TRUE(std::ranges::equal(decompressor.Decompress(other_level.Compress(message, "m", kWhen)), message));
    if (i % 7 == 3) {
      // A failure in the middle of a file leaves the context as good as new.
      EXPECT_THROW(decompressor.Decompress(std::span(expected).first(expected.size() - 3)), brevox::Error);
    }
    EXPECT_TRUE(std::ranges::equal(decompressor.Decompress(expected), message));
  }
}

// Contexts of their own on eight threads at once write what one thread
// writes, and each thread keeps its own last error.
TEST(LibraryStreamsTest, ContextsOnManyThreadsAtOnce) {
  const Bytes text = ReadSampleFile("lcet10.txt");
  std::vector<std::vector<std::uint8_t>> expected;
  for (std::size_t i = 0; i < 40; ++i) {
    expected.push_back(brevox::CompressMemory(std::span(text).subspan(i * 1000, 200 + i * 37), "m", kWhen));
  }
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      brevox::Compressor compressor;
      brevox_dctx* d = brevox_dctx_create();
      for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
          if (compressor.Compress(std::span(text).subspan(i * 1000, 200 + i * 37), "m", kWhen) != expected[i]) {
            ++wrong[static_cast<std::size_t>(t)];
          }
          // Threads fail in turns, in two ways, each seeing its own message.
          std::uint8_t out[16];
          std::size_t written = 0;
          const bool odd = t % 2 != 0;
          const brevox_status status =
              odd ? brevox_compress_memory(compressor.Handle(), out, 1, "a/b", 0, out, sizeof out, &written)
                  : brevox_decompress_memory(d, "junk", 4, out, sizeof out, &written, nullptr);
          const char* const said = odd ? "its name cannot be stored" : "not a Brevox file";
          if (status != (odd ? BREVOX_E_BAD_NAME : BREVOX_E_NOT_BVX) ||
              std::string(brevox_last_error()).find(said) == std::string::npos) {
            ++wrong[static_cast<std::size_t>(t)];
          }
        }
      }
      brevox_dctx_free(d);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// A message longer than what a thread keeps of it is cut at a character,
// and says so.
TEST(LibraryStreamsTest, ALongMessageIsCutAtACharacter) {
  std::string folders;
  while (folders.size() < 6000) folders += "\xC3\xA9t\xC3\xA9/";  // "été/", two-byte characters
  // Prefixes of 0 to 5 bytes put the cut at every place of the pattern.
  for (std::string prefix; prefix.size() < 6; prefix += "a") {
    SCOPED_TRACE(prefix.size());
    brevox_dctx* d = brevox_dctx_create();
    ASSERT_EQ(brevox_decompress_file(d, (prefix + folders + "x.bvx").c_str(), "out", nullptr), BREVOX_E_IO);
    brevox_dctx_free(d);
    const std::string said = brevox_last_error();
    ASSERT_GT(said.size(), 3000u);
    EXPECT_LT(said.size(), 4096u);
    ASSERT_TRUE(said.ends_with("..."));
    const std::string cut = said.substr(0, said.size() - 3);
    // The last character before the dots is whole: a letter, a slash or
    // both bytes of an é.
    EXPECT_TRUE(cut.ends_with("t") || cut.ends_with("/") || cut.ends_with("\xC3\xA9"));
  }
}

TEST(LibraryStreamsTest, ProgressIsMonotoneAndEndsAtTheTotal) {
  const Bytes data = ReadSampleFile("paper-100k.pdf");
  brevox::detail::test::TempDir dir;
  const std::string input = dir.Write("in.pdf", data);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  brevox::CompressOptions c;
  c.progress = [&](std::uint64_t done, std::uint64_t total) {
    seen.emplace_back(done, total);
    return true;
  };
  brevox::DecompressOptions d;
  d.progress = c.progress;
  auto check = [&](const char* what, std::uint64_t total_said) {
    SCOPED_TRACE(what);
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first);
    EXPECT_EQ(seen.back(), std::pair(std::uint64_t{data.size()}, std::uint64_t{data.size()}));
    EXPECT_EQ(seen.front().second, total_said);
    seen.clear();
  };
  brevox::CompressFileTo(input, dir / "in.bvx", c);
  check("compressing a file", data.size());
  brevox::DecompressFileTo(dir / "in.bvx", dir / "out.pdf", d);
  check("decompressing a file", data.size());
  std::istringstream in(AsText(data));
  std::ostringstream out;
  brevox::CompressStream(in, out, "s", kWhen, c);
  check("compressing a stream of unknown size", 0);
}

TEST(LibraryStreamsTest, CancellingLeavesNoFile) {
  const Bytes data = ReadSampleFile("paper-100k.pdf");
  brevox::detail::test::TempDir dir;
  const std::string input = dir.Write("in.pdf", data);
  brevox::CompressFileTo(input, dir / "in.bvx");
  dir.Write("old.pdf", brevox::detail::test::ToBytes("the file there before"));
  for (const std::uint64_t stop_at : {std::uint64_t{0}, std::uint64_t{8703}, std::uint64_t{data.size()}}) {
    SCOPED_TRACE(stop_at);
    auto stop = [stop_at](std::uint64_t done, std::uint64_t) { return done < stop_at; };
    brevox::CompressOptions c;
    c.progress = stop;
    brevox::DecompressOptions d;
    d.progress = stop;
    try {
      brevox::CompressFileTo(input, dir / "new.bvx", c);
      ADD_FAILURE() << "not cancelled";
    } catch (const brevox::Error& e) {
      EXPECT_EQ(e.Code(), BREVOX_E_CANCELLED) << e.what();
    }
    try {
      brevox::DecompressFileTo(dir / "in.bvx", dir / "old.pdf", d);
      ADD_FAILURE() << "not cancelled";
    } catch (const brevox::Error& e) {
      EXPECT_EQ(e.Code(), BREVOX_E_CANCELLED) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "new.bvx"));
    EXPECT_EQ(AsText(dir.Read("old.pdf")), "the file there before");
    EXPECT_TRUE(brevox::detail::test::TemporaryFiles(dir.Path()).empty());
  }
}

// The caller's own exceptions, from a stream buffer or a progress callback,
// come back as they were thrown; a stream that fails without one is an
// Error that says so.
struct CallerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ThrowingBuffer : std::streambuf {
  int_type overflow(int_type) override { throw CallerError("disk quota of the caller"); }
  std::streamsize xsputn(const char*, std::streamsize) override { throw CallerError("disk quota of the caller"); }
  int_type underflow() override { throw CallerError("network of the caller"); }
};
struct FailingBuffer : std::streambuf {
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(LibraryStreamsTest, CallersOwnExceptionsPassThrough) {
  const Bytes data = ReadSampleFile("alice29.txt");
  ThrowingBuffer throwing;
  std::ostream out(&throwing);
  std::istream in(&throwing);
  std::istringstream source(AsText(data));
  EXPECT_THROW(brevox::CompressStream(source, data.size(), out, "a", kWhen), CallerError);
  std::ostringstream sink;
  EXPECT_THROW(brevox::CompressStream(in, sink, "a", kWhen), CallerError);
  const auto packed = brevox::CompressMemory(data, "a", kWhen);
  std::istringstream packed_in(AsText(packed));
  EXPECT_THROW(brevox::DecompressStream(packed_in, out), CallerError);

  brevox::CompressOptions options;
  options.progress = [](std::uint64_t, std::uint64_t) -> bool { throw CallerError("the caller's window closed"); };
  EXPECT_THROW(brevox::CompressMemory(data, "a", kWhen, options), CallerError);

  FailingBuffer failing;
  std::ostream failed(&failing);
  std::istringstream again(AsText(data));
  try {
    brevox::CompressStream(again, data.size(), failed, "a", kWhen);
    ADD_FAILURE() << "no error";
  } catch (const brevox::Error& e) {
    EXPECT_EQ(e.Code(), BREVOX_E_CALLBACK) << e.what();
    EXPECT_TRUE(failed.bad());
  }
}

// Errors are public types that carry the code, and the code page is an
// option of the call.
TEST(LibraryStreamsTest, ErrorTypesAndCodePagePerCall) {
  const Bytes data = ReadSampleFile("alice29.txt");
  brevox::CompressOptions scrambled;
  scrambled.scramble = true;
  scrambled.password = "right";
  const auto packed = brevox::CompressMemory(data, "a", kWhen, scrambled);
  try {
    brevox::DecompressMemory(packed, {"wrong"});
    ADD_FAILURE() << "no error";
  } catch (const brevox::ChecksumError& e) {
    EXPECT_EQ(e.Code(), BREVOX_E_WRONG_PASSWORD);
  }
  try {
    brevox::CompressFileTo("/nonexistent/input", "/nonexistent/output.bvx");
    ADD_FAILURE() << "no error";
  } catch (const brevox::FileError& e) {
    EXPECT_EQ(e.Code(), BREVOX_E_IO);
    EXPECT_NE(e.SystemError(), 0);
  }
  try {
    brevox::DecompressMemory(Bytes(packed.begin(), packed.end() - 20), {"right"});
    ADD_FAILURE() << "no error";
  } catch (const brevox::DamagedFileError& e) {
    EXPECT_EQ(e.Code(), BREVOX_E_DAMAGED);
  }

  // "Д" (U+0414) is 0xC4 in Windows-1251 and has no byte in Windows-1252.
  brevox::CompressOptions cyrillic;
  cyrillic.code_page = "CP1251";
  const auto named = brevox::CompressMemory(data, "\xD0\x94.txt", kWhen, cyrillic);
  EXPECT_EQ(named[11], 5);
  EXPECT_EQ(named[12], 0xC4) << "stored in the call's code page";
  brevox::DecompressOptions read;
  read.code_page = "CP1251";
  brevox::FileHeader header;
  brevox::DecompressMemory(named, read, &header);
  EXPECT_EQ(header.name, "\xD0\x94.txt");
  EXPECT_EQ(brevox::CompressMemory(data, "\xD0\x94.txt", kWhen)[11], 6) << "the default stores it in UTF-8";
  cyrillic.code_page = "NO-SUCH-CODE-PAGE";
  try {
    brevox::CompressMemory(data, "a", kWhen, cyrillic);
    ADD_FAILURE() << "no error";
  } catch (const brevox::Error& e) {
    EXPECT_EQ(e.Code(), BREVOX_E_BAD_CODE_PAGE);
  }
}

}  // namespace
