// Brevox library: .bvx compression between files, streams and memory.
//
// Every function raises brevox::Error (or ChecksumError) with a message that
// names the file or stream (what the caller's own streams throw passes
// through); nothing is left half-written on failure: file outputs are
// written to a temporary file and renamed over the target only when
// complete and on disk. The library sets no signal handlers: a process
// killed during a call may leave that temporary file (".brevox-*.tmp"
// beside the output), which a later bvx or brevox run writing into that
// folder removes once it is a day old.
//
// Names and passwords are UTF-8 text. A .bvx file holds them as bytes of a
// legacy 8-bit code page: Windows-1252, or the code page (an iconv name such
// as CP1251) that the environment variable BREVOX_CODEPAGE names when the
// library first needs it.
// - A name is stored in the code page when it has a byte for every
//   character (and those bytes do not read back as another name);
//   otherwise in UTF-8. Stored names come back as UTF-8 text, except where
//   a stored byte has no character in the code page (0x81 in Windows-1252):
//   then the name comes back as its bytes.
// - A password scrambles with its bytes in the code page; one with a
//   character the code page has no byte for is refused (Error). A password
//   that is not valid UTF-8 is taken as code-page bytes already, so callers
//   that pass raw key bytes keep working. Reading a scrambled file also
//   tries the UTF-8 bytes of a password beyond ASCII, the key that earlier
//   versions scrambled with.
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
// damaged file. Where that block's scrambled part is shorter than the key,
// a wrong password that agrees on it shows later, as an Error (damage)
// whose message says it may be a wrong password.
class ChecksumError : public Error {
 public:
  using Error::Error;
};

struct FileHeader {
  std::string name;            // the original's name, without directory (UTF-8)
  std::uint32_t size = 0;      // the original's size in bytes
  std::uint32_t dos_time = 0;  // its last-write time as stored (FAT date-time, in the
                               // local time of the machine that wrote the file)
  std::time_t time = 0;        // that date-time read in this process's time zone (TZ)
  std::uint8_t flags = 0;
  bool scrambled = false;  // blocks are scrambled with a password
};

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
};

struct DecompressOptions {
  std::string password;  // text (see above), needed for scrambled files
};

// --- memory ---------------------------------------------------------------
// `name` is stored as the original's name, `time` as its time stamp. Empty
// data cannot be stored (a .bvx always holds at least one block).
std::vector<std::uint8_t> CompressMemory(std::span<const std::uint8_t> data, const std::string& name, std::time_t time,
                                         const CompressOptions& options = {});
std::vector<std::uint8_t> DecompressMemory(std::span<const std::uint8_t> bvx, const DecompressOptions& options = {},
                                           FileHeader* header = nullptr);

// --- headers without decoding ----------------------------------------------
FileHeader ReadHeader(std::span<const std::uint8_t> bvx);
FileHeader ReadFileHeader(const std::string& path);

// --- streams --------------------------------------------------------------
// The format stores the size before the data, so the caller gives it; the
// stream must hold exactly `size` bytes.
void CompressStream(std::istream& in, std::uint64_t size, std::ostream& out, const std::string& name, std::time_t time,
                    const CompressOptions& options = {});
// Writes the original to `out` block by block; a damaged later block raises
// after the earlier blocks were written.
FileHeader DecompressStream(std::istream& in, std::ostream& out, const DecompressOptions& options = {});

// --- files ----------------------------------------------------------------
// The output replaces the file or link that stands at its path when the
// call begins, but never the input itself, a directory, a device, a FIFO or
// a socket (Error), and not a file that appears or changes there while the
// call works: then the call raises Error and leaves that file alone. An
// input written to while the call reads it makes no output (Error). The
// output gets the input's permission bits and, where permitted, owner and
// group.
//
// Compresses `input` into `output`, storing the input's name and time stamp.
FileHeader CompressFileTo(const std::string& input, const std::string& output, const CompressOptions& options = {});
// Recreates the original at `output` with its stored time. A file whose
// stored time lies more than a day in the future (no file can have had it;
// such a file would pass for newer than any other) replaces nothing that
// stands at `output` (Error: "... claims a time in the future ...").
FileHeader DecompressFileTo(const std::string& input, const std::string& output, const DecompressOptions& options = {});

}  // namespace brevox
