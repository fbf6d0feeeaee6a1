// Reads a .bvx stream step by step, in the order the format is read: magic,
// flags, the remaining header fields, the check value, then block after
// block. Every length is checked before it is used; anything a writer cannot
// have produced raises DamagedFileError naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/block_decoder.h"
#include "container/byte_stream.h"
#include "container/container_format.h"

namespace brevox {

class BvxReader {
 public:
  // `display_path` names the file in error messages.
  BvxReader(ByteSource& source, std::string display_path);

  // False when the input does not start with "Br" (or is shorter).
  bool ReadMagic();
  std::uint8_t ReadFlags();
  // Size, time and name; the flags come from ReadFlags. A stored size of 0
  // or a name that is not a plain file name is damage.
  ContainerHeader ReadHeaderFields(std::uint8_t flags);
  void ReadCheckValue();

  enum class Next {
    kBlock,             // BlockBytes() holds the next decoded block
    kEnd,               // no more records; the total matched the stored size
    kChecksumMismatch,  // the first block does not match the check value
  };
  // Reads and decodes the next record, unscrambling with `key` when the
  // flags say so (the key must then be usable).
  Next ReadBlock(std::string_view key);

  std::span<const std::uint8_t> BlockBytes() const;
  std::uint64_t BytesOut() const { return bytes_out_; }
  const ContainerHeader& Header() const { return header_; }

 private:
  void ReadExact(void* out, std::size_t count, const char* what);
  std::uint32_t Read32(const char* what);
  [[noreturn]] void Damaged(const std::string& reason) const;

  ByteSource& source_;
  std::string display_path_;
  ContainerHeader header_{};
  std::uint32_t stored_checksum_ = 0;
  std::unique_ptr<BlockDecoder> decoder_;
  bool first_block_ = true;
  int last_length_ = 0;
  std::uint64_t bytes_out_ = 0;
};

}  // namespace brevox
