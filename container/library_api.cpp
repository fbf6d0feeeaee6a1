// The public library functions, on top of the stream reader and writer.
#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>

#include <brevox/brevox.h>

#include "bvx_reader.h"
#include "bvx_writer.h"
#include "dos_time.h"
#include "errors.h"
#include "file_system.h"
#include "scrambler.h"

namespace brevox {
namespace {

constexpr std::uint64_t kLargestOriginal = 0xFFFFFFFFu;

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

ContainerHeader MakeHeader(std::uint64_t size, std::time_t time, const std::string& name,
                           const CompressOptions& options, const std::string& what) {
  if (size == 0) throw Error("Cannot compress " + what + ": it is empty");
  if (size > kLargestOriginal) {
    throw Error("Cannot compress " + what + ": files of 4 GiB or more do not fit a .bvx file");
  }
  if (IsUnsafeStoredName(name) || name.size() > kMaxNameLength) {
    throw Error("Cannot compress " + what + ": '" + name + "' cannot be stored as a file name");
  }
  if (options.scramble && !IsUsableKey(options.password)) {
    throw Error("Cannot compress " + what + " with a password: " +
                (options.password.empty() ? "no password is set"
                                          : "a password whose length is a multiple of 256 has no usable key"));
  }
  return {static_cast<std::uint8_t>(options.scramble ? kScrambledFlag : 0), static_cast<std::uint32_t>(size),
          ToDosDateTime(time), name};
}

FileHeader PublicHeader(const ContainerHeader& h) {
  return {h.name, h.original_size, h.original_time, FromDosDateTime(h.original_time), h.flags,
          (h.flags & kScrambledFlag) != 0};
}

// Magic, flags and the other header fields, with the password checked
// against the flags before anything is decoded.
ContainerHeader OpenReader(BvxReader& reader, const std::string& what, const std::string* password) {
  if (!reader.ReadMagic()) throw Error(what + " is not a Brevox file");
  const std::uint8_t flags = reader.ReadFlags();
  if (password != nullptr && (flags & kScrambledFlag) != 0) {
    if (password->empty()) throw Error("A password is required to decompress " + what);
    if (!IsUsableKey(*password)) {
      throw Error("Cannot decompress " + what + ": a password whose length is a multiple of 256 has no usable key");
    }
  }
  return reader.ReadHeaderFields(flags);
}

void DecodeInto(BvxReader& reader, const std::string& what, const std::string& password,
                const std::function<ByteSink&()>& open_sink) {
  reader.ReadCheckValue();
  if (DecodeAllBlocks(reader, password, open_sink) == DecodeResult::kChecksumMismatch) {
    throw ChecksumError("Checksum error in " + what + ": wrong password or damaged file");
  }
}

void CheckTotals(const StreamTotals& totals, std::uint64_t size, const std::string& what) {
  if (totals.bytes_in != size) throw Error("Cannot compress " + what + ": its size changed while it was read");
}

}  // namespace

std::vector<std::uint8_t> CompressMemory(std::span<const std::uint8_t> data, const std::string& name,
                                         std::time_t time, const CompressOptions& options) {
  const std::string what = "the data";
  const ContainerHeader header = MakeHeader(data.size(), time, name, options, what);
  MemorySource source(data);
  MemorySink sink;
  CheckTotals(brevox::CompressStream(source, sink, header, options.password), data.size(), what);
  return sink.TakeBytes();
}

std::vector<std::uint8_t> DecompressMemory(std::span<const std::uint8_t> bvx, const DecompressOptions& options,
                                           FileHeader* header) {
  const std::string what = "the data";
  MemorySource source(bvx);
  BvxReader reader(source, what);
  const ContainerHeader h = OpenReader(reader, what, &options.password);
  MemorySink sink;
  // The stored size is only a claim until the blocks bear it out: reserve
  // no more than a generous multiple of the input for it.
  sink.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(h.original_size, 256 * std::uint64_t{bvx.size()})));
  DecodeInto(reader, what, options.password, [&]() -> ByteSink& { return sink; });
  if (header != nullptr) *header = PublicHeader(h);
  return sink.TakeBytes();
}

FileHeader ReadHeader(std::span<const std::uint8_t> bvx) {
  MemorySource source(bvx);
  BvxReader reader(source, "the data");
  return PublicHeader(OpenReader(reader, "the data", nullptr));
}

FileHeader ReadFileHeader(const std::string& path) {
  InputFile input(path);
  BvxReader reader(input, path);
  return PublicHeader(OpenReader(reader, path, nullptr));
}

void CompressStream(std::istream& in, std::uint64_t size, std::ostream& out, const std::string& name,
                    std::time_t time, const CompressOptions& options) {
  const std::string what = "the input stream";
  const ContainerHeader header = MakeHeader(size, time, name, options, what);
  IstreamSource source(in);
  OstreamSink sink(out);
  CheckTotals(brevox::CompressStream(source, sink, header, options.password), size, what);
}

FileHeader DecompressStream(std::istream& in, std::ostream& out, const DecompressOptions& options) {
  const std::string what = "the input stream";
  IstreamSource source(in);
  BvxReader reader(source, what);
  const ContainerHeader h = OpenReader(reader, what, &options.password);
  OstreamSink sink(out);
  DecodeInto(reader, what, options.password, [&]() -> ByteSink& { return sink; });
  return PublicHeader(h);
}

FileHeader CompressFileTo(const std::string& input_path, const std::string& output_path,
                          const CompressOptions& options) {
  InputFile input(input_path);
  const FileInfo& info = input.Info();
  const ContainerHeader header = MakeHeader(info.size, FromDosDateTime(info.time), info.name, options, input_path);
  OutputFile output(output_path, info.permissions);
  CheckTotals(brevox::CompressStream(input, output, header, options.password), info.size, input_path);
  output.Commit();
  return PublicHeader(header);
}

FileHeader DecompressFileTo(const std::string& input_path, const std::string& output_path,
                            const DecompressOptions& options) {
  InputFile input(input_path);
  BvxReader reader(input, input_path);
  const ContainerHeader h = OpenReader(reader, input_path, &options.password);
  std::optional<OutputFile> output;
  DecodeInto(reader, input_path, options.password,
             [&]() -> ByteSink& { return output.emplace(output_path, input.Info().permissions); });
  output->Commit(h.original_time);
  return PublicHeader(h);
}

}  // namespace brevox
