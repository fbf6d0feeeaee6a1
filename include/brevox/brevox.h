// Brevox library, C++ interface: .bvx compression between files, streams
// and memory, with exceptions, std::string, std::vector and iostreams.
//
// Every call here is an inline wrapper over the C interface of <brevox.h>,
// whose comments are the full reference (errors, limits, safe writing, text
// and code pages, thread-safety): a program that links libbrevox binds only
// C symbols. What holds here besides:
//
// ERRORS. A failure raises brevox::Error, whose Code() is the C status
// (BREVOX_E_NOT_BVX, ...) and whose SystemError() is the system's error
// number of a file failure (errno; GetLastError() on Windows); what() is the
// message, naming the file or stream. The type tells the broad class:
// ChecksumError (a check value does not match: BREVOX_E_WRONG_PASSWORD,
// BREVOX_E_CHECK_FAILED), DamagedFileError (BREVOX_E_DAMAGED), FileError (a
// file operation or the files themselves: BREVOX_E_IO, _TARGET_EXISTS,
// _NOT_REPLACEABLE, _CHANGED); std::bad_alloc when memory runs out. An
// exception that the caller's own stream, stream buffer or progress
// callback throws passes through unchanged. Nothing is left half-written
// on failure by the file calls.
//
// THREADS. The free functions may be called from any number of threads at
// once. A Compressor or Decompressor is used by one thread at a time.
//
// Names and passwords are UTF-8 text; see TEXT in <brevox.h> for how they
// meet the code page, which the options may choose per call.
#pragma once

#include "../brevox.h"  // the C interface, beside this folder

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brevox {

// The error types are defined here in full (the library exports C functions
// only), so every program that uses them has their vtables of its own.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wweak-vtables"
#endif

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what, brevox_status code = BREVOX_E_INTERNAL, int system_error = 0)
      : std::runtime_error(what), code_(code), system_error_(system_error) {}
  explicit Error(const char* what) : Error(std::string(what)) {}
  // What went wrong, as the C interface numbers it.
  brevox_status Code() const noexcept { return code_; }
  // errno (GetLastError() on Windows) of a failed file operation, else 0.
  int SystemError() const noexcept { return system_error_; }

 private:
  brevox_status code_;
  int system_error_;
};

// A check value does not match: the first block's (a wrong password for a
// scrambled file, BREVOX_E_WRONG_PASSWORD, or damage), or the hash of the
// whole original (BREVOX_E_CHECK_FAILED). Where the first block's scrambled
// part is shorter than the key, a wrong password that agrees on it shows
// later, as damage whose message says it may be a wrong password.
class ChecksumError : public Error {
 public:
  explicit ChecksumError(const std::string& what, brevox_status code = BREVOX_E_CHECK_FAILED, int system_error = 0)
      : Error(what, code, system_error) {}
};

// A compressed file that cannot be what a writer produced (BREVOX_E_DAMAGED).
class DamagedFileError : public Error {
 public:
  explicit DamagedFileError(const std::string& what, brevox_status code = BREVOX_E_DAMAGED, int system_error = 0)
      : Error(what, code, system_error) {}
};

// A failed file operation ("Cannot open /x/y: Permission denied"), or files
// that stand in the way: BREVOX_E_IO, _TARGET_EXISTS, _NOT_REPLACEABLE,
// _CHANGED.
class FileError : public Error {
 public:
  explicit FileError(const std::string& what, brevox_status code = BREVOX_E_IO, int system_error = 0)
      : Error(what, code, system_error) {}
};

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

struct FileHeader {
  std::string name;            // the original's name, without directory (UTF-8)
  std::uint32_t size = 0;      // the original's size in bytes
  std::uint32_t dos_time = 0;  // its last-write time as stored (FAT date-time, in the
                               // local time of the machine that wrote the file)
  std::time_t time = 0;        // that date-time read in this process's time zone (TZ)
  std::uint8_t flags = 0;
  bool scrambled = false;  // blocks are scrambled with a password
};

// Progress of a call: `done` bytes of the original out of `total` (0 when
// not known), after every block and once at the end with done == total.
// Return false to stop: the call then raises Error with the code
// BREVOX_E_CANCELLED and leaves no output file behind.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct CompressOptions {
  bool scramble = false;
  std::string password;  // text (see above), used when scramble is set; its bytes in the
                         // code page must not number a multiple of 256
  // Ends the file with a hash of the whole original, which readers that know
  // it check and others skip: damage anywhere is then found. Off, the file
  // holds exactly what the oldest readers wrote, where only the first block
  // is checked.
  bool content_check = true;
  // Threads working on one input of 1 MB or more (0: one per core; more
  // than the cores are not started). The output is the same for every
  // number of threads. Only levels 4 to 8 use more than one.
  unsigned threads = 1;
  // Compression level, as gzip's: 1 (fastest) to 9 (smallest); 0 is the
  // default, 6. Levels 4 to 8 all write the format's own choice of matches,
  // the bytes every earlier version wrote; 1 to 3 choose matches more
  // quickly, 9 the tokens that cost the fewest bits. Every level's files
  // are read by every reader of the format. Others raise Error.
  int level = 0;
  // The code page names and passwords are stored in (an iconv name such as
  // "CP1251"); empty: BREVOX_CODEPAGE, else Windows-1252.
  std::string code_page{};
  Progress progress{};
  // CompressFileTo replaces a file or link at the output (false: raises
  // FileError with BREVOX_E_TARGET_EXISTS when anything is there).
  bool replace = true;
};

struct DecompressOptions {
  std::string password;     // text (see above), needed for scrambled files
  std::string code_page{};  // as in CompressOptions
  Progress progress{};
  bool replace = true;  // as in CompressOptions, for DecompressFileTo
};

namespace detail::wrapper {

[[noreturn]] inline void Throw(brevox_status status) {
  const std::string message = brevox_last_error();
  const int system_error = brevox_last_errno();
  if (status == BREVOX_E_WRONG_PASSWORD || status == BREVOX_E_CHECK_FAILED) {
    throw ChecksumError(message, status, system_error);
  }
  if (status == BREVOX_E_DAMAGED) throw DamagedFileError(message, status, system_error);
  if (status == BREVOX_E_IO || status == BREVOX_E_TARGET_EXISTS || status == BREVOX_E_NOT_REPLACEABLE ||
      status == BREVOX_E_CHANGED) {
    throw FileError(message, status, system_error);
  }
  if (status == BREVOX_E_NO_MEMORY) throw std::bad_alloc();
  throw Error(message, status, system_error);
}

// What the callbacks of one call share: the first exception one of them
// caught, raised again once the C call has returned.
struct Calls {
  std::exception_ptr error;
  const Progress* progress = nullptr;

  void Check(brevox_status status) const {
    if (error) std::rethrow_exception(error);
    if (status != BREVOX_OK) Throw(status);
  }
  template <class F>
  int Guard(F&& f) noexcept {
    try {
      return f() ? 0 : 1;
    } catch (...) {
      if (!error) error = std::current_exception();
      return 1;
    }
  }
};

inline int OnProgress(void* user, std::uint64_t done, std::uint64_t total) {
  Calls& calls = *static_cast<Calls*>(user);
  return calls.Guard([&] { return (*calls.progress)(done, total); });
}

inline void Check(brevox_status status) {
  if (status != BREVOX_OK) Throw(status);
}

struct FreeCctx {
  void operator()(brevox_cctx* c) const { brevox_cctx_free(c); }
};
struct FreeDctx {
  void operator()(brevox_dctx* d) const { brevox_dctx_free(d); }
};
using Cctx = std::unique_ptr<brevox_cctx, FreeCctx>;
using Dctx = std::unique_ptr<brevox_dctx, FreeDctx>;

inline Cctx NewCctx() {
  Cctx c(brevox_cctx_create());
  if (!c) throw std::bad_alloc();
  return c;
}
inline Dctx NewDctx() {
  Dctx d(brevox_dctx_create());
  if (!d) throw std::bad_alloc();
  return d;
}

inline const char* CodePage(const std::string& code_page) { return code_page.empty() ? nullptr : code_page.c_str(); }

inline void Apply(brevox_cctx* c, const CompressOptions& o, Calls& calls) {
  Check(brevox_cctx_set_level(c, o.level));
  Check(o.scramble ? brevox_cctx_set_password_bytes(c, o.password.data(), o.password.size())
                   : brevox_cctx_set_password(c, nullptr));
  Check(brevox_cctx_set_content_check(c, o.content_check ? 1 : 0));
  Check(brevox_cctx_set_threads(c, o.threads));
  Check(brevox_cctx_set_code_page(c, CodePage(o.code_page)));
  calls.progress = o.progress ? &o.progress : nullptr;
  Check(brevox_cctx_set_progress(c, o.progress ? OnProgress : nullptr, &calls));
  Check(brevox_cctx_set_replace(c, o.replace ? 1 : 0));
}

inline void Apply(brevox_dctx* d, const DecompressOptions& o, Calls& calls) {
  Check(brevox_dctx_set_password_bytes(d, o.password.data(), o.password.size()));
  Check(brevox_dctx_set_code_page(d, CodePage(o.code_page)));
  calls.progress = o.progress ? &o.progress : nullptr;
  Check(brevox_dctx_set_progress(d, o.progress ? OnProgress : nullptr, &calls));
  Check(brevox_dctx_set_replace(d, o.replace ? 1 : 0));
}

inline FileHeader ToFileHeader(const brevox_header& h) {
  return {h.name, h.size, h.dos_time, static_cast<std::time_t>(h.time), h.flags, h.scrambled != 0};
}

// A name the C interface cannot carry (it holds a NUL) is no file name:
// passed on as one the library refuses alike.
inline const char* NameArgument(const std::string& name) {
  return name.find('\0') == std::string::npos ? name.c_str() : "/";
}

// Reading a span, writing a vector.
struct MemoryCalls : Calls {
  std::span<const std::uint8_t> in;
  std::vector<std::uint8_t>* out = nullptr;
};
inline int ReadSpan(void* user, void* buffer, std::size_t capacity, std::size_t* got) {
  auto& calls = *static_cast<MemoryCalls*>(user);
  const std::size_t n = capacity < calls.in.size() ? capacity : calls.in.size();
  if (n > 0)
    std::char_traits<char>::copy(static_cast<char*>(buffer), reinterpret_cast<const char*>(calls.in.data()), n);
  calls.in = calls.in.subspan(n);
  *got = n;
  return 0;
}
inline int AppendToVector(void* user, const void* data, std::size_t size) {
  auto& calls = *static_cast<MemoryCalls*>(user);
  return calls.Guard([&] {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    calls.out->insert(calls.out->end(), bytes, bytes + size);
    return true;
  });
}
inline int PatchVector(void* user, std::uint64_t offset, const void* data, std::size_t size) {
  auto& calls = *static_cast<MemoryCalls*>(user);
  if (offset + size > calls.out->size()) return 1;
  std::char_traits<char>::copy(reinterpret_cast<char*>(calls.out->data() + offset), static_cast<const char*>(data),
                               size);
  return 0;
}

// Reading an istream and writing an ostream through their buffers, so that
// what a buffer throws reaches the caller as it was thrown.
struct StreamCalls : Calls {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  std::streamoff start = -1;  // where the output began, when it can seek
};
inline int ReadIstream(void* user, void* buffer, std::size_t capacity, std::size_t* got) {
  auto& calls = *static_cast<StreamCalls*>(user);
  *got = 0;
  return calls.Guard([&] {
    std::istream& in = *calls.in;
    if (!in.good() || in.rdbuf() == nullptr) {
      if (in.eof()) return true;
      in.setstate(std::ios::badbit);
      return false;
    }
    const std::streamsize n = in.rdbuf()->sgetn(static_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
    *got = static_cast<std::size_t>(n);
    if (n < static_cast<std::streamsize>(capacity)) in.setstate(std::ios::eofbit);
    return true;
  });
}
inline int WriteOstream(void* user, const void* data, std::size_t size) {
  auto& calls = *static_cast<StreamCalls*>(user);
  return calls.Guard([&] {
    std::ostream& out = *calls.out;
    const auto n = static_cast<std::streamsize>(size);
    if (!out.good() || out.rdbuf() == nullptr || out.rdbuf()->sputn(static_cast<const char*>(data), n) != n) {
      out.setstate(std::ios::badbit);
      return false;
    }
    return true;
  });
}
inline int PatchOstream(void* user, std::uint64_t offset, const void* data, std::size_t size) {
  auto& calls = *static_cast<StreamCalls*>(user);
  return calls.Guard([&] {
    std::streambuf* buffer = calls.out->rdbuf();
    const std::streampos end = buffer->pubseekoff(0, std::ios::cur, std::ios::out);
    const auto at = calls.start + static_cast<std::streamoff>(offset);
    const auto n = static_cast<std::streamsize>(size);
    return end != std::streampos(-1) && buffer->pubseekpos(at, std::ios::out) == std::streampos(at) &&
           buffer->sputn(static_cast<const char*>(data), n) == n && buffer->pubseekpos(end, std::ios::out) == end;
  });
}
// The output for `out`, which is patched in place when it can seek.
inline brevox_output OstreamOutput(StreamCalls& calls, std::ostream& out) {
  calls.out = &out;
  calls.start = out.good() && out.rdbuf() != nullptr
                    ? static_cast<std::streamoff>(out.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::out))
                    : -1;
  return {WriteOstream, calls.start >= 0 ? PatchOstream : nullptr, &calls};
}

}  // namespace detail::wrapper

// --- memory ---------------------------------------------------------------
// `name` is stored as the original's name, `time` as its time stamp. Empty
// data cannot be stored (a .bvx always holds at least one block).
inline std::vector<std::uint8_t> CompressMemory(std::span<const std::uint8_t> data, const std::string& name,
                                                std::time_t time, const CompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Cctx c = NewCctx();
  MemoryCalls calls;
  Apply(c.get(), options, calls);
  std::vector<std::uint8_t> out;
  calls.in = data;
  calls.out = &out;
  const brevox_output output{AppendToVector, PatchVector, &calls};
  calls.Check(brevox_compress_from(c.get(), ReadSpan, &calls, data.size(), NameArgument(name),
                                   static_cast<std::int64_t>(time), &output));
  return out;
}

inline std::vector<std::uint8_t> DecompressMemory(std::span<const std::uint8_t> bvx,
                                                  const DecompressOptions& options = {}, FileHeader* header = nullptr) {
  using namespace detail::wrapper;
  const Dctx d = NewDctx();
  MemoryCalls calls;
  Apply(d.get(), options, calls);
  std::vector<std::uint8_t> out;
  // The stored size is only a claim until the blocks bear it out: reserve
  // no more than a generous multiple of the input for it.
  brevox_header h;
  if (brevox_read_header(d.get(), bvx.data(), bvx.size(), &h) == BREVOX_OK) {
    const std::uint64_t most = 256 * std::uint64_t{bvx.size()};
    out.reserve(static_cast<std::size_t>(h.size < most ? h.size : most));
  }
  calls.in = bvx;
  calls.out = &out;
  const brevox_output output{AppendToVector, nullptr, &calls};
  calls.Check(brevox_decompress_from(d.get(), ReadSpan, &calls, &output, &h));
  if (header != nullptr) *header = ToFileHeader(h);
  return out;
}

// --- headers without decoding ----------------------------------------------
inline FileHeader ReadHeader(std::span<const std::uint8_t> bvx) {
  brevox_header h;
  detail::wrapper::Check(brevox_read_header(nullptr, bvx.data(), bvx.size(), &h));
  return detail::wrapper::ToFileHeader(h);
}
inline FileHeader ReadFileHeader(const std::string& path) {
  brevox_header h;
  detail::wrapper::Check(brevox_read_file_header(nullptr, path.c_str(), &h));
  return detail::wrapper::ToFileHeader(h);
}

// --- streams --------------------------------------------------------------
// The streams are read and written through their stream buffers; their
// state gets eofbit at the end of the input and badbit when a buffer
// fails.
//
// With the size known: the stream must hold exactly `size` bytes.
inline void CompressStream(std::istream& in, std::uint64_t size, std::ostream& out, const std::string& name,
                           std::time_t time, const CompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Cctx c = NewCctx();
  StreamCalls calls;
  Apply(c.get(), options, calls);
  calls.in = &in;
  const brevox_output output = OstreamOutput(calls, out);
  // Not a size the format holds either way: refused as too large.
  if (size == BREVOX_SIZE_UNKNOWN) size = BREVOX_SIZE_UNKNOWN - 1;
  calls.Check(brevox_compress_from(c.get(), ReadIstream, &calls, size, NameArgument(name),
                                   static_cast<std::int64_t>(time), &output));
}
// To the end of `in`, its size not known in advance: an output that can
// seek gets the size patched in at the end; another gets nothing until the
// input ends (the compressed blocks are held in memory up to 8 MiB, then in
// a temporary file). More than 4294967295 bytes raise Error
// (BREVOX_E_TOO_LARGE) at once.
inline void CompressStream(std::istream& in, std::ostream& out, const std::string& name, std::time_t time,
                           const CompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Cctx c = NewCctx();
  StreamCalls calls;
  Apply(c.get(), options, calls);
  calls.in = &in;
  const brevox_output output = OstreamOutput(calls, out);
  calls.Check(brevox_compress_from(c.get(), ReadIstream, &calls, BREVOX_SIZE_UNKNOWN, NameArgument(name),
                                   static_cast<std::int64_t>(time), &output));
}
// Writes the original to `out` block by block; a damaged later block raises
// after the earlier blocks were written.
inline FileHeader DecompressStream(std::istream& in, std::ostream& out, const DecompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Dctx d = NewDctx();
  StreamCalls calls;
  Apply(d.get(), options, calls);
  calls.in = &in;
  calls.out = &out;
  const brevox_output output{WriteOstream, nullptr, &calls};
  brevox_header h;
  calls.Check(brevox_decompress_from(d.get(), ReadIstream, &calls, &output, &h));
  return ToFileHeader(h);
}

// --- files ----------------------------------------------------------------
// The output replaces the file or link that stands at its path when the
// call begins (unless options.replace is false), but never the input
// itself, a directory, a device, a FIFO or a socket (FileError), and not a
// file that appears or changes there while the call works: then the call
// raises FileError and leaves that file alone. An input written to while
// the call reads it makes no output (FileError). The output gets the
// input's permission bits and, where permitted, owner and group.
//
// Compresses `input` into `output`, storing the input's name and time stamp.
inline FileHeader CompressFileTo(const std::string& input, const std::string& output,
                                 const CompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Cctx c = NewCctx();
  Calls calls;
  Apply(c.get(), options, calls);
  brevox_header h;
  calls.Check(brevox_compress_file(c.get(), input.c_str(), output.c_str(), &h));
  return ToFileHeader(h);
}
// Recreates the original at `output` with its stored time. A file whose
// stored time lies more than a day in the future replaces nothing that
// stands at `output` (FileError, BREVOX_E_TARGET_EXISTS).
inline FileHeader DecompressFileTo(const std::string& input, const std::string& output,
                                   const DecompressOptions& options = {}) {
  using namespace detail::wrapper;
  const Dctx d = NewDctx();
  Calls calls;
  Apply(d.get(), options, calls);
  brevox_header h;
  calls.Check(brevox_decompress_file(d.get(), input.c_str(), output.c_str(), &h));
  return ToFileHeader(h);
}

// --- reusable contexts -------------------------------------------------------
// A Compressor keeps its options and the encoder's tables from call to
// call: many small inputs in a row cost far less each than CompressMemory.
// Movable; one thread at a time.
class Compressor {
 public:
  explicit Compressor(const CompressOptions& options = {})
      : state_(std::make_unique<State>(options)), c_(detail::wrapper::NewCctx()) {
    detail::wrapper::Apply(c_.get(), state_->options, state_->calls);
  }

  std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, const std::string& name, std::time_t time) {
    using namespace detail::wrapper;
    MemoryCalls calls;
    std::vector<std::uint8_t> out;
    calls.in = data;
    calls.out = &out;
    const brevox_output output{AppendToVector, PatchVector, &calls};
    const brevox_status status = brevox_compress_from(c_.get(), ReadSpan, &calls, data.size(), NameArgument(name),
                                                      static_cast<std::int64_t>(time), &output);
    if (calls.error) std::rethrow_exception(calls.error);
    Check(status);
    return out;
  }
  // Into `out`; returns the length. brevox_compress_bound(data.size())
  // bytes always suffice; Error (BREVOX_E_BUFFER_TOO_SMALL) when they do not.
  std::size_t Compress(std::span<const std::uint8_t> data, const std::string& name, std::time_t time,
                       std::span<std::uint8_t> out) {
    std::size_t written = 0;
    Check(brevox_compress_memory(c_.get(), data.data(), data.size(), detail::wrapper::NameArgument(name),
                                 static_cast<std::int64_t>(time), out.data(), out.size(), &written));
    return written;
  }
  FileHeader CompressFile(const std::string& input, const std::string& output) {
    brevox_header h;
    Check(brevox_compress_file(c_.get(), input.c_str(), output.c_str(), &h));
    return detail::wrapper::ToFileHeader(h);
  }

  // The push stream: Begin, Write the input in pieces of any size, End. The
  // output is what CompressMemory writes for the same bytes. `out` must
  // outlive the stream; with the size unknown it is patched or held back
  // as for CompressStream without a size.
  void Begin(std::ostream& out, const std::string& name, std::time_t time, std::uint64_t size = BREVOX_SIZE_UNKNOWN) {
    state_->output = detail::wrapper::OstreamOutput(state_->calls, out);
    Check(brevox_compress_begin(c_.get(), &state_->output, detail::wrapper::NameArgument(name),
                                static_cast<std::int64_t>(time), size));
  }
  void Write(std::span<const std::uint8_t> data) { Check(brevox_compress_write(c_.get(), data.data(), data.size())); }
  void End() { Check(brevox_compress_end(c_.get())); }

  brevox_cctx* Handle() { return c_.get(); }

 private:
  struct State {
    explicit State(const CompressOptions& o) : options(o) {}
    CompressOptions options;
    detail::wrapper::StreamCalls calls;
    brevox_output output{};
  };
  void Check(brevox_status status) {
    const std::exception_ptr error = std::exchange(state_->calls.error, nullptr);
    if (error) std::rethrow_exception(error);
    if (status != BREVOX_OK) detail::wrapper::Throw(status);
  }
  std::unique_ptr<State> state_;
  detail::wrapper::Cctx c_;
};

// A Decompressor keeps its options and the decoder's tables from call to
// call, and holds the push/pull stream (see brevox_decompress_stream).
class Decompressor {
 public:
  explicit Decompressor(const DecompressOptions& options = {})
      : state_(std::make_unique<State>(options)), d_(detail::wrapper::NewDctx()) {
    detail::wrapper::Apply(d_.get(), state_->options, state_->calls);
  }

  std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> bvx, FileHeader* header = nullptr) {
    brevox_header h;
    Check(brevox_read_header(d_.get(), bvx.data(), bvx.size(), &h));
    const std::uint64_t most = 256 * std::uint64_t{bvx.size()};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(h.size < most ? h.size : most));
    std::size_t written = 0;
    Check(brevox_decompress_memory(d_.get(), bvx.data(), bvx.size(), out.data(), out.size(), &written, &h));
    out.resize(written);
    if (header != nullptr) *header = detail::wrapper::ToFileHeader(h);
    return out;
  }
  FileHeader DecompressFile(const std::string& input, const std::string& output) {
    brevox_header h;
    Check(brevox_decompress_file(d_.get(), input.c_str(), output.c_str(), &h));
    return detail::wrapper::ToFileHeader(h);
  }

  // One step of the push/pull stream: takes input from `in`, writes output
  // to `out`, both advanced. Returns true once the whole original has been
  // written out. Reset() starts the next file.
  bool Stream(brevox_out_buffer& out, brevox_in_buffer& in, bool end_of_input = false) {
    Check(brevox_decompress_stream(d_.get(), &out, &in, end_of_input ? 1 : 0));
    return brevox_decompress_finished(d_.get()) != 0;
  }
  void Reset() { brevox_decompress_reset(d_.get()); }

  brevox_dctx* Handle() { return d_.get(); }

 private:
  struct State {
    explicit State(const DecompressOptions& o) : options(o) {}
    DecompressOptions options;
    detail::wrapper::Calls calls;
  };
  void Check(brevox_status status) {
    const std::exception_ptr error = std::exchange(state_->calls.error, nullptr);
    if (error) std::rethrow_exception(error);
    if (status != BREVOX_OK) detail::wrapper::Throw(status);
  }
  std::unique_ptr<State> state_;
  detail::wrapper::Dctx d_;
};

}  // namespace brevox
