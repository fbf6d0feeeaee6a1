// The C interface's contexts and what its calls share: the translation of
// exceptions into status codes (no exception leaves the interface), the
// per-thread last error, and the caller's callbacks as byte streams.
#pragma once

#include <brevox.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <brevox/brevox.h>

#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/byte_stream.h"
#include "container/container_format.h"
#include "container/platform/file_info.h"
#include "container/text_policy.h"

namespace brevox::detail {

class CompressStreamState;
class DecompressStreamState;

// Remembers `error` as the calling thread's last failure and returns its code.
brevox_status Failed(const Error& error) noexcept;
brevox_status Failed(brevox_status status, const char* message) noexcept;

// Runs `body`, turning whatever it throws into a status (see Failed).
template <class Body>
brevox_status Guarded(Body&& body) noexcept {
  try {
    body();
    return BREVOX_OK;
  } catch (const Error& e) {
    return Failed(e);
  } catch (const std::bad_alloc&) {
    return Failed(BREVOX_E_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Failed(BREVOX_E_INTERNAL, e.what());
  } catch (...) {
    return Failed(BREVOX_E_INTERNAL, "an unknown error");
  }
}

// Raises Error with BREVOX_E_INVALID_ARGUMENT: "<call>: <what>".
[[noreturn]] void InvalidArgument(const char* call, const std::string& what);
// Checks that `pointer` is not null.
inline void Need(const void* pointer, const char* call, const char* name) {
  if (pointer == nullptr) InvalidArgument(call, std::string(name) + " is a null pointer");
}

// What both kinds of context hold besides their own settings.
struct ContextSettings {
  std::optional<std::string> password;  // none: not scrambled / no password
  std::optional<TextPolicy> text;       // none: the process's (ProcessTextPolicy)
  brevox_progress_fn progress = nullptr;
  void* progress_user = nullptr;
  bool replace = true;

  const TextPolicy& Text() const { return text ? *text : ProcessTextPolicy(); }
  void SetCodePage(const char* code_page);
  // Calls the progress callback; its asking to stop raises Error with
  // BREVOX_E_CANCELLED ("<what>: cancelled").
  void Report(std::uint64_t done, std::uint64_t total, const std::string& what) const;
};

// The caller's read callback as a source: reads until `count` or the end.
class CallbackSource : public ByteSource {
 public:
  CallbackSource(brevox_read_fn read, void* user, std::string what) : read_(read), user_(user), what_(what) {}
  std::size_t Read(void* buffer, std::size_t count) override;

 private:
  brevox_read_fn read_;
  void* user_;
  std::string what_;
  bool ended_ = false;
};

// The caller's output as a sink.
class CallbackSink : public ByteSink {
 public:
  CallbackSink(const brevox_output& output, std::string what) : output_(output), what_(what) {}
  void Write(const void* data, std::size_t count) override;
  bool CanPatch() const { return output_.patch != nullptr; }
  void Patch(std::uint64_t offset, const void* data, std::size_t count);

 private:
  brevox_output output_;
  std::string what_;
};

// A caller's buffer as a sink: BREVOX_E_BUFFER_TOO_SMALL past its end.
class BufferSink : public ByteSink {
 public:
  BufferSink(void* buffer, std::size_t capacity) : buffer_(static_cast<std::uint8_t*>(buffer)), capacity_(capacity) {}
  void Write(const void* data, std::size_t count) override;
  std::size_t Written() const { return written_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

// What a file call may replace at `output` (see brevox_compress_file).
std::optional<FileIdentity> ReplaceableOutput(const std::string& output, const std::string& input, bool decompressing,
                                              bool replace);

// Fills a brevox_header.
void ToCHeader(const ContainerHeader& header, brevox_header* out);

}  // namespace brevox::detail

struct brevox_cctx {
  brevox::detail::ContextSettings settings;
  int level = 0;
  bool content_check = true;
  unsigned threads = 1;
  brevox::detail::EncoderCache encoders;
  std::unique_ptr<brevox::detail::CompressStreamState> stream;  // an open push stream
  ~brevox_cctx();
};

struct brevox_dctx {
  brevox::detail::ContextSettings settings;
  std::unique_ptr<brevox::detail::BlockDecoder> decoder;  // kept between calls
  std::unique_ptr<brevox::detail::DecompressStreamState> stream;
  ~brevox_dctx();
};
