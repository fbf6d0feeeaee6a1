// The public library header, used the way another program would use it.
#include <brevox/brevox.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/literal_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace {

using brevox::detail::test::Bytes;

TEST(LibraryApiTest, MemoryRoundTripWithHeader) {
  const Bytes data = brevox::detail::test::ReadSampleFile("geo.protodata");
  const std::time_t when = 1600000000;  // an even second
  const auto packed = brevox::CompressMemory(data, "geo.protodata", when);
  ASSERT_LT(packed.size(), data.size());

  brevox::FileHeader header;
  EXPECT_TRUE(brevox::DecompressMemory(packed, {}, &header) == data);
  EXPECT_EQ(header.name, "geo.protodata");
  EXPECT_EQ(header.size, data.size());
  EXPECT_EQ(header.time, when);
  EXPECT_FALSE(header.scrambled);

  const brevox::FileHeader peeked = brevox::ReadHeader(std::span(packed).first(40));
  EXPECT_EQ(peeked.name, "geo.protodata") << "the header alone is enough";
  EXPECT_EQ(peeked.dos_time, header.dos_time);
}

TEST(LibraryApiTest, PasswordsAndTheirErrors) {
  const Bytes data = brevox::detail::test::RandomText(30000, "0123456789", 4);
  const auto packed = brevox::CompressMemory(data, "n", 1600000000, {true, "open sesame"});
  EXPECT_TRUE(brevox::ReadHeader(packed).scrambled);
  EXPECT_TRUE(brevox::DecompressMemory(packed, {"open sesame"}) == data);
  EXPECT_THROW(brevox::DecompressMemory(packed, {"open sesamE"}), brevox::ChecksumError);
  EXPECT_THROW(brevox::DecompressMemory(packed), brevox::Error) << "no password given";
  EXPECT_THROW(brevox::CompressMemory(data, "n", 0, {true, ""}), brevox::Error);
  EXPECT_THROW(brevox::CompressMemory(data, "n", 0, {true, std::string(256, 'p')}), brevox::Error);
}

// Names and passwords are text, stored and scrambled as their Windows-1252
// bytes (BREVOX_CODEPAGE is not set for the tests).
TEST(LibraryApiTest, NamesAndPasswordsAreTextInTheCodePage) {
  const Bytes data = brevox::detail::test::RandomText(30000, "abcdef", 6);
  const std::string name = "R\xC3\xA9sum\xC3\xA9.doc";
  const std::string password = "cl\xC3\xA9\xE2\x82\xAC";
  const auto packed = brevox::CompressMemory(data, name, 1600000000, {true, password});
  EXPECT_EQ(std::string(packed.begin() + 12, packed.begin() + 12 + packed[11]), "R\xE9sum\xE9.doc");
  EXPECT_EQ(brevox::ReadHeader(packed).name, name);
  EXPECT_TRUE(brevox::DecompressMemory(packed, {password}) == data);
  EXPECT_TRUE(brevox::DecompressMemory(packed, {"cl\xE9\x80"}) == data) << "bytes that are not UTF-8 are the key";
  EXPECT_THROW(brevox::CompressMemory(data, "n", 0, {true, "\xE5\xAF\x86"}), brevox::Error)
      << "a character without a Windows-1252 byte";

  // 200 e-acutes: 400 bytes of UTF-8, but 200 in the name field.
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "\xC3\xA9";
  EXPECT_EQ(brevox::ReadHeader(brevox::CompressMemory(Bytes{1}, long_name, 0)).name, long_name);
}

TEST(LibraryApiTest, RefusesWhatTheFormatCannotHold) {
  const Bytes one = {1};
  EXPECT_THROW(brevox::CompressMemory({}, "empty", 0), brevox::Error);
  EXPECT_THROW(brevox::CompressMemory(one, "a/b", 0), brevox::Error);
  EXPECT_THROW(brevox::CompressMemory(one, std::string(256, 'n'), 0), brevox::Error);
  EXPECT_THROW(brevox::DecompressMemory(brevox::detail::test::ToBytes("not a bvx")), brevox::Error);
  const auto packed = brevox::CompressMemory(Bytes(20000, 3), "x", 0);
  EXPECT_THROW(brevox::DecompressMemory(std::span(packed).first(packed.size() - 1)), brevox::Error);
}

// Every level, scrambled too, reads back with the library and with a
// reader that only follows the format's reading order. Levels 4 to 8 and
// 0 write the default's bytes; anything else is refused before any file
// is made.
TEST(LibraryApiTest, CompressionLevels) {
  const Bytes data = brevox::detail::test::ReadSampleFile("alice29.txt");
  brevox::CompressOptions options;
  options.scramble = true;
  options.password = "level key";
  const auto standard = brevox::CompressMemory(data, "alice29.txt", 1600000000, options);
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    options.level = level;
    const auto packed = brevox::CompressMemory(data, "alice29.txt", 1600000000, options);
    EXPECT_TRUE(brevox::DecompressMemory(packed, {options.password}) == data);
    EXPECT_TRUE(brevox::detail::test::ReadLiterally(packed, options.password) == data);
    if (level == 0 || (level >= 4 && level <= 8)) {
      EXPECT_TRUE(packed == standard);
    }
  }
  brevox::detail::test::TempDir dir;
  const std::string input = dir.Write("in", data);
  for (int level : {-1, 10}) {
    options.level = level;
    EXPECT_THROW(brevox::CompressMemory(data, "n", 0, options), brevox::Error);
    EXPECT_THROW(brevox::CompressFileTo(input, dir / "out.bvx", options), brevox::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bvx"));
  }
}

// A thread's encoder is reused from file to file: each file's bytes are
// still those a fresh process writes, whatever the thread compressed
// before (other levels, other sizes, scrambled).
TEST(LibraryApiTest, EachFileIsCompressedAsIfItWereTheFirst) {
  const std::vector<std::filesystem::path> files = brevox::detail::test::SampleFiles();
  std::vector<Bytes> first;  // each file compressed by a thread that did nothing before
  for (const std::filesystem::path& file : files) {
    std::thread([&] {
      first.push_back(brevox::CompressMemory(brevox::detail::test::ReadWholeFile(file), "f", 1600000000));
    }).join();
  }
  brevox::CompressOptions before;
  before.scramble = true;
  before.password = "another file's key";
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    before.level = static_cast<int>(i % 10);
    const Bytes data = brevox::detail::test::ReadWholeFile(files[(i + 3) % files.size()]);
    brevox::CompressMemory(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / (i + 1))),
                           "other", 1600000000, before);
    EXPECT_TRUE(brevox::CompressMemory(brevox::detail::test::ReadWholeFile(files[i]), "f", 1600000000) == first[i]);
  }
}

TEST(LibraryApiTest, StreamsAndFiles) {
  const Bytes data = brevox::detail::test::ReadSampleFile("paper-100k.pdf");
  const std::string text(data.begin(), data.end());
  std::istringstream in(text);
  std::ostringstream packed;
  brevox::CompressStream(in, data.size(), packed, "paper.pdf", 1500000000);
  std::istringstream packed_in(packed.str());
  std::ostringstream out;
  EXPECT_EQ(brevox::DecompressStream(packed_in, out).name, "paper.pdf");
  EXPECT_EQ(out.str(), text);

  std::istringstream short_in(text.substr(0, 100));
  std::ostringstream ignored;
  EXPECT_THROW(brevox::CompressStream(short_in, data.size(), ignored, "p", 0), brevox::Error)
      << "the stream must hold the size it was announced with";

  brevox::detail::test::TempDir dir;
  dir.Write("paper.pdf", data);
  brevox::detail::test::SetLocalMtime(dir / "paper.pdf", 2010, 10, 10, 10, 10, 10);
#ifndef _WIN32
  ASSERT_EQ(::chmod((dir / "paper.pdf").c_str(), 0600), 0);
#endif
  const auto header = brevox::CompressFileTo(dir / "paper.pdf", dir / "out.bvx");
  EXPECT_EQ(brevox::ReadFileHeader(dir / "out.bvx").name, "paper.pdf");
  EXPECT_EQ(brevox::DecompressFileTo(dir / "out.bvx", dir / "copy.pdf").size, data.size());
  EXPECT_TRUE(dir.Read("copy.pdf") == data);
  EXPECT_EQ(brevox::detail::test::MtimeOf(dir / "copy.pdf"), header.time);
#ifndef _WIN32
  EXPECT_EQ(brevox::detail::test::PermissionsOf(dir / "out.bvx"), 0600u) << "a private file stays private";
  EXPECT_EQ(brevox::detail::test::PermissionsOf(dir / "copy.pdf"), 0600u);
#endif
  EXPECT_THROW(brevox::DecompressFileTo(dir / "paper.pdf", dir / "never"), brevox::Error);
  EXPECT_FALSE(dir.Exists("never"));
}

#ifndef _WIN32
// The file functions replace a file or a link at the output, never the
// input itself and never a device, FIFO or socket (a device node turned
// into a file breaks the system: /dev/null as root).
TEST(LibraryApiTest, FileOutputsReplaceOnlyFilesAndLinks) {
  brevox::detail::test::TempDir dir;
  const Bytes data = brevox::detail::test::RandomText(30000, "abc", 3);
  dir.Write("a", data);
  brevox::CompressFileTo(dir / "a", dir / "a.bvx");
  const Bytes a_bvx = dir.Read("a.bvx");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("a", (dir / "link-to-input").c_str()), 0);
  dir.Write("old", "replaceable");
  ASSERT_EQ(::symlink("old", (dir / "link").c_str()), 0);
  struct Case {
    const char* name;
    bool compressing;
    std::string output;
    std::string error;  // "" when the output is made
  };
  const std::vector<Case> cases = {
      {"input itself", true, "a", "Cannot compress " + dir / "a" + ": it would replace itself"},
      {"a link to the input", true, "link-to-input", "Cannot compress " + dir / "a" + ": it would replace itself"},
      {".bvx itself", false, "a.bvx", "Cannot decompress " + dir / "a.bvx" + ": it would replace itself"},
      {"a FIFO", true, "fifo", dir / "fifo" + " is not a regular file; not replaced"},
      {"a FIFO, decompressing", false, "fifo", dir / "fifo" + " is not a regular file; not replaced"},
      {"a file", true, "old", ""},
      {"a link, replaced itself", false, "link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    try {
      if (c.compressing) {
        brevox::CompressFileTo(dir / "a", dir / c.output);
      } else {
        brevox::DecompressFileTo(dir / "a.bvx", dir / c.output);
      }
    } catch (const brevox::Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dir.Read("a"), data);
    EXPECT_EQ(dir.Read("a.bvx"), a_bvx);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  EXPECT_EQ(brevox::DecompressMemory(dir.Read("old")), data);
  EXPECT_EQ(dir.Read("link"), data) << "the link itself is replaced by the output";
  EXPECT_EQ(dir.Read("old"), Bytes(a_bvx.begin(), a_bvx.end())) << "its former target is left as it was";
  EXPECT_TRUE(brevox::detail::test::TemporaryFiles(dir.Path()).empty());
}
#endif

// Any number of threads gives the same bytes; a count far beyond the cores
// is no request for memory for each of them (4 billion threads ran out of
// memory, or overflowed the count of segments).
TEST(LibraryApiTest, ThreadsBeyondTheCoresAreNotStarted) {
  const Bytes data = brevox::detail::test::RandomText(3000000, "abcdefgh", 4);
  brevox::CompressOptions one;
  brevox::CompressOptions many;
  many.threads = 4000000000u;
  EXPECT_EQ(brevox::CompressMemory(data, "x", 0, many), brevox::CompressMemory(data, "x", 0, one));
}

}  // namespace
