#include "cli/bvx_options.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brevox::detail::cli {
namespace {

TEST(BvxOptionsTest, ParsesTheUsualSpellings) {
  struct Case {
    std::vector<std::string> arguments;
    void (*check)(const BvxOptions&);
  };
  const std::vector<Case> cases = {
      {{},
       [](const BvxOptions& o) {
         EXPECT_EQ(o.mode, Mode::kCompress);
         EXPECT_FALSE(o.remove_source) << "sources are kept by default";
         EXPECT_EQ(o.threads, 1u);
         EXPECT_TRUE(o.files.empty());
       }},
      {{"-dkfv", "a", "b"},
       [](const BvxOptions& o) {
         EXPECT_EQ(o.mode, Mode::kDecompress);
         EXPECT_TRUE(o.force);
         EXPECT_EQ(o.verbosity, 2);
         EXPECT_EQ(o.files, (std::vector<std::string>{"a", "b"}));
       }},
      {{"--rm", "-q", "x"},
       [](const BvxOptions& o) {
         EXPECT_TRUE(o.remove_source);
         EXPECT_EQ(o.verbosity, 0);
       }},
      {{"-oout.bvx", "in"}, [](const BvxOptions& o) { EXPECT_EQ(o.output, "out.bvx"); }},
      {{"-o", "out.bvx", "in"}, [](const BvxOptions& o) { EXPECT_EQ(o.output, "out.bvx"); }},
      {{"-T2"}, [](const BvxOptions& o) { EXPECT_EQ(o.threads, 2u); }},
      {{"-T", "0"}, [](const BvxOptions& o) { EXPECT_EQ(o.threads, 0u); }},
      {{"--threads=3"}, [](const BvxOptions& o) { EXPECT_EQ(o.threads, 3u); }},
      {{"--threads", "4"}, [](const BvxOptions& o) { EXPECT_EQ(o.threads, 4u); }},
      {{"-rt", "dir"},
       [](const BvxOptions& o) {
         EXPECT_TRUE(o.recursive);
         EXPECT_EQ(o.mode, Mode::kTest);
       }},
      {{"-l", "-", "--", "-v"},
       [](const BvxOptions& o) {
         EXPECT_EQ(o.mode, Mode::kList);
         EXPECT_EQ(o.verbosity, 1) << "after -- everything is a file";
         EXPECT_EQ(o.files, (std::vector<std::string>{"-", "-v"}));
       }},
      {{"--password-file=pw.txt", "--scramble", "--no-progress"},
       [](const BvxOptions& o) {
         EXPECT_EQ(o.password_file, "pw.txt");
         EXPECT_TRUE(o.scramble);
         EXPECT_EQ(o.progress, ProgressMode::kOff);
       }},
      {{"-9", "a"}, [](const BvxOptions& o) { EXPECT_EQ(o.level, 9); }},
      {{"-k1v"},
       [](const BvxOptions& o) {
         EXPECT_EQ(o.level, 1);
         EXPECT_EQ(o.verbosity, 2);
       }},
      {{"--best", "-3"}, [](const BvxOptions& o) { EXPECT_EQ(o.level, 3) << "the last one given wins"; }},
      {{"--fast"}, [](const BvxOptions& o) { EXPECT_EQ(o.level, 1); }},
      {{"a"}, [](const BvxOptions& o) { EXPECT_EQ(o.level, 6) << "the reference choice of matches"; }},
      {{"-dn"}, [](const BvxOptions& o) { EXPECT_TRUE(o.own_name); }},
      {{"-d", "--no-name", "--name"}, [](const BvxOptions& o) { EXPECT_FALSE(o.own_name) << "the last one counts"; }},
      {{"-d"}, [](const BvxOptions& o) { EXPECT_FALSE(o.own_name) << "the stored name by default"; }},
      {{"-c", "--progress", "--decompress"},
       [](const BvxOptions& o) {
         EXPECT_TRUE(o.to_stdout);
         EXPECT_EQ(o.progress, ProgressMode::kOn);
         EXPECT_EQ(o.mode, Mode::kDecompress);
       }},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    c.check(ParseOptions(c.arguments));
  }
}

TEST(BvxOptionsTest, RejectsWhatCannotWork) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"-x"},
                                                                                         {"--frobnicate"},
                                                                                         {"--password=secret"},
                                                                                         {"--password", "secret"},
                                                                                         {"-o"},
                                                                                         {"-T", "many"},
                                                                                         {"-T", "-1"},
                                                                                         {"--keep=yes"},
                                                                                         {"-c", "-o", "out"},
                                                                                         {"-t", "-c"},
                                                                                         {"-l", "-o", "x"},
                                                                                         {"-0"},
                                                                                         {"--best=9"},
                                                                                         {"-n", "a"},
                                                                                         {"-tN", "a.bvx"}}) {
    EXPECT_THROW(ParseOptions(arguments), UsageError) << arguments[0];
  }
}

TEST(BvxOptionsTest, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--thread=2"}, "unknown option '--thread'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {{"--keep=yes"}, "option '--keep' takes no value"},
      {{"-o", "", "a"}, "option '-o' needs a file name"},
      {{"--password-file="}, "option '--password-file' needs a file name"},
      {{"--password-file", ""}, "option '--password-file' needs a file name"},
      {{"--require-check", "a"}, "--require-check goes with -d or -t"},
      {{"-l", "--require-check", "a.bvx"}, "--require-check goes with -d or -t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    try {
      ParseOptions(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

#ifndef _WIN32
// The completion script is made from the option table: bash runs it and
// offers each option for a prefix of it, files after an option that takes
// a file, and only .bvx files (in any case) and folders once -d is given.
TEST(BvxOptionsTest, BashCompletionOffersWhatTheTableHolds) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bvx-completion-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "script") << BashCompletion();
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "b.bvx") << "b";
  std::ofstream(dir / "d.BVX") << "d";
  // Completes the words (the last one being completed) in `dir`; the
  // offered words, sorted, one per line.
  const auto complete = [&dir](const std::string& words) {
    const std::string command = "cd '" + dir.string() + "' && bash -c 'source ./script; COMP_WORDS=(" + words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _bvx; printf \"%s\\n\" \"${COMPREPLY[@]}\" | "
                                "sort' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
      ::pclose(pipe);
    }
    return out;
  };
  for (const OptionSpec& spec : OptionTable()) {
    if (spec.long_name == nullptr) continue;
    const std::string name = std::string("--") + spec.long_name;
    SCOPED_TRACE(name);
    EXPECT_NE(complete("bvx " + name.substr(0, name.size() - 1)).find(name + "\n"), std::string::npos);
  }
  EXPECT_EQ(complete("bvx -o \"\""), "a.txt\nb.bvx\nd.BVX\nscript\nsub\n");
  EXPECT_EQ(complete("bvx --password-file \"\""), "a.txt\nb.bvx\nd.BVX\nscript\nsub\n");
  EXPECT_EQ(complete("bvx -T \"\""), "0\n1\n2\n4\n8\n");
  EXPECT_EQ(complete("bvx -d \"\""), "b.bvx\nd.BVX\nsub\n");
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace brevox::detail::cli
