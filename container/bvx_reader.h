// Reads a .bvx stream step by step, in the order the format is read: magic,
// flags, the remaining header fields, the check value, then block after
// block, and the content check record when the file ends with one. Every
// length is checked before it is used, and every block against what any
// encoder leaves; anything a writer cannot have produced is damage, which
// raises DamagedFileError naming the file, or, when salvaging, is recorded
// while what can be decoded still is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brevox/brevox.h>

#include "container/byte_stream.h"
#include "container/container_format.h"
#include "container/content_hash.h"
#include "engine/block_decoder.h"

namespace brevox::detail {

// Where a damaged file was found damaged.
struct Damage {
  enum class Place {
    kBlock,        // in a block, or blocks missing: bytes from first_byte on
                   // may be wrong or missing
    kAfterBlocks,  // in what follows the last block: every block decoded
    kAnywhere,     // the content check failed: some byte differs, which
                   // one cannot be told
  };
  Place place;
  std::uint64_t block;       // 1-based; one past the last block after the blocks
  std::uint64_t first_byte;  // range of the original affected, 0-based
  std::uint64_t last_byte;
  std::string reason;
  // Hard damage stops decoding at its block; after soft damage the block
  // was decoded whole (its bytes may still be wrong).
  bool hard;
};

class BvxReader {
 public:
  // `display_path` names the file in error messages.
  BvxReader(ByteSource& source, std::string display_path);
  ~BvxReader();

  // Salvaging: damage in the blocks is recorded (FirstDamage) instead of
  // raised; after soft damage reading goes on, after hard damage the blocks
  // end there. A first block that fails its check value is decoded anyway.
  void Salvage() { salvage_ = true; }
  // Files joined one after another (cat a.bvx b.bvx): a header right after
  // the end of one file starts the next (StartNextFile) instead of being
  // damage. It cannot be taken for a block record: read as one, "Br" is a
  // raw length beyond the block size.
  void AcceptJoinedFiles() { joined_ = true; }

  // A decoder kept from an earlier reader (a reused library context), which
  // ReadCheckValue resets instead of allocating one; and taking it back.
  void AdoptDecoder(std::unique_ptr<BlockDecoder> decoder) { decoder_ = std::move(decoder); }
  std::unique_ptr<BlockDecoder> ReleaseDecoder() { return std::move(decoder_); }

  // False when the input does not start with "Br" (or is shorter).
  bool ReadMagic();
  // After the end of a file (ReadBlock's kEnd, or EndsWithContentCheck):
  // true when another file follows it, which is then read from its start
  // (ReadMagic, which was already read, says true) with every check of its
  // own; false at the end of the input.
  bool StartNextFile();
  // The bytes of the file being read, from its magic to the end of its last
  // record (once it has ended; so far, before).
  std::uint64_t FileBytes() const { return position_ - ahead_ - file_start_; }
  std::uint8_t ReadFlags();
  // Size, time and name; the flags come from ReadFlags. A stored size of 0
  // or a name that is not a plain file name is damage.
  ContainerHeader ReadHeaderFields(std::uint8_t flags);
  void ReadCheckValue();

  enum class Next {
    kBlock,             // BlockBytes() holds the next decoded block
    kEnd,               // no more blocks
    kChecksumMismatch,  // the first block does not match the check value
  };
  // Reads and decodes the next record; a scrambled file's blocks are
  // unscrambled with one of `keys` (at least one, each usable). The first
  // block is tried with each key in turn, every time from its packed bytes
  // as read and a freshly reset decoder, until one passes the check value;
  // that key then serves every later block and the content check. When
  // none passes, salvaging goes on with the first key. A block's packed
  // length modulo 256 says how many of its bytes are scrambled, so a short
  // scrambled part can leave later keys unscrambling the first block alike:
  // those stay candidates, and where a later block (or the content check)
  // tells them apart and fails with the key in use, a candidate that
  // succeeds takes over. At the end of a file that carries a content check,
  // the hash of everything decoded is compared with it.
  Next ReadBlock(std::span<const std::string> keys);
  // After the first block: the index of the key it passed with.
  std::size_t KeyIndex() const { return key_index_; }

  // Instead of ReadCheckValue and the blocks: passes over the records to
  // the end, without decoding, and tells whether the last one is a content
  // check (for a scrambled file, one in its layout: the tag is scrambled).
  // A record cut short is damage.
  bool EndsWithContentCheck();

  std::span<const std::uint8_t> BlockBytes() const;
  std::uint64_t BytesOut() const { return bytes_out_; }
  const ContainerHeader& Header() const { return header_; }
  // Raises DamagedFileError naming the file: "Damaged compressed file
  // <path>: <reason>" (after the first of files joined, "<path>, file N"),
  // with BREVOX_E_CHECK_FAILED for a failed content check (the public
  // interface raises that as a ChecksumError).
  [[noreturn]] void Damaged(const std::string& reason, brevox_status status = BREVOX_E_DAMAGED) const;
  // After the end: whether the file carried a content check (which then
  // held).
  bool HasContentCheck() const { return has_content_check_; }
  const std::optional<Damage>& FirstDamage() const { return damage_; }

 private:
  // Reads from the bytes taken ahead of the next file first, then from
  // the source.
  std::size_t Take(void* out, std::size_t count);
  std::uint64_t Pass(std::uint64_t count);
  // The next file has begun with the last `count` bytes taken; `rest` of
  // them, after its magic, are read again as its own.
  void NextFileFollows(const std::uint8_t* rest, std::size_t rest_count, std::size_t count);
  void ReadExact(void* out, std::size_t count, const char* what);
  std::uint32_t Read32(const char* what);
  // Damage in or after the blocks: raised, or recorded when salvaging.
  // Returns true when reading goes on.
  bool BlockDamage(const std::string& reason, bool hard, std::uint64_t first_byte, std::uint64_t last_byte,
                   Damage::Place place = Damage::Place::kBlock);
  Next ReadContentCheck(std::uint32_t packed, std::span<const std::string> keys);
  // Decodes the first block with the keys in turn (see ReadBlock); sets
  // `matches` for the decode the reader goes on with.
  DecodeStatus DecodeFirstBlock(int n, std::uint32_t packed, std::span<const std::string> keys, bool& matches);
  // A later block, with the key in use or a candidate (see ReadBlock).
  DecodeStatus DecodeLaterBlock(int n, std::uint32_t packed, std::span<const std::string> keys);
  // Drops the candidates that unscramble the first key_used_ bytes of a
  // record otherwise than the key in use.
  void KeepAgreeingCandidates(std::span<const std::string> keys);
  // Added to damage found after the first block.
  std::string WrongPasswordHint() const;

  ByteSource& source_;
  std::string display_path_;
  ContainerHeader header_{};
  std::uint32_t stored_checksum_ = 0;
  std::unique_ptr<BlockDecoder> decoder_;
  ContentHash hash_;
  bool salvage_ = false;
  bool first_block_ = true;
  std::size_t key_index_ = 0;
  std::vector<std::size_t> candidates_;  // keys still unscrambling alike (see ReadBlock)
  std::uint32_t key_used_ = 0;           // scrambled bytes of the longest record so far
  bool whole_key_checked_ = true;        // the first block's check covered every key byte
  bool ended_ = false;
  bool has_content_check_ = false;
  std::uint64_t blocks_ = 0;
  int last_length_ = 0;
  std::uint64_t bytes_out_ = 0;
  std::optional<Damage> damage_;
  bool joined_ = false;
  std::uint64_t file_number_ = 1;  // of those joined in the input
  bool next_file_ = false;         // another file follows the one that ended
  bool magic_read_ = false;        // of the next file, before it was started
  std::uint8_t pending_[2] = {};
  std::size_t pending_count_ = 0;  // bytes of pending_ still to be read
  std::size_t pending_at_ = 0;
  std::uint64_t position_ = 0;    // bytes taken from the source
  std::uint64_t ahead_ = 0;       // of them, bytes of the next file
  std::uint64_t file_start_ = 0;  // where the file being read began
};

}  // namespace brevox::detail
