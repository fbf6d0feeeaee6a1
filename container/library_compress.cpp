// The C interface's compression: settings, files, memory, callbacks and
// the push stream.
#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "container/dos_time.h"
#include "container/errors.h"
#include "container/library_context.h"
#include "container/operation_rules.h"
#include "container/platform/files.h"
#include "container/size_at_end_output.h"

namespace brevox::detail {
namespace {

// The engine's level for a context's one (0: the default).
int EngineLevel(int level) {
  if (level < 0 || level > kBestLevel) {
    throw Error("Compression level " + std::to_string(level) + " is not one of 1 to 9 (or 0, the default)",
                BREVOX_E_INVALID_ARGUMENT);
  }
  return level == 0 ? kDefaultLevel : level;
}

unsigned Threads(unsigned asked) {
  if (asked == 1) return 1;  // (asking the system for its cores costs a file read)
  // More threads than cores would only cost memory (a few MB each).
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return asked != 0 ? std::min(asked, cores) : cores;
}

// The header for an original called `name` (text), with the key its blocks
// are scrambled with. With the size unknown, the header holds 0 for it.
struct NewFile {
  ContainerHeader header;
  std::string key;
};

NewFile MakeHeader(const brevox_cctx& c, std::uint64_t size, bool size_unknown, std::int64_t time, const char* name,
                   const std::string& what) {
  auto refused = [&what](std::optional<Refusal> refusal) {
    if (refusal) ThrowRefusal(*refusal, Direction::kCompress, what);
  };
  EngineLevel(c.level);  // refused before anything is read or written
  if (name == nullptr) InvalidArgument("brevox_compress", "the name is a null pointer");
  const TextPolicy& text = c.settings.Text();
  if (!size_unknown) refused(CheckOriginalSize(size));
  // The name itself must be a plain file name; only its stored bytes must fit.
  if (IsUnsafeStoredName(name)) refused(Refusal::kUnstorableName);
  const std::string stored_name = text.NameToStore(name).bytes;
  refused(CheckStoredName(stored_name));
  std::string key;
  if (c.settings.password) key = ScramblingKeyFor(text, *c.settings.password, what);
  const auto flags = static_cast<std::uint8_t>(c.settings.password ? kScrambledFlag : 0);
  return {{flags, static_cast<std::uint32_t>(size_unknown ? 0 : size), ToDosDateTime(static_cast<std::time_t>(time)),
           stored_name},
          key};
}

WriteSettings SettingsOf(brevox_cctx& c, const NewFile& file, bool size_unknown, std::uint64_t size,
                         const std::string& what) {
  WriteSettings settings;
  settings.key = file.key;
  settings.check = c.content_check ? ContentCheck::kAppend : ContentCheck::kNone;
  settings.threads = Threads(c.threads);
  settings.level = EngineLevel(c.level);
  settings.encoders = &c.encoders;
  settings.size_unknown = size_unknown;
  settings.what = what;
  if (c.settings.progress != nullptr) {
    const std::uint64_t total = size_unknown ? 0 : size;
    settings.progress = [&c, total, &what](const StreamTotals& t) { c.settings.Report(t.bytes_in, total, what); };
  }
  return settings;
}

// Compresses `source` into `sink`; with the size unknown, `sink` is the
// output that gets the size at the end.
StreamTotals Compress(brevox_cctx& c, ByteSource& source, ByteSink& sink, const NewFile& file, bool size_unknown,
                      const std::string& what) {
  const std::uint64_t size = file.header.original_size;
  const StreamTotals totals = WriteBvx(source, sink, file.header, SettingsOf(c, file, size_unknown, size, what));
  if (size_unknown) {
    if (totals.bytes_in == 0) ThrowRefusal(Refusal::kEmpty, Direction::kCompress, what);
    static_cast<SizeAtEndOutput&>(sink).Complete(static_cast<std::uint32_t>(totals.bytes_in));
    c.settings.Report(totals.bytes_in, totals.bytes_in, what);
  } else if (const auto refusal = CheckBytesRead(totals, size, source)) {
    ThrowRefusal(*refusal, Direction::kCompress, what);
  }
  c.encoders.Completed(totals.bytes_in);
  return totals;
}

// What stands at a file call's output path when the call begins, for it
// to replace: nothing, a file, or a link (replaced itself, its target
// untouched). Never the input itself, and never a device, FIFO or socket,
// which are no files to replace (a device node replaced by a file breaks
// the system: /dev/null, say); nothing at all when replacing is off.
std::optional<FileIdentity> Replaceable(const std::string& output, const std::string* input, Direction direction,
                                        bool replace) {
  if (input != nullptr && SameFile(output, *input)) ThrowRefusal(Refusal::kWouldReplaceItself, direction, *input);
  const std::optional<FileInfo> there = FindFile(output);
  if (!there) return std::nullopt;
  if (!replace) throw FileError(output + " already exists; not replaced", BREVOX_E_TARGET_EXISTS);
  if (there->kind != FileKind::kRegular && there->kind != FileKind::kSymbolicLink &&
      there->kind != FileKind::kDirectory) {
    throw FileError(output + " is not a regular file; not replaced", BREVOX_E_NOT_REPLACEABLE);
  }
  return there->identity;
}

void NotDuringStream(const brevox_cctx* c, const char* call) {
  Need(c, call, "the context");
  if (c->stream) InvalidArgument(call, "a stream is open on the context");
}

}  // namespace

std::optional<FileIdentity> ReplaceableOutput(const std::string& output, const std::string& input, bool decompressing,
                                              bool replace) {
  return Replaceable(output, &input, decompressing ? Direction::kDecompress : Direction::kCompress, replace);
}

// The push stream of a context.
class CompressStreamState {
 public:
  CompressStreamState(brevox_cctx& c, const brevox_output* output, const char* path, const char* name,
                      std::int64_t time, std::uint64_t size)
      : what_(path != nullptr ? std::string(path) : std::string("the input stream")),
        size_unknown_(size == BREVOX_SIZE_UNKNOWN),
        file_(MakeHeader(c, size, size_unknown_, time, name, what_)) {
    ByteSink* out = nullptr;
    if (path != nullptr) {
      replaced_ = Replaceable(path, nullptr, Direction::kCompress, c.settings.replace);
      out = &file_output_.emplace(path);
    } else {
      out = &callback_.emplace(*output, "the output");
    }
    if (size_unknown_) {
      if (file_output_) {
        at_end_ =
            std::make_unique<PatchedOutput>(*out, [this](std::uint64_t offset, const void* data, std::size_t count) {
              file_output_->WriteAt(offset, data, count);
            });
      } else if (callback_->CanPatch()) {
        at_end_ =
            std::make_unique<PatchedOutput>(*out, [this](std::uint64_t offset, const void* data, std::size_t count) {
              callback_->Patch(offset, data, count);
            });
      } else {
        at_end_ = std::make_unique<HeldOutput>(*out);
      }
      out = at_end_.get();
    }
    writer_ = std::make_unique<PushWriter>(*out, file_.header,
                                           SettingsOf(c, file_, size_unknown_, file_.header.original_size, what_));
  }

  void Write(const void* data, std::size_t count) { writer_->Write(static_cast<const std::uint8_t*>(data), count); }

  void End(brevox_cctx& c) {
    const StreamTotals totals = writer_->Finish();
    if (totals.bytes_in == 0) ThrowRefusal(Refusal::kEmpty, Direction::kCompress, what_);
    if (at_end_) {
      at_end_->Complete(static_cast<std::uint32_t>(totals.bytes_in));
      c.settings.Report(totals.bytes_in, totals.bytes_in, what_);
    }
    if (file_output_) file_output_->Commit(ReplaceRule::OnlyJudged(replaced_));
    c.encoders.Completed(totals.bytes_in);
  }

 private:
  std::string what_;  // before the writer, which names it
  bool size_unknown_;
  NewFile file_;
  std::optional<FileIdentity> replaced_;
  std::optional<OutputFile> file_output_;  // removed unless committed
  std::optional<CallbackSink> callback_;
  std::unique_ptr<SizeAtEndOutput> at_end_;
  std::unique_ptr<PushWriter> writer_;
};

}  // namespace brevox::detail

using namespace brevox::detail;

brevox_cctx::~brevox_cctx() = default;

extern "C" {

brevox_cctx* brevox_cctx_create(void) noexcept {
  try {
    return new brevox_cctx();
  } catch (...) {
    return nullptr;
  }
}

void brevox_cctx_free(brevox_cctx* c) noexcept { delete c; }

brevox_status brevox_cctx_set_level(brevox_cctx* c, int level) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_level");
    EngineLevel(level);
    c->level = level;
  });
}

brevox_status brevox_cctx_set_password(brevox_cctx* c, const char* password) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_password");
    if (password == nullptr) {
      c->settings.password.reset();
    } else {
      c->settings.password = password;
    }
  });
}

brevox_status brevox_cctx_set_password_bytes(brevox_cctx* c, const void* password, size_t size) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_password_bytes");
    if (size > 0) Need(password, "brevox_cctx_set_password_bytes", "the password");
    c->settings.password = std::string(static_cast<const char*>(password), size);
  });
}

brevox_status brevox_cctx_set_content_check(brevox_cctx* c, int on) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_content_check");
    c->content_check = on != 0;
  });
}

brevox_status brevox_cctx_set_threads(brevox_cctx* c, unsigned threads) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_threads");
    c->threads = threads;
  });
}

brevox_status brevox_cctx_set_code_page(brevox_cctx* c, const char* code_page) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_code_page");
    c->settings.SetCodePage(code_page);
  });
}

brevox_status brevox_cctx_set_progress(brevox_cctx* c, brevox_progress_fn progress, void* user) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_progress");
    c->settings.progress = progress;
    c->settings.progress_user = user;
  });
}

brevox_status brevox_cctx_set_replace(brevox_cctx* c, int replace) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_cctx_set_replace");
    c->settings.replace = replace != 0;
  });
}

brevox_status brevox_compress_file(brevox_cctx* c, const char* input_path, const char* output_path,
                                   brevox_header* header) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_compress_file");
    Need(input_path, "brevox_compress_file", "the input");
    Need(output_path, "brevox_compress_file", "the output");
    InputFile input(input_path);
    const FileInfo& info = input.Info();
    NewFile file = MakeHeader(*c, info.size, false, FromDosDateTime(info.time), info.name.c_str(), input_path);
    file.header.original_time = info.time;
    const std::string input_name = input_path;
    const std::optional<FileIdentity> replaced =
        Replaceable(output_path, &input_name, Direction::kCompress, c->settings.replace);
    OutputFile output(output_path, &info);
    Compress(*c, input, output, file, false, input_path);
    output.Commit(ReplaceRule::OnlyJudged(replaced));
    file.header.name = info.name;
    ToCHeader(file.header, header);
  });
}

size_t brevox_compress_bound(uint64_t size) noexcept {
  // Header (with the longest name) and check value, every block's record
  // at its longest, the content check record.
  const std::uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
  if (size > kLargestOriginal) return 0;
  const std::uint64_t bound = 12 + kMaxNameLength + 4 + blocks * (kBlockRecordHeaderSize + kMaxPackedLength) +
                              kBlockRecordHeaderSize + kContentCheckLength;
  return bound > SIZE_MAX ? 0 : static_cast<size_t>(bound);
}

brevox_status brevox_compress_memory(brevox_cctx* c, const void* data, size_t size, const char* name, int64_t time,
                                     void* dst, size_t capacity, size_t* written) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_compress_memory");
    if (size > 0) Need(data, "brevox_compress_memory", "the data");
    if (capacity > 0) Need(dst, "brevox_compress_memory", "the output buffer");
    Need(written, "brevox_compress_memory", "the written length");
    *written = 0;
    const std::string what = "the data";
    const NewFile file = MakeHeader(*c, size, false, time, name, what);
    MemorySource source({static_cast<const std::uint8_t*>(data), size});
    BufferSink sink(dst, capacity);
    Compress(*c, source, sink, file, false, what);
    *written = sink.Written();
  });
}

brevox_status brevox_compress_from(brevox_cctx* c, brevox_read_fn read, void* read_user, uint64_t size,
                                   const char* name, int64_t time, const brevox_output* output) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_compress_from");
    Need(reinterpret_cast<const void*>(read), "brevox_compress_from", "the read callback");
    Need(output, "brevox_compress_from", "the output");
    Need(reinterpret_cast<const void*>(output->write), "brevox_compress_from", "the write callback");
    const std::string what = "the input stream";
    const bool size_unknown = size == BREVOX_SIZE_UNKNOWN;
    const NewFile file = MakeHeader(*c, size, size_unknown, time, name, what);
    CallbackSource source(read, read_user, what);
    CallbackSink sink(*output, "the output stream");
    if (!size_unknown) {
      Compress(*c, source, sink, file, false, what);
    } else if (sink.CanPatch()) {
      PatchedOutput out(sink, [&sink](std::uint64_t offset, const void* bytes, std::size_t count) {
        sink.Patch(offset, bytes, count);
      });
      Compress(*c, source, out, file, true, what);
    } else {
      HeldOutput out(sink);
      Compress(*c, source, out, file, true, what);
    }
  });
}

brevox_status brevox_compress_begin(brevox_cctx* c, const brevox_output* output, const char* name, int64_t time,
                                    uint64_t size) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_compress_begin");
    Need(output, "brevox_compress_begin", "the output");
    Need(reinterpret_cast<const void*>(output->write), "brevox_compress_begin", "the write callback");
    c->stream = std::make_unique<CompressStreamState>(*c, output, nullptr, name, time, size);
  });
}

brevox_status brevox_compress_begin_file(brevox_cctx* c, const char* path, const char* name, int64_t time,
                                         uint64_t size) noexcept {
  return Guarded([&] {
    NotDuringStream(c, "brevox_compress_begin_file");
    Need(path, "brevox_compress_begin_file", "the path");
    c->stream = std::make_unique<CompressStreamState>(*c, nullptr, path, name, time, size);
  });
}

brevox_status brevox_compress_write(brevox_cctx* c, const void* data, size_t size) noexcept {
  const brevox_status status = Guarded([&] {
    Need(c, "brevox_compress_write", "the context");
    if (!c->stream) InvalidArgument("brevox_compress_write", "no stream is open (brevox_compress_begin)");
    if (size > 0) Need(data, "brevox_compress_write", "the data");
    c->stream->Write(data, size);
  });
  if (status != BREVOX_OK && status != BREVOX_E_INVALID_ARGUMENT && c != nullptr) c->stream.reset();
  return status;
}

brevox_status brevox_compress_end(brevox_cctx* c) noexcept {
  const brevox_status status = Guarded([&] {
    Need(c, "brevox_compress_end", "the context");
    if (!c->stream) InvalidArgument("brevox_compress_end", "no stream is open (brevox_compress_begin)");
    c->stream->End(*c);
  });
  if (c != nullptr) c->stream.reset();
  return status;
}

void brevox_compress_abort(brevox_cctx* c) noexcept {
  if (c != nullptr) c->stream.reset();
}

}  // extern "C"
