// The rules every front end (the window program, bvx, the library) applies
// when it compresses or decompresses: what may be stored, which keys can
// scramble, the reading order of a .bvx file, and what counts as a changed
// input. They are written here once and report typed refusals; each front
// end words a refusal its own way (RefusalText is the common wording).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brevox/brevox.h>

#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/container_format.h"
#include "container/dos_time.h"
#include "container/platform/file_info.h"
#include "container/text_policy.h"

namespace brevox::detail {

enum class Refusal {
  kEmpty,               // nothing to store: a .bvx file holds at least one byte
  kTooLarge,            // 4 GiB or more: the size field has 32 bits
  kUnstorableName,      // not a plain file name of at most 255 bytes
  kNoPassword,          // scrambled, but no password
  kUnusableKey,         // a password whose length is a multiple of 256
  kChangedWhileRead,    // the input's size changed while it was read
  kNotCompressed,       // not a .bvx file: no "Br" at its start
  kChecksumMismatch,    // the first block fails its check value
  kWouldReplaceItself,  // the output is the input
  kExistingNewer,       // decompressing: a file at the target is as new as the stored one or newer;
                        // compressing: the .bvx there holds a version as new as the file or newer
  kFutureTime,          // the stored time is later than the moment of decompression
  kNameUnusableHere,    // the stored name cannot be a file name on this system
};

enum class Direction { kCompress, kDecompress };

// "Cannot compress <what>: ..." and the like; `what` names the file or stream.
std::string RefusalText(Refusal refusal, Direction direction, const std::string& what);

// The library's status code for a refusal; `flags` (of the file read)
// tells a wrong password from damage.
brevox_status RefusalStatus(Refusal refusal, Direction direction, std::uint8_t flags = 0);

// Throws the refusal as an Error with RefusalText and RefusalStatus
// (ChecksumError for a check value that does not match, FileError for a
// changed input or an output that would replace it).
[[noreturn]] void ThrowRefusal(Refusal refusal, Direction direction, const std::string& what, std::uint8_t flags = 0);

// --- compressing -------------------------------------------------------------

// kEmpty or kTooLarge; nothing for a size the format can store.
std::optional<Refusal> CheckOriginalSize(std::uint64_t size);
// kNoPassword for an empty key, kUnusableKey when no key byte would be used.
std::optional<Refusal> CheckKey(std::string_view key);
// kUnstorableName for a name a reader would refuse or the field cannot hold.
std::optional<Refusal> CheckStoredName(const std::string& name);
// The one rule for turning a password (text) into the bytes it scrambles
// with: its bytes in the code page, which must be a usable key. `key` is
// empty when there is none, and `why` then says why ("no password is
// set", "the password holds '<c>', which has no byte in code page <name>",
// "a password whose length is a multiple of 256 cannot be used").
struct ScramblingKeyResult {
  std::string key;
  std::string why;
};
ScramblingKeyResult ScramblingKeyOf(const TextPolicy& text, const std::string& password);
// The same for compressing `what`: the key, or Error "Cannot compress
// <what> with a password: <why>".
std::string ScramblingKeyFor(const TextPolicy& text, const std::string& password, const std::string& what);
// After the last block: kChangedWhileRead unless exactly `size` bytes were
// read (a stored size that disagrees with the blocks makes the file
// unreadable, so such a file must never be kept) and nothing wrote to
// `source` meanwhile (the output may hold parts of two versions).
std::optional<Refusal> CheckBytesRead(const StreamTotals& totals, std::uint64_t size, const ByteSource& source);

// What stands at a .bvx file's name, for a new one to replace: which file
// it is and, when it is a .bvx file, the last-write time of the original it
// holds. The identity is that of the file whose header was read (taken from
// it while it is open), so that the name is taken over only that file: one
// put there after the look, with a header nobody read, is kept
// (ReplaceRule). Nothing at the name: no identity.
struct ExistingCompressed {
  std::optional<FileIdentity> identity;
  std::optional<DosDateTime> original_time;  // a .bvx file whose header reads
};
// A regular file that cannot be opened raises its FileError (what it holds
// cannot be told), and so does a device, FIFO or socket at the name.
ExistingCompressed JudgeExistingCompressed(const std::string& path, const TextPolicy& text);
// kExistingNewer when `existing` holds a version of the original as new as
// `original_time` (the file being compressed) or newer: replacing it would
// lose that version, and the source would then be deleted too.
std::optional<Refusal> CheckCompressOver(const ExistingCompressed& existing, DosDateTime original_time);

// --- decompressing -----------------------------------------------------------

// A stored time more than a day past `now` (a day allows for the writer's
// and the reader's time zones) is no time a file can have had: a file made
// to claim it would count as newer than anything.
inline constexpr std::time_t kFutureTolerance = 24 * 60 * 60;
bool ClaimsFutureTime(DosDateTime stored, std::time_t now);

// Whether an original with the stored time `stored` may replace the file
// at its target, last written at `existing_time`: never when the stored
// time claims the future (kFutureTime), and, where only an older file is
// replaced (`only_older`, the window program's rule), not a file as new as
// the stored one or newer (kExistingNewer).
std::optional<Refusal> CheckRestoreOver(DosDateTime existing_time, DosDateTime stored, std::time_t now,
                                        bool only_older);

struct OpenedBvx {
  std::optional<Refusal> refusal;  // reading stopped here
  std::uint8_t flags = 0;          // known unless the magic was wrong
  ContainerHeader header{};        // complete when nothing was refused; the
                                   // name as UTF-8 text (TextPolicy::ToText)
  std::vector<std::string> keys;   // the keys to unscramble with, in order
};

// Called with the flags byte as soon as it is read; returns the password
// (text) for a scrambled file (ignored for a plain one). It may throw.
using KeyForFlags = std::function<std::string(std::uint8_t flags)>;

// Reads everything before the check value, in the format's order: magic
// (kNotCompressed), flags, the password for scrambled files (its reading
// keys, those of them CheckKey accepts: kNoPassword for an empty one,
// kUnusableKey when none is left) and the remaining header fields. The
// stored name is read by `text` and must still be a plain file name. Without
// `key_for` no password is asked for or checked (reading the header only).
// Damage raises DamagedFileError.
OpenedBvx OpenBvx(BvxReader& reader, const TextPolicy& text, const KeyForFlags& key_for);

// After OpenBvx: reads the check value and decodes every block into the
// sink that `open_sink` returns, unscrambling with the first of `keys` the
// first block passes with (BvxReader::ReadBlock). `open_sink` is called
// once, only after the first block has passed its check value, so nothing
// is created for a wrong password: that gives kChecksumMismatch. `progress`
// (optional) receives the decoded byte count after each block. Damage
// raises DamagedFileError.
std::optional<Refusal> DecodeAllBlocks(BvxReader& reader, std::span<const std::string> keys,
                                       const std::function<ByteSink&()>& open_sink,
                                       const std::function<void(std::uint64_t)>& progress = {});

}  // namespace brevox::detail
