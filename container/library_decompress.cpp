// The C interface's decompression: settings, files, memory, callbacks,
// headers, and the push/pull stream.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/errors.h"
#include "container/library_context.h"
#include "container/operation_rules.h"
#include "container/platform/files.h"

namespace brevox::detail {
namespace {

// The header, with the password checked against the flags (when
// `check_password`), before anything is decoded.
OpenedBvx Open(BvxReader& reader, const ContextSettings& settings, const std::string& what, bool check_password) {
  KeyForFlags key_for;
  if (check_password) key_for = [&settings](std::uint8_t) { return settings.password.value_or(std::string()); };
  OpenedBvx opened = OpenBvx(reader, settings.Text(), key_for);
  if (opened.refusal) ThrowRefusal(*opened.refusal, Direction::kDecompress, what, opened.flags);
  return opened;
}

void DecodeInto(BvxReader& reader, const OpenedBvx& opened, const ContextSettings& settings, const std::string& what,
                const std::function<ByteSink&()>& open_sink) {
  std::function<void(std::uint64_t)> progress;
  if (settings.progress != nullptr) {
    const std::uint64_t total = opened.header.original_size;
    progress = [&settings, total, &what](std::uint64_t done) { settings.Report(done, total, what); };
  }
  if (const auto refusal = DecodeAllBlocks(reader, opened.keys, open_sink, progress)) {
    ThrowRefusal(*refusal, Direction::kDecompress, what, opened.flags);
  }
}

// Lends a context's decoder to a reader for one call, and takes it back
// however the call ends.
class LentDecoder {
 public:
  LentDecoder(brevox_dctx& d, BvxReader& reader) : d_(d), reader_(reader) {
    reader_.AdoptDecoder(std::move(d_.decoder));
  }
  ~LentDecoder() { d_.decoder = reader_.ReleaseDecoder(); }
  LentDecoder(const LentDecoder&) = delete;
  LentDecoder& operator=(const LentDecoder&) = delete;

 private:
  brevox_dctx& d_;
  BvxReader& reader_;
};

const ContextSettings& SettingsOf(const brevox_dctx* d) {
  static const ContextSettings defaults;
  return d != nullptr ? d->settings : defaults;
}

}  // namespace

// The push/pull stream of a context. Input is staged until it holds the
// next whole step of the format (the header, the check value, one record),
// which the reader then takes from the stage; a decoded block is handed
// out before the next record is staged.
class DecompressStreamState {
 public:
  explicit DecompressStreamState(const ContextSettings& settings) : settings_(settings), reader_(stage_, kWhat) {}

  void Run(brevox_out_buffer& out, brevox_in_buffer& in, bool end_of_input) {
    auto* const in_bytes = static_cast<const std::uint8_t*>(in.src);
    for (;;) {
      if (!pending_.empty()) {
        const std::size_t n = std::min(pending_.size(), out.size - out.pos);
        if (n > 0) std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, pending_.data(), n);
        out.pos += n;
        pending_ = pending_.subspan(n);
        if (!pending_.empty()) return;
      }
      if (phase_ == Phase::kDone) {
        if (in.pos < in.size) reader_.Damaged("data follows the end of the file");
        return;
      }
      // What the step needs may grow as the stage fills (a header's name
      // length, a record's packed length).
      std::size_t need = Needed();
      while (stage_.Size() < need && in.pos < in.size) {
        const std::size_t take = std::min(need - stage_.Size(), in.size - in.pos);
        stage_.Append(in_bytes + in.pos, take);
        in.pos += take;
        need = Needed();
      }
      // At the end of the input a short stage goes to the reader too, which
      // tells what was cut short.
      if (stage_.Size() < need && !end_of_input) return;
      Step();
    }
  }

  bool Finished() const { return phase_ == Phase::kDone && pending_.empty(); }
  const std::optional<ContainerHeader>& Header() const { return header_; }

 private:
  static constexpr const char* kWhat = "the input stream";
  enum class Phase { kHeader, kCheckValue, kRecord, kDone };

  class Stage : public ByteSource {
   public:
    std::size_t Read(void* buffer, std::size_t count) override {
      const std::size_t n = std::min(count, bytes_.size() - at_);
      if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
      at_ += n;
      return n;
    }
    void Append(const std::uint8_t* data, std::size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
    std::size_t Size() const { return bytes_.size(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    void Clear() {
      bytes_.clear();
      at_ = 0;
    }

   private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
  };

  // How many bytes the stage must hold for the next step.
  std::size_t Needed() const {
    const std::uint8_t* b = stage_.Data();
    const std::size_t have = stage_.Size();
    switch (phase_) {
      case Phase::kHeader:
        // Not "Br": refused at once, as a file is.
        if (have >= 2 && (b[0] != kMagic[0] || b[1] != kMagic[1])) return have;
        return have < 12 ? 12 : 12 + std::size_t{b[11]};
      case Phase::kCheckValue: return 4;
      case Phase::kRecord: return have < kBlockRecordHeaderSize ? kBlockRecordHeaderSize : 4 + GetLittleEndian16(b + 2);
      case Phase::kDone: break;
    }
    return 0;
  }

  void Step() {
    switch (phase_) {
      case Phase::kHeader:
        opened_ = Open(reader_, settings_, kWhat, true);
        header_ = opened_.header;
        phase_ = Phase::kCheckValue;
        break;
      case Phase::kCheckValue:
        reader_.ReadCheckValue();
        phase_ = Phase::kRecord;
        break;
      case Phase::kRecord:
        switch (reader_.ReadBlock(opened_.keys)) {
          case BvxReader::Next::kBlock: pending_ = reader_.BlockBytes(); break;
          case BvxReader::Next::kEnd: phase_ = Phase::kDone; break;
          case BvxReader::Next::kChecksumMismatch:
            ThrowRefusal(Refusal::kChecksumMismatch, Direction::kDecompress, kWhat, opened_.flags);
        }
        break;
      case Phase::kDone: break;
    }
    stage_.Clear();
  }

  const ContextSettings& settings_;
  Stage stage_;
  BvxReader reader_;
  OpenedBvx opened_;
  std::optional<ContainerHeader> header_;
  Phase phase_ = Phase::kHeader;
  std::span<const std::uint8_t> pending_;  // decoded bytes not handed out yet
};

}  // namespace brevox::detail

using namespace brevox::detail;

brevox_dctx::~brevox_dctx() = default;

extern "C" {

brevox_dctx* brevox_dctx_create(void) noexcept {
  try {
    return new brevox_dctx();
  } catch (...) {
    return nullptr;
  }
}

void brevox_dctx_free(brevox_dctx* d) noexcept { delete d; }

brevox_status brevox_dctx_set_password(brevox_dctx* d, const char* password) noexcept {
  return Guarded([&] {
    Need(d, "brevox_dctx_set_password", "the context");
    if (password == nullptr) {
      d->settings.password.reset();
    } else {
      d->settings.password = password;
    }
  });
}

brevox_status brevox_dctx_set_password_bytes(brevox_dctx* d, const void* password, size_t size) noexcept {
  return Guarded([&] {
    Need(d, "brevox_dctx_set_password_bytes", "the context");
    if (size > 0) Need(password, "brevox_dctx_set_password_bytes", "the password");
    d->settings.password = std::string(static_cast<const char*>(password), size);
  });
}

brevox_status brevox_dctx_set_code_page(brevox_dctx* d, const char* code_page) noexcept {
  return Guarded([&] {
    Need(d, "brevox_dctx_set_code_page", "the context");
    d->settings.SetCodePage(code_page);
  });
}

brevox_status brevox_dctx_set_progress(brevox_dctx* d, brevox_progress_fn progress, void* user) noexcept {
  return Guarded([&] {
    Need(d, "brevox_dctx_set_progress", "the context");
    d->settings.progress = progress;
    d->settings.progress_user = user;
  });
}

brevox_status brevox_dctx_set_replace(brevox_dctx* d, int replace) noexcept {
  return Guarded([&] {
    Need(d, "brevox_dctx_set_replace", "the context");
    d->settings.replace = replace != 0;
  });
}

brevox_status brevox_decompress_file(brevox_dctx* d, const char* input_path, const char* output_path,
                                     brevox_header* header) noexcept {
  return Guarded([&] {
    Need(d, "brevox_decompress_file", "the context");
    Need(input_path, "brevox_decompress_file", "the input");
    Need(output_path, "brevox_decompress_file", "the output");
    const std::string what = input_path;
    InputFile input(input_path);
    BvxReader reader(input, what);
    const LentDecoder lent(*d, reader);
    const OpenedBvx opened = Open(reader, d->settings, what, true);
    const std::optional<FileIdentity> replaced = ReplaceableOutput(output_path, what, true, d->settings.replace);
    if (replaced && ClaimsFutureTime(opened.header.original_time, std::time(nullptr))) {
      ThrowRefusal(Refusal::kFutureTime, Direction::kDecompress, what);
    }
    std::optional<OutputFile> output;
    DecodeInto(reader, opened, d->settings, what,
               [&]() -> ByteSink& { return output.emplace(output_path, &input.Info()); });
    // Written to in place while it was read: a file without a content check
    // could not tell that what was decoded mixes two versions.
    if (input.WrittenToSinceOpened()) ThrowRefusal(Refusal::kChangedWhileRead, Direction::kDecompress, what);
    output->SetModified(opened.header.original_time);
    output->Commit(ReplaceRule::OnlyJudged(replaced));
    ToCHeader(opened.header, header);
  });
}

brevox_status brevox_decompress_memory(brevox_dctx* d, const void* bvx, size_t size, void* dst, size_t capacity,
                                       size_t* written, brevox_header* header) noexcept {
  return Guarded([&] {
    Need(d, "brevox_decompress_memory", "the context");
    if (size > 0) Need(bvx, "brevox_decompress_memory", "the data");
    if (capacity > 0) Need(dst, "brevox_decompress_memory", "the output buffer");
    Need(written, "brevox_decompress_memory", "the written length");
    *written = 0;
    const std::string what = "the data";
    MemorySource source({static_cast<const std::uint8_t*>(bvx), size});
    BvxReader reader(source, what);
    const LentDecoder lent(*d, reader);
    const OpenedBvx opened = Open(reader, d->settings, what, true);
    BufferSink sink(dst, capacity);
    DecodeInto(reader, opened, d->settings, what, [&]() -> ByteSink& { return sink; });
    *written = sink.Written();
    ToCHeader(opened.header, header);
  });
}

brevox_status brevox_decompress_from(brevox_dctx* d, brevox_read_fn read, void* read_user, const brevox_output* output,
                                     brevox_header* header) noexcept {
  return Guarded([&] {
    Need(d, "brevox_decompress_from", "the context");
    Need(reinterpret_cast<const void*>(read), "brevox_decompress_from", "the read callback");
    Need(output, "brevox_decompress_from", "the output");
    Need(reinterpret_cast<const void*>(output->write), "brevox_decompress_from", "the write callback");
    const std::string what = "the input stream";
    CallbackSource source(read, read_user, what);
    BvxReader reader(source, what);
    const LentDecoder lent(*d, reader);
    const OpenedBvx opened = Open(reader, d->settings, what, true);
    CallbackSink sink(*output, "the output stream");
    DecodeInto(reader, opened, d->settings, what, [&]() -> ByteSink& { return sink; });
    ToCHeader(opened.header, header);
  });
}

brevox_status brevox_decompress_stream(brevox_dctx* d, brevox_out_buffer* out, brevox_in_buffer* in,
                                       int end_of_input) noexcept {
  const brevox_status status = Guarded([&] {
    Need(d, "brevox_decompress_stream", "the context");
    Need(out, "brevox_decompress_stream", "the output buffer");
    Need(in, "brevox_decompress_stream", "the input buffer");
    if (in->pos > in->size || out->pos > out->size)
      InvalidArgument("brevox_decompress_stream", "a position past its size");
    if (in->pos < in->size) Need(in->src, "brevox_decompress_stream", "the input bytes");
    if (out->pos < out->size) Need(out->dst, "brevox_decompress_stream", "the output bytes");
    if (!d->stream) d->stream = std::make_unique<DecompressStreamState>(d->settings);
    d->stream->Run(*out, *in, end_of_input != 0);
  });
  // An error ends the stream; what follows is a new file only after a reset.
  if (status != BREVOX_OK && status != BREVOX_E_INVALID_ARGUMENT && d != nullptr) d->stream.reset();
  return status;
}

int brevox_decompress_finished(const brevox_dctx* d) noexcept {
  return d != nullptr && d->stream && d->stream->Finished() ? 1 : 0;
}

brevox_status brevox_decompress_header(const brevox_dctx* d, brevox_header* header) noexcept {
  return Guarded([&] {
    Need(d, "brevox_decompress_header", "the context");
    Need(header, "brevox_decompress_header", "the header");
    if (!d->stream || !d->stream->Header()) InvalidArgument("brevox_decompress_header", "no header read yet");
    ToCHeader(*d->stream->Header(), header);
  });
}

void brevox_decompress_reset(brevox_dctx* d) noexcept {
  if (d != nullptr) d->stream.reset();
}

brevox_status brevox_read_header(const brevox_dctx* d, const void* bvx, size_t size, brevox_header* header) noexcept {
  return Guarded([&] {
    if (size > 0) Need(bvx, "brevox_read_header", "the data");
    Need(header, "brevox_read_header", "the header");
    const std::string what = "the data";
    MemorySource source({static_cast<const std::uint8_t*>(bvx), size});
    BvxReader reader(source, what);
    ToCHeader(Open(reader, SettingsOf(d), what, false).header, header);
  });
}

brevox_status brevox_read_file_header(const brevox_dctx* d, const char* path, brevox_header* header) noexcept {
  return Guarded([&] {
    Need(path, "brevox_read_file_header", "the path");
    Need(header, "brevox_read_file_header", "the header");
    InputFile input(path);
    BvxReader reader(input, path);
    ToCHeader(Open(reader, SettingsOf(d), path, false).header, header);
  });
}

}  // extern "C"
