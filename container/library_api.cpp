// The public library functions, on top of the stream reader and writer.
#include <algorithm>
#include <ctime>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <brevox/brevox.h>

#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/dos_time.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "container/platform/files.h"

namespace brevox::detail {
namespace {

class IstreamSource : public ByteSource {
 public:
  explicit IstreamSource(std::istream& in) : in_(in) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    if (in_.bad()) throw Error("Cannot read the input stream");
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

class OstreamSink : public ByteSink {
 public:
  explicit OstreamSink(std::ostream& out) : out_(out) {}
  void Write(const void* data, std::size_t count) override {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
    if (!out_) throw Error("Cannot write the output stream");
  }

 private:
  std::ostream& out_;
};

// What stands at a file function's output path when the call begins, for
// it to replace: nothing, a file, or a link (replaced itself, its target
// untouched). Never the input itself, and never a device, FIFO or socket,
// which are no files to replace (a device node replaced by a file breaks
// the system: /dev/null, say).
std::optional<FileIdentity> Replaceable(const std::string& output, const std::string& input, Direction direction) {
  if (SameFile(output, input)) ThrowRefusal(Refusal::kWouldReplaceItself, direction, input);
  const std::optional<FileInfo> there = FindFile(output);
  if (!there) return std::nullopt;
  if (there->kind != FileKind::kRegular && there->kind != FileKind::kSymbolicLink &&
      there->kind != FileKind::kDirectory) {
    throw FileError(output + " is not a regular file; not replaced");
  }
  return there->identity;
}

// The engine's level for the options' one (0: the default).
int EngineLevel(const CompressOptions& options) {
  if (options.level < 0 || options.level > kBestLevel) {
    throw Error("Compression level " + std::to_string(options.level) + " is not one of 1 to 9 (or 0, the default)");
  }
  return options.level == 0 ? kDefaultLevel : options.level;
}

// The header for an original called `name` (text), with the key its blocks
// are scrambled with.
struct NewFile {
  ContainerHeader header;
  std::string key;
};

NewFile MakeHeader(std::uint64_t size, std::time_t time, const std::string& name, const CompressOptions& options,
                   const std::string& what) {
  auto refused = [&what](std::optional<Refusal> refusal) {
    if (refusal) ThrowRefusal(*refusal, Direction::kCompress, what);
  };
  EngineLevel(options);  // refused before anything is read or written
  const TextPolicy& text = ProcessTextPolicy();
  refused(CheckOriginalSize(size));
  // The name itself must be a plain file name; only its stored bytes must fit.
  if (IsUnsafeStoredName(name)) refused(Refusal::kUnstorableName);
  const std::string stored_name = text.NameToStore(name).bytes;
  refused(CheckStoredName(stored_name));
  std::string key;
  if (options.scramble) key = ScramblingKeyFor(text, options.password, what);
  return {{static_cast<std::uint8_t>(options.scramble ? kScrambledFlag : 0), static_cast<std::uint32_t>(size),
           ToDosDateTime(time), stored_name},
          key};
}

void Compress(ByteSource& source, ByteSink& sink, const NewFile& file, const CompressOptions& options,
              const std::string& what) {
  // More threads than cores would only cost memory (a few MB each).
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = options.threads != 0 ? std::min(options.threads, cores) : cores;
  const StreamTotals totals =
      WriteBvx(source, sink, file.header, file.key, options.content_check ? ContentCheck::kAppend : ContentCheck::kNone,
               {}, threads, EngineLevel(options));
  if (const auto refusal = CheckBytesRead(totals, file.header.original_size, source)) {
    ThrowRefusal(*refusal, Direction::kCompress, what);
  }
}

// `h` as OpenBvx read it, its name already text.
FileHeader PublicHeader(const ContainerHeader& h) {
  return {h.name,          h.original_size,
          h.original_time, FromDosDateTime(h.original_time),
          h.flags,         (h.flags & kScrambledFlag) != 0};
}

// The header, with the password checked against the flags when one is
// given, before anything is decoded.
OpenedBvx Open(BvxReader& reader, const std::string& what, const std::string* password) {
  KeyForFlags key_for;
  if (password != nullptr) key_for = [password](std::uint8_t) { return *password; };
  OpenedBvx opened = OpenBvx(reader, ProcessTextPolicy(), key_for);
  if (opened.refusal) ThrowRefusal(*opened.refusal, Direction::kDecompress, what);
  return opened;
}

void DecodeInto(BvxReader& reader, const OpenedBvx& opened, const std::string& what,
                const std::function<ByteSink&()>& open_sink) {
  if (const auto refusal = DecodeAllBlocks(reader, opened.keys, open_sink)) {
    ThrowRefusal(*refusal, Direction::kDecompress, what);
  }
}

}  // namespace
}  // namespace brevox::detail

namespace brevox {

using namespace detail;

std::vector<std::uint8_t> CompressMemory(std::span<const std::uint8_t> data, const std::string& name, std::time_t time,
                                         const CompressOptions& options) {
  const std::string what = "the data";
  const NewFile file = MakeHeader(data.size(), time, name, options, what);
  MemorySource source(data);
  MemorySink sink;
  Compress(source, sink, file, options, what);
  return sink.TakeBytes();
}

std::vector<std::uint8_t> DecompressMemory(std::span<const std::uint8_t> bvx, const DecompressOptions& options,
                                           FileHeader* header) {
  const std::string what = "the data";
  MemorySource source(bvx);
  BvxReader reader(source, what);
  const OpenedBvx opened = Open(reader, what, &options.password);
  MemorySink sink;
  // The stored size is only a claim until the blocks bear it out: reserve
  // no more than a generous multiple of the input for it.
  sink.Reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(opened.header.original_size, 256 * std::uint64_t{bvx.size()})));
  DecodeInto(reader, opened, what, [&]() -> ByteSink& { return sink; });
  if (header != nullptr) *header = PublicHeader(opened.header);
  return sink.TakeBytes();
}

FileHeader ReadHeader(std::span<const std::uint8_t> bvx) {
  MemorySource source(bvx);
  BvxReader reader(source, "the data");
  return PublicHeader(Open(reader, "the data", nullptr).header);
}

FileHeader ReadFileHeader(const std::string& path) {
  InputFile input(path);
  BvxReader reader(input, path);
  return PublicHeader(Open(reader, path, nullptr).header);
}

void CompressStream(std::istream& in, std::uint64_t size, std::ostream& out, const std::string& name, std::time_t time,
                    const CompressOptions& options) {
  const std::string what = "the input stream";
  const NewFile file = MakeHeader(size, time, name, options, what);
  IstreamSource source(in);
  OstreamSink sink(out);
  Compress(source, sink, file, options, what);
}

FileHeader DecompressStream(std::istream& in, std::ostream& out, const DecompressOptions& options) {
  const std::string what = "the input stream";
  IstreamSource source(in);
  BvxReader reader(source, what);
  const OpenedBvx opened = Open(reader, what, &options.password);
  OstreamSink sink(out);
  DecodeInto(reader, opened, what, [&]() -> ByteSink& { return sink; });
  return PublicHeader(opened.header);
}

FileHeader CompressFileTo(const std::string& input_path, const std::string& output_path,
                          const CompressOptions& options) {
  InputFile input(input_path);
  const FileInfo& info = input.Info();
  NewFile file = MakeHeader(info.size, FromDosDateTime(info.time), info.name, options, input_path);
  const std::optional<FileIdentity> replaced = Replaceable(output_path, input_path, Direction::kCompress);
  OutputFile output(output_path, &info);
  Compress(input, output, file, options, input_path);
  output.Commit(ReplaceRule::OnlyJudged(replaced));
  file.header.name = info.name;
  return PublicHeader(file.header);
}

FileHeader DecompressFileTo(const std::string& input_path, const std::string& output_path,
                            const DecompressOptions& options) {
  InputFile input(input_path);
  BvxReader reader(input, input_path);
  const OpenedBvx opened = Open(reader, input_path, &options.password);
  const std::optional<FileIdentity> replaced = Replaceable(output_path, input_path, Direction::kDecompress);
  if (replaced && ClaimsFutureTime(opened.header.original_time, std::time(nullptr))) {
    ThrowRefusal(Refusal::kFutureTime, Direction::kDecompress, input_path);
  }
  std::optional<OutputFile> output;
  DecodeInto(reader, opened, input_path, [&]() -> ByteSink& { return output.emplace(output_path, &input.Info()); });
  // Written to in place while it was read: a file without a content check
  // could not tell that what was decoded mixes two versions.
  if (input.WrittenToSinceOpened()) ThrowRefusal(Refusal::kChangedWhileRead, Direction::kDecompress, input_path);
  output->SetModified(opened.header.original_time);
  output->Commit(ReplaceRule::OnlyJudged(replaced));
  return PublicHeader(opened.header);
}

}  // namespace brevox
