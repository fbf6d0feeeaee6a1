#include "cli/bvx_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "cli/progress.h"
#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/container_format.h"
#include "container/dos_time.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "container/posix/fd_io.h"
#include "container/posix/files.h"
#include "container/posix/paths.h"

namespace brevox::cli {
namespace {

constexpr std::uint64_t kProgressThreshold = 4u << 20;

FileReport Warning(std::string message) { return {FileReport::Status::kWarning, std::move(message), {}, 0, 0}; }
FileReport Failed(std::string message) { return {FileReport::Status::kError, std::move(message), {}, 0, 0}; }
FileReport Done(std::string message = {}) { return {FileReport::Status::kOk, std::move(message), {}, 0, 0}; }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// Standard input copied into an unlinked temporary file, since the format
// needs the size before the data.
class BufferedStdin {
 public:
  BufferedStdin() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bvx-stdin-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw FileError(SystemErrorText("Cannot create", pattern, errno));
    ::unlink(pattern.c_str());
    FdSource in(0, "standard input");
    FdSink out(fd_, "a temporary file");
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::size_t got; (got = in.Read(buffer.data(), buffer.size())) > 0;) {
      out.Write(buffer.data(), got);
      size_ += got;
    }
    out.Flush();
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw FileError(SystemErrorText("Cannot read", "a temporary file", errno));
  }
  ~BufferedStdin() { ::close(fd_); }
  BufferedStdin(const BufferedStdin&) = delete;
  BufferedStdin& operator=(const BufferedStdin&) = delete;

  int Fd() const { return fd_; }
  std::uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

FileReport FileActions::Run(const std::string& path, bool show_progress) {
  try {
    switch (options_.mode) {
      case Mode::kCompress: return Compress(path, show_progress);
      case Mode::kDecompress:
      case Mode::kTest: return Decompress(path, show_progress);
      case Mode::kList: return List(path);
    }
  } catch (const brevox::Error& e) {
    return Failed(e.what());
  }
  return Failed(path + ": nothing to do");
}

FileReport FileActions::Compress(const std::string& path, bool show_progress) {
  const bool from_stdin = path == "-";
  const bool to_stdout = options_.to_stdout || (from_stdin && options_.output.empty());
  if (!from_stdin) {
    const auto info = FindFile(path);
    if (info && info->is_directory) return Warning(path + " is a directory -- ignored");
    if (EndsWith(path, kCompressedSuffix) && !options_.force) return Warning(path + " already has the .bvx suffix -- unchanged");
  }
  const std::string output = to_stdout ? std::string() : !options_.output.empty() ? options_.output : path + kCompressedSuffix;
  if (!to_stdout && !options_.force && FindFile(output)) return Warning(output + " already exists; not overwritten");
  if (to_stdout && !options_.force && ::isatty(1)) {
    return Failed("compressed data not written to a terminal; use -f to force it");
  }

  std::optional<BufferedStdin> buffered;
  std::optional<FdSource> buffered_source;
  std::optional<InputFile> file;
  ByteSource* source;
  std::uint64_t size;
  std::string name;
  DosDateTime time;
  if (from_stdin) {
    buffered.emplace();
    source = &buffered_source.emplace(buffered->Fd(), "standard input");
    size = buffered->Size();
    name = options_.output.empty() ? "stdin" : BaseName(options_.output);
    if (EndsWith(name, kCompressedSuffix) && name.size() > 4) name.resize(name.size() - 4);
    time = ToDosDateTime(std::time(nullptr));
  } else {
    file.emplace(path);
    source = &*file;
    size = file->Info().size;
    name = file->Info().name;
    time = file->Info().time;
  }
  if (const auto refusal = CheckOriginalSize(size)) {
    if (*refusal == Refusal::kEmpty) return Warning(path + " is empty; a .bvx file cannot hold an empty file -- skipped");
    return Failed(path + ": files of 4 GiB or more do not fit a .bvx file");
  }

  std::string password;
  if (options_.scramble) {
    password = passwords_.Get(true);
    if (CheckKey(password)) return Failed("a password whose length is a multiple of 256 cannot be used");
  }
  const ContainerHeader header{static_cast<std::uint8_t>(options_.scramble ? kScrambledFlag : 0),
                               static_cast<std::uint32_t>(size), time, name};

  ProgressLine progress(show_progress && size >= (options_.progress == ProgressMode::kOn ? 0 : kProgressThreshold),
                        path, size);
  auto on_block = [&progress](const StreamTotals& t) { progress.Update(t.bytes_in); };
  StreamTotals totals;
  if (to_stdout) {
    FdSink out(1, "standard output");
    totals = CompressStream(*source, out, header, password, on_block);
    out.Flush();
  } else {
    OutputFile out(output, file ? file->Info().permissions : 0666);
    totals = CompressStream(*source, out, header, password, on_block);
    if (!CheckBytesRead(totals, size)) out.Commit();
  }
  if (CheckBytesRead(totals, size)) return Failed(path + ": the file changed while it was read");

  if (options_.remove_source && !to_stdout && !from_stdin) RemoveFile(path);
  if (options_.verbosity >= 2) {
    return Done(path + ": " + Percent(totals.bytes_out, totals.bytes_in) + (to_stdout ? "" : " -> " + output));
  }
  return Done();
}

FileReport FileActions::Decompress(const std::string& path, bool show_progress) {
  const bool testing = options_.mode == Mode::kTest;
  const bool from_stdin = path == "-";
  std::optional<InputFile> file;
  std::optional<FdSource> stdin_source;
  ByteSource* source;
  if (from_stdin) {
    source = &stdin_source.emplace(0, "standard input");
  } else {
    if (const auto info = FindFile(path); info && info->is_directory) return Warning(path + " is a directory -- ignored");
    source = &file.emplace(path);
  }
  const std::string what = from_stdin ? "standard input" : path;

  BvxReader reader(*source, what);
  const OpenedBvx opened = OpenBvx(reader, [this](std::uint8_t flags) {
    return (flags & kScrambledFlag) != 0 ? passwords_.Get(false) : std::string();
  });
  if (opened.refusal == Refusal::kNotCompressed) return Failed(what + ": not a Brevox file");
  if (opened.refusal) return Failed("a password whose length is a multiple of 256 cannot be used");
  const ContainerHeader& header = opened.header;

  const bool to_stdout = !testing && (options_.to_stdout || (from_stdin && options_.output.empty()));
  std::string output;
  if (!testing && !to_stdout) {
    output = !options_.output.empty() ? options_.output : DirectoryPrefix(path) + header.name;
    if (const auto existing = FindFile(output); existing && !options_.force) {
      return Warning(output + (existing->time >= header.original_time ? " exists and is as new or newer" : " already exists") +
                     "; not overwritten");
    }
    if (!from_stdin && SameFile(output, path)) return Failed(path + ": the output would replace the input itself");
  }

  ProgressLine progress(show_progress && header.original_size >= (options_.progress == ProgressMode::kOn ? 0 : kProgressThreshold),
                        what, header.original_size);
  std::optional<OutputFile> out_file;
  std::optional<FdSink> out_stdout;
  NullSink discard;
  const auto refusal = DecodeAllBlocks(
      reader, opened.key,
      [&]() -> ByteSink& {
        if (testing) return discard;
        if (to_stdout) return out_stdout.emplace(1, "standard output");
        return out_file.emplace(output, file ? file->Info().permissions : 0666);
      },
      [&progress](std::uint64_t done) { progress.Update(done); });
  if (refusal == Refusal::kChecksumMismatch) {
    return Failed(what + ": check value mismatch (wrong password or damaged file)");
  }
  if (out_file) out_file->Commit(header.original_time);
  if (out_stdout) out_stdout->Flush();

  if (options_.remove_source && !testing && !to_stdout && !from_stdin) RemoveFile(path);
  if (options_.verbosity >= 2) {
    return Done(what + (testing ? ": OK" : output.empty() ? ": decompressed" : " -> " + output));
  }
  return Done();
}

std::string ListingHeading() {
  return "  compressed    original   ratio  stored time          scrambled  name";
}

static std::string ListingLine(std::uint64_t compressed, std::uint64_t original, const std::string& time,
                               const std::string& scrambled, const std::string& name) {
  char text[128];
  std::snprintf(text, sizeof text, "%12llu %11llu %7s  %-19s  %-9s  ", static_cast<unsigned long long>(compressed),
                static_cast<unsigned long long>(original), Percent(compressed, original).c_str(), time.c_str(),
                scrambled.c_str());
  return text + name;
}

std::string ListingTotals(std::uint64_t compressed, std::uint64_t original, std::size_t files) {
  return ListingLine(compressed, original, "", "", "(" + std::to_string(files) + (files == 1 ? " file)" : " files)"));
}

FileReport FileActions::List(const std::string& path) {
  if (path == "-") return Failed("cannot list standard input; give the file's name");
  InputFile file(path);
  BvxReader reader(file, path);
  const OpenedBvx opened = OpenBvx(reader, nullptr);
  if (opened.refusal) return Failed(path + ": not a Brevox file");
  const ContainerHeader& header = opened.header;

  const std::time_t t = FromDosDateTime(header.original_time);
  std::tm local{};
  char when[32] = "";
  if (localtime_r(&t, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  FileReport report = Done();
  report.compressed_size = file.Info().size;
  report.original_size = header.original_size;
  report.listing = ListingLine(report.compressed_size, report.original_size, when,
                               (header.flags & kScrambledFlag) != 0 ? "yes" : "no", header.name);
  return report;
}

}  // namespace brevox::cli
