// What every call of the C interface shares: versions, status texts, the
// last error of each thread, and the callbacks as byte streams.
#include <cstring>
#include <string>

#include "container/dos_time.h"
#include "container/library_context.h"

namespace brevox::detail {
namespace {

// Plain bytes, not a std::string: a thread_local with a destructor runs it
// after the thread's storage is gone in static MinGW-w64 programs (freeing
// a pointer read from reused memory), and needs none here. A message longer
// than the buffer is cut at a character and ends in "...".
struct LastError {
  static constexpr std::size_t kCapacity = 4096;
  char message[kCapacity];
  int system_error;

  void Set(const char* text) {
    std::size_t length = std::strlen(text);
    if (length < kCapacity) {
      std::memcpy(message, text, length + 1);
      return;
    }
    length = kCapacity - 4;
    // Back to the first byte of a UTF-8 sequence.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(message, text, length);
    std::memcpy(message + length, "...", 4);
  }
};

LastError& ThreadLastError() {
  thread_local LastError last{{'\0'}, 0};
  return last;
}

struct StatusEntry {
  const char* name;
  const char* text;
};

// By code, from BREVOX_OK on.
constexpr StatusEntry kStatuses[] = {
    {"BREVOX_OK", "no error"},
    {"BREVOX_E_NOT_BVX", "not a Brevox file"},
    {"BREVOX_E_PASSWORD_REQUIRED", "a password is required"},
    {"BREVOX_E_WRONG_PASSWORD", "wrong password (or a damaged first block)"},
    {"BREVOX_E_DAMAGED", "damaged compressed file"},
    {"BREVOX_E_CHECK_FAILED", "a check value does not match"},
    {"BREVOX_E_IO", "a file operation failed"},
    {"BREVOX_E_TOO_LARGE", "too large: a .bvx file holds at most 4294967295 bytes"},
    {"BREVOX_E_TARGET_EXISTS", "the output exists"},
    {"BREVOX_E_EMPTY", "an empty original cannot be stored"},
    {"BREVOX_E_BAD_NAME", "a name that cannot be stored or used"},
    {"BREVOX_E_BAD_PASSWORD", "a password that cannot scramble"},
    {"BREVOX_E_BAD_CODE_PAGE", "a code page that cannot be used"},
    {"BREVOX_E_NOT_REPLACEABLE", "the output may not be replaced"},
    {"BREVOX_E_CHANGED", "the input changed while it was read"},
    {"BREVOX_E_CANCELLED", "cancelled"},
    {"BREVOX_E_CALLBACK", "a callback failed"},
    {"BREVOX_E_BUFFER_TOO_SMALL", "the output buffer is too small"},
    {"BREVOX_E_INVALID_ARGUMENT", "an invalid argument"},
    {"BREVOX_E_NO_MEMORY", "out of memory"},
    {"BREVOX_E_INTERNAL", "an internal error"},
};

static_assert(std::size(kStatuses) == BREVOX_E_INTERNAL + 1, "a text for every status");

const StatusEntry* EntryOf(brevox_status status) {
  const auto i = static_cast<std::size_t>(status);
  return status >= 0 && i < std::size(kStatuses) ? &kStatuses[i] : nullptr;
}

}  // namespace

brevox_status Failed(brevox_status status, const char* message) noexcept {
  LastError& last = ThreadLastError();
  last.Set(message);
  last.system_error = 0;
  return status;
}

brevox_status Failed(const Error& error) noexcept {
  Failed(error.Code(), error.what());
  ThreadLastError().system_error = error.SystemError();
  return error.Code();
}

void InvalidArgument(const char* call, const std::string& what) {
  throw Error(std::string(call) + ": " + what, BREVOX_E_INVALID_ARGUMENT);
}

void ContextSettings::SetCodePage(const char* code_page) {
  if (code_page == nullptr || *code_page == '\0') {
    text.reset();
  } else {
    text.emplace(code_page);
  }
}

void ContextSettings::Report(std::uint64_t done, std::uint64_t total, const std::string& what) const {
  if (progress != nullptr && progress(progress_user, done, total) != 0) {
    throw Error(what + ": cancelled", BREVOX_E_CANCELLED);
  }
}

std::size_t CallbackSource::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count && !ended_) {
    std::size_t got = 0;
    if (read_(user_, bytes + done, count - done, &got) != 0) {
      throw Error("Cannot read " + what_ + ": the read callback failed", BREVOX_E_CALLBACK);
    }
    if (got > count - done) throw Error("Cannot read " + what_ + ": the read callback overran", BREVOX_E_CALLBACK);
    if (got == 0) ended_ = true;
    done += got;
  }
  return done;
}

void CallbackSink::Write(const void* data, std::size_t count) {
  if (count > 0 && output_.write(output_.user, data, count) != 0) {
    throw Error("Cannot write " + what_ + ": the write callback failed", BREVOX_E_CALLBACK);
  }
}

void CallbackSink::Patch(std::uint64_t offset, const void* data, std::size_t count) {
  if (output_.patch(output_.user, offset, data, count) != 0) {
    throw Error("Cannot write " + what_ + ": the patch callback failed", BREVOX_E_CALLBACK);
  }
}

void BufferSink::Write(const void* data, std::size_t count) {
  if (count > capacity_ - written_) {
    throw Error("The output does not fit the buffer of " + std::to_string(capacity_) + " bytes",
                BREVOX_E_BUFFER_TOO_SMALL);
  }
  if (count > 0) std::memcpy(buffer_ + written_, data, count);
  written_ += count;
}

void ToCHeader(const ContainerHeader& h, brevox_header* out) {
  if (out == nullptr) return;
  std::memset(out, 0, sizeof *out);
  const std::size_t n = std::min(h.name.size(), sizeof out->name - 1);
  std::memcpy(out->name, h.name.data(), n);
  out->size = h.original_size;
  out->dos_time = h.original_time;
  out->time = static_cast<std::int64_t>(FromDosDateTime(h.original_time));
  out->flags = h.flags;
  out->scrambled = (h.flags & kScrambledFlag) != 0 ? 1 : 0;
}

}  // namespace brevox::detail

using namespace brevox::detail;

extern "C" {

const char* brevox_version(void) noexcept { return BREVOX_VERSION_STRING; }
unsigned brevox_version_number(void) noexcept { return BREVOX_VERSION_NUMBER; }

const char* brevox_status_text(brevox_status status) noexcept {
  const StatusEntry* entry = EntryOf(status);
  return entry != nullptr ? entry->text : "an unknown status";
}

const char* brevox_status_name(brevox_status status) noexcept {
  const StatusEntry* entry = EntryOf(status);
  return entry != nullptr ? entry->name : "BREVOX_E_UNKNOWN";
}

const char* brevox_last_error(void) noexcept { return ThreadLastError().message; }
int brevox_last_errno(void) noexcept { return ThreadLastError().system_error; }

}  // extern "C"
