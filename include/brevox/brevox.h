// Brevox library: .bvx compression between files, streams and memory.
//
// Every function raises brevox::Error (or ChecksumError) with a message that
// names the file or stream; nothing is left half-written on failure: file
// outputs are written to a temporary file and renamed over the target only
// when complete and on disk.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevox {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first block does not match its check value: a wrong password, or a
// damaged file.
class ChecksumError : public Error {
 public:
  using Error::Error;
};

struct FileHeader {
  std::string name;          // the original's name, without directory
  std::uint32_t size = 0;    // the original's size in bytes
  std::uint32_t dos_time = 0;  // its last-write time as stored (FAT date-time, local)
  std::time_t time = 0;      // the same instant as a time_t
  std::uint8_t flags = 0;
  bool scrambled = false;    // blocks are scrambled with a password
};

struct CompressOptions {
  bool scramble = false;
  std::string password;  // used when scramble is set; its length must not be a multiple of 256
  // Ends the file with a hash of the whole original, which readers that know
  // it check and others skip: damage anywhere is then found. Off, the file
  // holds exactly what the oldest readers wrote, where only the first block
  // is checked.
  bool content_check = true;
};

struct DecompressOptions {
  std::string password;  // needed for scrambled files
};

// --- memory ---------------------------------------------------------------
// `name` is stored as the original's name, `time` as its time stamp. Empty
// data cannot be stored (a .bvx always holds at least one block).
std::vector<std::uint8_t> CompressMemory(std::span<const std::uint8_t> data, const std::string& name,
                                         std::time_t time, const CompressOptions& options = {});
std::vector<std::uint8_t> DecompressMemory(std::span<const std::uint8_t> bvx,
                                           const DecompressOptions& options = {},
                                           FileHeader* header = nullptr);

// --- headers without decoding ----------------------------------------------
FileHeader ReadHeader(std::span<const std::uint8_t> bvx);
FileHeader ReadFileHeader(const std::string& path);

// --- streams --------------------------------------------------------------
// The format stores the size before the data, so the caller gives it; the
// stream must hold exactly `size` bytes.
void CompressStream(std::istream& in, std::uint64_t size, std::ostream& out, const std::string& name,
                    std::time_t time, const CompressOptions& options = {});
// Writes the original to `out` block by block; a damaged later block raises
// after the earlier blocks were written.
FileHeader DecompressStream(std::istream& in, std::ostream& out, const DecompressOptions& options = {});

// --- files ----------------------------------------------------------------
// The output replaces what stands at its path when the call begins (never a
// directory), but not a file that appears or changes there while the call
// works: then the call raises Error and leaves that file alone. The output
// gets the input's permission bits and, where permitted, owner and group.
//
// Compresses `input` into `output`, storing the input's name and time stamp.
FileHeader CompressFileTo(const std::string& input, const std::string& output,
                          const CompressOptions& options = {});
// Recreates the original at `output` with its stored time.
FileHeader DecompressFileTo(const std::string& input, const std::string& output,
                            const DecompressOptions& options = {});

}  // namespace brevox
