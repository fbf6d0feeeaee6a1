// Names and passwords in the legacy code page, across every writer and
// reader: the window program's operations (in-process), the brevox
// program, bvx, the library, and files built here from the format's rules.
#include <brevox/brevox.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "container/errors.h"
#include "container/file_operations.h"
#include "container/text_policy.h"
#include "tests/support/brevox_program.h"
#include "tests/support/bvx_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::BvxFile;
using test::Bytes;
using test::ProgramResult;
using test::TempDir;

// Environment for a program run: no password, no display, and the code
// page (BREVOX_CODEPAGE) only when one is given.
std::vector<std::string> Environment(const std::string& code_page, const std::string& password = {}) {
  std::vector<std::string> env = test::kNoDisplay;
  env.push_back(code_page.empty() ? std::string(kCodePageVariable) : std::string(kCodePageVariable) + "=" + code_page);
  env.push_back(password.empty() ? std::string("BVX_PASSWORD") : "BVX_PASSWORD=" + password);
  return env;
}

ProgramResult Bvx(std::vector<std::string> arguments, const std::string& dir, const std::string& code_page,
                  const std::string& password = {}) {
  // bvx takes its code page from --codepage; the environment stays clear.
  if (!code_page.empty()) arguments.insert(arguments.begin(), "--codepage=" + code_page);
  return test::RunProgram(BVX_PROGRAM, arguments, dir, Environment({}, password));
}

ProgramResult Brevox(const std::string& path, const std::string& code_page,
                     const std::string& program = BREVOX_PROGRAM) {
  return test::RunProgram(program, {path}, "/", Environment(code_page));
}

test::TestHost HostFor(const std::string& code_page) {
  test::TestHost host;
  host.SetDeleteOriginal(false);
  host.SetDeleteCompressed(false);
  if (!code_page.empty()) host.SetText(TextPolicy(code_page));
  return host;
}

// A plain .bvx of `content` under the name "x", for building files by hand.
Bytes PlainFile(const Bytes& content) {
  TempDir dir;
  test::TestHost host = HostFor("");
  if (CompressFile(dir.Write("x", content), host) != test::kConverted) return {};
  return dir.Read("x.bvx");
}

struct NameCase {
  const char* label;
  std::string name;       // on disk, where a writer finds it
  std::string code_page;  // empty: Windows-1252
  std::string stored;     // the name field every writer writes
  std::string read_back;  // the name every reader recreates
  std::string listed;     // as bvx -l shows it
};

NameCase Name(const char* label, const std::string& name, const std::string& stored,
              const std::string& code_page = {}) {
  return {label, name, code_page, stored, name, name};
}

const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> cases = [] {
    std::vector<NameCase> c = {
        Name("ASCII", "plain.txt", "plain.txt"),
        Name("e acute", "R\xC3\xA9sum\xC3\xA9.doc", "R\xE9sum\xE9.doc"),
        Name("euro sign", "Preis 5\xE2\x82\xAC.txt", "Preis 5\x80.txt"),
        Name("sharp s",
             "Stra\xC3\x9F"
             "e.txt",
             "Stra\xDF"
             "e.txt"),
        Name("Cyrillic in CP1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
             "\xCF\xF0\xE8\xE2\xE5\xF2.txt", "CP1251"),
        Name("Chinese: no Windows-1252 form, stored in UTF-8", "\xE4\xB8\xAD\xE6\x96\x87.txt",
             "\xE4\xB8\xAD\xE6\x96\x87.txt"),
        Name("code-page bytes that would read as UTF-8: stored in UTF-8", "\xC3\x83\xC2\xA9.txt",
             "\xC3\x83\xC2\xA9.txt"),
    };
    NameCase control = Name("a control character, escaped by bvx -l", "bell\x07.txt", "bell\x07.txt");
    control.listed = "bell\\x07.txt";
    c.push_back(control);
    NameCase latin1 = Name("a name on disk that is not UTF-8: stored as it is", "caf\xE9.txt", "caf\xE9.txt");
    latin1.read_back = latin1.listed = "caf\xC3\xA9.txt";
    c.push_back(latin1);
    return c;
  }();
  return cases;
}

TEST(CodePageTest, NamesFromEveryWriterReadBackInEveryReader) {
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const Bytes content = test::ToBytes(std::string("the file called ") + c.label);

    // Writers, each in a folder of its own.
    std::map<std::string, Bytes> written;
    {
      fs::create_directory(dir.Path() / "operations");
      test::TestHost host = HostFor(c.code_page);
      ASSERT_EQ(CompressFile(dir.Write("operations/" + c.name, content), host), test::kConverted);
      written["window operations"] = dir.Read("operations/" + c.name + ".bvx");
    }
    {
      fs::create_directory(dir.Path() / "brevox");
      const ProgramResult r = Brevox(dir.Write("brevox/" + c.name, content), c.code_page);
      ASSERT_EQ(r.exit_status, 0) << r.err;
      written["brevox"] = dir.Read("brevox/" + c.name + ".bvx");
    }
    {
      fs::create_directory(dir.Path() / "bvx");
      dir.Write("bvx/" + c.name, content);
      const ProgramResult r = Bvx({"-v", c.name}, dir / "bvx", c.code_page);
      ASSERT_EQ(r.exit_status, 0) << r.err;
      written["bvx"] = dir.Read("bvx/" + c.name + ".bvx");
      const bool in_utf8 = c.stored == c.name && !IsAscii(c.name) && IsUtf8(c.name);
      EXPECT_EQ(r.err.find("name stored in UTF-8") != std::string::npos, in_utf8) << r.err;
      EXPECT_EQ(r.err.find('\x07'), std::string::npos) << "messages escape control characters";
    }
    for (const auto& [writer, bytes] : written) {
      EXPECT_EQ(BvxFile::Parse(bytes).name, c.stored) << writer;
    }
    BvxFile built = BvxFile::Parse(PlainFile(content));
    built.name = c.stored;
    written["built by hand"] = built.Serialize();

    // Readers: every file under a neutral name, in a folder per reader and
    // writer, so that only the stored name can name what comes back.
    std::vector<std::string> bvx_inputs;
    for (const auto& [writer, bytes] : written) {
      SCOPED_TRACE("written by " + writer);
      for (const char* reader : {"operations", "brevox", "bvx"}) {
        fs::create_directories(dir.Path() / "read" / reader / writer);
        dir.Write("read/" + std::string(reader) + "/" + writer + "/in.bvx", bytes);
      }
      const std::string folder = dir / ("read/operations/" + writer);
      test::TestHost host = HostFor(c.code_page);
      host.SetTargetDirectory(folder + "/");
      EXPECT_EQ(DecompressFile(folder + "/in.bvx", host), test::kConverted);
      EXPECT_EQ(host.Log().lines.back(), c.read_back + " decompressed (1 kBytes).");

      const ProgramResult r = Brevox(dir / ("read/brevox/" + writer + "/in.bvx"), c.code_page);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      bvx_inputs.push_back(writer + "/in.bvx");

      if (c.code_page.empty()) {
        EXPECT_EQ(ReadFileHeader(dir / ("read/bvx/" + writer + "/in.bvx")).name, c.read_back) << "the library";
      }
    }
    std::vector<std::string> arguments = {"-l"};
    arguments.insert(arguments.end(), bvx_inputs.begin(), bvx_inputs.end());
    ProgramResult r = Bvx(arguments, dir / "read/bvx", c.code_page);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::size_t listed = 0;
    for (std::size_t at = r.out.find('\n') + 1, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = r.out.substr(at, end - at);
      if (line.find(" files)") != std::string::npos) continue;
      ++listed;
      // The name column, then the file's path (several files are listed).
      EXPECT_NE(line.find("  " + c.listed + "  ("), std::string::npos) << line;
    }
    EXPECT_EQ(listed, written.size()) << r.out;
    arguments[0] = "-d";
    r = Bvx(arguments, dir / "read/bvx", c.code_page);
    EXPECT_EQ(r.exit_status, 0) << r.err;

    for (const char* reader : {"operations", "brevox", "bvx"}) {
      for (const auto& [writer, bytes] : written) {
        const std::string folder = std::string("read/") + reader + "/" + writer;
        EXPECT_TRUE(dir.Read(folder + "/" + c.read_back) == content) << "no " << c.read_back << " in " << folder;
        // brevox deletes the compressed file it read.
        const std::ptrdiff_t entries = std::string(reader) == "brevox" ? 1 : 2;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / folder), fs::directory_iterator()), entries)
            << folder << ": the original and no other name";
      }
    }
  }
}

struct PasswordCase {
  const char* label;
  std::string password;  // as typed: UTF-8
  std::string code_page;
  std::optional<std::string> key;  // its bytes in the code page; none: refused
};

const std::vector<PasswordCase> kPasswordCases = {
    {"ASCII", "secret", "", "secret"},
    {"e acute", "cl\xC3\xA9", "", "cl\xE9"},
    {"e acute and euro sign", "cl\xC3\xA9\xE2\x82\xAC", "", "cl\xE9\x80"},
    {"sharp s",
     "Stra\xC3\x9F"
     "e",
     "",
     "Stra\xDF"
     "e"},
    {"Cyrillic in CP1251", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", "CP1251", "\xEF\xE0\xF0\xEE\xEB\xFC"},
    {"Chinese: no Windows-1252 form", "\xE5\xAF\x86\xE7\xA0\x81", "", std::nullopt},
};

// Unscrambles `bvx` with `key` by the format's rule and decodes it as a
// plain file: the original when `key` is what it was scrambled with.
Bytes OpenWithKey(const Bytes& bvx, const std::string& key) {
  BvxFile file = BvxFile::Parse(bvx);
  EXPECT_EQ(file.flags, 1);
  file.ScrambleWith(key);
  try {
    return DecompressMemory(file.Serialize());
  } catch (const Error& e) {
    ADD_FAILURE() << "not scrambled with that key: " << e.what();
    return {};
  }
}

TEST(CodePageTest, PasswordsScrambleWithTheirCodePageBytesAndEarlierFilesStillOpen) {
  const Bytes content = test::RandomText(20000, "abcdefghijklmnopqrstuvwxyz ", 11);
  for (const PasswordCase& c : kPasswordCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.Write("data", content);

    // Writers.
    test::TestHost host = HostFor(c.code_page);
    host.SetPassword(c.password);
    host.SetScrambleFlag(1);
    ProgramResult r = Bvx({"--scramble", "-o", "bvx.bvx", "data"}, dir.Path().string(), c.code_page, c.password);
    if (!c.key) {
      try {
        CompressFile(dir / "data", host);
        ADD_FAILURE() << "compressed with a password the code page cannot hold";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("which has no byte in code page WINDOWS-1252"), std::string::npos)
            << e.what();
      }
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, "bvx: the password holds '\xE5\xAF\x86', which has no byte in code page WINDOWS-1252\n");
      EXPECT_FALSE(dir.Exists("data.bvx") || dir.Exists("bvx.bvx"));
    } else {
      ASSERT_EQ(CompressFile(dir / "data", host), test::kConverted);
      EXPECT_TRUE(OpenWithKey(dir.Read("data.bvx"), *c.key) == content) << "window operations";
      ASSERT_EQ(r.exit_status, 0) << r.err;
      EXPECT_TRUE(OpenWithKey(dir.Read("bvx.bvx"), *c.key) == content) << "bvx";
    }

    // Files built here: scrambled with the code-page bytes, and with the
    // UTF-8 bytes as earlier versions of bvx scrambled them. Each opens with
    // the typed password in every reader.
    std::map<std::string, std::string> keys = {{"UTF-8 bytes", c.password}};
    if (c.key) keys["code-page bytes"] = *c.key;
    const Bytes plain = PlainFile(content);
    for (const auto& [label, key] : keys) {
      SCOPED_TRACE("scrambled with its " + label);
      BvxFile file = BvxFile::Parse(plain);
      file.name = "out";
      file.ScrambleWith(key);
      const Bytes scrambled = file.Serialize();
      for (const char* folder : {"operations", "brevox", "bvx"}) fs::create_directories(dir.Path() / folder);

      test::TestHost host_reading = HostFor(c.code_page);
      host_reading.SetPassword(c.password);
      host_reading.SetTargetDirectory(dir / "operations/");
      EXPECT_EQ(DecompressFile(dir.Write("operations/in.bvx", scrambled), host_reading), test::kConverted);
      EXPECT_TRUE(dir.Read("operations/out") == content) << "window operations";

      // brevox reads the password from its standard key file, in UTF-8.
      TempDir program_dir;
      const std::string program = program_dir / "brevox";
      fs::copy_file(BREVOX_PROGRAM, program);
      program_dir.Write("readme.txt", c.password + "\n");
      r = Brevox(dir.Write("brevox/in.bvx", scrambled), c.code_page, program);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_TRUE(dir.Read("brevox/out") == content) << "brevox";

      dir.Write("bvx/in.bvx", scrambled);
      r = Bvx({"-dv", "in.bvx"}, dir / "bvx", c.code_page, c.password);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_TRUE(dir.Read("bvx/out") == content) << "bvx";
      const bool second_key = c.key && *c.key != c.password && key == c.password;
      EXPECT_EQ(r.err.find("password taken in UTF-8") != std::string::npos, second_key) << r.err;

      if (c.code_page.empty()) {
        EXPECT_TRUE(DecompressMemory(scrambled, {c.password}) == content) << "the library";
      }
      for (const char* folder : {"operations", "brevox", "bvx"}) fs::remove_all(dir.Path() / folder);
    }
  }
}

// On Linux a text file's line ends with LF: the standard key file and
// bvx --password-file both take "secret" from it, as from CR LF.
TEST(CodePageTest, KeyFileLineEndsGiveTheSameKeyInBothPrograms) {
  const Bytes content = test::RandomText(12000, "key file ", 2);
  for (const char* readme : {"secret\n", "secret\r\n"}) {
    SCOPED_TRACE(readme[6] == '\n' ? "LF" : "CR LF");
    TempDir program_dir;
    const std::string program = program_dir / "brevox";
    fs::copy_file(BREVOX_PROGRAM, program);
    program_dir.Write("readme.txt", readme);
    TempDir dir;
    dir.Write("readme.txt", readme);

    ProgramResult r = Brevox(dir.Write("data", content), {}, program);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(OpenWithKey(dir.Read("data.bvx"), "secret") == content) << "brevox";

    dir.Write("data", content);
    r = Bvx({"--scramble", "--password-file=readme.txt", "-o", "bvx.bvx", "data"}, dir.Path().string(), {});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(OpenWithKey(dir.Read("bvx.bvx"), "secret") == content) << "bvx";
  }
}

TEST(CodePageTest, UnusableCodePagesAreRefusedBeforeAnyFile) {
  TempDir dir;
  dir.Write("data", "data");
  ProgramResult r = Bvx({"data"}, dir.Path().string(), "NO-SUCH-CODE-PAGE");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: Unknown code page 'NO-SUCH-CODE-PAGE': iconv cannot convert it to UTF-8\n");
  r = test::RunProgram(BVX_PROGRAM, {"data"}, dir.Path().string(), Environment("UTF-16"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "bvx: BREVOX_CODEPAGE: Code page 'UTF-16' does not keep ASCII as it is; choose an 8-bit code page such as "
            "CP1252\n");
  r = Brevox(dir / "data", "NO-SUCH-CODE-PAGE");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "brevox: BREVOX_CODEPAGE: Unknown code page 'NO-SUCH-CODE-PAGE': iconv cannot convert it to UTF-8.\n");
  EXPECT_EQ(dir.Snapshot().size(), 1u) << "nothing written";
}

}  // namespace
}  // namespace brevox::detail
