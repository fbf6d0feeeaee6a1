#include "container/bvx_reader.h"

#include "container/errors.h"
#include "container/scrambler.h"

namespace brevox {

BvxReader::BvxReader(ByteSource& source, std::string display_path)
    : source_(source), display_path_(std::move(display_path)) {}

void BvxReader::ReadExact(void* out, std::size_t count, const char* what) {
  if (source_.Read(out, count) != count) Damaged(std::string(what) + " is cut short");
}

std::uint32_t BvxReader::Read32(const char* what) {
  std::uint8_t bytes[4];
  ReadExact(bytes, 4, what);
  return GetLittleEndian32(bytes);
}

void BvxReader::Damaged(const std::string& reason) const {
  throw DamagedFileError("Damaged compressed file " + display_path_ + ": " + reason);
}

bool BvxReader::ReadMagic() {
  std::uint8_t magic[2];
  return source_.Read(magic, 2) == 2 && magic[0] == kMagic[0] && magic[1] == kMagic[1];
}

std::uint8_t BvxReader::ReadFlags() {
  std::uint8_t flags;
  ReadExact(&flags, 1, "header");
  return flags;
}

ContainerHeader BvxReader::ReadHeaderFields(std::uint8_t flags) {
  header_.flags = flags;
  header_.original_size = Read32("header");
  header_.original_time = Read32("header");
  std::uint8_t name_length;
  ReadExact(&name_length, 1, "header");
  header_.name.assign(name_length, '\0');
  ReadExact(header_.name.data(), header_.name.size(), "stored name");
  if (IsUnsafeStoredName(header_.name)) Damaged("the stored name is not a plain file name");
  if (header_.original_size == 0) Damaged("the stored size is 0");
  return header_;
}

void BvxReader::ReadCheckValue() {
  stored_checksum_ = Read32("check value");
  decoder_ = std::make_unique<BlockDecoder>();
  decoder_->Reset();
}

BvxReader::Next BvxReader::ReadBlock(std::string_view key) {
  std::uint8_t record[kBlockRecordHeaderSize];
  const std::size_t got = source_.Read(record, kBlockRecordHeaderSize);
  if (got == 0 && !first_block_) {
    if (bytes_out_ != header_.original_size) Damaged("the blocks hold less than the stored size");
    return Next::kEnd;
  }
  if (got != kBlockRecordHeaderSize) Damaged("a block record is cut short");
  const int n = static_cast<int>(GetLittleEndian16(record));
  const std::uint32_t packed = GetLittleEndian16(record + 2);
  if (n < 1 || n > kBlockSize) Damaged("a block length is out of range");
  if (packed < 1 || packed > kMaxPackedLength) Damaged("a packed block length is out of range");
  if (!first_block_ && last_length_ != kBlockSize) Damaged("a block before the last one is short");
  ReadExact(decoder_->PackedBytes(), packed, "a block");

  if (!first_block_) decoder_->Window().ShiftBlock(last_length_);
  last_length_ = n;
  if ((header_.flags & kScrambledFlag) != 0) ScrambleBlock(decoder_->Buffer(), packed, key);
  const DecodeStatus status = decoder_->DecodeBlock(n, packed);
  if (first_block_) {
    first_block_ = false;
    // A wrong password usually garbles the first block beyond decoding;
    // either way it is the check value that tells the user.
    if (status != DecodeStatus::kOk || BlockChecksum(decoder_->Window(), n) != stored_checksum_) {
      return Next::kChecksumMismatch;
    }
  } else if (status != DecodeStatus::kOk) {
    Damaged(DecodeStatusText(status));
  }
  bytes_out_ += static_cast<std::uint64_t>(n);
  if (bytes_out_ > header_.original_size) Damaged("the blocks hold more than the stored size");
  return Next::kBlock;
}

std::span<const std::uint8_t> BvxReader::BlockBytes() const {
  return {decoder_->Window().CurrentBlock(), static_cast<std::size_t>(last_length_)};
}

}  // namespace brevox
